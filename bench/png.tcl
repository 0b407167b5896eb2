# png.tcl --
#
#	Benchmark of the photo format "png": reading and writing the same
#	images with orv::png and with Tk's own png format (in a separate wish
#	that has not loaded orv::png), Pillow's decode for reference, and a
#	split of our read time into decoding and the hand-over to the photo.

source [file join [file dirname [info script]] common.tcl]
package require orv::png

# The large image: 4000 x 3000 RGB, smooth gradients plus noise.
namespace eval pngb {
    variable large [orvb::largePhotoPng]
}

set images [list $pngb::large]
if {$orvb::corpus ne ""} {
    set images [linsert $images 0 \
	[file join $orvb::corpus wuffs-testdata harvesters.png]]
}

# Pillow's decode time of FILE, best of 3, in milliseconds.
proc pngb::pillow {path} {
    exec $orvb::python -c {
import sys, time
from PIL import Image
best = None
for i in range(3):
    t0 = time.perf_counter()
    im = Image.open(sys.argv[1])
    im.load()
    t = (time.perf_counter() - t0) * 1000
    best = t if best is None or t < best else best
print(best)
} $path
}

foreach f $images {
    set name [file tail $f]
    set p [image create photo]
    set size "[exec $orvb::python -c {import sys; from PIL import Image; print('%dx%d' % Image.open(sys.argv[1]).size)} $f]"
    puts "$name ($size, [file size $f] bytes)"

    # Reading: a fresh photo each time.
    set ours [orvb::time [list apply {{f} {
	set q [image create photo -file $f -format png]
	image delete $q
    }} $f] 5]
    set theirs [orvb::inTk [string map [list @F@ $f] {
	puts [orvb_time {
	    set q [image create photo -file @F@ -format png]
	    image delete $q
	} 5]
    }]]
    orvb::report "  read  orv::png vs Tk png" $ours $theirs
    set pil [pngb::pillow $f]
    orvb::report "  read  orv::png vs Pillow decode" $ours $pil

    # Where our read time goes: the whole image is decoded in both, but
    # with -from 0 0 1 1 only one pixel reaches the photo.  Full and
    # partial reads alternate so that both see the same machine load.
    set full Inf
    set decode Inf
    for {set i 0} {$i < 5} {incr i} {
	set t [orvb::time [list apply {{f} {
	    set q [image create photo -file $f -format png]
	    image delete $q
	}} $f] 1]
	set full [expr {min($full, $t)}]
	set t [orvb::time [list apply {{f} {
	    set q [image create photo]
	    $q read $f -format png -from 0 0 1 1
	    image delete $q
	}} $f] 1]
	set decode [expr {min($decode, $t)}]
    }
    puts [format "  read  split: libpng+zlib decode %.1f ms, photo hand-over %.1f ms" \
	$decode [expr {$full - $decode}]]

    # Writing (ours always Adam7-interlaced; Tk's not interlaced).
    $p read $f -format png
    set out [file join $orvb::scratch png-out-ours.png]
    set ours [orvb::time [list $p write $out -format png]]
    set oursSize [file size $out]
    set tkOut [file join $orvb::scratch png-out-tk.png]
    set theirs [orvb::inTk [string map [list @F@ $f @O@ $tkOut] {
	image create photo p -file @F@ -format png
	puts [orvb_time {p write @O@ -format png}]
    }]]
    orvb::report "  write orv::png (Adam7) vs Tk png" $ours $theirs
    puts "  write sizes: orv::png $oursSize bytes, Tk png [file size $tkOut] bytes"
    file delete $out $tkOut
    image delete $p
}
exit 0
