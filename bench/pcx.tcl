# pcx.tcl --
#
#	Benchmark of the PCX format: reading true-colour PCX (run-length
#	coded) and 256-colour PCX of about 1, 12 and 48 megapixels into a
#	photo of their size against Pillow (Image.open().load(), which keeps
#	the 256-colour image as indices) and ImageMagick, and writing them
#	against Pillow and ImageMagick, in the same run.  The floor of a read
#	is ours decoding alone (a read of the last row's first pixel).  The
#	images (smooth gradients plus noise) are made once with Pillow and
#	cached under build/bench.

source [file join [file dirname [info script]] common.tcl]
package require orv::pcx

namespace eval pcxb {
    variable convert /usr/bin/convert-im6.q16
}

# pcxb::images W H: {true-colour 256-colour} paths (made when missing).
proc pcxb::images {w h} {
    set rgb [file join $orvb::scratch pcx-rgb-${w}x$h.pcx]
    set pal [file join $orvb::scratch pcx-p256-${w}x$h.pcx]
    if {![file exists $rgb] || ![file exists $pal]} {
	orvb::python {
import sys
from PIL import Image
w, h = int(sys.argv[1]), int(sys.argv[2])
r = Image.linear_gradient('L').resize((w, h))
g = Image.radial_gradient('L').resize((w, h))
b = Image.linear_gradient('L').rotate(90).resize((w, h))
noise = Image.effect_noise((w, h), 24)
im = Image.merge('RGB', (Image.blend(r, noise, 0.25), Image.blend(g, noise, 0.15), b))
im.save(sys.argv[3], 'PCX')
im.quantize(256).save(sys.argv[4], 'PCX')
} $w $h $rgb $pal
    }
    list $rgb $pal
}

# pcxb::pillowWrite FILE OUT COUNT: Pillow's fastest of COUNT writes of
# FILE (loaded first) as PCX to OUT.
proc pcxb::pillowWrite {file out count} {
    orvb::python {
import sys, time
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
best = 1e9
for i in range(int(sys.argv[3])):
    t0 = time.perf_counter()
    im.save(sys.argv[2], 'PCX')
    best = min(best, time.perf_counter() - t0)
print(best * 1000)
} $file $out $count
}

# pcxb::read KIND FILE ROUNDS COUNT TARGET SERIES: our read against
# Pillow's and ImageMagick's (process start included).
proc pcxb::read {kind file rounds count target series} {
    lassign [orvb::readTurns pcx $file $rounds $count {
	pillow {orvb::pillowRead $::orvb::file $::orvb::count}
	im {orvb::program 1 $::pcxb::convert $::orvb::file -depth 8 rgb:/dev/null}
    }] size t peak
    orvb::record format pcx case $kind size $size op read series $series \
	ours [dict get $t ours] peak $peak peer Pillow \
	theirs [dict get $t pillow] target $target \
	floor "decode only" floorTimes [dict get $t decode]
    orvb::record format pcx case $kind size $size op read \
	ours [dict get $t ours] peer ImageMagick theirs [dict get $t im] \
	floor "decode only" floorTimes [dict get $t decode]
}

# pcxb::write KIND FILE ROUNDS COUNT: our 24-bit writes, RLE and plain,
# against Pillow's (which writes a 256-colour image back with one plane of
# 8 bits) and ImageMagick's.
proc pcxb::write {kind file rounds count} {
    set ::pcxb::file $file
    set ::pcxb::out [file join $orvb::scratch pcx-out.pcx]
    set ::pcxb::count $count
    lassign [orvb::writeTurns $file pcx $rounds {
	rle {orvb::time {orvb_write write $::pcxb::out -format pcx} $::pcxb::count}
	plain {orvb::time {orvb_write write $::pcxb::out -format {pcx -compression none}} $::pcxb::count}
	pillow {pcxb::pillowWrite $::pcxb::file $::pcxb::out $::pcxb::count}
	im {orvb::program 1 $::pcxb::convert $::pcxb::file -type TrueColor $::pcxb::out}
    }] size t
    file delete $::pcxb::out
    orvb::record format pcx case "$kind as 24-bit RLE" size $size op write \
	ours [dict get $t rle] peer Pillow theirs [dict get $t pillow]
    orvb::record format pcx case "$kind as 24-bit RLE" size $size op write \
	ours [dict get $t rle] peer ImageMagick theirs [dict get $t im]
    orvb::record format pcx case "$kind as 24-bit plain" size $size op write \
	ours [dict get $t plain] peer "ours, RLE" theirs [dict get $t rle]
}

foreach size [orvb::sizes] rounds {7 5 3} count {7 5 2} {
    lassign [pcxb::images {*}$size] rgb pal
    set big [expr {[lindex $size 0] == 4000}]
    pcxb::read "true colour RLE" $rgb $rounds $count "" "pcx read rgb"
    pcxb::read "256 colours RLE" $pal $rounds $count \
	[expr {$big ? 0.70 : ""}] "pcx read 256"
}
lassign [pcxb::images 4000 3000] rgb pal
pcxb::write "true colour" $rgb 3 3
pcxb::write "256 colours" $pal 3 3
exit 0
