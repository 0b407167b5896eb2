# xpm.tcl --
#
#	Benchmark of the photo format "xpm": reading and writing 1000 x 1000
#	images of 256 and of 4096 colours (smooth gradients plus noise), with
#	ImageMagick's reading of the same files (convert x.xpm x.ppm, process
#	start included) as the baseline.

source [file join [file dirname [info script]] common.tcl]
package require orv::xpm

set convert /usr/bin/convert-im6.q16

# xpmb::make COLOURS PATH: writes a 1000 x 1000 XPM whose pixels are a
# gradient plus noise quantised to COLOURS (256: 3-3-2 bits, 4096: 4-4-4
# bits), once; returns PATH.
proc xpmbMake {colours path} {
    if {[file exists $path]} {
	return $path
    }
    exec $orvb::python -c {
import sys, random
colours, path = int(sys.argv[1]), sys.argv[2]
random.seed(7)
W = H = 1000
bits = (3, 3, 2) if colours == 256 else (4, 4, 4)
alphabet = b".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
cpp = 2
def code(i):
    return bytes([alphabet[i & 63], alphabet[(i >> 6) & 63]])
def level(v, b):
    v = min(255, max(0, v))
    return v >> (8 - b)
rows = []
used = set()
for y in range(H):
    row = bytearray(b'"')
    for x in range(W):
        n = random.randint(-24, 24)
        r = level((x * 255) // W + n, bits[0])
        g = level((y * 255) // H + n, bits[1])
        b = level(((x + y) * 255) // (W + H) + n, bits[2])
        i = (r << (bits[1] + bits[2])) | (g << bits[2]) | b
        used.add(i)
        row += code(i)
    rows.append(bytes(row) + b'"')
out = bytearray(b"/* XPM */\nstatic char * bench[] = {\n")
out += b'"%d %d %d %d",\n' % (W, H, len(used), cpp)
for i in sorted(used):
    r = i >> (bits[1] + bits[2])
    g = (i >> bits[2]) & ((1 << bits[1]) - 1)
    b = i & ((1 << bits[2]) - 1)
    scale = lambda v, n: (v * 255) // ((1 << n) - 1)
    out += b'"%s c #%02x%02x%02x",\n' % (code(i), scale(r, bits[0]), scale(g, bits[1]), scale(b, bits[2]))
out += b",\n".join(rows) + b"};\n"
open(path, "wb").write(out)
} $colours $path
    return $path
}

foreach colours {256 4096} {
    set src [xpmbMake $colours [file join $orvb::scratch xpm$colours.xpm]]
    set ppm [file join $orvb::scratch xpm$colours.ppm]
    set out [file join $orvb::scratch xpm$colours-out.xpm]

    set p [image create photo]
    set read [orvb::time {$::p read $::src -format xpm}]
    set theirs [orvb::time {exec $::convert $::src $::ppm}]
    orvb::report "read 1000x1000, $colours colours (ms/MP)" $read $theirs

    set fileWrite [orvb::time {$::p write $::out -format xpm}]
    set stringWrite [orvb::time {set ::text [$::p data -format xpm]}]
    puts [format "%-44s %9.1f ms (file) %9.1f ms (string)" \
	"write 1000x1000, $colours colours (ms/MP)" $fileWrite $stringWrite]
    image delete $p
}
exit
