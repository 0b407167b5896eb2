# tgaFuzz.tcl --
#
#	A fuzz driver for the TGA match, reader and header facts, meant for
#	the sanitizer build (not part of the suite):
#
#	    cd build-asan && ORV_BUILD_DIR=$PWD TCLLIBPATH=$PWD/lib \
#		LD_PRELOAD=$(gcc -print-file-name=libasan.so) \
#		ASAN_OPTIONS=detect_leaks=0 wish ../tests/tgaFuzz.tcl ?COUNT? ?SEED?
#
#	It mutates small files of every kind (header fields set to values
#	that matter, bytes flipped, set, inserted, cut, footers and extension
#	areas moved) and hands each to the match and reader (whole and in a
#	region), as bytes and as base64, and to orv::tga::info.  Any failure
#	that is not a Tcl error with an ORV code or Tk's "couldn't recognize"
#	is printed with the input in hexadecimal, and the driver stops; the
#	sanitizers stop it on any fault of memory or undefined behaviour
#	(with TGAFUZZ_LAST set to a path, each input is written there first).

package require Tk
wm withdraw .
package require orv::tga
source [file join [file dirname [info script]] tgaBuild.tcl]

set count [expr {$argc > 0 ? [lindex $argv 0] : 100000}]
set seed [expr {$argc > 1 ? [lindex $argv 1] : 1}]
# Small images only: Tk would otherwise make photos of the sizes the
# mutated headers declare.
orv::base::limit pixels 250000

# The seeds: every kind, depth, compression and origin, with maps, an
# identification field, footers and extension areas.
set seeds {}
foreach {kind depth args} {
    true 15 {} true 16 {-alphabits 1 -rle 1} true 24 {-rle 1} true 24 {-origin tr}
    true 32 {-alphabits 8 -rle 1 -attribute 4} true 32 {-origin br -footer 1}
    grey 8 {-rle 1} grey 16 {-alphabits 8 -origin tl}
    mapped 8 {-map {{1 2 3 4} {5 6 7 8} {9 9 9 9}} -rle 1 -mapbits 16}
    mapped 16 {-map {{1 2 3 4} {5 6 7 8}} -mapbits 32 -alphabits 8 -id hello}
    mapped 8 {-map {{1 2 3 4} {5 6 7 8}} -mapbits 15 -mapfirst 3 -attribute 3}
} {
    set n 12
    set items [expr {$kind eq "mapped" ? [tgat::indices $n 6] :
	$kind eq "grey" ? [tgat::greyItems $n] : [tgat::noise $n]}]
    lappend seeds [tgat::file $kind $depth 4 3 $items {*}$args]
}

# Wider ones, whose packets the reader decodes in its fast loop.
foreach {kind depth args} {
    true 24 {-rle 1} true 32 {-rle 1 -alphabits 8 -origin tr}
    true 16 {-rle 1 -origin tl} grey 8 {-rle 1 -origin br}
    mapped 16 {-map {{1 2 3 4} {5 6 7 8} {9 9 9 9}} -rle 1 -mapbits 24}
} {
    set n 600
    set items [expr {$kind eq "mapped" ? [tgat::indices $n 3] :
	$kind eq "grey" ? [tgat::greyItems $n] : [tgat::noise $n]}]
    lappend seeds [tgat::file $kind $depth 150 4 $items {*}$args]
}

expr {srand($seed)}
proc rnd {n} { expr {int(rand() * $n)} }

