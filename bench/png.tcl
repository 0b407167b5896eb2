# png.tcl --
#
#	Benchmark of the photo format "png": reading and writing the same
#	images with orv::png and with Tk's own png format (in a separate wish
#	that has not loaded orv::png), and reading against Pillow's
#	Image.open().load().  The floor of a read is libpng alone: a plain
#	decode of the file held in memory, with the transformations of our
#	reader, into one row (the test tool pngref -time).  Images:
#	harvesters.png from the corpus when present, and RGB photographs
#	(gradients plus noise) of about 1, 12 and 48 megapixels.  Where a
#	ratio is aimed at, a row shows ours decoding alone too (a read of the
#	last row's first pixel: every row is decoded, one pixel reaches the
#	photo).  Writes: our default write (Adam7) and our writes with
#	-interlace 0 and -compression 1 against Tk's writer and Pillow's save
#	(default and compress_level=1), with the files' sizes and that of
#	libpng's own single-threaded write of the same pixels.

source [file join [file dirname [info script]] common.tcl]
package require orv::png

namespace eval pngb {
    variable pngref [file join $orvb::build tests pngref]
}

# pngb::libpng FILE COUNT: libpng's own fastest decode of FILE.
proc pngb::libpng {file count} {
    exec $pngb::pngref -time $count $file
}

# pngb::read CASE FILE ROUNDS COUNT ?SERIES?: our read against Tk's and
# Pillow's, with libpng's as the floor.
proc pngb::read {case file rounds count {series {}}} {
    lassign [orvb::readTurns png $file $rounds $count {
	tk {orvb::tkRead $::orvb::file png $::orvb::count}
	pillow {orvb::pillowRead $::orvb::file $::orvb::count}
	libpng {pngb::libpng $::orvb::file $::orvb::count}
    }] size t peak
    set big [expr {$size in {4000x3000 1165x859}}]
    orvb::record format png case $case size $size op read series $series \
	ours [dict get $t ours] peak $peak peer Pillow \
	theirs [dict get $t pillow] target [expr {$big ? 0.85 : ""}] \
	floor libpng floorTimes [dict get $t libpng]
    orvb::record format png case $case size $size op read \
	ours [dict get $t ours] peer "Tk png" theirs [dict get $t tk] \
	target [expr {$big ? 0.55 : ""}] \
	floor libpng floorTimes [dict get $t libpng]
    if {$big} {
	orvb::record format png case "$case, decoding alone" size $size \
	    op read ours [dict get $t decode] peer libpng \
	    theirs [dict get $t libpng]
    }
}

# pngb::write CASE FILE ROUNDS: our default write (Adam7) against Tk's
# (not interlaced).
proc pngb::write {case file rounds} {
    set ::pngb::out [file join $orvb::scratch png-out-ours.png]
    set ::pngb::tkOut [file join $orvb::scratch png-out-tk.png]
    set ::pngb::tkScript [pngb::tkWriteScript $file $::pngb::tkOut]
    lassign [orvb::writeTurns $file png $rounds {
	ours {orvb::time {orvb_write write $::pngb::out -format png} 1}
	tk {orvb::inTk $::pngb::tkScript}
    }] size t
    orvb::record format png case "$case (Adam7)" size $size op write \
	ours [dict get $t ours] peer "Tk png" theirs [dict get $t tk]
    puts "    sizes: orv::png [file size $::pngb::out] bytes,\
	    Tk png [file size $::pngb::tkOut] bytes"
    file delete $::pngb::out $::pngb::tkOut
}

# pngb::tkWriteScript FILE OUT: the script that times Tk's own write of
# FILE to OUT in a fresh wish.
proc pngb::tkWriteScript {file out} {
    string map [list @F@ [list $file] @O@ [list $out]] {
	image create photo p -file @F@ -format png
	puts [orvb_time {p write @O@ -format png} 1]
    }
}

