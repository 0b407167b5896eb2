# jpeg.tcl --
#
#	Benchmark of the photo format "jpeg": reading photographs into a
#	photo of their size against djpeg (the library alone, which is also
#	the floor) and Pillow (same libjpeg), with and without -fast, the
#	12-megapixel one also as CMYK, and writing against cjpeg at the same
#	quality.  Where a ratio is aimed
#	at, a row shows ours decoding alone too (a read of the last row's
#	first pixel), which leaves out the hand-over to the photo.  Images: harvesters.jpeg
#	from the corpus when present, and generated photographs (smooth
#	gradients plus noise, cjpeg -quality 90) of about 1, 12 and 48
#	megapixels, made once and cached under build/bench.  Thumbnails: the
#	4000 x 3000 photograph at 1/8 of its size through libjpeg's scaling
#	(-scale 1/8, -size 500x375) against Pillow's draft and djpeg -scale;
#	its header facts with an EXIF block and a 400 KB colour profile.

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

# jpegb::cmyk: a CMYK JPEG of the 4000 x 3000 photograph (Pillow writes
# CMYK with Adobe's marker and inverted samples), made once.
proc jpegb::cmyk {} {
    set path [file join $orvb::scratch jpeg-cmyk-4000x3000.jpg]
    if {![file exists $path]} {
	orvb::python {
import sys
from PIL import Image
Image.open(sys.argv[1]).convert('CMYK').save(sys.argv[2], 'JPEG', quality=90)
} [jpegb::ppm 4000 3000] $path
    }
    return $path
}

# jpegb::pillowRgb FILE COUNT: Pillow's fastest of COUNT decodes of FILE
# converted to RGB.
proc jpegb::pillowRgb {file count} {
    orvb::python {
import sys, time
from PIL import Image
best = 1e9
for i in range(int(sys.argv[2])):
    t = time.perf_counter()
    im = Image.open(sys.argv[1]).convert('RGB')
    best = min(best, time.perf_counter() - t)
print(best * 1000)
} $file $count
}

