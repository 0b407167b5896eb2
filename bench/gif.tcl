# gif.tcl --
#
#	Reading and writing GIF with orv::gif against Tk's own GIF format (in
#	a separate wish that has not loaded orv::gif).  Images: harvesters.gif
#	from the corpus when present, and a 4000 x 3000 photographic 256-colour
#	GIF made here once (with Pillow) and cached under build/bench.
#
#	For our reader the time is split into decoding and the hand-over to the
#	photo: a read of a 1 x 1 region decodes the whole image (the decoder
#	always runs to the end of the image) but hands over one pixel.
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

# gifb::pillow SCRIPT ARGS...: runs a Python program with Pillow.
proc gifb::pillow {script args} {
    exec $orvb::python -c $script {*}$args
}

# gifb::bigImage: path of the generated large GIF (made when missing).
proc gifb::bigImage {} {
    set path [file join $orvb::scratch photo-4000x3000.gif]
    if {![file exists $path]} {
	gifb::pillow {
import sys
from PIL import Image
w, h = 4000, 3000
# Smooth gradients plus noise, as in a photograph.
radial = Image.radial_gradient('L').resize((w, h))
linear = Image.linear_gradient('L').resize((w, h))
noise = Image.effect_noise((w, h), 40)
im = Image.merge('RGB', (Image.blend(linear, noise, 0.25),
                         Image.blend(radial, noise, 0.2),
                         Image.blend(linear.rotate(90, expand=False), noise, 0.3)))
im = im.quantize(colors=256, dither=Image.Dither.FLOYDSTEINBERG)
im.save(sys.argv[1])
} $path
    }
    return $path
}

# gifb::reduced FILE: a copy of FILE with at most 254 colours (what a GIF
# written from a photo, which always has alpha, can hold), made once.
proc gifb::reduced {file} {
    set path [file join $orvb::scratch [file rootname [file tail $file]]-254.gif]
    if {![file exists $path]} {
	gifb::pillow {
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
im = im.quantize(colors=254, dither=Image.Dither.NONE)
im.save(sys.argv[2])
} $file $path
    }
    return $path
}

# gifb::ours FILE REDUCED COUNT: {read decode write} times of ours.
proc gifb::ours {file reduced count} {
    set ::gifb::file $file
    set ::gifb::out [file join $orvb::scratch out-ours.gif]
    image create photo gifb_p
    set read [orvb::time {gifb_p blank; gifb_p read $::gifb::file -format gif} $count]
    image create photo gifb_q
    set decode [orvb::time {gifb_q blank; gifb_q read $::gifb::file -format gif -from 0 0 1 1} $count]
    image create photo gifb_w -file $reduced
    set write [orvb::time {gifb_w write $::gifb::out -format gif} $count]
    image delete gifb_p gifb_q gifb_w
    list $read $decode $write
}

# gifb::run LABEL FILE COUNT: times reading FILE and writing its 254-colour
# copy with ours and with Tk's, and prints the ratios.  The two sides take
# turns, twice, so that a passing load on the machine weighs on both alike.
proc gifb::run {label file count} {
    set reduced [gifb::reduced $file]
    image create photo gifb_size -file $file
    set w [image width gifb_size]
    set h [image height gifb_size]
    image delete gifb_size

    # Ours, Tk's, ours, Tk's: the best of each side counts.
    set tkScript [string map [list @FILE@ [list $file] \
	    @RED@ [list $reduced] @N@ $count \
	    @OUT@ [list [file join $orvb::scratch out-tk.gif]]] {
	image create photo p
	set r [orvb_time {p blank; p read @FILE@ -format gif} @N@]
	image create photo w -file @RED@
	set wr [orvb_time {w write @OUT@ -format gif} @N@]
	puts "$r $wr"
    }]
    set ours {Inf Inf Inf}
    set theirs {Inf Inf}
    for {set round 0} {$round < 2} {incr round} {
	set ours [lmap a $ours b [gifb::ours $file $reduced $count] {expr {min($a, $b)}}]
	set theirs [lmap a $theirs b [orvb::inTk $tkScript] {expr {min($a, $b)}}]
    }
    lassign $ours readOurs decode writeOurs
    lassign $theirs readTk writeTk

    orvb::report "$label read (${w}x$h)" $readOurs $readTk
    puts [format "    ours: decoding %.1f ms, hand-over to the photo %.1f ms" \
	$decode [expr {$readOurs - $decode}]]
    orvb::report "$label write (254 colours)" $writeOurs $writeTk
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
	    gifb::pillow {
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

# gifb::quantize COUNT: times the reduced writes against ImageMagick and
# prints the ratios and errors.
proc gifb::quantize {count} {
    set src [gifb::photo12]
    set ::gifb::ours [file join $orvb::scratch out-reduced.gif]
    set ::gifb::oursd [file join $orvb::scratch out-dithered.gif]
    set theirs [file join $orvb::scratch out-im.gif]
    image create photo gifb_r -file $src -format ppm
    set plain Inf
    set dithered Inf
    set im Inf
    for {set round 0} {$round < 2} {incr round} {
	set plain [expr {min($plain, [orvb::time {gifb_r write $::gifb::ours -format {gif -colors 256}} $count])}]
	set dithered [expr {min($dithered, [orvb::time {gifb_r write $::gifb::oursd -format {gif -colors 256 -dither 1}} $count])}]
	set t0 [clock microseconds]
	exec convert-im6.q16 $src -colors 256 +dither $theirs
	set im [expr {min($im, ([clock microseconds] - $t0) / 1000.0)}]
    }
    image delete gifb_r

    orvb::report "12 Mpx write -colors 256 vs ImageMagick" $plain $im
    orvb::report "12 Mpx write -colors 256 -dither 1 vs IM" $dithered $im
    puts [format "    mean squared error: ours %.2f, dithered %.2f, ImageMagick %.2f" \
	[gifb::mse $src $::gifb::ours] [gifb::mse $src $::gifb::oursd] \
	[gifb::mse $src $theirs]]
}

if {$orvb::corpus ne ""} {
    gifb::run harvesters [file join $orvb::corpus wuffs-testdata harvesters.gif] 15
}
gifb::run "4000x3000 photo" [gifb::bigImage] 4
gifb::quantize 3
exit
