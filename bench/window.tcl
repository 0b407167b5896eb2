# window.tcl --
#
#	Benchmark of the format "window": copying a 1000 x 800 window into a
#	photo, 20 captures at a time, against xwd -id on the same window
#	(alone, and with xwdtopnm turning its dump into pixels) and
#	ImageMagick's import -window, in the same run.  The rounds take
#	turns and the fastest round of each counts (the machine is shared).

source [file join [file dirname [info script]] common.tcl]
package require orv::window

set W 1000
set H 800
set N 20
set import /usr/bin/import-im6.q16
if {![file executable $import]} {
    set import [auto_execok import]
}

# The window: stripes of colour and text on a canvas that fills it.
toplevel .t -width $W -height $H -bd 0 -highlightthickness 0
wm overrideredirect .t 1
wm geometry .t +0+0
canvas .t.c -width $W -height $H -bg #203040 -bd 0 -highlightthickness 0
place .t.c -x 0 -y 0
for {set i 0} {$i < 100} {incr i} {
    set c [format #%02x%02x%02x [expr {$i * 37 % 256}] [expr {$i * 59 % 256}] \
	       [expr {$i * 91 % 256}]]
    .t.c create rectangle [expr {$i * 10}] 0 [expr {$i * 10 + 9}] $H \
	-fill $c -outline ""
    .t.c create text [expr {$i * 10}] [expr {$i * 8}] -text "orv $i" \
	-anchor nw -fill white
}
tkwait visibility .t
update
set id [winfo id .t]
if {[winfo width .t] != $W || [winfo height .t] != $H} {
    puts stderr "window.tcl: the screen is too small for $W x $H"
    exit 1
}

# One round of each contender: N captures, ms per capture.
proc perCapture {script} {
    set t0 [clock microseconds]
    for {set i 0} {$i < $::N} {incr i} {
	uplevel #0 $script
    }
    expr {([clock microseconds] - $t0) / 1000.0 / $::N}
}

set p [image create photo -format window -data .t]
set contenders [dict create \
    "orv, into the photo" {$p put .t -format window} \
    "orv, new photo" {image delete [image create photo -format window -data .t]} \
    "xwd -id" {exec xwd -silent -id $id > /dev/null} \
    "xwd -id | xwdtopnm" {exec xwd -silent -id $id | xwdtopnm 2>/dev/null > /dev/null}]
if {$import ne ""} {
    dict set contenders "import -window" \
	{exec $import -window $id ppm:/dev/null}
}
set t [orvb::turns 5 [dict map {name script} $contenders {
    list perCapture $script
}]]
image delete $p

set size ${W}x$H
puts [format "%d x %d window, %d captures a round, fastest of 5 rounds" $W $H $N]
foreach other [dict keys $contenders] {
    if {![string match orv* $other]} {
	orvb::record format window case "window, into the photo" size $size \
	    op capture ours [dict get $t "orv, into the photo"] \
	    peer $other theirs [dict get $t $other]
    }
}
orvb::record format window case "window, new photo" size $size op capture \
    ours [dict get $t "orv, new photo"] peer "xwd -id" \
    theirs [dict get $t "xwd -id"]
exit 0
