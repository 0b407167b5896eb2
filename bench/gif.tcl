# gif.tcl --
#
#	Reading and writing GIF with orv::gif against Tk's own GIF format (in
#	a separate wish that has not loaded orv::gif).  Images: harvesters.gif
#	from the corpus when present, and photographic 200-colour GIFs of
#	about 1, 12 and 48 megapixels made here once (with Pillow) and cached
#	under build/bench.  The floor of a read is ours decoding alone: a
#	read of the last row's first pixel decodes every row but hands one
#	pixel to the photo.
#
#	Reducing colours: a 12-megapixel photograph (harvesters from the
#	corpus enlarged to 4000 x 3000, or a generated one without the corpus)
#	written with -colors 256, with and without -dither, against
#	ImageMagick's "convert -colors 256 +dither" of the same photo (whose
#	time includes reading it, about a tenth of its time), with the mean
#	squared error of both.

source [file join [file dirname [info script]] common.tcl]
package require orv::gif

namespace eval gifb {}

# gifb::photo W H: path of a generated W x H 200-colour GIF (made when
# missing).
proc gifb::photo {w h} {
    set path [file join $orvb::scratch photo-${w}x$h-200.gif]
    if {![file exists $path]} {
	orvb::python {
import sys
from PIL import Image
w, h = int(sys.argv[2]), int(sys.argv[3])
# Smooth gradients plus noise, as in a photograph.
radial = Image.radial_gradient('L').resize((w, h))
linear = Image.linear_gradient('L').resize((w, h))
noise = Image.effect_noise((w, h), 40)
im = Image.merge('RGB', (Image.blend(linear, noise, 0.25),
                         Image.blend(radial, noise, 0.2),
                         Image.blend(linear.rotate(90, expand=False), noise, 0.3)))
im = im.quantize(colors=200, dither=Image.Dither.FLOYDSTEINBERG)
im.save(sys.argv[1])
} $path $w $h
    }
    return $path
}

# gifb::reduced FILE: a copy of FILE with at most 254 colours (what a GIF
# written from a photo, which always has alpha, can hold), made once.
proc gifb::reduced {file} {
    set path [file join $orvb::scratch [file rootname [file tail $file]]-254.gif]
    if {![file exists $path]} {
	orvb::python {
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
im = im.quantize(colors=254, dither=Image.Dither.NONE)
im.save(sys.argv[2])
} $file $path
    }
    return $path
}

# gifb::read CASE FILE ROUNDS COUNT ?SERIES?: our read of FILE into a photo
# of its size against Tk's, with ours decoding alone as the floor.
proc gifb::read {case file rounds count {series {}}} {
    lassign [orvb::readTurns gif $file $rounds $count {
	tk {orvb::tkRead $::orvb::file gif $::orvb::count}
    }] size t peak
    orvb::record format gif case $case size $size op read series $series \
	ours [dict get $t ours] peak $peak peer "Tk gif" \
	theirs [dict get $t tk] target 0.45 \
	floor "decode only" floorTimes [dict get $t decode]
}

# gifb::write CASE FILE ROUNDS COUNT: our write of FILE's 254-colour copy
# against Tk's.
proc gifb::write {case file rounds count} {
    set reduced [gifb::reduced $file]
    set ::gifb::out [file join $orvb::scratch out-ours.gif]
    set ::gifb::tkScript [string map [list @RED@ [list $reduced] \
	@N@ $count @OUT@ [list [file join $orvb::scratch out-tk.gif]]] {
	image create photo w -file @RED@
	puts [orvb_time {w write @OUT@ -format gif} @N@]
    }]
    set ::gifb::count $count
    lassign [orvb::writeTurns $reduced gif $rounds {
	ours {orvb::time {orvb_write write $::gifb::out -format gif} $::gifb::count}
	tk {orvb::inTk $::gifb::tkScript}
    }] size t
    orvb::record format gif case "$case (254 colours)" size $size op write \
	ours [dict get $t ours] peer "Tk gif" theirs [dict get $t tk]
}

# gifb::photo12: path of a 4000 x 3000 true-colour photograph as PPM (made
# when missing).
proc gifb::photo12 {} {
    set path [file join $orvb::scratch photo-12mpx.ppm]
    if {![file exists $path]} {
	if {$orvb::corpus ne ""} {
	    exec convert-im6.q16 [file join $orvb::corpus wuffs-testdata harvesters.png] \
		-resize 4000x3000! $path
	} else {
	    orvb::python {
import sys
from PIL import Image
w, h = 4000, 3000
radial = Image.radial_gradient('L').resize((w, h))
linear = Image.linear_gradient('L').resize((w, h))
noise = Image.effect_noise((w, h), 20)
Image.merge('RGB', (Image.blend(linear, noise, 0.2),
                    Image.blend(radial, noise, 0.15),
                    linear.rotate(90))).save(sys.argv[1])
} $path
	}
    }
    return $path
}

# gifb::mse ORIGINAL OTHER: mean squared error per component (0..255
# scale) as ImageMagick's compare measures it.
proc gifb::mse {original other} {
    catch {exec compare-im6.q16 -metric MSE $original $other null:} msg
    regexp {\(([0-9.e+-]+)\)} $msg -> normalized
    expr {$normalized * 255 * 255}
}

# gifb::quantize ROUNDS COUNT: times the reduced writes against
# ImageMagick and prints the errors.
proc gifb::quantize {rounds count} {
    set ::gifb::src [gifb::photo12]
    set ::gifb::ours [file join $orvb::scratch out-reduced.gif]
    set ::gifb::oursd [file join $orvb::scratch out-dithered.gif]
    set ::gifb::theirs [file join $orvb::scratch out-im.gif]
    set ::gifb::count $count
    image create photo gifb_r -file $::gifb::src -format ppm
    set t [orvb::turns $rounds {
	plain {orvb::time {gifb_r write $::gifb::ours -format {gif -colors 256}} $::gifb::count}
	dithered {orvb::time {gifb_r write $::gifb::oursd -format {gif -colors 256 -dither 1}} $::gifb::count}
	im {orvb::program 1 convert-im6.q16 $::gifb::src -colors 256 +dither $::gifb::theirs}
    }]
    set size [image width gifb_r]x[image height gifb_r]
    image delete gifb_r
    orvb::record format gif case "photo -colors 256" size $size op write \
	ours [dict get $t plain] peer ImageMagick theirs [dict get $t im]
    orvb::record format gif case "photo -colors 256 -dither" size $size \
	op write ours [dict get $t dithered] peer ImageMagick \
	theirs [dict get $t im]
    puts [format "    mean squared error: ours %.2f, dithered %.2f, ImageMagick %.2f" \
	[gifb::mse $::gifb::src $::gifb::ours] \
	[gifb::mse $::gifb::src $::gifb::oursd] \
	[gifb::mse $::gifb::src $::gifb::theirs]]
}

if {$orvb::corpus ne ""} {
    set harvesters [file join $orvb::corpus wuffs-testdata harvesters.gif]
    gifb::read harvesters $harvesters 7 10
}
foreach size [orvb::sizes] rounds {7 5 3} count {10 4 2} {
    gifb::read "photo 200 colours" [gifb::photo {*}$size] $rounds $count \
	"gif read"
}
if {$orvb::corpus ne ""} {
    gifb::write harvesters $harvesters 3 5
}
gifb::write photo [gifb::photo 4000 3000] 2 2
gifb::quantize 2 2
exit
