# hostile.tcl --
#
#	Makers of image data that declares far more pixels than it holds, a
#	few dozen bytes each: the shapes that hostile files take (a picture in
#	a chat, a file a thumbnailer is handed), at any size.  Shared by the
#	tests of the pixel limit and its benchmark; the JPEG makers need the
#	package orv::jpeg (they start from an image our writer made).

namespace eval hostile {
    namespace export gif chunk png pngZeroPalette jpeg jpegEmptyScans pcx xpm xbm\
	pixmapText eps pdf
}

# hostile::gif SW SH IW IH: a GIF whose logical screen is SW x SH, holding
# one image of IW x IH at 0,0 whose data is a clear code and the end code.
proc hostile::gif {sw sh iw ih} {
    set out [binary format a6ssccc GIF89a $sw $sh 0 0 0]
    append out [binary format cssssc 0x2c 0 0 $iw $ih 0]
    append out [binary format H* 02012c00] \;
}

# hostile::chunk TYPE DATA: a PNG chunk with its CRC.
proc hostile::chunk {type data} {
    set crc [zlib crc32 $type$data]
    return [binary format I [string length $data]]$type$data[binary format I $crc]
}

# hostile::png W H ?TYPE? ?DEPTH? ?CHUNKS?: a PNG signature and IHDR of the
# colour type and bit depth, followed by the chunks given (already made)
# and IEND; with CHUNKS "none" nothing follows IHDR at all.
proc hostile::png {w h {type 6} {depth 8} {chunks {}}} {
    set out [binary format H* 89504e470d0a1a0a]
    append out [chunk IHDR [binary format IIccccc $w $h $depth $type 0 0 0]]
    if {$chunks eq "none"} {
	return $out
    }
    append out $chunks [chunk IEND ""]
}

# hostile::pngZeroPalette W H: a 1-bit palette PNG with tRNS, all of its
# rows zero (a few hundred times smaller than the rows).
proc hostile::pngZeroPalette {w h} {
    set z [zlib stream compress]
    set row [string repeat \0 [expr {1 + ($w + 7) / 8}]]
    set block [string repeat $row 64]
    set idat ""
    for {set y 0} {$y + 64 <= $h} {incr y 64} {
	$z put $block
	append idat [$z get]
    }
    $z put -finalize [string repeat $row [expr {$h - $y}]]
    append idat [$z get]
    $z close
    png $w $h 3 1 [chunk PLTE [binary format H* ff0000]][chunk tRNS \0][chunk IDAT $idat]
}

# hostile::jpeg W H ?MODE?: a JPEG of an 8 x 8 picture made by our writer
# (MODE "progressive" or "baseline") whose frame header claims W x H.
proc hostile::jpeg {w h {mode progressive}} {
    set p [image create photo -width 8 -height 8]
    $p put #c04080 -to 0 0 8 8
    set format [expr {$mode eq "progressive" ? {jpeg -progressive} : "jpeg"}]
    set data [binary decode base64 [$p data -format $format]]
    image delete $p
    resizeJpeg $data $w $h
}

# hostile::jpegSegments DATA: {marker start length} of each marker segment
# before the first scan's data (start: the index of the 0xFF).
proc hostile::jpegSegments {data} {
    set out {}
    set i 2
    while {$i + 4 <= [string length $data]} {
	binary scan $data @${i}cucuSu ff marker length
	lappend out $marker $i $length
	if {$marker == 0xDA} {
	    break
	}
	incr i [expr {2 + $length}]
    }
    return $out
}

# hostile::resizeJpeg DATA W H: DATA with its frame header's size set.
proc hostile::resizeJpeg {data w h} {
    foreach {marker start length} [jpegSegments $data] {
	if {$marker >= 0xC0 && $marker <= 0xC2} {
	    set at [expr {$start + 5}]
	    return [string replace $data $at [expr {$at + 3}] \
		[binary format SS $h $w]]
	}
    }
    error "no frame header"
}

# hostile::jpegEmptyScans DATA N: DATA with N scans without data (copies of
# its first scan header) before its end.
proc hostile::jpegEmptyScans {data n} {
    foreach {marker start length} [jpegSegments $data] {}
    set sos [string range $data $start [expr {$start + 1 + $length}]]
    return [string range $data 0 end-2][string repeat $sos $n][string range $data end-1 end]
}

# hostile::pcx W H: the 128-byte header of an 8-bit, one-plane, run-length
# coded PCX of W x H, and nothing after it.
proc hostile::pcx {w h} {
    set out [binary format ccccssssss 10 5 1 8 0 0 [expr {$w - 1}] \
	[expr {$h - 1}] 72 72]
    append out [string repeat \0 49] [binary format cs 1 [expr {($w + 1) & ~1}]]
    append out [string repeat \0 [expr {128 - [string length $out]}]]
}

# hostile::xpm W H: an XPM header declaring W x H with one colour, no more.
proc hostile::xpm {w h} {
    return "/* XPM */\{\"$w $h 1 1\""
}

# hostile::xbm W H: an XBM header declaring W x H, no bits.
proc hostile::xbm {w h} {
    return "#define a_width $w\n#define a_height $h\nchar a\[\] = \{"
}

# hostile::pixmapText W H: XPM text as the pixmap type needs it for W x H:
# one colour and H (empty) row strings.
proc hostile::pixmapText {w h} {
    return "/* XPM */\nstatic char *a\[\] = \{\n\"$w $h 1 1\",\n\"a c red\",\n[string repeat "\"\",\n" $h]\};\n"
}


# hostile::eps W H: a PostScript document whose bounding box is W x H
# points (pixels at 72 dpi), and nothing drawn.
proc hostile::eps {w h} {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 $w $h\n%%Title: a page with nothing on it\n%%EndComments\nshowpage\n"
}

# hostile::pdf W H: the start of a PDF whose page is W x H points.
proc hostile::pdf {w h} {
    return "%PDF-1.4\n1 0 obj\n<< /Type /Page /MediaBox \[0 0 $w $h\] >>\nendobj\n"
}
