# pcx.tcl --
#
#	Benchmark of the PCX format: reading true-colour PCX (run-length
#	coded) and 256-colour PCX of about 1, 12 and 48 megapixels, and a
#	16-colour one (4 planes of 1 bit) of 12, into a photo of their size
#	against Pillow (Image.open().load(), which keeps the 256- and
#	16-colour images as indices) and ImageMagick, and writing them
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

# pcxb::sixteen RGBFILE: a 16-colour PCX of the picture in RGBFILE, made
# when missing: Pillow's reduction to 16 colours, stored (in Python) as 4
# planes of 1 bit, run-length coded (Pillow writes no such file; it reads
# them).
proc pcxb::sixteen {rgbFile} {
    set path [string map {pcx-rgb- pcx-16-} $rgbFile]
    if {![file exists $path]} {
	orvb::python {
import sys, re, struct
from PIL import Image
im = Image.open(sys.argv[1]).quantize(16)
w, h = im.size
idx = im.tobytes()
pal = im.getpalette()[:48]
pal += [0] * (48 - len(pal))
planes = []
for p in range(4):
    table = bytes(255 if (i >> p) & 1 else 0 for i in range(256))
    planes.append(Image.frombytes('L', (w, h), idx.translate(table))
                  .convert('1', dither=Image.Dither.NONE).tobytes())
bpl = (w + 7) // 8
out = bytearray()
for y in range(h):
    # Runs within the scanline, as writers keep them (Pillow reads no
    # others).
    line = b''.join(planes[p][y * bpl:(y + 1) * bpl] for p in range(4))
    for m in re.finditer(rb'(.)\1{0,62}', line, re.S):
        run = m.group(0)
        if len(run) > 1 or run[0] >= 0xC0:
            out += bytes([0xC0 + len(run), run[0]])
        else:
            out += run
head = struct.pack('<BBBBHHHHHH', 10, 5, 1, 1, 0, 0, w - 1, h - 1, 300, 300)
head += bytes(pal) + bytes([0, 4]) + struct.pack('<HH', bpl, 1)
open(sys.argv[2], 'wb').write(head.ljust(128, b'\0') + out)
} $rgbFile $path
    }
    return $path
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
pcxb::read "16 colours, 4 planes" [pcxb::sixteen $rgb] 5 5 "" ""
pcxb::write "true colour" $rgb 3 3
pcxb::write "256 colours" $pal 3 3
exit 0
