# jpeg.tcl --
#
#	Benchmark of the photo format "jpeg": reading a large photograph into
#	a photo against djpeg and Pillow (same libjpeg), also as CMYK, and
#	writing against cjpeg at the same quality.  The reading is also split
#	into the library's decoding and the hand-over of rows to the photo.

source [file join [file dirname [info script]] common.tcl]
package require orv::jpeg

# The generated test image: 4000 x 3000, smooth gradients plus noise, made
# once with Pillow and cached with its JPEG (cjpeg -quality 90).
namespace eval jpegb {
    variable ppm [file join $orvb::scratch jpeg-4000x3000.ppm]
    variable jpg [file join $orvb::scratch jpeg-4000x3000.jpg]
}
if {![file exists $jpegb::jpg]} {
    exec $orvb::python -c {
import sys, random
from PIL import Image, ImageFilter
w, h = 4000, 3000
grad = Image.linear_gradient('L').resize((w, h))
r = grad
g = grad.rotate(90, expand=False).resize((w, h))
b = Image.radial_gradient('L').resize((w, h))
im = Image.merge('RGB', (r, g, b))
noise = Image.effect_noise((w, h), 24).convert('RGB')
im = Image.blend(im, noise, 0.25)
im.save(sys.argv[1])
} $jpegb::ppm
    exec cjpeg -quality 90 -outfile $jpegb::jpg $jpegb::ppm
}

# jpegb::pillowRead FILE: Pillow's best decoding time of FILE in ms,
# measured inside Python.
proc jpegb::pillowRead {file} {
    exec $orvb::python -c {
import sys, time
from PIL import Image
best = 1e9
for i in range(3):
    t = time.perf_counter()
    im = Image.open(sys.argv[1])
    im.load()
    best = min(best, time.perf_counter() - t)
print(best * 1000)
} $file
}

# jpegb::readFile FILE: reads FILE into a new photo and deletes it.
proc jpegb::readFile {file {options {}}} {
    set p [image create photo -file $file -format [list jpeg {*}$options]]
    image delete $p
}

proc jpegb::benchRead {label file} {
    set p [image create photo -file $file -format jpeg]
    set w [image width $p]
    set h [image height $p]
    image delete $p
    puts "-- $label ($w x $h, [file size $file] bytes)"
    set ours [orvb::time [list jpegb::readFile $file] 5]
    set djpeg [orvb::time [list exec djpeg -outfile /dev/null $file] 5]
    set pillow [jpegb::pillowRead $file]
    orvb::report "read into photo vs djpeg" $ours $djpeg
    orvb::report "read into photo vs Pillow" $ours $pillow
    set p [image create photo -width $w -height $h]
    set again [orvb::time [list $p read $file -format jpeg] 5]
    image delete $p
    orvb::report "read into a photo already that size vs djpeg" $again $djpeg
    # Decoding every row but handing over one pixel per row.
    set p [image create photo]
    set decode [orvb::time [list $p read $file -format jpeg -from 0 0 1 $h]]
    image delete $p
    orvb::report "  of which libjpeg decoding (ours/djpeg)" $decode $djpeg
    orvb::report "  hand-over of rows to the photo (of read)" \
	[expr {$ours - $decode}] $ours
    # What Tk spends on an empty photo of that size (allocation, clearing,
    # its scans of the alpha bytes), whoever fills it.
    set empty [orvb::time [list apply {{w h} {
	image delete [image create photo -width $w -height $h]
    }} $w $h]]
    orvb::report "  of which an empty Tk photo that size" $empty $ours
    set fast [orvb::time [list jpegb::readFile $file -fast]]
    set djfast [orvb::time [list exec djpeg -fast -outfile /dev/null $file]]
    orvb::report "read -fast vs djpeg -fast" $fast $djfast
}

