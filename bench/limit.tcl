# limit.tcl --
#
#	The hostile files of the pixel limit (tests/hostile.tcl), each read in
#	a fresh wish with our packages and opened by Pillow, both under GNU
#	time: peak memory, seconds and outcome, one line per file, and one
#	row of the summary (the whole process's time and peak memory).
#
#	With ORV_BENCH_LIMIT_BIG=1 also the same shapes just under the default
#	limit (13376 x 13376 and alike), which load, beside images of the same
#	size that our writers made, whose reading is what a file of that size
#	may fairly cost; this takes some gigabytes and a few minutes.

source [file join [file dirname [info script]] common.tcl]
package require orv::jpeg
source [file join $::env(ORV_SOURCE_DIR) tests hostile.tcl]

namespace import ::hostile::*
namespace eval limitb {
    variable count 0
}

# limitb::measure CMD...: runs CMD under /usr/bin/time.  Returns {peak-MB
# seconds output}.
proc limitb::measure {args} {
    variable count
    set times [file join $orvb::scratch limit-[pid]-[incr count].time]
    catch {exec /usr/bin/time -o $times -f {%M %e} {*}$args 2>@1} out
    set f [open $times]
    set last [lindex [split [string trim [read $f]] \n] end]
    close $f
    file delete $times
    lassign $last kb seconds
    list [expr {$kb / 1024.0}] $seconds $out
}

# limitb::ours KIND FILE READ: reads FILE in a fresh wish with the script
# READ ($f the file, $p an empty photo).  Returns {peak-MB seconds outcome}.
proc limitb::ours {kind file read} {
    set script [file join $orvb::scratch limit-child.tcl]
    set c [open $script w]
    puts $c [string map [list @KIND@ $kind @F@ [list $file] @READ@ [list $read]] {
	wm withdraw .
	package require orv::@KIND@
	set f @F@
	set p [image create photo]
	if {[catch @READ@ msg opts]} {
	    puts [list [dict get $opts -errorcode] [string range $msg 0 50]]
	} else {
	    if {$msg ne ""} {
		set p $msg
	    }
	    puts [list "loaded [image width $p]x[image height $p]" ""]
	}
	exit 0
    }]
    close $c
    lassign [measure $orvb::wish $script] peak seconds out
    list $peak $seconds [lindex [split [string trim $out] \n] end]
}

# limitb::pillow FILE FROM: opens and loads FILE with Pillow (a one-pixel
# crop when FROM is true).  Returns {peak-MB seconds outcome}.
proc limitb::pillow {file from} {
    lassign [measure $orvb::python -c {
import sys
from PIL import Image
try:
    im = Image.open(sys.argv[1])
    if sys.argv[2] == '1':
        im.crop((0, 0, 1, 1)).load()
    else:
        im.load()
    print('loaded %dx%d' % im.size)
except Exception as e:
    print(type(e).__name__)
} $file $from] peak seconds out
    list $peak $seconds [lindex [split [string trim $out] \n] end]
}

proc limitb::line {kind name bytes ours theirs} {
    lassign $ours op os oo
    lassign $oo outcome message
    set row [list format $kind case [string trim $name] size "" \
	op hostile ours [expr {1000.0 * $os}] peak $op]
    if {$theirs ne ""} {
	lappend row peer Pillow theirs [expr {1000.0 * [lindex $theirs 1]}]
    }
    orvb::record {*}$row
    if {$theirs eq ""} {
	puts [format "%-26s %8s  %8.1f MB %6.2f s  %s %s" $name $bytes $op $os \
	    $outcome $message]
	return
    }
    lassign $theirs tp ts to
    puts [format "%-26s %8s  %8.1f MB %6.2f s  %-24s | Pillow %6.1f MB %5.2f s %s" \
	$name $bytes $op $os $outcome $tp $ts $to]
}

