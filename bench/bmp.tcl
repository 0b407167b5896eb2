# bmp.tcl --
#
#	Benchmark of the photo formats "bmp" and "ico": reading 24-bit BMP
#	of about 1, 12 and 48 megapixels, and 12-megapixel 8-bit, RLE8 and
#	32-bit (V5 with alpha) ones, into a photo of their size, against
#	Pillow (Image.open().load(), which keeps 8-bit images as indices) and
#	ImageMagick in the same run; writing 24-bit BMP against Pillow; and
#	reading and writing a 256 x 256 icon against Pillow.  The floor of a
#	read is ours decoding alone: a read of the first pixel of the last
#	row stored (the top row of a bottom-up file), so that every row is
#	read.  The images (the photographs of orvb::photoPng) are converted
#	with Pillow once and cached under build/bench.

source [file join [file dirname [info script]] common.tcl]
package require orv::bmp
package require orv::ico

namespace eval bmpb {
    variable convert /usr/bin/convert-im6.q16
}

# bmpb::image KIND W H: the path of a BMP (or icon) of the photograph of
# that size (made when missing): rgb (24-bit), p8 (8-bit, 256 colours),
# rle8 (the same run-length coded), rgba (32-bit V5, alpha a gradient),
# ico (an icon of one 256 x 256 PNG entry).
proc bmpb::image {kind w h} {
    set ext [expr {$kind eq "ico" ? "ico" : "bmp"}]
    set path [file join $orvb::scratch bmp-$kind-${w}x$h.$ext]
    if {![file exists $path]} {
	orvb::python {
import sys
from PIL import Image
kind, src, out = sys.argv[1], sys.argv[2], sys.argv[3]
im = Image.open(src).convert('RGB')
if kind == 'rgb':
    im.save(out, 'BMP')
elif kind == 'p8':
    im.quantize(256).save(out, 'BMP')
elif kind == 'rle8':
    # Pillow writes no RLE8: code the 8-bit rows here (runs of up to 255,
    # one end of line a row, the end of the bitmap at the end).
    p = im.quantize(256)
    w, h = p.size
    pix = p.tobytes()
    body = bytearray()
    for y in range(h - 1, -1, -1):
        row = pix[y * w:(y + 1) * w]
        x = 0
        while x < w:
            v = row[x]
            n = 1
            while x + n < w and n < 255 and row[x + n] == v:
                n += 1
            body += bytes([n, v])
            x += n
        body += b'\0\0'
    body += b'\0\1'
    pal = p.getpalette()[:768]
    pal += [0] * (768 - len(pal))
    table = b''.join(bytes([pal[3*i+2], pal[3*i+1], pal[3*i], 0]) for i in range(256))
    import struct
    off = 14 + 40 + 1024
    head = b'BM' + struct.pack('<IIi', off + len(body), 0, off)
    dib = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(body), 2835, 2835, 256, 0)
    open(out, 'wb').write(head + dib + table + body)
elif kind == 'rgba':
    a = Image.linear_gradient('L').resize(im.size)
    rgba = im.convert('RGBA')
    rgba.putalpha(a)
    # Pillow writes 32-bit BMP without alpha: a V5 header with masks here.
    import struct
    w, h = rgba.size
    r, g, b, al = rgba.split()
    raw = Image.merge('RGBA', (b, g, r, al)).transpose(Image.Transpose.FLIP_TOP_BOTTOM).tobytes()
    dib = struct.pack('<IiiHHIIiiII', 124, w, h, 1, 32, 3, len(raw), 2835, 2835, 0, 0)
    dib += struct.pack('<IIII', 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    dib += b'BGRs' + bytes(48) + struct.pack('<IIII', 4, 0, 0, 0)
    off = 14 + len(dib)
    open(out, 'wb').write(b'BM' + struct.pack('<IIi', off + len(raw), 0, off) + dib + raw)
elif kind == 'ico':
    im.resize((256, 256)).convert('RGBA').save(out, 'ICO', sizes=[(256, 256)])
} $kind [orvb::photoPng $w $h] $path
    }
    return $path
}

# bmpb::decodeOnly PHOTO FILE FORMAT COUNT: our fastest read of the top row
# of a bottom-up file alone: every stored row is read, one row reaches the
# photo.
proc bmpb::decodeOnly {photo file format count} {
    orvb::time [list $photo read $file -format $format -from 0 0 1 1] $count
}

# bmpb::read FORMAT CASE FILE ROUNDS COUNT TARGET SERIES: our read against
# Pillow's and ImageMagick's (process start included).
proc bmpb::read {format case file rounds count target series} {
    lassign [orvb::readTurns $format $file $rounds $count {
	pillow {orvb::pillowRead $::orvb::file $::orvb::count}
	im {orvb::program 1 $::bmpb::convert $::orvb::file -depth 8 rgb:/dev/null}
	top {bmpb::decodeOnly orvb_read $::orvb::file $::orvb::format $::orvb::count}
    }] size t peak
    orvb::record format $format case $case size $size op read series $series \
	ours [dict get $t ours] peak $peak peer Pillow \
	theirs [dict get $t pillow] target $target \
	floor "decode only" floorTimes [dict get $t top]
    orvb::record format $format case $case size $size op read \
	ours [dict get $t ours] peer ImageMagick theirs [dict get $t im]
}

# bmpb::pillowWrite FILE OUT FORMAT COUNT: Pillow's fastest of COUNT writes
# of FILE (loaded first) as FORMAT to OUT.
proc bmpb::pillowWrite {file out format count} {
    orvb::python {
import sys, time
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
best = 1e9
for i in range(int(sys.argv[4])):
    t0 = time.perf_counter()
    im.save(sys.argv[2], sys.argv[3])
    best = min(best, time.perf_counter() - t0)
print(best * 1000)
} $file $out $format $count
}

# bmpb::write FORMAT CASE FILE ROUNDS COUNT: our write against Pillow's.
proc bmpb::write {format case file rounds count} {
    set ::bmpb::file $file
    set ::bmpb::format $format
    set ::bmpb::out [file join $orvb::scratch bmp-out.$format]
    set ::bmpb::count $count
    lassign [orvb::writeTurns $file $format $rounds {
	ours {orvb::time {orvb_write write $::bmpb::out -format $::bmpb::format} $::bmpb::count}
	pillow {bmpb::pillowWrite $::bmpb::file $::bmpb::out [string toupper $::bmpb::format] $::bmpb::count}
    }] size t
    file delete $::bmpb::out
    orvb::record format $format case $case size $size op write \
	ours [dict get $t ours] peer Pillow theirs [dict get $t pillow]
}

foreach size [orvb::sizes] rounds {7 5 3} count {7 5 2} {
    set big [expr {[lindex $size 0] == 4000}]
    bmpb::read bmp "24-bit" [bmpb::image rgb {*}$size] $rounds $count \
	[expr {$big ? 0.50 : ""}] "bmp read 24"
}
foreach kind {p8 rle8 rgba} case {"8-bit" "RLE8" "32-bit V5 alpha"} {
    bmpb::read bmp $case [bmpb::image $kind 4000 3000] 5 3 "" ""
}
bmpb::read ico "256 x 256 PNG entry" [bmpb::image ico 4000 3000] 7 20 "" ""
bmpb::write bmp "24-bit" [bmpb::image rgb 4000 3000] 3 3
bmpb::write ico "256 x 256 PNG entry" [bmpb::image ico 4000 3000] 5 10
exit 0
