# bmpBuild.tcl --
#
#	Builders of bitmaps for the tests of the "bmp" and "ico" formats:
#	information headers of every size, colour tables, rows of pixels at
#	every depth, run-length codes written out by hand, and whole BMP
#	files, so that each test states exactly the bytes it feeds the
#	reader.  Sourced by bmp.test and ico.test.

namespace eval bmpb {}

# bmpb::dib ?OPTION VALUE ...?: an information header.  Options: -size
# (12, 16, 40, 52, 56, 64, 108, 124; default 40), -width, -height (negative
# for top-down), -planes, -bits, -compression, -imagesize, -used (biClrUsed),
# -masks (up to four: red, green, blue, alpha; stored where the header
# size has room for them).
proc bmpb::dib {args} {
    array set o {-size 40 -width 1 -height 1 -planes 1 -bits 24
	-compression 0 -imagesize 0 -used 0 -masks {}}
    array set o $args
    switch -- $o(-size) {
	12 {
	    return [binary format issss 12 $o(-width) $o(-height) \
		$o(-planes) $o(-bits)]
	}
	16 {
	    return [binary format iiiss 16 $o(-width) $o(-height) \
		$o(-planes) $o(-bits)]
	}
    }
    set h [binary format iiissiiiiii $o(-size) $o(-width) $o(-height) \
	$o(-planes) $o(-bits) $o(-compression) $o(-imagesize) 2835 2835 \
	$o(-used) 0]
    if {$o(-size) >= 52 && $o(-size) != 64} {
	set m [lrange [concat $o(-masks) {0 0 0 0}] 0 3]
	append h [binary format iu4 $m]
    }
    if {[string length $h] > $o(-size)} {
	set h [string range $h 0 [expr {$o(-size) - 1}]]
    }
    append h [string repeat \0 [expr {$o(-size) - [string length $h]}]]
}

# bmpb::table COLOURS ?CORE?: a colour table of {r g b} entries, 3 bytes
# each for the core header, else 4.
proc bmpb::table {colours {core 0}} {
    set out ""
    foreach c $colours {
	lassign $c r g b
	append out [binary format ccc $b $g $r]
	if {!$core} {
	    append out \0
	}
    }
    return $out
}

# bmpb::masks LIST: masks stored after a 40-byte header.
proc bmpb::masks {list} {
    binary format iu* $list
}

# bmpb::rows BITS ROWS ?TOPDOWN?: the stored pixel rows, ROWS given top
# first (each a list of values: indices for 1 to 8 bits, numbers for 16
# and 32, {r g b} for 24), padded to 4 bytes, bottom first unless TOPDOWN.
proc bmpb::rows {bits rows {topDown 0}} {
    if {!$topDown} {
	set rows [lreverse $rows]
    }
    set out ""
    foreach row $rows {
	set bytes ""
	switch -- $bits {
	    16 {set bytes [binary format su* $row]}
	    32 {set bytes [binary format iu* $row]}
	    24 {
		foreach p $row {
		    lassign $p r g b
		    append bytes [binary format ccc $b $g $r]
		}
	    }
	    default {
		set acc 0
		set n 0
		foreach v $row {
		    set acc [expr {($acc << $bits) | $v}]
		    incr n $bits
		    if {$n == 8} {
			append bytes [binary format cu $acc]
			set acc 0
			set n 0
		    }
		}
		if {$n > 0} {
		    append bytes [binary format cu [expr {$acc << (8 - $n)}]]
		}
	    }
	}
	set pad [expr {(4 - [string length $bytes] % 4) % 4}]
	append out $bytes [string repeat \0 $pad]
    }
    return $out
}

# bmpb::bmp DIB REST ?OFFSET?: a BMP file: the file header, DIB and REST
# (masks, table and pixels); OFFSET is the pixel data's offset (default:
# the end of the file less PIXELS bytes when given as -pixels N, else
# after DIB and REST's table part given with bmpb::fileParts).
proc bmpb::bmp {dib table pixels {offset {}}} {
    if {$offset eq ""} {
	set offset [expr {14 + [string length $dib] + [string length $table]}]
    }
    set size [expr {14 + [string length $dib] + [string length $table]
	+ [string length $pixels]}]
    return BM[binary format iui $size 0][binary format i $offset]$dib$table$pixels
}

