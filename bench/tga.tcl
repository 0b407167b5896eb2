# tga.tcl --
#
#	Benchmark of the TGA format: reading run-length coded 24-bit TGA of
#	about 1, 12 and 48 megapixels, and plain 24-bit and RLE 32-bit ones
#	of 12, into a photo of their size against Pillow (Image.open().load())
#	and ImageMagick, and writing them against Pillow, in the same run.
#	The floor of a read is ours decoding alone (a read of the top row's
#	first pixel, which the data gives last).  The images (smooth gradients plus noise, rows from the
#	bottom as most writers store them) are made once with Pillow and
#	cached under build/bench.

source [file join [file dirname [info script]] common.tcl]
package require orv::tga

namespace eval tgab {
    variable convert /usr/bin/convert-im6.q16
}

# tgab::images W H: {rle-24 plain-24 rle-32} paths (made when missing).
proc tgab::images {w h} {
    set rle [file join $orvb::scratch tga-rle24-${w}x$h.tga]
    set plain [file join $orvb::scratch tga-plain24-${w}x$h.tga]
    set rgba [file join $orvb::scratch tga-rle32-${w}x$h.tga]
    if {![file exists $rle] || ![file exists $plain] || ![file exists $rgba]} {
	orvb::python {
import sys
from PIL import Image
w, h = int(sys.argv[1]), int(sys.argv[2])
r = Image.linear_gradient('L').resize((w, h))
g = Image.radial_gradient('L').resize((w, h))
b = Image.linear_gradient('L').rotate(90).resize((w, h))
noise = Image.effect_noise((w, h), 24)
im = Image.merge('RGB', (Image.blend(r, noise, 0.25), Image.blend(g, noise, 0.15), b))
im.save(sys.argv[3], 'TGA', compression='tga_rle')
im.save(sys.argv[4], 'TGA')
a = Image.radial_gradient('L').resize((w, h))
im.putalpha(a)
im.save(sys.argv[5], 'TGA', compression='tga_rle')
} $w $h $rle $plain $rgba
    }
    list $rle $plain $rgba
}

# tgab::pillowWrite FILE OUT COUNT RLE: Pillow's fastest of COUNT writes of
# FILE (loaded first) as TGA to OUT, run-length coded when RLE is 1.
proc tgab::pillowWrite {file out count rle} {
    orvb::python {
import sys, time
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
opts = {'compression': 'tga_rle'} if sys.argv[4] == '1' else {}
best = 1e9
for i in range(int(sys.argv[3])):
    t0 = time.perf_counter()
    im.save(sys.argv[2], 'TGA', **opts)
    best = min(best, time.perf_counter() - t0)
print(best * 1000)
} $file $out $count $rle
}

# tgab::read KIND FILE ROUNDS COUNT TARGET SERIES: our read against
# Pillow's and ImageMagick's (process start included).
proc tgab::read {kind file rounds count target series} {
    # Our decoding alone: rows stored from the bottom make the top row
    # the last one decoded.
    lassign [orvb::readTurns tga $file $rounds $count {
	top {orvb::time [list orvb_read read $::orvb::file -format tga -from 0 0 1 1] $::orvb::count}
	pillow {orvb::pillowRead $::orvb::file $::orvb::count}
	im {orvb::program 1 $::tgab::convert $::orvb::file -depth 8 rgb:/dev/null}
    }] size t peak
    orvb::record format tga case $kind size $size op read series $series \
	ours [dict get $t ours] peak $peak peer Pillow \
	theirs [dict get $t pillow] target $target \
	floor "decode only" floorTimes [dict get $t top]
    orvb::record format tga case $kind size $size op read \
	ours [dict get $t ours] peer ImageMagick theirs [dict get $t im] \
	floor "decode only" floorTimes [dict get $t top]
}

# tgab::write KIND FILE ROUNDS COUNT: our writes, RLE and plain, against
# Pillow's.
proc tgab::write {kind file rounds count} {
    set ::tgab::file $file
    set ::tgab::out [file join $orvb::scratch tga-out.tga]
    set ::tgab::count $count
    lassign [orvb::writeTurns $file tga $rounds {
	rle {orvb::time {orvb_write write $::tgab::out -format tga} $::tgab::count}
	plain {orvb::time {orvb_write write $::tgab::out -format {tga -compression none}} $::tgab::count}
	pillowRle {tgab::pillowWrite $::tgab::file $::tgab::out $::tgab::count 1}
	pillowPlain {tgab::pillowWrite $::tgab::file $::tgab::out $::tgab::count 0}
    }] size t
    file delete $::tgab::out
    orvb::record format tga case "$kind as RLE" size $size op write \
	ours [dict get $t rle] peer Pillow theirs [dict get $t pillowRle]
    orvb::record format tga case "$kind as plain" size $size op write \
	ours [dict get $t plain] peer Pillow theirs [dict get $t pillowPlain]
}

foreach size [orvb::sizes] rounds {7 5 3} count {7 5 2} {
    lassign [tgab::images {*}$size] rle plain rgba
    set big [expr {[lindex $size 0] == 4000}]
    tgab::read "24-bit RLE" $rle $rounds $count \
	[expr {$big ? 0.50 : ""}] "tga read rle"
}
lassign [tgab::images 4000 3000] rle plain rgba
tgab::read "24-bit plain" $plain 5 5 "" ""
tgab::read "32-bit RLE" $rgba 5 5 "" ""
tgab::write "24-bit" $rle 3 3
tgab::write "32-bit" $rgba 3 3
exit 0
