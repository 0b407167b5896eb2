# tiff.tcl --
#
#	Benchmark of the photo format "tiff": reading a 4000 x 3000
#	photograph stored as an LZW TIFF (as Pillow writes it, no predictor)
#	and uncompressed into a photo of its size against Pillow (Image.open
#	and load, libtiff underneath), and writing it with LZW against
#	Pillow's save.  The images are made from the benchmarks' PNG once and
#	cached under build/bench.

source [file join [file dirname [info script]] common.tcl]
package require orv::tiff
package require orv::png

namespace eval tiffb {}

# tiffb::file COMPRESSION: the 4000 x 3000 photograph as a TIFF with
# Pillow's compression COMPRESSION (made when missing).
proc tiffb::file {compression} {
    set path [::file join $orvb::scratch tiff-4000x3000-$compression.tif]
    if {![::file exists $path]} {
	orvb::python {
import sys
from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], compression=sys.argv[3])
} [orvb::largePhotoPng] $path $compression
    }
    return $path
}

# tiffb::pillowWrite FILE COUNT: Pillow's fastest of COUNT LZW saves (into
# memory) of the image of FILE, loaded beforehand.
proc tiffb::pillowWrite {file count} {
    orvb::python {
import io, sys, time
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
best = 1e9
for i in range(int(sys.argv[2])):
    t = time.perf_counter()
    im.save(io.BytesIO(), 'TIFF', compression='tiff_lzw')
    best = min(best, time.perf_counter() - t)
print(best * 1000)
} $file $count
}

foreach {compression case target} {tiff_lzw "photo LZW" 1.0 raw "photo uncompressed" ""} {
    lassign [orvb::readTurns tiff [tiffb::file $compression] 5 3 {
	pillow {orvb::pillowRead $::orvb::file $::orvb::count}
    }] size t peak
    orvb::record format tiff case $case size $size op read \
	ours [dict get $t ours] peak $peak peer Pillow \
	theirs [dict get $t pillow] target $target
}

set ::tiffb::out [::file join $orvb::scratch tiff-out.tif]
lassign [orvb::writeTurns [orvb::largePhotoPng] png 3 {
    ours {orvb::time {orvb_write write $::tiffb::out -format tiff} 2}
    pillow {tiffb::pillowWrite [orvb::largePhotoPng] 2}
}] size t
::file delete $::tiffb::out
orvb::record format tiff case "photo LZW" size $size op write \
    ours [dict get $t ours] peer Pillow theirs [dict get $t pillow]
exit
