# gifBuild.tcl --
#
#	Builders of GIF data for the tests of the "gif" format: screens,
#	colour tables, graphic control extensions, image descriptors and LZW
#	data from explicit code lists, so that each test states exactly the
#	bytes it feeds the reader.  Sourced by gif.test.

namespace eval gift {}

# gift::table COLORS: {flagBits bytes} of a colour table holding COLORS
# (each {r g b}), padded with black to a power of two of at least 2;
# flagBits is 0 for an empty list (no table).
proc gift::table {colors} {
    if {[llength $colors] == 0} {
	return [list 0 ""]
    }
    set n 0
    while {(2 << $n) < [llength $colors]} {
	incr n
    }
    set bytes ""
    for {set i 0} {$i < (2 << $n)} {incr i} {
	set c [lindex $colors $i]
	if {$c eq ""} {
	    set c {0 0 0}
	}
	append bytes [binary format ccc {*}$c]
    }
    list [expr {0x80 | $n}] $bytes
}

# gift::screen W H COLORS ?SIGNATURE?: signature, logical screen
# descriptor and global colour table.
proc gift::screen {w h colors {signature GIF89a}} {
    lassign [table $colors] bits bytes
    if {$bits} {
	set bits [expr {$bits | ($bits & 7) << 4}]
    }
    return [binary format a6ssccc $signature $w $h $bits 0 0]$bytes
}

# gift::gce ?TRANSPARENT?: a graphic control extension, with the given
# transparent index or none ("").
proc gift::gce {{transparent {}}} {
    if {$transparent eq ""} {
	return [binary format ccccscc 0x21 0xF9 4 0 0 0 0]
    }
    binary format ccccscc 0x21 0xF9 4 1 0 $transparent 0
}

# gift::img LEFT TOP W H DATA ?COLORS? ?INTERLACE?: an image descriptor,
# its local colour table (if any colours) and its data.
proc gift::img {left top w h data {colors {}} {interlace 0}} {
    lassign [table $colors] bits bytes
    if {$interlace} {
	set bits [expr {$bits | 0x40}]
    }
    return [binary format cssssc 0x2C $left $top $w $h $bits]$bytes$data
}

# gift::widths S CODES: the code widths a decoder reads CODES at, for
# initial code size S.
proc gift::widths {s codes} {
    set clear [expr {1 << $s}]
    set size [expr {$s + 1}]
    set next [expr {$clear + 2}]
    set prev -1
    set out {}
    foreach code $codes {
	lappend out $size
	if {$code == $clear} {
	    set size [expr {$s + 1}]
	    set next [expr {$clear + 2}]
	    set prev -1
	    continue
	}
	if {$code == $clear + 1} {
	    continue
	}
	if {$prev != -1 && $next < 4096} {
	    incr next
	    if {$next < 4096 && $next >= (1 << $size)} {
		incr size
	    }
	}
	set prev $code
    }
    return $out
}

# gift::pack CODES WIDTHS: the codes packed least significant bit first
# into bytes (the last byte padded with 0 bits).
proc gift::pack {codes widths} {
    set bytes {}
    set acc 0
    set n 0
    foreach code $codes w $widths {
	set acc [expr {$acc | ($code << $n)}]
	incr n $w
	while {$n >= 8} {
	    lappend bytes [expr {$acc & 0xFF}]
	    set acc [expr {$acc >> 8}]
	    incr n -8
	}
    }
    if {$n > 0} {
	lappend bytes [expr {$acc & 0xFF}]
    }
    binary format c* $bytes
}

# gift::subBlocks BYTES ?SIZE?: BYTES cut into data sub-blocks of at most
# SIZE bytes, without the terminator.
proc gift::subBlocks {bytes {size 255}} {
    set out ""
    for {set i 0} {$i < [string length $bytes]} {incr i $size} {
	set chunk [string range $bytes $i [expr {$i + $size - 1}]]
	append out [binary format c [string length $chunk]]$chunk
    }
    return $out
}

# gift::lzw S CODES ?TERMINATE?: image data: the code size byte, CODES in
# sub-blocks and (unless TERMINATE is 0) the block terminator.
proc gift::lzw {s codes {terminate 1}} {
    set data [binary format c $s][subBlocks [pack $codes [widths $s $codes]]]
    if {$terminate} {
	append data \0
    }
    return $data
}

# gift::literal S INDICES: image data coding every index as a code of its
# own: clear, the indices, end.
proc gift::literal {s indices} {
    set clear [expr {1 << $s}]
    lzw $s [list $clear {*}$indices [expr {$clear + 1}]]
}

# gift::gif SCREEN BLOCKS...: a whole GIF: screen, blocks and trailer.
proc gift::gif {screen args} {
    return $screen[join $args ""]\;
}

# gift::rows PHOTO: the photo as a list of rows, each a list of {r g b a}.
proc gift::rows {photo} {
    lassign [orvt::dump $photo] w h bytes
    binary scan $bytes cu* l
    set rows {}
    for {set y 0} {$y < $h} {incr y} {
	set row {}
	for {set x 0} {$x < $w} {incr x} {
	    lappend row [lrange $l [expr {4 * ($y * $w + $x)}] [expr {4 * ($y * $w + $x) + 3}]]
	}
	lappend rows $row
    }
    return $rows
}
