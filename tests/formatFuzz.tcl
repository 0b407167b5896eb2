# formatFuzz.tcl --
#
#	A mutation fuzzer of the photo formats' readers and info commands,
#	run by hand under the sanitizer build (not part of the suite):
#
#	    ORV_BUILD_DIR=build-asan tools/with-display.sh \
#		env LD_PRELOAD=... wish tests/formatFuzz.tcl FORMAT COUNT SEED FILE...
#
#	Each of COUNT inputs is one of the seed FILEs changed a few times
#	(bits flipped, bytes set to 0, 255 or a random value, 16- and 32-bit
#	fields set to extreme values, a piece cut out, repeated or cut off at
#	the end) and read as FORMAT into a photo, then given to
#	orv::FORMAT::info.  Every failure must leave a message and an ORV
#	error code (or Tk's "couldn't recognize"); a crash or a sanitizer
#	report stops the process.  The input being read is written to
#	fuzz-current.bin first, so that the one that stopped it can be kept.

set build [expr {[info exists env(ORV_BUILD_DIR)] ? $env(ORV_BUILD_DIR) : "build-asan"}]
lappend auto_path [file join $build lib]
wm withdraw .
lassign $argv format count seed
set files [lrange $argv 3 end]
package require orv::$format
orv::base::limit pixels 4000000
expr {srand($seed)}

set seeds {}
foreach f $files {
    set ch [open $f rb]
    lappend seeds [read $ch]
    close $ch
}

# The extreme values written over 16- and 32-bit fields.
set extremes {0 1 0x7F 0x80 0xFF 0x7FFF 0x8000 0xFFFF 0x7FFFFFFF 0x80000000
    0xFFFFFFFF}

proc mutate {data} {
    global extremes
    set n [string length $data]
    for {set k [expr {1 + int(rand() * 4)}]} {$k > 0 && $n > 0} {incr k -1} {
	set at [expr {int(rand() * $n)}]
	switch [expr {int(rand() * 7)}] {
	    0 {
		binary scan [string index $data $at] cu b
		set b [expr {$b ^ (1 << int(rand() * 8))}]
		set data [string replace $data $at $at [binary format cu $b]]
	    }
	    1 {
		set v [lindex {0 255 1 128} [expr {int(rand() * 4)}]]
		set data [string replace $data $at $at [binary format cu $v]]
	    }
	    2 {
		set data [string replace $data $at $at \
			[binary format cu [expr {int(rand() * 256)}]]]
	    }
	    3 {
		set v [lindex $extremes [expr {int(rand() * [llength $extremes])}]]
		set w [expr {rand() < 0.5 ? 2 : 4}]
		set f [expr {rand() < 0.5 ? ($w == 2 ? "s" : "i") : ($w == 2 ? "S" : "I")}]
		set data [string replace $data $at [expr {$at + $w - 1}] \
			[binary format $f [expr {$v & ($w == 2 ? 0xFFFF : 0xFFFFFFFF)}]]]
	    }
	    4 {
		set len [expr {1 + int(rand() * 64)}]
		set data [string replace $data $at [expr {$at + $len - 1}]]
	    }
	    5 {
		set len [expr {1 + int(rand() * 64)}]
		set piece [string range $data $at [expr {$at + $len - 1}]]
		set data [string range $data 0 $at-1]$piece[string range $data $at end]
	    }
	    6 {
		set data [string range $data 0 $at]
	    }
	}
	set n [string length $data]
    }
    return $data
}

set bad 0
set failed 0
set t0 [clock milliseconds]
for {set i 0} {$i < $count} {incr i} {
    set data [mutate [lindex $seeds [expr {$i % [llength $seeds]}]]]
    set ch [open fuzz-current.bin wb]
    puts -nonewline $ch $data
    close $ch
    set p [image create photo]
    foreach script [list [list $p put $data -format $format] \
	    [list $p put $data -format [list $format -index 1]] \
	    [list orv::${format}::info -data $data]] {
	if {[catch $script m]} {
	    incr failed
	    set c $::errorCode
	    # (Data that begins with "-" is taken by "put" as an option.)
	    if {$m eq "" || ([lindex $c 0] ne "ORV"
		    && $c ne "TK IMAGE PHOTO UNRECOGNIZED_DATA"
		    && $c ne "TK IMAGE PHOTO BAD_OPTION")} {
		incr bad
		puts "input $i: $m ($c)"
		file copy -force fuzz-current.bin fuzz-bad-$i.bin
	    }
	}
    }
    image delete $p
}
puts "$format: $count inputs, [expr {3 * $count}] calls, $failed failures,\
	$bad without a message or an ORV code, [expr {[clock milliseconds] - $t0}] ms"
exit [expr {$bad > 0}]
