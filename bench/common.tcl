# common.tcl --
#
#	Helpers shared by the benchmarks: timing, running a script in a
#	separate wish that has loaded nothing of ours (so that Tk's own formats
#	serve), and printing ratios.

package require Tk
wm withdraw .

namespace eval orvb {
    variable wish [info nameofexecutable]
    variable build $::env(ORV_BUILD_DIR)
    variable scratch [file join $build bench]
    variable python /usr/bin/python3
    variable corpus ""
    if {[info exists ::env(ORV_CORPUS)] && [file isdirectory $::env(ORV_CORPUS)]} {
	set corpus $::env(ORV_CORPUS)
    }
    file mkdir $scratch
}

# orvb::time SCRIPT ?COUNT?: the best wall-clock time of COUNT runs of
# SCRIPT (evaluated at global level), in milliseconds.
proc orvb::time {script {count 3}} {
    set best Inf
    for {set i 0} {$i < $count} {incr i} {
	set t0 [clock microseconds]
	uplevel #0 $script
	set t [expr {([clock microseconds] - $t0) / 1000.0}]
	if {$t < $best} {
	    set best $t
	}
    }
    return $best
}

# orvb::inTk SCRIPT: runs SCRIPT in a fresh wish without our packages on
# its path and returns its last line of output (scripts there print their
# timing with puts; orvb_time works there as orvb::time does here).
proc orvb::inTk {script} {
    variable wish
    variable scratch
    set path [file join $scratch tk-[pid].tcl]
    set f [open $path w]
    puts $f "wm withdraw ."
    puts $f "proc orvb_time {script {count 3}} {[info body orvb::time]}"
    puts $f $script
    puts $f "exit 0"
    close $f
    set out [exec env -u TCLLIBPATH $wish $path]
    file delete $path
    lindex [split [string trim $out] \n] end
}

# orvb::report LABEL OURS THEIRS: prints one line with both times and the
# ratio ours/theirs.
proc orvb::report {label ours theirs} {
    puts [format "%-44s %9.1f ms %9.1f ms   ratio %.2f" $label $ours $theirs \
	[expr {$ours / $theirs}]]
}

# orvb::makeXpm COLOURS SIZE PATH: writes a SIZE x SIZE XPM whose pixels
# are a gradient plus noise quantised to COLOURS (256: 3-3-2 bits, 4096:
# 4-4-4 bits), with cpp 2, once; returns PATH.
proc orvb::makeXpm {colours size path} {
    if {[file exists $path]} {
	return $path
    }
    exec $orvb::python -c {
import sys, random
colours, size, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
random.seed(7)
W = H = size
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
} $colours $size $path
    return $path
}

# orvb::largePhotoPng: the path of a 4000 x 3000 RGB PNG of smooth
# gradients plus noise, as in a photograph (made with Pillow once and
# cached in the scratch directory).
proc orvb::largePhotoPng {} {
    variable scratch
    variable python
    set path [file join $scratch png-large-4000x3000.png]
    if {![file exists $path]} {
	exec $python -c {
import sys
from PIL import Image
w, h = 4000, 3000
gx = Image.linear_gradient('L').rotate(90).resize((w, h))
gy = Image.linear_gradient('L').resize((w, h))
gr = Image.radial_gradient('L').resize((w, h))
base = Image.merge('RGB', (gx, gy, gr))
noise = Image.merge('RGB', [Image.effect_noise((w, h), 40 + 10 * i) for i in range(3)])
Image.blend(base, noise, 0.2).save(sys.argv[1])
} $path
    }
    return $path
}
