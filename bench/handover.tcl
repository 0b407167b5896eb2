# handover.tcl --
#
#	What Tk itself costs a reader: opaque rows handed to a photo of
#	about 1, 12 and 48 megapixels the way our readers hand them
#	(OrvPhotoRows: several rows at a time without alpha, after a look at
#	the photo's alpha) against one row at a time with alpha (the way that
#	never makes Tk rescan the photo, whatever it holds), and the parts:
#	Tk's copy of strips alone and the look at the alpha alone.  The
#	"floor" of the readers' row is Tk's copy alone.  Through the test
#	helper's orvtest::handover.

source [file join [file dirname [info script]] common.tcl]
load [file join $orvb::build tests liborvtest[info sharedlibextension]] Orvtest

foreach size [orvb::sizes] rounds {7 5 3} count {5 3 2} {
    lassign $size w h
    image create photo hob_p -width $w -height $h
    hob_p put black -to 0 0 $w $h
    namespace eval ::hob {}
    set ::hob::count $count
    set t [orvb::turns $rounds {
	readers {orvtest::handover hob_p readers $::hob::count}
	rows {orvtest::handover hob_p rows $::hob::count}
	strips {orvtest::handover hob_p strips $::hob::count}
	scan {orvtest::handover hob_p scan $::hob::count}
    }]
    image delete hob_p
    orvb::record format tk case "readers' hand-over" size ${w}x$h op put \
	series "tk hand-over" ours [dict get $t readers] \
	peer "rows with alpha" theirs [dict get $t rows] \
	floor "Tk's copy" floorTimes [dict get $t strips]
    orvb::record format tk case "look at the photo's alpha" size ${w}x$h \
	op scan ours [dict get $t scan]
}
exit 0