proc jpegb::benchWrite {label ppm} {
    set p [image create photo -file $ppm -format ppm]
    set out [file join $orvb::scratch jpeg-out.jpg]
    puts "-- $label ([image width $p] x [image height $p])"
    foreach q {75 90} {
	set ours [orvb::time [list $p write $out -format [list jpeg -quality $q]]]
	set cjpeg [orvb::time [list exec cjpeg -quality $q -outfile /dev/null $ppm]]
	orvb::report "write -quality $q vs cjpeg (from PPM)" $ours $cjpeg
    }
    image delete $p
    file delete $out
}

# A CMYK JPEG of the same picture (Pillow writes CMYK with Adobe's marker
# and inverted samples), made once: read as RGB against djpeg (which turns
# CMYK into RGB for its PPM output with the same formula), against
# Pillow's reading converted to RGB, and against our reading of the RGB
# JPEG of that picture.
namespace eval jpegb {
    variable cmyk [file join $orvb::scratch jpeg-cmyk-4000x3000.jpg]
}
if {![file exists $jpegb::cmyk]} {
    exec $orvb::python -c {
import sys
from PIL import Image
Image.open(sys.argv[1]).convert('CMYK').save(sys.argv[2], 'JPEG', quality=90)
} $jpegb::ppm $jpegb::cmyk
}

# jpegb::pillowRgb FILE: Pillow's best time of three to decode FILE and
# convert it to RGB, in ms.
proc jpegb::pillowRgb {file} {
    exec $orvb::python -c {
import sys, time
from PIL import Image
best = 1e9
for i in range(3):
    t = time.perf_counter()
    im = Image.open(sys.argv[1]).convert('RGB')
    best = min(best, time.perf_counter() - t)
print(best * 1000)
} $file
}

proc jpegb::benchInks {label file rgbFile} {
    set p [image create photo -file $file -format jpeg]
    set w [image width $p]
    set h [image height $p]
    puts "-- $label ($w x $h, [file size $file] bytes)"
    set again [orvb::time [list $p read $file -format jpeg] 5]
    set rgb [orvb::time [list $p read $rgbFile -format jpeg] 5]
    image delete $p
    set ours [orvb::time [list jpegb::readFile $file] 5]
    set djpeg [orvb::time [list exec djpeg -outfile /dev/null $file] 5]
    orvb::report "read into photo vs djpeg" $ours $djpeg
    orvb::report "read into photo vs Pillow to RGB" $ours [jpegb::pillowRgb $file]
    orvb::report "read into a photo already that size vs djpeg" $again $djpeg
    orvb::report "  the same vs our read of the RGB JPEG" $again $rgb
    # Decoding every row, converting and handing over one pixel per row.
    set p [image create photo]
    set decode [orvb::time [list $p read $file -format jpeg -from 0 0 1 $h]]
    image delete $p
    orvb::report "  of which libjpeg decoding (ours/djpeg)" $decode $djpeg
    set grey [orvb::time [list jpegb::readFile $file -grayscale]]
    orvb::report "read -grayscale vs colour" $grey $ours
    set fast [orvb::time [list jpegb::readFile $file -fast]]
    set djfast [orvb::time [list exec djpeg -fast -outfile /dev/null $file]]
    orvb::report "read -fast vs djpeg -fast" $fast $djfast
}

if {$orvb::corpus ne ""} {
    set harvesters [file join $orvb::corpus wuffs-testdata harvesters.jpeg]
    jpegb::benchRead harvesters.jpeg $harvesters
    set hppm [file join $orvb::scratch harvesters.ppm]
    exec djpeg -outfile $hppm $harvesters
    jpegb::benchWrite harvesters $hppm
} else {
    puts "-- harvesters.jpeg: no corpus (ORV_CORPUS unset), skipped"
}
jpegb::benchRead "generated" $jpegb::jpg
jpegb::benchInks "generated, CMYK" $jpegb::cmyk $jpegb::jpg
jpegb::benchWrite "generated" $jpegb::ppm
exit
