# ps.tcl --
#
#	Benchmark of the photo formats "ps" and "pdf".  Reading: a one-page A4
#	figure (text, a grid, curves, filled shapes, a smooth shading; written
#	here) rendered at zoom 1, 2 and 4 by orv::ps, against Ghostscript
#	alone rendering the same document with the same arguments into
#	/dev/null; our figure is Ghostscript's time plus ours (pipes and the
#	photo).  Writing: a 4000 x 3000 photo written as PDF against the same
#	photo written by orv::png.  Ours and theirs take turns; the fastest run
#	of each counts.

source [file join [file dirname [info script]] common.tcl]
package require orv::ps 1.4.14
package require orv::png 1.4.14

namespace eval psb {
    variable figure [file join $orvb::scratch ps-figure-a4.ps]
}

# The figure: a chart on an A4 page.
proc psb::writeFigure {path} {
    set f [open $path w]
    puts $f "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 595 842\n%%EndComments"
    puts $f {
/Helvetica findfont 9 scalefont setfont
% A smooth shading behind everything.
<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 595 842]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [0.85 0.9 1] /C1 [1 0.95 0.8] /N 1 >>
   /Extend [true true] >> shfill
% The chart: grid, labels, curves of many segments, filled discs.
0.3 setlinewidth 0.6 setgray
0 1 30 { /i exch def
  60 i 16 mul add 420 moveto 0 360 rlineto stroke
  i 5 mod 0 eq { 0 setgray 56 i 16 mul add 408 moveto i 3 string cvs show 0.6 setgray } if
} for
0 1 24 { /i exch def 60 420 i 15 mul add moveto 480 0 rlineto stroke } for
1 setlinejoin
0 1 5 { /k exch def
  k 0.17 mul 0.8 k 0.13 mul sub 0.3 setrgbcolor 1.2 setlinewidth
  60 600 moveto
  0 1 480 { /x exch def
    60 x add 600 x k 3 add mul sin 100 mul add x 7 mul k 13 mul add cos 40 mul add lineto
  } for stroke
} for
0 1 30 { /i exch def
  i 0.03 mul 0.5 1 i 0.03 mul sub setrgbcolor
  80 i 15 mul add 760 i 4 mul sub 4 i 0.3 mul add 0 360 arc fill
} for
% A block of text.
0 setgray
0 1 24 { /i exch def
  60 370 i 12 mul sub moveto
  (The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. 0123456789) show
} for
showpage
}
    close $f
}

if {![file exists $psb::figure]} {
    psb::writeFigure $psb::figure
}

# Ghostscript alone: the reader's arguments, output thrown away.
proc psb::gsAlone {res device} {
    exec gs -sDEVICE=ppmraw -r${res}x$res -g$device -q -dNOPAUSE -dSAFER \
	-o /dev/null $::psb::figure
}

puts "A4 figure ([file size $psb::figure] bytes), read with orv::ps and rendered by gs alone"
foreach zoom {1 2 4} {
    set res [expr {int($zoom * 72 + 0.5)}]
    set w [expr {(595 * $res + 36) / 72}]
    set h [expr {(842 * $res + 36) / 72}]
    set ::psb::fmt [list ps -zoom $zoom]
    set ::psb::res $res
    set ::psb::device ${w}x$h
    image create photo psb_p -width $w -height $h
    set t [orvb::turns 11 {
	new {orvb::time {image delete [image create photo -file $::psb::figure -format $::psb::fmt]} 1}
	existing {orvb::time {psb_p read $::psb::figure -format $::psb::fmt} 1}
	alone {orvb::time {psb::gsAlone $::psb::res $::psb::device} 1}
    }]
    image delete psb_p
    orvb::record format ps case "A4 figure, zoom $zoom" size ${w}x$h op read \
	ours [dict get $t existing] peer "gs alone" theirs [dict get $t alone]
    orvb::record format ps case "A4 zoom $zoom, new photo" size ${w}x$h \
	op read ours [dict get $t new] peer "gs alone" theirs [dict get $t alone]
}

# The photo to write: 4000 x 3000, gradients and noise.
set src [orvb::largePhotoPng]
image create photo psb_w -file $src -format png
set ::psb::pdf [file join $orvb::scratch ps-out.pdf]
set ::psb::png [file join $orvb::scratch ps-out.png]
set t [orvb::turns 3 {
    pdf {orvb::time {psb_w write $::psb::pdf -format pdf} 1}
    png {orvb::time {psb_w write $::psb::png -format png} 1}
}]
orvb::record format ps case "photo as PDF" \
    size [image width psb_w]x[image height psb_w] op write \
    ours [dict get $t pdf] peer "orv::png write" theirs [dict get $t png]
puts "    sizes: pdf [file size $::psb::pdf] bytes, png [file size $::psb::png] bytes"
file delete $::psb::pdf $::psb::png
image delete psb_w
exit 0
