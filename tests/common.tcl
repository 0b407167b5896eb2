# common.tcl --
#
#	Helpers shared by the test files: loading the packages from the build
#	tree, making photos from base64, dumping a photo's exact RGBA bytes,
#	running the independent decoders and encoders used as oracles, and
#	constraints for optional tools and the image corpus.  Source it at the
#	top of every test file:
#
#	    source [file join [file dirname [info script]] common.tcl]

package require tcltest 2.2
namespace import -force ::tcltest::*
package require Tk
wm withdraw .

# Children we start (oracles, second wish processes) must not inherit the
# sanitizer runtime preloaded into this wish.
unset -nocomplain ::env(LD_PRELOAD)

# The versions (orvt::version and the rest), made by CMake.
source [file join $::env(ORV_BUILD_DIR) tests version.tcl]

namespace eval orvt {
    variable build $::env(ORV_BUILD_DIR)
    variable source $::env(ORV_SOURCE_DIR)
    variable pkgdir [file join $build lib orv$version]
    variable wish [info nameofexecutable]
    # Debian's own interpreter: python3-pil installs Pillow for it, and it
    # need not be the first python3 on PATH.
    variable python /usr/bin/python3
    # The real ImageMagick, not a wrapper that may stand first on PATH.
    variable convert /usr/bin/convert-im6.q16
    variable identify /usr/bin/identify-im6.q16
    variable corpus ""
    if {[info exists ::env(ORV_CORPUS)] && [file isdirectory $::env(ORV_CORPUS)]} {
	set corpus $::env(ORV_CORPUS)
    }
}

load $::env(ORV_TESTLIB) Orvtest

# --- constraints -----------------------------------------------------------

proc orvt::haveProgram {path} {
    expr {[file executable $path] || [auto_execok $path] ne ""}
}
testConstraint havePillow [expr {[file executable $orvt::python] &&
    ![catch {exec $orvt::python -c {import PIL}}]}]
testConstraint haveImageMagick [file executable $orvt::convert]
testConstraint haveNetpbm [orvt::haveProgram pnmtopng]
testConstraint haveGiflib [orvt::haveProgram giftext]
testConstraint haveDjpeg [orvt::haveProgram djpeg]
testConstraint haveCjpeg [orvt::haveProgram cjpeg]
testConstraint haveGhostscript [orvt::haveProgram gs]
testConstraint haveCorpus [expr {$orvt::corpus ne ""}]
testConstraint sanitized [info exists ::env(ORV_SANITIZED)]
testConstraint notSanitized [expr {![info exists ::env(ORV_SANITIZED)]}]

# --- files and data --------------------------------------------------------

# orvt::tmp NAME: a path in this test file's scratch directory.
proc orvt::tmp {name} {
    file join [::tcltest::configure -tmpdir] $name
}

# orvt::writeBinary PATH BYTES: writes bytes unchanged; returns PATH.
proc orvt::writeBinary {path bytes} {
    set f [open $path wb]
    puts -nonewline $f $bytes
    close $f
    return $path
}

proc orvt::readBinary {path} {
    set f [open $path rb]
    set data [read $f]
    close $f
    return $data
}

proc orvt::writeText {path text} {
    set f [open $path w]
    puts -nonewline $f $text
    close $f
    return $path
}

# orvt::corpusFile RELATIVE: a file of the conformance corpus.
proc orvt::corpusFile {rel} {
    variable corpus
    file join $corpus $rel
}

# --- photos ----------------------------------------------------------------

# orvt::photoFromBase64 B64 ?FORMAT?: a new photo read from base64 data.
proc orvt::photoFromBase64 {b64 {format {}}} {
    if {$format eq ""} {
	return [image create photo -data $b64]
    }
    image create photo -data $b64 -format $format
}

# orvt::dump PHOTO: {width height rgba} with the exact bytes of the photo,
# alpha included.
proc orvt::dump {photo} {
    orvtest::photo $photo
}

