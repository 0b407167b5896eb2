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
#	photo).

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

# pngb::write CASE FILE ROUNDS: our write (always Adam7) against Tk's (not
# interlaced).
proc pngb::write {case file rounds} {
    set ::pngb::out [file join $orvb::scratch png-out-ours.png]
    set ::pngb::tkOut [file join $orvb::scratch png-out-tk.png]
    set ::pngb::tkScript [string map [list @F@ [list $file] \
	    @O@ [list $::pngb::tkOut]] {
	image create photo p -file @F@ -format png
	puts [orvb_time {p write @O@ -format png} 1]
    }]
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
pngb::write photo [orvb::largePhotoPng] 1
exit 0
