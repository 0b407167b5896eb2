# tgaBuild.tcl --
#
#	Builders of TGA data for the tests of the "tga" format and its fuzz
#	driver: stored pixels of every depth, run-length packets made by an
#	encoder of the tests' own, whole files with any header, map, origin,
#	footer and extension area, and the pixels the format's definition
#	gives for them.  Sourced by tga.test and tgaFuzz.tcl.

namespace eval tgat {}

# tgat::stored DEPTH KIND ITEM: the stored bytes of one pixel.  KIND is
# true, grey or mapped; ITEM is {r g b a} for true colour (15 and 16 bits
# keep the top 5 bits of each component and, for 16, alpha >= 128 as the
# top bit), {v} or {v a} for grey, an index for colour-mapped pixels.
proc tgat::stored {depth kind item} {
    switch -- $kind {
	mapped {
	    return [binary format [expr {$depth == 8 ? "cu" : "su"}] $item]
	}
	grey {
	    return [binary format cu* [lrange $item 0 [expr {$depth / 8 - 1}]]]
	}
    }
    lassign $item r g b a
    switch -- $depth {
	15 - 16 {
	    set v [expr {(($r >> 3) << 10) | (($g >> 3) << 5) | ($b >> 3)}]
	    if {$depth == 16 && $a >= 128} {
		set v [expr {$v | 0x8000}]
	    }
	    return [binary format su $v]
	}
	24 {return [binary format cu3 [list $b $g $r]]}
	32 {return [binary format cu4 [list $b $g $r $a]]}
    }
}

# tgat::rle PIXELS: the stored pixels (a list of byte strings) as
# run-length packets, as one sequence: two or more equal pixels make a
# run, others raw packets, at most 128 a packet.  Independent of the
# writer under test (which keeps packets within rows).
proc tgat::rle {pixels} {
    set out ""
    set n [llength $pixels]
    set i 0
    while {$i < $n} {
	set k [expr {$i + 1}]
	while {$k < $n && $k - $i < 128 && [lindex $pixels $k] eq [lindex $pixels $i]} {
	    incr k
	}
	if {$k - $i >= 2} {
	    append out [binary format cu [expr {0x80 | ($k - $i - 1)}]] [lindex $pixels $i]
	    set i $k
	    continue
	}
	set k [expr {$i + 1}]
	while {$k < $n && $k - $i < 128 && !($k + 1 < $n
		&& [lindex $pixels $k] eq [lindex $pixels [expr {$k + 1}]])} {
	    incr k
	}
	append out [binary format cu [expr {$k - $i - 1}]] {*}[lrange $pixels $i [expr {$k - 1}]]
	set i $k
    }
    return $out
}

# tgat::file KIND DEPTH W H ITEMS ?OPTION VALUE ...?: a TGA file of the
# items (top row first, left to right).  Options: -rle 0|1, -origin
# bl|br|tl|tr (where the first stored pixel lies; default bl), -alphabits
# N, -map LIST (entries {r g b a}), -mapbits, -mapfirst, -maptype, -id
# TEXT, -type N (instead of the one KIND and -rle give), -cross 0|1
# (run-length packets may cross rows; default 1), -footer 0|1,
# -attribute N (an extension area with that attribute type), -tail BYTES
# (before the footer).
proc tgat::file {kind depth w h items args} {
    array set o {-rle 0 -origin bl -alphabits 0 -map {} -mapbits 24
	-mapfirst 0 -maptype {} -id {} -type {} -footer 0 -attribute {}
	-tail {} -cross 1}
    array set o $args
    set type [dict get {mapped 1 true 2 grey 3} $kind]
    if {$o(-rle)} {
	incr type 8
    }
    if {$o(-type) ne ""} {
	set type $o(-type)
    }
    set maptype $o(-maptype)
    if {$maptype eq ""} {
	set maptype [expr {[llength $o(-map)] > 0}]
    }
    # The rows in stored order.
    set rows {}
    for {set y 0} {$y < $h} {incr y} {
	set row {}
	foreach item [lrange $items [expr {$y * $w}] [expr {$y * $w + $w - 1}]] {
	    lappend row [stored $depth $kind $item]
	}
	if {$o(-origin) in {br tr}} {
	    set row [lreverse $row]
	}
	lappend rows $row
    }
    if {$o(-origin) in {bl br}} {
	set rows [lreverse $rows]
    }
    set pixels [concat {*}$rows]
    set desc [expr {$o(-alphabits) | ($o(-origin) in {br tr} ? 0x10 : 0)
	| ($o(-origin) in {tl tr} ? 0x20 : 0)}]
    set mapBytes ""
    foreach e $o(-map) {
	append mapBytes [stored $o(-mapbits) true $e]
    }
    set data [binary format "cu cu cu su su cu su su su su cu cu" \
	[string length $o(-id)] $maptype $type $o(-mapfirst) \
	[llength $o(-map)] [expr {$maptype ? $o(-mapbits) : 0}] 0 0 $w $h \
	$depth $desc]
    append data $o(-id) $mapBytes
    if {$o(-rle) && $o(-cross)} {
	append data [rle $pixels]
    } elseif {$o(-rle)} {
	foreach row $rows {
	    append data [rle $row]
	}
    } else {
	append data [join $pixels ""]
    }
    append data $o(-tail)
    if {$o(-attribute) ne ""} {
	set ext [string length $data]
	append data [binary format su 495] [string repeat \0 492] \
	    [binary format cu $o(-attribute)]
	append data [binary format iu2 [list $ext 0]] TRUEVISION-XFILE.\0
    } elseif {$o(-footer)} {
	append data [binary format iu2 {0 0}] TRUEVISION-XFILE.\0
    }
    return $data
}