# The hostile files: name, format, data, read, whether Pillow reads a pixel.
set jpegProgressive [jpeg 40000 40000]
set table [list \
    gif-65535x16383-screen gif [gif 65535 16383 65535 8191] {image create photo -file $f} 0 \
    gif-32767x32767-screen gif [gif 32767 32767 1 1] {image create photo -file $f} 0 \
    gif-1x1-screen-huge-image gif [gif 1 1 65535 8191] {image create photo -file $f} 0 \
    {  ... -from one pixel} gif [gif 1 1 65535 8191] {$p read $f -from 0 0 1 1} 1 \
    png-20000x20000-no-data png [png 20000 20000 6 8 [chunk IDAT [zlib compress ""]]] {image create photo -file $f} 0 \
    png-16000x16000-palette png [pngZeroPalette 16000 16000] {image create photo -file $f} 0 \
    png-32767x32767-no-idat png [png 32767 32767 6 8 none] {image create photo -file $f} 0 \
    jpeg-prog-40000-from-1px jpeg $jpegProgressive {$p read $f -from 0 0 1 1} 1 \
    {  ... 100 empty scans} jpeg [jpegEmptyScans $jpegProgressive 100] {$p read $f -from 0 0 1 1} 1 \
    jpeg-prog-65500-from-1px jpeg [jpeg 65500 65500] {$p read $f -from 0 0 1 1} 1 \
    jpeg-base-65500-bottom-row jpeg [jpeg 65500 65500 baseline] {$p read $f -from 0 65499 65500 65500} 1 \
    jpeg-base-20000x20000 jpeg [jpeg 20000 20000 baseline] {image create photo -file $f} 0 \
    pcx-32767x32767 pcx [pcx 32767 32767] {image create photo -file $f} 0 \
    xpm-32767x32767 xpm [xpm 32767 32767] {image create photo -file $f} 0 \
    xbm-32767x32767 xbm [xbm 32767 32767] {image create photo -file $f} 0 \
]

puts "-- hostile files at the default limit ([orv::base::limit pixels] pixels)"
foreach {name kind bytes read from} $table {
    set f [file join $orvb::scratch hostile.$kind]
    set c [open $f wb]
    puts -nonewline $c $bytes
    close $c
    limitb::line $kind $name [string length $bytes] [limitb::ours $kind $f $read] \
	[limitb::pillow $f $from]
    file delete $f
}

if {![info exists ::env(ORV_BENCH_LIMIT_BIG)] || !$::env(ORV_BENCH_LIMIT_BIG)} {
    puts "-- just under the limit: set ORV_BENCH_LIMIT_BIG=1 (takes gigabytes)"
    exit 0
}

# Just under the limit: 13376 x 13376 = 178917376 pixels.
set s 13376
set big [list \
    gif-screen-and-image gif [gif $s $s $s $s] {image create photo -file $f} \
    gif-1x1-screen-huge-image gif [gif 1 1 65535 2730] {image create photo -file $f} \
    png-no-data png [png $s $s 6 8 [chunk IDAT [zlib compress ""]]] {image create photo -file $f} \
    png-palette-all-zero png [pngZeroPalette $s $s] {image create photo -file $f} \
    png-palette-from-1px png [pngZeroPalette $s $s] {$p read $f -from 0 0 1 1} \
    jpeg-prog-from-1px jpeg [jpeg $s $s] {$p read $f -from 0 0 1 1} \
    jpeg-prog-100-empty-scans jpeg [jpegEmptyScans [jpeg $s $s] 100] {$p read $f -from 0 0 1 1} \
    jpeg-base-bottom-row jpeg [jpeg $s $s baseline] "\$p read \$f -from 0 [expr {$s - 1}] $s $s" \
    jpeg-base-whole jpeg [jpeg $s $s baseline] {image create photo -file $f} \
    pcx-header-only pcx [pcx $s $s] {image create photo -file $f} \
    xpm-header-only xpm [xpm $s $s] {image create photo -file $f} \
    xbm-header-only xbm [xbm $s $s] {image create photo -file $f} \
]
puts "-- the same shapes at $s x $s, just under the limit"
foreach {name kind bytes read} $big {
    set f [file join $orvb::scratch hostile.$kind]
    set c [open $f wb]
    puts -nonewline $c $bytes
    close $c
    limitb::line $kind $name [string length $bytes] [limitb::ours $kind $f $read] ""
    file delete $f
}

# What reading a real image of that size costs: written by our writers.
puts "-- real images of $s x $s, written by us"
foreach {name kind format read} {
    jpeg-progressive jpeg {jpeg -progressive} {image create photo -file $f}
    jpeg-progressive-from-1px jpeg {jpeg -progressive} {$p read $f -from 0 0 1 1}
    jpeg-baseline jpeg jpeg {image create photo -file $f}
    gif gif gif {image create photo -file $f}
} {
    set f [file join $orvb::scratch real-$s.[string map {{ } -} $format]]
    if {![file exists $f]} {
	package require orv::gif
	set p [image create photo -width $s -height $s]
	$p put {{#c04080 #2060a0} {#80c020 #102030}} -to 0 0 $s $s
	$p write $f -format $format
	image delete $p
    }
    limitb::line $kind $name [file size $f] [limitb::ours $kind $f $read] ""
}
exit 0