# bmpb::palette N: N entries that tell the indices apart.
proc bmpb::palette {n} {
    set out {}
    for {set i 0} {$i < $n} {incr i} {
	lappend out [list [expr {(37 * $i + 11) % 256}] \
	    [expr {(91 * $i + 200) % 256}] [expr {(255 - 13 * $i) % 256}]]
    }
    return $out
}

# bmpb::indexed ROWS PALETTE: the dump that ROWS of indices give with
# PALETTE (indices beyond it: opaque black).
proc bmpb::indexed {rows palette} {
    set px {}
    foreach row $rows {
	foreach i $row {
	    set c [lindex $palette $i]
	    if {$c eq ""} {
		set c {0 0 0}
	    }
	    lappend px [list {*}$c 255]
	}
    }
    orvt::rgba [llength [lindex $rows 0]] [llength $rows] $px
}

# bmpb::scale V MAX: V * 255 / MAX rounded, as the format's definition of
# masks of any width asks.
proc bmpb::scale {v max} {
    expr {$max == 0 ? 0 : ($v * 255 + $max / 2) / $max}
}

# bmpb::masked ROWS MASKS ?ALPHA?: the dump that ROWS of 16- or 32-bit
# values give with MASKS {r g b a}; alpha 255 unless ALPHA.
proc bmpb::masked {rows masks {alpha 0}} {
    set px {}
    foreach row $rows {
	foreach v $row {
	    set p {}
	    foreach m $masks c {0 1 2 3} {
		if {$c == 3 && !$alpha} {
		    lappend p 255
		    continue
		}
		if {$m == 0} {
		    lappend p 0
		    continue
		}
		set shift 0
		while {!(($m >> $shift) & 1)} {
		    incr shift
		}
		lappend p [scale [expr {($v & $m) >> $shift}] [expr {$m >> $shift}]]
	    }
	    lappend px $p
	}
    }
    orvt::rgba [llength [lindex $rows 0]] [llength $rows] $px
}

# bmpb::read BYTES ?FORMAT?: the dump of a photo read from the bytes.
proc bmpb::read {bytes {format bmp}} {
    set p [image create photo -data $bytes -format $format]
    set d [orvt::dump $p]
    image delete $p
    return $d
}

# bmpb::noise W H ?SEED? ?ALPHA?: an RGBA dump of gradients and noise,
# opaque unless ALPHA (then alpha varies, 0 and 255 among its values).
proc bmpb::noise {w h {seed 1} {alpha 0}} {
    expr {srand($seed)}
    set out {}
    for {set y 0} {$y < $h} {incr y} {
	for {set x 0} {$x < $w} {incr x} {
	    set a 255
	    if {$alpha} {
		set a [lindex {0 255 128 1 254 77} [expr {($x + 3 * $y) % 6}]]
	    }
	    lappend out [expr {(255 * $x / max($w - 1, 1) + int(rand() * 40)) % 256}] \
		[expr {(255 * $y / max($h - 1, 1) + int(rand() * 20)) % 256}] \
		[expr {int(rand() * 256)}] $a
	}
    }
    list $w $h [binary format cu* $out]
}

# bmpb::photo DUMP: a new photo holding the dump's pixels, alpha included
# (through a PNG made here, read by the png format).
proc bmpb::photo {dump} {
    lassign $dump w h bytes
    set raw ""
    for {set y 0} {$y < $h} {incr y} {
	append raw \0 [string range $bytes [expr {4 * $w * $y}] \
	    [expr {4 * $w * ($y + 1) - 1}]]
    }
    set png "\x89PNG\r\n\x1a\n"
    foreach {type data} [list IHDR [binary format IIccccc $w $h 8 6 0 0 0] \
	    IDAT [zlib compress $raw] IEND ""] {
	append png [binary format I [string length $data]] $type $data \
	    [binary format I [zlib crc32 $type$data]]
    }
    image create photo -data $png -format png
}