# jpegb::inks FILE RGBFILE ROUNDS COUNT: our read of a CMYK JPEG against
# djpeg (which turns CMYK into RGB for its PPM output with the same
# formula), Pillow's reading converted to RGB, and our reading of the RGB
# JPEG of the same picture; with -grayscale and -fast.
proc jpegb::inks {file rgbFile rounds count} {
    set ::jpegb::rgb $rgbFile
    lassign [orvb::readTurns jpeg $file $rounds $count {
	djpeg {orvb::program $::orvb::count djpeg -outfile /dev/null $::orvb::file}
	pillow {jpegb::pillowRgb $::orvb::file $::orvb::count}
	rgb {orvb::readInto orvb_read $::jpegb::rgb jpeg $::orvb::count}
	grey {orvb::readInto orvb_read $::orvb::file {jpeg -grayscale} $::orvb::count}
	fast {orvb::readInto orvb_read $::orvb::file {jpeg -fast} $::orvb::count}
	djfast {orvb::program $::orvb::count djpeg -fast -outfile /dev/null $::orvb::file}
    }] size t peak
    foreach {peer key} {djpeg djpeg "Pillow to RGB" pillow "ours, RGB JPEG" rgb} {
	orvb::record format jpeg case "photo CMYK" size $size op read \
	    ours [dict get $t ours] peak $peak peer $peer \
	    theirs [dict get $t $key] floor djpeg floorTimes [dict get $t djpeg]
	set peak ""
    }
    orvb::record format jpeg case "photo CMYK -grayscale" size $size \
	op read ours [dict get $t grey] peer "ours, colour" \
	theirs [dict get $t ours]
    orvb::record format jpeg case "photo CMYK -fast" size $size op read \
	ours [dict get $t fast] peer "djpeg -fast" theirs [dict get $t djfast]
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

# jpegb::pillowDraft FILE W H COUNT: Pillow's fastest of COUNT reads with
# draft('RGB', (W, H)) and load(), measured inside Python.
proc jpegb::pillowDraft {file w h count} {
    orvb::python {
import sys, time
from PIL import Image
best = 1e9
for i in range(int(sys.argv[4])):
    t = time.perf_counter()
    im = Image.open(sys.argv[1])
    im.draft('RGB', (int(sys.argv[2]), int(sys.argv[3])))
    im.load()
    best = min(best, time.perf_counter() - t)
print(best * 1000)
} $file $w $h $count
}

# jpegb::thumbs FILE ROUNDS COUNT: reads at 1/8 of the size into a photo
# of that size, against Pillow's draft and djpeg -scale 1/8.
proc jpegb::thumbs {file rounds count} {
    set ::jpegb::file $file
    set ::jpegb::count $count
    image create photo jpegb_thumb -file $file -format {jpeg -scale 1/8}
    set size [image width jpegb_thumb]x[image height jpegb_thumb]
    set t [orvb::turns $rounds {
	scale {orvb::readInto jpegb_thumb $::jpegb::file {jpeg -scale 1/8} $::jpegb::count}
	size {orvb::readInto jpegb_thumb $::jpegb::file {jpeg -size 500x375} $::jpegb::count}
	pillow {jpegb::pillowDraft $::jpegb::file 500 375 $::jpegb::count}
	djpeg {orvb::program $::jpegb::count djpeg -scale 1/8 -outfile /dev/null $::jpegb::file}
    }]
    image delete jpegb_thumb
    orvb::record format jpeg case "-scale 1/8 of 4000x3000" size $size \
	op read ours [dict get $t scale] peer "Pillow draft+load" \
	theirs [dict get $t pillow] target 1.0 floor "djpeg -scale 1/8" \
	floorTimes [dict get $t djpeg]
    orvb::record format jpeg case "-size 500x375 of 4000x3000" size $size \
	op read ours [dict get $t size] peer "Pillow draft+load" \
	theirs [dict get $t pillow] target 1.0
}

# jpegb::withFacts FILE: a copy of FILE with an EXIF block (orientation,
# camera) and a 400 KB ICC profile in APP2 segments, made once.
proc jpegb::withFacts {file} {
    set out [file join $orvb::scratch jpeg-facts.jpg]
    if {![file exists $out]} {
	set f [open $file rb]
	set data [::read $f]
	close $f
	set exif Exif\0\0II[binary format si 42 8]
	append exif [binary format s 2] [binary format ssis 0x0112 3 1 6] \
	    [binary format s 0] [binary format ssii 0x010F 2 6 38] \
	    [binary format i 0] Maker\0
	set segments [binary format ccS 0xFF 0xE1 [expr {[string length $exif] + 2}]]$exif
	set profile [string repeat P 400000]
	set parts [expr {(400000 + 65518) / 65519}]
	for {set i 0} {$i < $parts} {incr i} {
	    set piece [string range $profile [expr {$i * 65519}] [expr {$i * 65519 + 65518}]]
	    set body ICC_PROFILE\0[binary format cc [expr {$i + 1}] $parts]$piece
	    append segments [binary format ccS 0xFF 0xE2 [expr {[string length $body] + 2}]]$body
	}
	set f [open $out wb]
	puts -nonewline $f [string range $data 0 1]$segments[string range $data 2 end]
	close $f
    }
    return $out
}

# jpegb::facts FILE ROUNDS COUNT: orv::jpeg::info of the file, against
# Pillow's open (which parses the same segments) and getexif.
proc jpegb::facts {file rounds count} {
    set ::jpegb::file $file
    set ::jpegb::count $count
    set t [orvb::turns $rounds {
	ours {expr {[orvb::time {orv::jpeg::info -file $::jpegb::file} [expr {$::jpegb::count * 20}]]}}
	pillow {orvb::python {
import sys, time
from PIL import Image
best = 1e9
for i in range(int(sys.argv[2])):
    t = time.perf_counter()
    im = Image.open(sys.argv[1])
    im.getexif()
    im.info.get('icc_profile')
    best = min(best, time.perf_counter() - t)
print(best * 1000)
} $::jpegb::file [expr {$::jpegb::count * 20}]}
    }]
    set facts [orv::jpeg::info -file $file]
    orvb::record format jpeg case "info, EXIF + 400 KB ICC" \
	size [dict get $facts width]x[dict get $facts height] op info \
	ours [dict get $t ours] peer "Pillow open+getexif" \
	theirs [dict get $t pillow]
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
jpegb::inks [jpegb::cmyk] [jpegb::jpeg 4000 3000] 5 3
jpegb::write photo [jpegb::ppm 4000 3000] 3 3
jpegb::thumbs [jpegb::jpeg 4000 3000] 5 5
jpegb::facts [jpegb::withFacts [jpegb::jpeg 4000 3000]] 5 5
exit