# pngb::pillowSave FILE OUT LEVEL: Pillow's time (ms) to save the image of
# FILE, loaded beforehand, as the PNG OUT: its default save, or with
# compress_level=LEVEL.
proc pngb::pillowSave {file out level} {
    orvb::python {
import sys, time
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
kw = {} if sys.argv[3] == '' else {'compress_level': int(sys.argv[3])}
t = time.perf_counter()
im.save(sys.argv[2], **kw)
print((time.perf_counter() - t) * 1000)
} $file $out $level
}

# pngb::writeOptions CASE FILE ROUNDS: our writes with each choice of
# -interlace and -compression that has a target, in turns with Tk's write
# and Pillow's saves: the default write at most Tk's time (size within 2 %
# of libpng's own single-threaded write), -interlace 0 at most half of
# Pillow's default save, -interlace 0 -compression 1 at most half of Tk's
# time with a file no larger than Tk's.
proc pngb::writeOptions {case file rounds} {
    set s $orvb::scratch
    set ::pngb::file $file
    foreach name {default flat fast tk pillow pillow1 libpng} {
	set ::pngb::outs($name) [file join $s png-out-$name.png]
    }
    set ::pngb::tkScript [pngb::tkWriteScript $file $::pngb::outs(tk)]
    lassign [orvb::writeTurns $file png $rounds {
	default {orvb::time {orvb_write write $::pngb::outs(default) -format png} 1}
	flat {orvb::time {orvb_write write $::pngb::outs(flat) -format {png -interlace 0}} 1}
	fast {orvb::time {orvb_write write $::pngb::outs(fast) -format {png -interlace 0 -compression 1}} 1}
	tk {orvb::inTk $::pngb::tkScript}
	pillow {pngb::pillowSave $::pngb::file $::pngb::outs(pillow) ""}
	pillow1 {pngb::pillowSave $::pngb::file $::pngb::outs(pillow1) 1}
    }] size t
    set peak [orvb::peakWrite $file png png]
    orvb::record format png case "$case, default (Adam7)" size $size \
	op write ours [dict get $t default] peak $peak peer "Tk png" \
	theirs [dict get $t tk] target 1.0
    orvb::record format png case "$case, -interlace 0" size $size \
	op write ours [dict get $t flat] peer "Pillow save" \
	theirs [dict get $t pillow] target 0.5
    orvb::record format png case "$case, no interlace, lvl 1" \
	size $size op write ours [dict get $t fast] peer "Tk png" \
	theirs [dict get $t tk] target 0.5
    orvb::record format png case "$case, no interlace, lvl 1" \
	size $size op write ours [dict get $t fast] \
	peer "Pillow compress_level=1" theirs [dict get $t pillow1]

    # libpng's own write of the same pixels, in one thread, for the size.
    exec $pngb::pngref -write -1 $::pngb::outs(default) $::pngb::outs(libpng)
    set sizes {}
    foreach {name label} {default "default" flat "-interlace 0"
	    fast "-interlace 0 -compression 1" libpng "libpng alone (Adam7)"
	    tk "Tk png" pillow "Pillow save (RGB)"
	    pillow1 "Pillow compress_level=1 (RGB)"} {
	lappend sizes "$label [file size $::pngb::outs($name)]"
    }
    puts "    sizes (bytes): [join $sizes {, }]"
    puts [format "    default against libpng alone: %+.2f %%; -interlace 0\
	    -compression 1 against Tk png: %+.2f %%" \
	[expr {100.0 * [file size $::pngb::outs(default)]
	    / [file size $::pngb::outs(libpng)] - 100}] \
	[expr {100.0 * [file size $::pngb::outs(fast)]
	    / [file size $::pngb::outs(tk)] - 100}]]
    foreach name [array names ::pngb::outs] {
	file delete $::pngb::outs($name)
    }
}

if {$orvb::corpus ne ""} {
    set harvesters [file join $orvb::corpus wuffs-testdata harvesters.png]
    pngb::read harvesters $harvesters 7 5
}
foreach size [orvb::sizes] rounds {7 5 3} count {5 3 1} {
    pngb::read photo [orvb::photoPng {*}$size] $rounds $count "png read"
}
if {$orvb::corpus ne ""} {
    pngb::write harvesters $harvesters 2
}
pngb::writeOptions photo [orvb::largePhotoPng] 5
exit 0
