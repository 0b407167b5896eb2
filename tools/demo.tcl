# demo.tcl --
#
#	Draws a test picture with Tk, writes it in every format that the
#	loaded orv plug-ins can write, reads each file back and prints a table
#	of sizes, times and whether the round trip kept every pixel.  The
#	files stay in the output directory (the argument).

package require Tk
wm withdraw .

set outDir [lindex $argv 0]
file mkdir $outDir

# Load every orv plug-in on the package path.
catch {package require orv::}
set formats {}
set haveWindow 0
foreach name [lsort [package names]] {
    if {[string match orv::* $name] && $name ne "orv::base"
	    && ![catch {package require $name}]} {
	set fmt [string range $name 5 end]
	if {$fmt eq "window"} {
	    set haveWindow 1
	} elseif {$fmt eq "ps"} {
	    lappend formats ps pdf
	} elseif {$fmt ne "pixmap"} {
	    lappend formats $fmt
	}
    }
}
if {[llength $formats] == 0} {
    puts stderr "demo: no orv plug-in found on the package path"
    exit 1
}

# The test picture: 320 x 200, colours from a 6 x 6 x 6 cube (so that
# palette formats can hold it), a gradient, discs, stripes and a fully
# transparent corner.
set W 320
set H 200
proc cube {v} { expr {min(5, int($v * 6))} }
set levels {0 51 102 153 204 255}
set picture [image create photo -width $W -height $H]
set rows {}
for {set y 0} {$y < $H} {incr y} {
    set row {}
    for {set x 0} {$x < $W} {incr x} {
	set r [cube [expr {double($x) / $W}]]
	set g [cube [expr {double($y) / $H}]]
	set b [cube [expr {0.5 + 0.5 * sin($x / 17.0) * cos($y / 13.0)}]]
	foreach {cx cy rad cr cg cb} {90 100 50 5 0 0  200 80 40 0 5 1  250 150 35 1 1 5} {
	    if {($x - $cx) ** 2 + ($y - $cy) ** 2 < $rad ** 2} {
		lassign [list $cr $cg $cb] r g b
	    }
	}
	if {($x / 8) % 2 == 0 && $y > 180} {
	    lassign {5 5 5} r g b
	}
	lappend row [format #%02x%02x%02x [lindex $levels $r] [lindex $levels $g] [lindex $levels $b]]
    }
    lappend rows $row
}
$picture put $rows
for {set y 0} {$y < 24} {incr y} {
    for {set x 0} {$x < 24 - $y} {incr x} {
	$picture transparency set $x $y 1
    }
}
$picture write [file join $outDir picture.ppm] -format ppm

# Pixels of a photo as {colour rows} and {set of transparent pixels}.
proc pixels {img} {
    set alpha [dict create]
    for {set y 0} {$y < [image height $img]} {incr y} {
	for {set x 0} {$x < [image width $img]} {incr x} {
	    if {[$img transparency get $x $y]} {
		dict set alpha $x,$y 1
	    }
	}
    }
    list [$img data] $alpha
}

# How a read-back photo compares with the picture.  Colours count where the
# picture is opaque.
proc compare {a b} {
    if {[image width $a] != [image width $b] || [image height $a] != [image height $b]} {
	return "size differs"
    }
    lassign [pixels $a] ca ta
    lassign [pixels $b] cb tb
    set max 0
    set y 0
    foreach ra $ca rb $cb {
	set x 0
	foreach pa $ra pb $rb {
	    if {$pa ne $pb && ![dict exists $ta $x,$y]} {
		scan $pa #%2x%2x%2x r1 g1 b1
		scan $pb #%2x%2x%2x r2 g2 b2
		set d [expr {max(abs($r1 - $r2), abs($g1 - $g2), abs($b1 - $b2))}]
		if {$d > $max} {set max $d}
	    }
	    incr x
	}
	incr y
    }
    set notes {}
    if {$max > 0} {lappend notes "colours differ by up to $max"}
    if {[lsort [dict keys $ta]] ne [lsort [dict keys $tb]]} {
	lappend notes "transparency not kept"
    }
    if {$notes eq ""} {
	return identical
    }
    join $notes ", "
}

set ext {jpeg jpg ps eps}
# What a format cannot keep by its nature.
array set nature {
    xbm "1-bit: every opaque pixel becomes black"
    jpeg "lossy"
    pcx "no alpha channel"
    ps "EPS has no alpha: laid over white"
    pdf "soft mask, rendered back by Ghostscript over white"
    webp "lossy at the default quality"
}
# Formats whose images have a largest side: they get the picture's top left
# corner of at most that size.
array set largest {
    ico 256
}
puts [format "%-8s %10s %10s %10s   %s" format bytes "write ms" "read ms" "round trip"]
puts [string repeat - 72]
set failed 0
foreach fmt $formats {
    set file [file join $outDir picture.[string map $ext $fmt]]
    set source $picture
    if {[info exists largest($fmt)]} {
	set source [image create photo]
	$source copy $picture -from 0 0 \
	    [expr {min([image width $picture], $largest($fmt))}] \
	    [expr {min([image height $picture], $largest($fmt))}]
    }
    set t0 [clock microseconds]
    if {[catch {$source write $file -format $fmt} msg]} {
	puts [format "%-8s %s" $fmt "cannot write: $msg"]
	set failed 1
	continue
    }
    set tw [expr {([clock microseconds] - $t0) / 1000.0}]
    set t0 [clock microseconds]
    if {[catch {image create photo -file $file -format $fmt} back]} {
	puts [format "%-8s %s" $fmt "cannot read back: $back"]
	set failed 1
	continue
    }
    set tr [expr {([clock microseconds] - $t0) / 1000.0}]
    set result [compare $source $back]
    if {$result ne "identical" && [info exists nature($fmt)]} {
	append result " ($nature($fmt))"
    }
    if {$source ne $picture} {
	append result " ([image width $source] x [image height $source]:\
	    sides of at most $largest($fmt))"
	image delete $source
    }
    puts [format "%-8s %10d %10.1f %10.1f   %s" $fmt [file size $file] $tw $tr $result]
    image delete $back
}
# The format "window": show the picture in a label and copy what the screen
# shows back into a photo.  Where the picture is transparent the label's
# background shows through.
if {$haveWindow} {
    toplevel .shot -bd 0 -highlightthickness 0
    wm overrideredirect .shot 1
    wm geometry .shot +0+0
    label .shot.l -image $picture -bd 0 -highlightthickness 0 -padx 0 -pady 0
    pack .shot.l
    tkwait visibility .shot.l
    update
    set t0 [clock microseconds]
    if {[catch {image create photo -format window -data .shot.l} shot]} {
	puts [format "%-8s %s" window "cannot capture: $shot"]
	set failed 1
    } else {
	set tr [expr {([clock microseconds] - $t0) / 1000.0}]
	set file [file join $outDir window.ppm]
	$shot write $file -format ppm
	lassign [pixels $picture] colours alpha
	set max 0
	set y 0
	foreach row $colours {
	    set x 0
	    foreach c $row {
		if {![dict exists $alpha $x,$y]} {
		    scan $c #%2x%2x%2x r g b
		    lassign [$shot get $x $y] r2 g2 b2
		    set d [expr {max(abs($r - $r2), abs($g - $g2), abs($b - $b2))}]
		    if {$d > $max} {set max $d}
		}
		incr x
	    }
	    incr y
	}
	set result [expr {$max == 0 ? "identical where opaque"
			  : "colours differ by up to $max"}]
	puts [format "%-8s %10s %10s %10.1f   %s (capture of a label showing the picture, [winfo depth .shot]-bit screen)" \
		  window [file size $file] - $tr $result]
	image delete $shot
    }
    destroy .shot
}
# The image type "pixmap": the XPM file shown in a label over a known
# background, read back from the screen when the window format is there.
if {"pixmap" in [image types] && "xpm" in $formats} {
    set file [file join $outDir picture.xpm]
    set t0 [clock microseconds]
    set pm [image create pixmap -file $file]
    toplevel .p -bg #123456
    wm overrideredirect .p 1
    wm geometry .p +0+0
    label .p.l -image $pm -bd 0 -highlightthickness 0 -padx 0 -pady 0 -bg #123456
    pack .p.l
    tkwait visibility .p.l
    update
    set tp [expr {([clock microseconds] - $t0) / 1000.0}]
    set result "shown"
    if {$haveWindow && ![catch {image create photo -format window -data .p.l} shot]} {
	# Transparent pixels of the picture show the label's background.
	set bgPixel [format #%02x%02x%02x 18 52 86]
	set same 1
	for {set y 0} {$y < $H && $same} {incr y} {
	    for {set x 0} {$x < $W} {incr x} {
		set want [expr {[$picture transparency get $x $y] ? $bgPixel
		    : [format #%02x%02x%02x {*}[$picture get $x $y]]}]
		if {[format #%02x%02x%02x {*}[$shot get $x $y]] ne $want} {
		    set same 0
		    break
		}
	    }
	}
	set result [expr {$same ? "screen identical to the picture" : "screen differs from the picture"}]
	if {!$same} {set failed 1}
	image delete $shot
    }
    puts [format "%-8s %10s %10s %10.1f   %s" pixmap - - $tp "$result (picture.xpm as image type pixmap)"]
    destroy .p
    image delete $pm
}
# The format "ps" reading: a small PostScript figure written here, rendered
# by Ghostscript at two zooms.
if {"ps" in $formats} {
    set file [file join $outDir figure.eps]
    set f [open $file w]
    puts $f {%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 160 100
%%Title: orv demo figure
%%EndComments
0.9 0.95 1 setrgbcolor 0 0 160 100 rectfill
1 0 0 setrgbcolor 10 10 40 40 rectfill
0 0 1 setrgbcolor 3 setlinewidth 60 10 moveto 150 90 lineto stroke
0 0.6 0 setrgbcolor 110 35 20 0 360 arc fill
0 setgray /Helvetica findfont 14 scalefont setfont 10 75 moveto (orv::ps) show
showpage}
    close $f
    foreach zoom {1 2} {
	set t0 [clock microseconds]
	if {[catch {image create photo -file $file -format [list ps -zoom $zoom]} fig]} {
	    puts [format "%-8s %s" ps "cannot render figure.eps: $fig"]
	    set failed 1
	    continue
	}
	set tr [expr {([clock microseconds] - $t0) / 1000.0}]
	# The red square's middle, counted from the top-left corner.
	set red [$fig get [expr {30 * $zoom}] [expr {70 * $zoom}]]
	set result [expr {$red eq {255 0 0} ? "red square where it was drawn"
			  : "red square missing (found $red)"}]
	if {$red ne {255 0 0}} {set failed 1}
	puts [format "%-8s %10d %10s %10.1f   %s (figure.eps at zoom %d: %dx%d)" \
		  ps [file size $file] - $tr $result $zoom [image width $fig] [image height $fig]]
	image delete $fig
    }
}
puts "\nFiles are in $outDir"
exit $failed