# orvt::hex BYTES: the bytes as lower-case hexadecimal.
proc orvt::hex {bytes} {
    binary scan $bytes H* h
    return $h
}

# orvt::rgba W H LIST: builds an RGBA dump from a flat list of pixels, each
# {r g b a}, for comparing with orvt::dump.
proc orvt::rgba {w h pixels} {
    set bytes ""
    foreach p $pixels {
	append bytes [binary format cccc {*}$p]
    }
    list $w $h $bytes
}

# orvt::diffDumps A B: "" when the two dumps are equal, else a short
# description of the first difference.
proc orvt::diffDumps {a b {tolerance 0}} {
    lassign $a wa ha ba
    lassign $b wb hb bb
    if {$wa != $wb || $ha != $hb} {
	return "size ${wa}x$ha vs ${wb}x$hb"
    }
    if {$tolerance == 0 && $ba eq $bb} {
	return ""
    }
    binary scan $ba cu* la
    binary scan $bb cu* lb
    set i 0
    foreach x $la y $lb {
	if {abs($x - $y) > $tolerance} {
	    set px [expr {$i / 4}]
	    return "pixel [expr {$px % $wa}],[expr {$px / $wa}] component\
		    [expr {$i % 4}]: $x vs $y"
	}
	incr i
    }
    return ""
}

# orvt::opaque DUMP: the dump with every alpha byte set to 255.
proc orvt::opaque {dump} {
    lassign $dump w h bytes
    binary scan $bytes cu* l
    set out {}
    foreach {r g b a} $l {
	lappend out $r $g $b 255
    }
    list $w $h [binary format cu* $out]
}

# --- oracles ---------------------------------------------------------------

# orvt::pillow SCRIPT ARGS...: runs a Python program with Pillow, handing
# it ARGS as sys.argv[1:]; returns its standard output as bytes.
proc orvt::pillow {script args} {
    variable python
    set f [open |[list $python -c $script {*}$args 2>@1] rb]
    set out [read $f]
    if {[catch {close $f} msg]} {
	error "python failed: $msg\n$out"
    }
    return $out
}

# orvt::pillowRGBA FILE ?FRAME?: the image as Pillow reads it, converted to
# RGBA, as a dump.
proc orvt::pillowRGBA {path {frame 0}} {
    set out [pillow {
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.seek(int(sys.argv[2]))
im = im.convert('RGBA')
sys.stdout.buffer.write(b'%d %d\n' % im.size + im.tobytes())
} $path $frame]
    set nl [string first \n $out]
    lassign [string range $out 0 [expr {$nl - 1}]] w h
    list $w $h [string range $out [expr {$nl + 1}] end]
}

# orvt::pillowSave IN-DUMP PATH MODE ?FORMAT? ?OPTIONS?: writes a dump as an
# image file with Pillow, converting it to MODE first; OPTIONS is a Python
# keyword-argument text for save().
proc orvt::pillowSave {dump path mode {format {}} {options {}}} {
    lassign $dump w h bytes
    set raw [tmp pillow-[pid].rgba]
    writeBinary $raw $bytes
    pillow [string map [list @OPTS@ $options] {
import sys
from PIL import Image
w, h = int(sys.argv[2]), int(sys.argv[3])
im = Image.frombytes('RGBA', (w, h), open(sys.argv[1], 'rb').read())
if sys.argv[5] != 'RGBA':
    im = im.convert(sys.argv[5])
fmt = sys.argv[6] or None
im.save(sys.argv[4], fmt, @OPTS@)
}] $raw $w $h $path $mode $format
    file delete $raw
    return $path
}

# orvt::magick ARGS...: runs ImageMagick's convert; returns its output.
proc orvt::magick {args} {
    variable convert
    exec $convert {*}$args
}

# orvt::magickRGBA FILE: the image as ImageMagick reads it, as a dump.
proc orvt::magickRGBA {path} {
    variable convert
    variable identify
    set size [exec $identify -format {%w %h} "${path}\[0\]"]
    set f [open |[list $convert "${path}\[0\]" -depth 8 rgba:-] rb]
    set bytes [read $f]
    close $f
    list {*}$size $bytes
}

