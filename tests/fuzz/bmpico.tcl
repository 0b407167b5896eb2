# bmpico.tcl --
#
#	Mutation fuzzing of the "bmp" and "ico" readers, for the sanitizer
#	build: seeds of every kind the tests build (each header size, depth,
#	run-length coding, masks, icons with bitmap and PNG entries) are
#	mutated (bytes flipped, set to edge values, runs cut out or
#	repeated, numbers of the headers replaced) and read as data, as
#	files, with regions and through the info commands.  Not part of the
#	suite; run it in the sanitizer build with
#
#	    tools/with-display.sh env LD_PRELOAD=$(gcc -print-file-name=libasan.so) \
#		ORV_BUILD_DIR=build-asan ORV_SOURCE_DIR=$PWD \
#		ORV_TESTLIB=build-asan/tests/liborvtest.so \
#		TCLLIBPATH=build-asan/lib ASAN_OPTIONS=detect_leaks=0 \
#		wish tests/fuzz/bmpico.tcl COUNT ?SEED? ?OUTDIR? ?FORMAT?
#
#	Every input that fails in an unexpected way (a Tcl error without an
#	ORV code) is saved in OUTDIR; a crash ends the run with the
#	sanitizer's report, and the input being read is in OUTDIR/current.
#	FORMAT (bmp or ico) takes the seeds of one format only.

# tcltest, which common.tcl loads, would take the arguments for its own.
set fuzzArgs $argv
set argv {}
source [file join [file dirname [info script]] .. common.tcl]
source [file join [file dirname [info script]] .. bmpBuild.tcl]
orvt::require bmp
orvt::require ico

lassign [concat $fuzzArgs {{} {} {} {}}] count seed outdir only
if {$count eq ""} {set count 100000}
if {$seed eq ""} {set seed 1}
if {$outdir eq ""} {set outdir fuzz-out}
file mkdir $outdir
orv::base::limit pixels 4000000

namespace eval fuzz {}

# fuzz::seeds: {format bytes ...} of small valid files of every kind.
proc fuzz::seeds {} {
    set out {}
    set rows24 {}
    for {set y 0} {$y < 5} {incr y} {
	set row {}
	for {set x 0} {$x < 7} {incr x} {
	    lappend row [list [expr {$x * 30}] [expr {$y * 50}] 7]
	}
	lappend rows24 $row
    }
    foreach size {12 16 40 52 56 64 108 124} {
	lappend out bmp [bmpb::bmp [bmpb::dib -size $size -width 7 -height 5] \
	    "" [bmpb::rows 24 $rows24]]
	lappend out bmp [bmpb::bmp [bmpb::dib -size $size -width 7 -height -5] \
	    "" [bmpb::rows 24 $rows24 1]]
    }
    foreach bits {1 2 4 8} {
	set rows {}
	for {set y 0} {$y < 4} {incr y} {
	    set row {}
	    for {set x 0} {$x < 9} {incr x} {
		lappend row [expr {($x + $y) % (1 << $bits)}]
	    }
	    lappend rows $row
	}
	foreach size {12 40} {
	    lappend out bmp [bmpb::bmp [bmpb::dib -size $size -width 9 \
		-height 4 -bits $bits] [bmpb::table [bmpb::palette \
		[expr {1 << $bits}]] [expr {$size == 12}]] [bmpb::rows $bits $rows]]
	}
    }
    set v {{0x80112233 0xFF445566 0x00778899} {0x10AABBCC 0x20DDEEFF 0x30010203}}
    lappend out bmp [bmpb::bmp [bmpb::dib -size 124 -width 3 -height 2 -bits 32 \
	-compression 3 -masks {0xFF0000 0xFF00 0xFF 0xFF000000}] "" [bmpb::rows 32 $v]]
    lappend out bmp [bmpb::bmp [bmpb::dib -width 3 -height 2 -bits 32 \
	-compression 6] [bmpb::masks {0x3FF00000 0xFFC00 0x3FF 0xC0000000}] \
	[bmpb::rows 32 $v]]
    lappend out bmp [bmpb::bmp [bmpb::dib -width 3 -height 2 -bits 16 \
	-compression 3] [bmpb::masks {0xF800 0x7E0 0x1F}] \
	[bmpb::rows 16 {{1 2 3} {4 5 6}}]]
    lappend out bmp [bmpb::bmp [bmpb::dib -width 3 -height 2 -bits 16] "" \
	[bmpb::rows 16 {{1 2 3} {4 5 6}}]]
    set pal [bmpb::table [bmpb::palette 16]]
    lappend out bmp [bmpb::bmp [bmpb::dib -width 6 -height 3 -bits 8 \
	-compression 1 -used 16] $pal \
	[binary format c* {3 1 0 3 2 3 4 0 0 0 6 7 0 2 1 1 2 5 0 1}]]
    lappend out bmp [bmpb::bmp [bmpb::dib -width 7 -height 2 -bits 4 \
	-compression 2 -used 16] $pal \
	[binary format c* {3 0xAB 0 3 0x12 0x30 1 0xF0 0 0 0 2 1 0 7 0x11 0 1}]]
    # Icons: bitmap entries of several depths, a PNG entry, a cursor.
    set dib1 [bmpb::dib -width 4 -height 4 -bits 1 -used 2]
    set e1 $dib1[bmpb::table [bmpb::palette 2]][bmpb::rows 1 {{0 1 1 0} {1 0 0 1}}][bmpb::rows 1 {{0 1 0 0} {1 0 0 1}}]
    set e32 [bmpb::dib -width 2 -height 4 -bits 32][bmpb::rows 32 {{0x80112233 0xFF445566} {0x00778899 0x10AABBCC}}][bmpb::rows 1 {{0 1} {1 0}}]
    set p [bmpb::photo [bmpb::noise 3 2 1 1]]
    set png [binary decode base64 [$p data -format png]]
    image delete $p
    foreach {type entries} [list 1 [list $e1 $e32 $png] 2 [list $e1] 1 [list $png $e1]] {
	set n [llength $entries]
	set dir [binary format sss 0 $type $n]
	set offset [expr {6 + 16 * $n}]
	set body ""
	foreach e $entries {
	    append dir [binary format ccccssii 4 2 0 0 1 32 [string length $e] $offset]
	    append body $e
	    incr offset [string length $e]
	}
	lappend out ico $dir$body
    }
    return $out
}