# tgat::expect KIND DEPTH ITEMS ?OPTION VALUE ...?: the RGBA pixels the
# definition gives for the items (as tgat::file takes them), a flat list
# of {r g b a}; -alpha 0|1 says whether the alpha bits count, -map and
# -mapbits -mapfirst as for tgat::file.
proc tgat::expect {kind depth items args} {
    array set o {-alpha 0 -map {} -mapbits 24 -mapfirst 0}
    array set o $args
    set out {}
    foreach item $items {
	switch -- $kind {
	    grey {
		lassign $item v a
		if {$depth == 8 || !$o(-alpha)} {
		    set a 255
		}
		lappend out [list $v $v $v $a]
	    }
	    mapped {
		set k [expr {$item - $o(-mapfirst)}]
		if {$k < 0 || $k >= [llength $o(-map)]} {
		    lappend out {0 0 0 255}
		} else {
		    lappend out [colour $o(-mapbits) [lindex $o(-map) $k] $o(-alpha)]
		}
	    }
	    true {
		lappend out [colour $depth $item $o(-alpha)]
	    }
	}
    }
    return $out
}

# tgat::colour BITS {r g b a} ALPHA: the pixel a true-colour pixel or map
# entry of BITS bits reads as.
proc tgat::colour {bits item alpha} {
    lassign $item r g b a
    switch -- $bits {
	15 - 16 {
	    set c {}
	    foreach v [list $r $g $b] {
		set v [expr {$v >> 3}]
		lappend c [expr {($v * 255 + 15) / 31}]
	    }
	    lappend c [expr {$bits == 16 && $alpha ? ($a >= 128 ? 255 : 0) : 255}]
	    return $c
	}
	24 {return [list $r $g $b 255]}
	32 {return [list $r $g $b [expr {$alpha ? $a : 255}]]}
    }
}

# tgat::noise N ?SEED?: N random {r g b a} items with runs among them.
proc tgat::noise {n {seed 1}} {
    expr {srand($seed)}
    set out {}
    while {[llength $out] < $n} {
	set item [list [expr {int(rand() * 256)}] [expr {int(rand() * 256)}] \
	    [expr {int(rand() * 256)}] [expr {int(rand() * 256)}]]
	set k [expr {rand() < 0.3 ? int(rand() * 140) + 2 : 1}]
	for {set i 0} {$i < $k && [llength $out] < $n} {incr i} {
	    lappend out $item
	}
    }
    return $out
}

# tgat::greyItems N ?SEED?: N random grey items {v a}.
proc tgat::greyItems {n {seed 1}} {
    expr {srand($seed)}
    set out {}
    for {set i 0} {$i < $n} {incr i} {
	set v [expr {int(rand() * 4) * 60}]
	lappend out [list $v [expr {255 - $v}]]
    }
    return $out
}

# tgat::indices N COUNT ?SEED?: N random indices below COUNT, with runs.
proc tgat::indices {n count {seed 1}} {
    expr {srand($seed)}
    set out {}
    while {[llength $out] < $n} {
	set v [expr {int(rand() * $count)}]
	set k [expr {rand() < 0.3 ? int(rand() * 5) + 2 : 1}]
	for {set i 0} {$i < $k && [llength $out] < $n} {incr i} {
	    lappend out $v
	}
    }
    return $out
}

