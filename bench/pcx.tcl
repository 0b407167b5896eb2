# pcx.tcl --
#
#	Benchmark of the PCX format: reading and writing a 4000 x 3000
#	true-colour PCX (run-length coded) and a 256-colour one of the same
#	size, and reading a 16-colour one (4 planes of 1 bit), against Pillow
#	and ImageMagick on the same files in the same run.  The images (smooth
#	gradients plus noise) are made once with Pillow and cached under
#	build/bench.

source [file join [file dirname [info script]] common.tcl]
package require orv::pcx

set W 4000
set H 3000
set rgbFile [file join $orvb::scratch pcx-rgb-${W}x$H.pcx]
set palFile [file join $orvb::scratch pcx-p256-${W}x$H.pcx]
set convert /usr/bin/convert-im6.q16

# Pillow makes both files: a photograph-like RGB image, and its
# 256-colour reduction (Pillow writes PCX run-length coded).
if {![file exists $rgbFile] || ![file exists $palFile]} {
    exec $orvb::python -c {
import sys, random
from PIL import Image
w, h = int(sys.argv[1]), int(sys.argv[2])
r = Image.linear_gradient('L').resize((w, h))
g = Image.radial_gradient('L').resize((w, h))
b = Image.linear_gradient('L').rotate(90).resize((w, h))
noise = Image.effect_noise((w, h), 24)
im = Image.merge('RGB', (Image.blend(r, noise, 0.25), Image.blend(g, noise, 0.15), b))
im.save(sys.argv[3], 'PCX')
im.quantize(256).save(sys.argv[4], 'PCX')
} $W $H $rgbFile $palFile
}

# pillowTime OP FILE ?OUT?: Pillow's best time of seven, in ms, to read
# FILE fully ("read"), to read it and convert it to RGBA pixels as a photo
# holds them ("rgba"), or to write it again as PCX to OUT ("write").
proc pillowTime {op file {out {}}} {
    exec $orvb::python -c {
import sys, time
from PIL import Image
op, path, out = sys.argv[1], sys.argv[2], sys.argv[3]
best = 1e9
if op == 'write':
    im = Image.open(path); im.load()
for i in range(7):
    t0 = time.perf_counter()
    if op == 'read':
        im = Image.open(path); im.load()
    elif op == 'rgba':
        im = Image.open(path).convert('RGBA')
    else:
        im.save(out, 'PCX')
    best = min(best, time.perf_counter() - t0)
print(best * 1000)
} $op $file $out
}

# magickTime ARGS: ImageMagick's best time of three, in ms, for one
# convert run (process start included).
proc magickTime {args} {
    orvb::time [list exec $::convert {*}$args]
}

# A 16-colour file of the same size: Pillow's reduction of the picture to
# 16 colours, stored by us in Python as 4 planes of 1 bit, run-length
# coded (Pillow writes no such file; it reads them).
set sixteenFile [file join $orvb::scratch pcx-16-${W}x$H.pcx]
if {![file exists $sixteenFile]} {
    exec $orvb::python -c {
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
} $rgbFile $sixteenFile
}

# benchRead LABEL FILE: reading FILE into the photo p, which has its size
# already (decoding and handing the rows over), and into a new photo (Tk's
# allocation of its buffer added), against Pillow and ImageMagick.
proc benchRead {label file} {
    set ours [orvb::time [list p read $file -format pcx] 7]
    set fresh [orvb::time [list apply {{file} {
	image delete [image create photo -file $file -format pcx]
    }} $file] 7]
    orvb::report "read $label (vs Pillow)" $ours [pillowTime read $file]
    orvb::report "read $label (vs Pillow to RGBA)" $ours [pillowTime rgba $file]
    orvb::report "read $label, new photo (vs Pillow)" $fresh [pillowTime read $file]
    orvb::report "read $label (vs ImageMagick)" $ours \
	[magickTime $file -depth 8 rgb:/dev/null]
}

set out [file join $orvb::scratch pcx-out.pcx]
foreach {label file} [list "true colour, RLE" $rgbFile "256 colours, RLE" $palFile] {
    image create photo p -file $file
    benchRead $label $file
    set ours [orvb::time {p write $out -format pcx} 5]
    # Pillow writes the 256-colour image back with one plane of 8 bits.
    orvb::report "write $label as 24-bit (vs Pillow)" $ours \
	[pillowTime write $file $out]
    orvb::report "write $label as 24-bit (vs ImageMagick)" $ours \
	[magickTime $file -type TrueColor $out]
    set ours [orvb::time {p write $out -format {pcx -compression none}} 5]
    orvb::report "write $label plain (vs our RLE above)" $ours \
	[orvb::time {p write $out -format pcx} 5]
    image delete p
}

image create photo p -file $sixteenFile
benchRead "16 colours, 4 planes, RLE" $sixteenFile
image delete p
file delete $out
exit 0