# fuzz::mutate BYTES: a mutated copy.
proc fuzz::mutate {bytes} {
    binary scan $bytes cu* l
    set n [llength $l]
    set edits [expr {1 + int(rand() * 4)}]
    for {set e 0} {$e < $edits && $n > 0} {incr e} {
	set i [expr {int(rand() * $n)}]
	switch -- [expr {int(rand() * 7)}] {
	    0 {lset l $i [expr {int(rand() * 256)}]}
	    1 {lset l $i [lindex {0 1 2 3 4 127 128 255} [expr {int(rand() * 8)}]]}
	    2 {lset l $i [expr {[lindex $l $i] ^ (1 << int(rand() * 8))}]}
	    3 {
		# A 32-bit number of the headers: 0, 1, huge, negative.
		set v [lindex {0 1 2 16 255 65535 0x7FFFFFFF 0x80000000 0xFFFFFFFF 40 124} [expr {int(rand() * 11)}]]
		for {set k 0} {$k < 4 && $i + $k < $n} {incr k} {
		    lset l [expr {$i + $k}] [expr {($v >> (8 * $k)) & 255}]
		}
	    }
	    4 {set l [lrange $l 0 [expr {$i + int(rand() * ($n - $i))}]]}
	    5 {
		set j [expr {$i + int(rand() * 16)}]
		set l [concat [lrange $l 0 $j] [lrange $l $i $j] [lrange $l [expr {$j + 1}] end]]
	    }
	    6 {set l [concat [lrange $l 0 [expr {$i - 1}]] [lrange $l [expr {$i + 1 + int(rand() * 8)}] end]]}
	}
	set n [llength $l]
    }
    binary format cu* $l
}

set seeds {}
foreach {fmt bytes} [fuzz::seeds] {
    if {$only eq "" || $fmt eq $only} {
	lappend seeds $fmt $bytes
    }
}
# After the seeds, whose pictures reseed the generator.
expr {srand($seed)}
set nseeds [expr {[llength $seeds] / 2}]
set current [file join $outdir current]
set odd 0
set kinds [dict create]
for {set i 0} {$i < $count} {incr i} {
    set k [expr {int(rand() * $nseeds)}]
    set fmt [lindex $seeds [expr {2 * $k}]]
    set data [lindex $seeds [expr {2 * $k + 1}]]
    if {$fmt eq "ico" && rand() < 0.7} {
	# Most icons keep their directory and length, so that the match
	# takes them and the entries' own data is what changes.
	binary scan $data @4su n
	set head [string range $data 0 [expr {5 + 16 * $n}]]
	set body [string range $data [expr {6 + 16 * $n}] end]
	set mutated [fuzz::mutate $body]
	set mutated [string range $mutated[string repeat \0 [string length $body]] \
	    0 [expr {[string length $body] - 1}]]
	set data $head$mutated
    } else {
	set data [fuzz::mutate $data]
    }
    if {$i % 50 == 0} {
	orvt::writeBinary $current $data
    }
    foreach how {data info region} {
	switch -- $how {
	    data {set status [catch {image create photo -data $data -format $fmt} msg opts]}
	    info {set status [catch {orv::${fmt}::info -data $data} msg opts]}
	    region {
		if {$i % 5 != 0} {
		    continue
		}
		orvt::writeBinary $current $data
		set status [catch {
		    set q [image create photo]
		    $q read $current -format $fmt -from 1 1 3 2
		} msg opts]
	    }
	}
	if {$status} {
	    set code [dict get $opts -errorcode]
	    dict incr kinds [lrange $code 0 2]
	    if {[lindex $code 0] ne "ORV" && ![string match "couldn't recognize*" $msg]
		    && ![string match "*coordinates for -from*" $msg]} {
		incr odd
		orvt::writeBinary [file join $outdir odd-$i.$fmt] $data
		puts "odd $i $fmt: $msg ($code)"
	    }
	}
    }
    foreach img [image names] {
	image delete $img
    }
}
file delete $current
puts "inputs $count, unexpected $odd"
dict for {k v} $kinds {
    puts "  $k: $v"
}
exit 0
