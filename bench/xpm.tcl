# xpm.tcl --
#
#	Benchmark of the photo format "xpm": reading and writing 1000 x 1000
#	images of 256 and of 4096 colours (smooth gradients plus noise), with
#	ImageMagick's reading of the same files (convert x.xpm x.ppm, process
#	start included) as the baseline.

source [file join [file dirname [info script]] common.tcl]
package require orv::xpm

set convert /usr/bin/convert-im6.q16

foreach colours {256 4096} {
    set src [orvb::makeXpm $colours 1000 [file join $orvb::scratch xpm$colours.xpm]]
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
