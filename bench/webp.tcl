# webp.tcl --
#
#	Benchmark of the photo format "webp": reading a 4000 x 3000
#	photograph stored as lossy WebP (quality 80) and as lossless WebP
#	into a photo of its size against Pillow (Image.open and load) and
#	dwebp (the library alone), and writing it lossless against Pillow's
#	save(lossless=True) at the same effort (method 4, quality 80) and
#	lossy at quality 80.  The images are made from the benchmarks' PNG
#	once and cached under build/bench.

source [file join [file dirname [info script]] common.tcl]
package require orv::webp
package require orv::png

namespace eval webpb {}

# webpb::file KIND: the 4000 x 3000 photograph as WebP, lossy or lossless
# (made with Pillow when missing).
proc webpb::file {kind} {
    set path [::file join $orvb::scratch webp-4000x3000-$kind.webp]
    if {![::file exists $path]} {
	orvb::python {
import sys
from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], 'WEBP', quality=80, method=4,
			     lossless=sys.argv[3] == 'lossless')
} [orvb::largePhotoPng] $path $kind
    }
    return $path
}

# webpb::pillowWrite FILE LOSSLESS COUNT: Pillow's fastest of COUNT saves
# (into memory) of the image of FILE, loaded beforehand.
proc webpb::pillowWrite {file lossless count} {
    orvb::python {
import io, sys, time
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
best = 1e9
for i in range(int(sys.argv[3])):
    t = time.perf_counter()
    im.save(io.BytesIO(), 'WEBP', quality=80, method=4,
	    lossless=sys.argv[2] == '1')
    best = min(best, time.perf_counter() - t)
print(best * 1000)
} $file $lossless $count
}

foreach {kind target} {lossy 1.0 lossless ""} {
    lassign [orvb::readTurns webp [webpb::file $kind] 5 3 {
	pillow {orvb::pillowRead $::orvb::file $::orvb::count}
	dwebp {orvb::program $::orvb::count dwebp -quiet -pam $::orvb::file -o /dev/null}
    }] size t peak
    orvb::record format webp case "photo $kind" size $size op read \
	ours [dict get $t ours] peak $peak peer Pillow \
	theirs [dict get $t pillow] target $target \
	floor dwebp floorTimes [dict get $t dwebp]
}

set ::webpb::out [::file join $orvb::scratch webp-out.webp]
lassign [orvb::writeTurns [orvb::largePhotoPng] png 3 {
    lossless {orvb::time {orvb_write write $::webpb::out -format {webp -lossless 1}} 1}
    pillowLossless {webpb::pillowWrite [orvb::largePhotoPng] 1 1}
    lossy {orvb::time {orvb_write write $::webpb::out -format webp} 1}
    pillowLossy {webpb::pillowWrite [orvb::largePhotoPng] 0 1}
}] size t
::file delete $::webpb::out
orvb::record format webp case "photo lossless" size $size op write \
    ours [dict get $t lossless] peer Pillow theirs [dict get $t pillowLossless] \
    target 1.0
orvb::record format webp case "photo lossy -quality 80" size $size op write \
    ours [dict get $t lossy] peer Pillow theirs [dict get $t pillowLossy]
exit
