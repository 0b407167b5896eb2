# pixmap.tcl --
#
#	Benchmark of the image type "pixmap" on XPMs of 64 x 64, 512 x 512
#	and 2000 x 2000 pixels with 256 colours (cpp 2): image creation plus
#	the first display in a label, the instance build alone, against the
#	photo format "xpm" reading the same file; a redisplay, with and
#	without transparent pixels; and the instance build against painting
#	the same pixmap pixel by pixel with a graphics context for each (the
#	test helper does that painting).  Times are the fastest of runs that
#	take turns.

source [file join [file dirname [info script]] common.tcl]
package require orv::pixmap
package require orv::xpm
load [file join $orvb::build tests liborvtest[info sharedlibextension]] Orvtest

namespace eval pixb {
    variable runs 5
}

# pixb::turns SCRIPT-A SCRIPT-B ?RUNS?: the fastest times of the two
# scripts, in milliseconds, run in turns.
proc pixb::turns {a b {runs 5}} {
    set ta Inf
    set tb Inf
    for {set i 0} {$i < $runs} {incr i} {
	set ta [expr {min($ta, [orvb::time $a 1])}]
	set tb [expr {min($tb, [orvb::time $b 1])}]
    }
    list $ta $tb
}

# pixb::withNone TEXT N: the XPM text with the codes of its first N colours
# made transparent (entries for them come first, and the first counts).
proc pixb::withNone {text n} {
    set lines [split $text \n]
    lassign [string trim [lindex $lines 2] {",}] w h ncolors cpp
    set none {}
    foreach line [lrange $lines 3 [expr {2 + $n}]] {
	lappend none "\"[string range $line 1 $cpp] c None\","
    }
    join [list {*}[lrange $lines 0 1] "\"$w $h [expr {$ncolors + $n}] $cpp\"," \
	{*}$none {*}[lrange $lines 3 end]] \n
}

# pixb::indices TEXT: {colours rows} for the test helper's painting: the
# colour of every entry, and every pixel as an index into them.
proc pixb::indices {text} {
    set lines [split $text \n]
    lassign [string trim [lindex $lines 2] {",}] w h ncolors cpp
    set colours {}
    set index {}
    foreach line [lrange $lines 3 [expr {2 + $ncolors}]] {
	set body [string trim $line {",}]
	dict set index [string range $body 0 $cpp-1] [llength $colours]
	lappend colours [lindex [string range $body $cpp end] end]
    }
    set rows {}
    foreach line [lrange $lines [expr {3 + $ncolors}] [expr {2 + $ncolors + $h}]] {
	set body [string range [string trim $line "\",\};"] 0 [expr {$w * $cpp - 1}]]
	set row {}
	for {set i 0} {$i < [string length $body]} {incr i $cpp} {
	    lappend row [dict get $index [string range $body $i [expr {$i + $cpp - 1}]]]
	}
	lappend rows $row
    }
    list $colours $rows
}

toplevel .t
wm geometry .t +0+0
update

foreach size {64 512 2000} {
    set path [orvb::makeXpm 256 $size [file join $orvb::scratch pixmap256-$size.xpm]]
    set f [open $path rb]
    set text [read $f]
    close $f
    set mp [expr {$size * $size / 1e6}]
    set ::path $path

    # Creation plus first display, against the photo format's.
    lassign [pixb::turns {
	image create pixmap ::pm -file $::path
	label .t.l -image ::pm
	pack .t.l
	update
	destroy .t.l
	image delete ::pm
    } {
	image create photo ::ph -file $::path -format xpm
	label .t.l -image ::ph
	pack .t.l
	update
	destroy .t.l
	image delete ::ph
    }] ours theirs
    orvb::report "${size}x$size create + first display (vs photo)" $ours $theirs

    # The instance build alone (a new label's instance), against the photo
    # format reading the file: with its colours new to Tk (each one a trip
    # to the server), and with another window's instance holding them.
    image create pixmap ::pm -file $path
    set build {
	label .t.l -image ::pm
	destroy .t.l
    }
    set read {
	image create photo ::ph -file $::path -format xpm
	image delete ::ph
    }
    lassign [pixb::turns $build $read] cold theirs
    orvb::report "${size}x$size instance build (vs xpm read)" $cold $theirs
    toplevel .k
    label .k.l -image ::pm
    lassign [pixb::turns $build $read] warm theirs
    destroy .k
    orvb::report "  colours held elsewhere (vs xpm read)" $warm $theirs
    puts [format "%-44s %9.1f ms/MP (new colours) %9.1f ms/MP (held)" \
	"  instance build per megapixel" [expr {$cold / $mp}] [expr {$warm / $mp}]]

    # Redisplay, opaque and with an eighth of the pixels transparent.
    label .t.l -image ::pm
    pack .t.l
    update
    set opaque [expr {[orvtest::redraw ::pm .t.l 50] / 1000.0}]
    image create pixmap ::pn -data [pixb::withNone $text 32]
    .t.l configure -image ::pn
    update
    set masked [expr {[orvtest::redraw ::pn .t.l 50] / 1000.0}]
    puts [format "%-44s %9.3f ms (opaque) %9.3f ms (masked)" \
	"  redisplay" $opaque $masked]
    puts [format "%-44s %9.3f ms/MP (opaque) %9.3f ms/MP (masked)" \
	"  redisplay per megapixel" [expr {$opaque / $mp}] [expr {$masked / $mp}]]

    # The instance build against painting each pixel with a GC of its own.
    if {$size == 512} {
	lassign [pixb::indices $text] colours rows
	set painting Inf
	set ours Inf
	for {set i 0} {$i < 3} {incr i} {
	    set painting [expr {min($painting, [lindex [orvtest::paintpixels .t.l $colours $rows] 0] / 1000.0)}]
	    set ours [expr {min($ours, [orvb::time {label .t.m -image ::pm; destroy .t.m} 1])}]
	}
	orvb::report "  instance build vs per-pixel painting" $ours $painting
    }
    destroy .t.l
    image delete ::pm ::pn
}
exit