# orvt::pnmRGBA BYTES ?ALPHA?: a dump from netpbm output (P5 or P6, 8-bit
# maxval) and an optional alpha map (P5 of the same size).
proc orvt::pnmRGBA {pnm {alpha {}}} {
    lassign [pnmParse $pnm] w h channels pixels
    set alphaBytes ""
    if {$alpha ne ""} {
	lassign [pnmParse $alpha] aw ah ac alphaBytes
    }
    binary scan $pixels cu* l
    binary scan $alphaBytes cu* al
    set out {}
    set i 0
    if {$channels == 1} {
	foreach v $l {
	    lappend out $v $v $v [expr {$alpha eq "" ? 255 : [lindex $al $i]}]
	    incr i
	}
    } else {
	foreach {r g b} $l {
	    lappend out $r $g $b [expr {$alpha eq "" ? 255 : [lindex $al $i]}]
	    incr i
	}
    }
    list $w $h [binary format cu* $out]
}

# orvt::pnmParse BYTES: {width height channels pixel-bytes} of a P5 or P6
# image with maxval 255.
proc orvt::pnmParse {pnm} {
    if {![regexp -indices {^(P[56])\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s} $pnm all m w h mx]} {
	error "not a P5/P6 image"
    }
    set magic [string range $pnm {*}$m]
    set width [string range $pnm {*}$w]
    set height [string range $pnm {*}$h]
    set maxval [string range $pnm {*}$mx]
    if {$maxval != 255} {
	error "maxval $maxval not supported"
    }
    set channels [expr {$magic eq "P5" ? 1 : 3}]
    set start [expr {[lindex $all 1] + 1}]
    list $width $height $channels \
	[string range $pnm $start [expr {$start + $width * $height * $channels - 1}]]
}

# orvt::execBinary CMD...: runs a command, returns its standard output as
# bytes (standard error is dropped).
proc orvt::execBinary {args} {
    set f [open |[list {*}$args 2>/dev/null] rb]
    set out [read $f]
    close $f
    return $out
}

# --- separate processes ----------------------------------------------------

# orvt::wishScript SCRIPT: runs SCRIPT in a fresh wish process that has not
# loaded anything, with the build tree on its package path; returns what it
# printed on standard output (the last line is its result).
proc orvt::wishScript {script} {
    variable wish
    set path [tmp script-[pid]-[incr ::orvt::scriptCount].tcl]
    writeText $path "wm withdraw .\n$script\nexit 0\n"
    set cmd [list $wish $path]
    if {[info exists ::env(ORV_PRELOAD)]} {
	set cmd [list env LD_PRELOAD=$::env(ORV_PRELOAD) {*}$cmd]
    }
    set out [exec {*}$cmd 2>@1]
    file delete $path
    return $out
}
set ::orvt::scriptCount 0

# --- the packages ----------------------------------------------------------

# orvt::setLimit N: sets the pixel limit of orv::base (0: none); returns the
# limit it had.  Tests of sizes far beyond the default limit run with none,
# so that they still reach the readers' own checks.
proc orvt::setLimit {n} {
    set old [orv::base::limit pixels]
    orv::base::limit pixels $n
    return $old
}

# orvt::require FMT: requires orv::FMT from the build tree.
proc orvt::require {fmt} {
    variable version
    package require orv::$fmt $version
}

# orvt::plugins: the plug-ins built, as format names ("xbm", ...).
proc orvt::plugins {} {
    variable pkgdir
    set out {}
    variable versionTag
    foreach f [glob -nocomplain -directory $pkgdir libtkorv*$versionTag.so] {
	regexp "libtkorv(.*)$versionTag\\.so\$" [file tail $f] -> name
	if {$name ne "base"} {
	    lappend out $name
	}
    }
    lsort $out
}