# bmpb::foreign SKIP: {name bytes ...} of files in other formats than SKIP
# (a format name): what the other plug-ins, Tk and Pillow write of one
# picture, two TGA headers that begin like a cursor, the files that other
# test files left behind, the corpus, and 3000 random byte strings (a
# third of them after an icon's or a cursor's first bytes).
proc bmpb::foreign {skip} {
    set files {}
    set dump [noise 6 4 3 1]
    set p [photo $dump]
    foreach fmt [orvt::plugins] {
	if {$fmt in [list $skip window pixmap ps]
		|| [catch {package require orv::$fmt}]} {
	    continue
	}
	if {![catch {$p data -format $fmt} data]} {
	    if {$fmt ni {xbm xpm}} {
		set data [binary decode base64 $data]
	    }
	    lappend files $fmt $data
	}
    }
    lappend files ppm [binary decode base64 [$p data -format ppm]]
    image delete $p
    if {[testConstraint havePillow]} {
	foreach {fmt mode} {TGA RGB TGA RGBA TIFF RGB WEBP RGBA PCX RGB GIF P
		JPEG RGB BMP RGB ICO RGBA PPM L SGI RGB IM RGB DDS RGBA} {
	    if {[string equal -nocase $fmt $skip]} {
		continue
	    }
	    set f [orvt::tmp foreign-$mode.[string tolower $fmt]]
	    if {![catch {orvt::pillowSave $dump $f $mode $fmt}]} {
		lappend files pillow-$fmt-$mode [orvt::readBinary $f]
	    }
	}
    }
    # Uncompressed true-colour TGA begins with 00 00 02 00, a cursor's
    # signature.
    lappend files tga-raw "\0\0\x02\0\0\0\0\0\0\0\0\0\x06\0\x04\0\x18\x20[string repeat \x55 72]"
    lappend files tga-mapped "\0\x01\x01\0\0\x02\0\x18\0\0\0\0\x02\0\x02\0\x08\0[string repeat \x11 10]"
    # A file of the format itself, under any of its names (ImageMagick's
    # .bmp2 and .bmp3 among them), is not foreign.
    set mine [list *.$skip* *.[expr {$skip eq "ico" ? "cur" : "dib"}] *$skip.test*]
    set dirs [file join [file dirname [::tcltest::configure -tmpdir]] *]
    foreach f [glob -nocomplain -types f [file join $dirs *]] {
	set own 0
	foreach pattern $mine {
	    if {[string match -nocase $pattern [file tail $f]]
		    || [file tail [file dirname $f]] eq $skip} {
		set own 1
	    }
	}
	# (Test files running beside this one remove their files as they
	# go: one that is gone by now is passed over.)
	if {!$own && ![catch {file size $f} size] && $size < 4000000
		&& ![catch {orvt::readBinary $f} bytes]} {
	    lappend files $f $bytes
	}
    }
    if {[testConstraint haveCorpus]} {
	foreach f [glob -nocomplain -types f [file join $orvt::corpus * *] \
		[file join $orvt::corpus * * *]] {
	    if {[file size $f] < 4000000} {
		lappend files $f [orvt::readBinary $f]
	    }
	}
    }
    expr {srand(42)}
    for {set i 0} {$i < 3000} {incr i} {
	set n [expr {int(rand() * 200)}]
	set l {}
	for {set k 0} {$k < $n} {incr k} {
	    lappend l [expr {int(rand() * 256)}]
	}
	set bytes [binary format cu* $l]
	switch -- [expr {$i % 3}] {
	    1 {set bytes "\0\0\x01\0[binary format s [expr {1 + $i % 4}]]$bytes"}
	    2 {set bytes "\0\0\x02\0\x01\0$bytes"}
	}
	lappend files random-$i $bytes
    }
    return $files
}

# bmpb::claims FORMAT FILES: the names of the files (a {name bytes ...}
# list) whose data the match procedures of FORMAT claim, as a file and as
# a byte array.
proc bmpb::claims {format files} {
    set claimed {}
    set path [orvt::tmp claim.bin]
    foreach {name bytes} $files {
	if {$bytes eq ""} {
	    # Tk takes empty data for no data at all.
	    continue
	}
	set data [binary format a* $bytes]
	set taken [expr {![catch {image create photo -data $data -format $format} msg]
	    || ![string match "couldn't recognize*" $msg]}]
	if {!$taken} {
	    orvt::writeBinary $path $bytes
	    set taken [expr {![catch {image create photo -file $path -format $format} msg]
		|| ![string match "couldn't recognize*" $msg]}]
	}
	if {$taken} {
	    lappend claimed $name
	}
	foreach i [image names] {
	    if {[string match image* $i]} {
		image delete $i
	    }
	}
    }
    return $claimed
}
