# jpeg.tcl --
#
#	Benchmark of the photo format "jpeg": reading photographs into a
#	photo of their size against djpeg (the library alone, which is also
#	the floor) and Pillow (same libjpeg), with and without -fast, and
#	writing against cjpeg at the same quality.  Where a ratio is aimed
#	at, a row shows ours decoding alone too (a read of the last row's
#	first pixel), which leaves out the hand-over to the photo.  Images: harvesters.jpeg
#	from the corpus when present, and generated photographs (smooth
#	gradients plus noise, cjpeg -quality 90) of about 1, 12 and 48
#	megapixels, made once and cached under build/bench.

source [file join [file dirname [info script]] common.tcl]
package require orv::jpeg

namespace eval jpegb {}

# jpegb::ppm W H: the generated photograph as PPM (made when missing).
proc jpegb::ppm {w h} {
    set ppm [file join $orvb::scratch jpeg-${w}x$h.ppm]
    if {![file exists $ppm]} {
	orvb::python {
import sys
from PIL import Image
w, h = int(sys.argv[2]), int(sys.argv[3])
grad = Image.linear_gradient('L').resize((w, h))
r = grad
g = grad.rotate(90, expand=False).resize((w, h))
b = Image.radial_gradient('L').resize((w, h))
im = Image.merge('RGB', (r, g, b))
noise = Image.effect_noise((w, h), 24).convert('RGB')
im = Image.blend(im, noise, 0.25)
im.save(sys.argv[1])
} $ppm $w $h
    }
    return $ppm
}

# jpegb::jpeg W H: its JPEG (cjpeg -quality 90; made when missing).  Only
# the 4000 x 3000 photograph keeps its PPM, for the writer.
proc jpegb::jpeg {w h} {
    set jpg [file join $orvb::scratch jpeg-${w}x$h.jpg]
    if {![file exists $jpg]} {
	set ppm [jpegb::ppm $w $h]
	exec cjpeg -quality 90 -outfile $jpg $ppm
	if {$w != 4000} {
	    file delete $ppm
	}
    }
    return $jpg
}

# jpegb::read CASE FILE ROUNDS COUNT TARGET ?SERIES?: our read against
# djpeg and Pillow, plain and with -fast.
proc jpegb::read {case file rounds count target {series {}}} {
    lassign [orvb::readTurns jpeg $file $rounds $count {
	djpeg {orvb::program $::orvb::count djpeg -outfile /dev/null $::orvb::file}
	pillow {orvb::pillowRead $::orvb::file $::orvb::count}
	fast {orvb::readInto orvb_read $::orvb::file {jpeg -fast} $::orvb::count}
	djfast {orvb::program $::orvb::count djpeg -fast -outfile /dev/null $::orvb::file}
    }] size t peak
    orvb::record format jpeg case $case size $size op read series $series \
	ours [dict get $t ours] peak $peak peer djpeg theirs [dict get $t djpeg] \
	target $target floor djpeg floorTimes [dict get $t djpeg]
    orvb::record format jpeg case $case size $size op read \
	ours [dict get $t ours] peer Pillow theirs [dict get $t pillow] \
	floor djpeg floorTimes [dict get $t djpeg]
    if {$target ne ""} {
	orvb::record format jpeg case "$case, decoding alone" size $size \
	    op read ours [dict get $t decode] peer djpeg \
	    theirs [dict get $t djpeg]
    }
    orvb::record format jpeg case "$case -fast" size $size op read \
	ours [dict get $t fast] peer "djpeg -fast" theirs [dict get $t djfast] \
	floor "djpeg -fast" floorTimes [dict get $t djfast]
}

# jpegb::write CASE PPM ROUNDS COUNT: our writes at quality 75 and 90
# against cjpeg's from the PPM.
proc jpegb::write {case ppm rounds count} {
    set ::jpegb::ppm $ppm
    set ::jpegb::out [file join $orvb::scratch jpeg-out.jpg]
    set ::jpegb::count $count
    lassign [orvb::writeTurns $ppm ppm $rounds {
	q75 {orvb::time {orvb_write write $::jpegb::out -format {jpeg -quality 75}} $::jpegb::count}
	c75 {orvb::program $::jpegb::count cjpeg -quality 75 -outfile /dev/null $::jpegb::ppm}
	q90 {orvb::time {orvb_write write $::jpegb::out -format {jpeg -quality 90}} $::jpegb::count}
	c90 {orvb::program $::jpegb::count cjpeg -quality 90 -outfile /dev/null $::jpegb::ppm}
    }] size t
    file delete $::jpegb::out
    foreach q {75 90} {
	orvb::record format jpeg case "$case -quality $q" size $size op write \
	    ours [dict get $t q$q] peer "cjpeg (from PPM)" \
	    theirs [dict get $t c$q]
    }
}

if {$orvb::corpus ne ""} {
    set harvesters [file join $orvb::corpus wuffs-testdata harvesters.jpeg]
    jpegb::read harvesters $harvesters 7 10 0.85
    set hppm [file join $orvb::scratch harvesters.ppm]
    exec djpeg -outfile $hppm $harvesters
    jpegb::write harvesters $hppm 5 5
} else {
    puts "-- harvesters.jpeg: no corpus (ORV_CORPUS unset), skipped"
}
foreach size [orvb::sizes] rounds {7 5 3} count {10 5 2} {
    lassign $size w h
    jpegb::read photo [jpegb::jpeg $w $h] $rounds $count \
	[expr {$w == 4000 ? 1.10 : ""}] "jpeg read"
}
jpegb::write photo [jpegb::ppm 4000 3000] 3 3
exit