# mutate DATA: one mutated copy.
proc mutate {data} {
    binary scan $data cu* b
    set rounds [expr {1 + [rnd 4]}]
    for {set r 0} {$r < $rounds} {incr r} {
	set n [llength $b]
	switch [rnd 9] {
	    0 - 1 {
		# A header field set to a value that matters.
		set at [lindex {0 1 2 3 4 5 6 7 12 13 14 15 16 17} [rnd 14]]
		set v [lindex {0 1 2 3 8 9 10 11 15 16 24 32 0x7f 0x80 0xff 0x20 0x30 0x28} [rnd 18]]
		if {$at < $n} {
		    lset b $at $v
		}
	    }
	    2 - 3 {
		if {$n > 0} {
		    set i [rnd $n]
		    lset b $i [expr {[lindex $b $i] ^ (1 << [rnd 8])}]
		}
	    }
	    4 {
		if {$n > 0} {
		    lset b [rnd $n] [rnd 256]
		}
	    }
	    5 {
		set b [linsert $b [rnd [expr {$n + 1}]] [rnd 256]]
	    }
	    6 {
		if {$n > 0} {
		    set b [lrange $b 0 [expr {[rnd $n] - 1}]]
		}
	    }
	    7 {
		# A footer pointing anywhere, maybe at an extension area.
		set ext [expr {[rnd 3] == 0 ? 0 : [rnd [expr {$n + 600}]]}]
		binary scan [binary format iu2 [list $ext [rnd 40]]]TRUEVISION-XFILE.\0 cu* f
		if {[rnd 2] && $n > 520} {
		    set at [rnd [expr {$n - 495}]]
		    set b [lreplace $b $at [expr {$at + 1}] 0xef 0x01]
		    lset b [expr {$at + 494}] [rnd 6]
		}
		lappend b {*}$f
	    }
	    8 {
		# A run of one value: packets, sizes.
		set i [rnd [expr {$n + 1}]]
		set v [rnd 256]
		set b [linsert $b $i {*}[lrepeat [expr {1 + [rnd 600]}] $v]]
	    }
	}
    }
    binary format cu* $b
}

# check CODE MSG OPTS INPUT: stops at an outcome that is not clean.
proc check {code msg opts input what} {
    global outcomes
    if {$code == 0} {
	dict incr outcomes "$what ok"
	return
    }
    set ec [dict get $opts -errorcode]
    dict incr outcomes "$what [expr {[lindex $ec 0] eq "ORV" ? [lindex $ec 2] : "not claimed"}]"
    # Tk's own refusals (a -from region outside a small image) are clean
    # too.
    if {[lindex $ec 0] eq "ORV" || [string match "couldn't recognize*" $msg]
	    || [lrange $ec 0 2] eq {TK IMAGE PHOTO}} {
	return
    }
    binary scan $input H* h
    puts "FAULT ($what): $msg ($ec)\n$h"
    exit 1
}

set outcomes {}
set tmpFile [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] tgafuzz-[pid].tga]
set start [clock seconds]
for {set i 0} {$i < $count} {incr i} {
    set data [mutate [lindex $seeds [rnd [llength $seeds]]]]
    if {[info exists env(TGAFUZZ_LAST)]} {
	# The input about to be tried, for a fault that kills the process.
	set f [open $env(TGAFUZZ_LAST) wb]
	puts -nonewline $f $data
	close $f
    }
    set code [catch {image create photo -data $data -format tga} msg opts]
    if {$code == 0} {
	image delete $msg
    }
    check $code $msg $opts $data read
    if {$i % 4 == 0} {
	# A photo of its own each time: Tk keeps the largest size a photo
	# ever had.
	set p [image create photo]
	set code [catch {$p put $data -format tga -to 1 1} msg opts]
	check $code $msg $opts $data put
	image delete $p
	set code [catch {image create photo -data [binary encode base64 $data] -format tga} msg opts]
	if {$code == 0} {
	    image delete $msg
	}
	check $code $msg $opts $data base64
    }
    if {$i % 20 == 0} {
	set f [open $tmpFile wb]
	puts -nonewline $f $data
	close $f
	set p [image create photo]
	set code [catch {$p read $tmpFile -format tga -from 1 1 3 2} msg opts]
	check $code $msg $opts $data region
	image delete $p
    }
    set code [catch {orv::tga::info -data $data} msg opts]
    check $code $msg $opts $data info
    if {$i % 10000 == 0} {
	puts "$i inputs, [expr {[clock seconds] - $start}] s"
    }
}
file delete $tmpFile
puts "$count inputs, [expr {[clock seconds] - $start}] s, no fault"
foreach key [lsort [dict keys $outcomes]] {
    puts [format "  %-24s %7d" $key [dict get $outcomes $key]]
}
exit 0
