# xpm.tcl --
#
#	Benchmark of the photo format "xpm": reading 1000 x 1000 images of
#	4096 colours and images of 256 colours of about 1, 12 and 48
#	megapixels (smooth gradients plus noise, cpp 2) into a photo of their
#	size, with ImageMagick's reading of the same files (convert x.xpm
#	x.ppm, process start included) as the other side, and writing them
#	to a file and into a string.

source [file join [file dirname [info script]] common.tcl]
package require orv::xpm

namespace eval xpmb {
    variable convert /usr/bin/convert-im6.q16
}

# xpmb::read CASE FILE ROUNDS COUNT SERIES: our read against ImageMagick's.
proc xpmb::read {case file rounds count series} {
    set ::xpmb::ppm [file join $orvb::scratch xpm-out.ppm]
    lassign [orvb::readTurns xpm $file $rounds $count {
	im {orvb::program 1 $::xpmb::convert $::orvb::file $::xpmb::ppm}
    }] size t peak
    file delete $::xpmb::ppm
    orvb::record format xpm case $case size $size op read series $series \
	ours [dict get $t ours] peak $peak peer ImageMagick \
	theirs [dict get $t im]
}

# xpmb::write CASE FILE ROUNDS COUNT: our writes to a file and a string.
proc xpmb::write {case file rounds count} {
    set ::xpmb::out [file join $orvb::scratch xpm-out.xpm]
    set ::xpmb::count $count
    lassign [orvb::writeTurns $file xpm $rounds {
	file {orvb::time {orvb_write write $::xpmb::out -format xpm} $::xpmb::count}
	string {orvb::time {set ::xpmb::text [orvb_write data -format xpm]} $::xpmb::count}
    }] size t
    unset ::xpmb::text
    file delete $::xpmb::out
    orvb::record format xpm case "$case, to a file" size $size op write \
	ours [dict get $t file]
    orvb::record format xpm case "$case, into a string" size $size op write \
	ours [dict get $t string]
}

set x4096 [orvb::makeXpm 4096 1000 [file join $orvb::scratch xpm4096.xpm]]
xpmb::read "4096 colours" $x4096 3 3 ""
foreach size [orvb::sizes] rounds {3 2 1} count {3 2 1} {
    lassign $size w h
    set path [orvb::makeXpm 256 $w [file join $orvb::scratch xpm256-${w}x$h.xpm] $h]
    xpmb::read "256 colours" $path $rounds $count "xpm read"
}
xpmb::write "4096 colours" $x4096 3 3
xpmb::write "256 colours" [file join $orvb::scratch xpm256-1155x866.xpm] 3 3
exit
