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

# pixb::turns SCRIPT-A SCRIPT-B ?RUNS?: the times of the two scripts, in
# milliseconds, run in turns: {A-TIMES B-TIMES}.
proc pixb::turns {a b {runs 5}} {
    set t [orvb::turns $runs [list a [list orvb::time $a 1] \
	b [list orvb::time $b 1]]]
    list [dict get $t a] [dict get $t b]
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
    orvb::record format pixmap case "create + first display" \
	size ${size}x$size op create ours $ours peer "photo xpm" theirs $theirs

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
    orvb::record format pixmap case "instance build" size ${size}x$size \
	op build ours $cold peer "photo xpm read" theirs $theirs
    toplevel .k
    label .k.l -image ::pm
    lassign [pixb::turns $build $read] warm theirs2
    destroy .k
    orvb::record format pixmap case "build, colours held" \
	size ${size}x$size op build ours $warm peer "photo xpm read" \
	theirs $theirs2

    # Redisplay, opaque and with an eighth of the pixels transparent.
    label .t.l -image ::pm
    pack .t.l
    update
    set opaque [expr {[orvtest::redraw ::pm .t.l 50] / 1000.0}]
    image create pixmap ::pn -data [pixb::withNone $text 32]
    .t.l configure -image ::pn
    update
    set masked [expr {[orvtest::redraw ::pn .t.l 50] / 1000.0}]
    orvb::record format pixmap case "redisplay, opaque" size ${size}x$size \
	op draw ours $opaque
    orvb::record format pixmap case "redisplay, 1/8 transparent" \
	size ${size}x$size op draw ours $masked

    # The instance build against painting each pixel with a GC of its own.
    if {$size == 512} {
	lassign [pixb::indices $text] colours rows
	set painting {}
	set ours {}
	for {set i 0} {$i < 3} {incr i} {
	    lappend painting [expr {[lindex [orvtest::paintpixels .t.l $colours $rows] 0] / 1000.0}]
	    lappend ours [orvb::time {label .t.m -image ::pm; destroy .t.m} 1]
	}
	orvb::record format pixmap case "build vs per-pixel paint" \
	    size ${size}x$size op build ours $ours \
	    peer "painting pixel by pixel" theirs $painting
    }
    destroy .t.l
    image delete ::pm ::pn
}
exit
