# common.tcl --
#
#	What the benchmarks share: timing, contenders that take turns,
#	running a script in a separate wish that has loaded nothing of ours
#	(so that Tk's own formats serve), the test images, and the one
#	mechanism through which every benchmark reports: orvb::record appends
#	a row to build/bench/rows.tsv, and the summary (this file run as a
#	script: tclsh common.tcl summary ROWS OUT) prints them all as one
#	table at the end of "make bench" and writes it to summary.tsv.
#
#	Times are milliseconds.  Every contender's figure in a round is the
#	fastest of its own repetitions; the rounds take turns (ours, theirs,
#	ours, theirs ...), so that a passing load on the shared machine weighs
#	on both alike, and a row shows the fastest round of each side with
#	its spread: how far the median round lies above the fastest.

namespace eval orvb {
    # The columns of rows.tsv, in order.
    variable columns {format case size mpx op series ours oursSpread peak
	peer theirs theirsSpread target floor floorMs}
    # The columns of the summary (rows.tsv's with the figures derived
    # from them).
    variable summaryColumns {format case size mpx op ours oursSpread
	msPerMpx peak growth peer theirs theirsSpread ratio target floor
	floorMs oursOverFloor status}
    # Most a series' cost per megapixel may grow from its smallest image
    # to its largest.
    variable maxGrowth 0.20
}

# --- Statistics -------------------------------------------------------

# orvb::fastest TIMES: the smallest of the times.
proc orvb::fastest {times} {
    tcl::mathfunc::min {*}$times
}

# orvb::spread TIMES: how far the median of the times lies above the
# fastest, in per cent (0 for a single time).
proc orvb::spread {times} {
    set sorted [lsort -real $times]
    set n [llength $sorted]
    if {$n % 2} {
	set median [lindex $sorted [expr {$n / 2}]]
    } else {
	set median [expr {([lindex $sorted [expr {$n / 2 - 1}]]
	    + [lindex $sorted [expr {$n / 2}]]) / 2.0}]
    }
    set best [lindex $sorted 0]
    expr {$best > 0 ? 100.0 * ($median - $best) / $best : 0.0}
}

# --- The summary (also run without Tk) --------------------------------

# orvb::Cell VALUE FORMAT: VALUE formatted, or "" when it is empty.
proc orvb::Cell {value fmt} {
    if {$value eq ""} {
	return ""
    }
    format $fmt $value
}

# orvb::TsvLine ROW COLUMNS: the values of the columns of the dict ROW as
# one line of tab-separated values, fractions with 3 decimals.
proc orvb::TsvLine {row columns} {
    set line {}
    foreach c $columns {
	set v [dict get $row $c]
	if {[string is double -strict $v] && ![string is integer -strict $v]} {
	    set v [format %.3f $v]
	}
	lappend line $v
    }
    join $line \t
}

# orvb::summary ROWS OUT: reads the rows the benchmarks recorded, prints
# them as one table and writes the table as tab-separated values to OUT.
proc orvb::summary {rowsPath outPath} {
    variable columns
    variable summaryColumns
    variable maxGrowth
    if {![file exists $rowsPath]} {
	puts "no benchmark rows in $rowsPath"
	return
    }
    set f [open $rowsPath r]
    set rows {}
    foreach line [split [string trimright [read $f] \n] \n] {
	set row [dict create]
	foreach c $columns v [split $line \t] {
	    dict set row $c $v
	}
	lappend rows $row
    }
    close $f

    # The cost per megapixel of the smallest image of each series.
    set base [dict create]
    foreach row $rows {
	dict with row {}
	if {$series ne "" && $mpx ne "" && $mpx > 0} {
	    set cost [expr {$ours / $mpx}]
	    if {![dict exists $base $series]
		    || $mpx < [lindex [dict get $base $series] 0]} {
		dict set base $series [list $mpx $cost]
	    }
	}
    }

    set out {}
    foreach row $rows {
	dict with row {}
	set msPerMpx [expr {$mpx ne "" && $mpx > 0 ? $ours / $mpx : ""}]
	set growth ""
	set status ""
	if {$series ne "" && $msPerMpx ne ""} {
	    lassign [dict get $base $series] baseMpx baseCost
	    if {$mpx > $baseMpx} {
		set growth [expr {100.0 * ($msPerMpx / $baseCost - 1.0)}]
		if {$growth > 100.0 * $maxGrowth} {
		    set status "GROWS"
		}
	    }
	}
	set ratio [expr {$theirs ne "" && $theirs > 0 ? $ours / $theirs : ""}]
	set oursOverFloor [expr {$floorMs ne "" && $floorMs > 0
	    ? $ours / $floorMs : ""}]
	if {$target ne "" && $ratio ne ""} {
	    set status [expr {$ratio <= $target ? "ok" : "MISSED"}]
	}
	set r [dict create]
	foreach c $summaryColumns {
	    dict set r $c [set $c]
	}
	lappend out $r
    }

    # The table.
    set head [format "%-6s %-26s %-10s %5s %-6s %9s %4s %7s %6s %5s  %-22s %9s %4s %6s %6s  %-12s %8s %5s %s" \
	fmt case size Mpx op "ours ms" "±%" ms/Mpx "peakMB" grow% \
	peer "peer ms" "±%" ratio target floor "floor ms" /flr status]
    puts ""
    puts "== summary (fastest of alternating rounds; ±%: median round above the fastest;"
    puts "   ratio: ours/peer; grow%: ms/Mpx against the series' smallest image, limit\
	    [expr {round(100 * $maxGrowth)}] %)"
    puts $head
    puts [string repeat - [string length $head]]
    set previous ""
    foreach r $out {
	dict with r {}
	if {$previous ne "" && $format ne $previous} {
	    puts ""
	}
	set previous $format
	puts [format "%-6s %-26s %-10s %5s %-6s %9s %4s %7s %6s %5s  %-22s %9s %4s %6s %6s  %-12s %8s %5s %s" \
	    $format [string range $case 0 25] $size [Cell $mpx %.1f] $op \
	    [Cell $ours %.1f] [Cell $oursSpread %.0f] [Cell $msPerMpx %.2f] \
	    [Cell $peak %.1f] [Cell $growth %+.0f] \
	    [string range $peer 0 21] [Cell $theirs %.1f] \
	    [Cell $theirsSpread %.0f] [Cell $ratio %.2f] \
	    [expr {$target eq "" ? "" : "<=$target"}] \
	    [string range $floor 0 11] [Cell $floorMs %.1f] \
	    [Cell $oursOverFloor %.2f] $status]
    }

    set f [open $outPath w]
    puts $f [join $summaryColumns \t]
    foreach r $out {
	puts $f [orvb::TsvLine $r $summaryColumns]
    }
    close $f
    puts "\n(written to $outPath)"
}

if {[info exists argv0] && [file tail $argv0] eq "common.tcl"
	&& [lindex $argv 0] eq "summary"} {
    orvb::summary [lindex $argv 1] [lindex $argv 2]
    exit 0
}

# --- In the benchmarks ------------------------------------------------

package require Tk
wm withdraw .

namespace eval orvb {
    variable wish [info nameofexecutable]
    variable build $::env(ORV_BUILD_DIR)
    variable scratch [file join $build bench]
    variable rowsFile [file join $scratch rows.tsv]
    variable python /usr/bin/python3
    variable corpus ""
    if {[info exists ::env(ORV_CORPUS)] && [file isdirectory $::env(ORV_CORPUS)]} {
	set corpus $::env(ORV_CORPUS)
    }
    file mkdir $scratch
}

# orvb::time SCRIPT ?COUNT?: the best wall-clock time of COUNT runs of
# SCRIPT (evaluated at global level), in milliseconds.
proc orvb::time {script {count 3}} {
    set best Inf
    for {set i 0} {$i < $count} {incr i} {
	set t0 [clock microseconds]
	uplevel #0 $script
	set t [expr {([clock microseconds] - $t0) / 1000.0}]
	if {$t < $best} {
	    set best $t
	}
    }
    return $best
}

# orvb::turns ROUNDS CONTENDERS: runs the contenders, a list of name and
# script pairs (each script evaluated at global level returns a time in
# ms), one after the other, ROUNDS times.  Returns a dict from each name
# to the list of its times, one per round.
proc orvb::turns {rounds contenders} {
    set times [dict create]
    for {set i 0} {$i < $rounds} {incr i} {
	foreach {name script} $contenders {
	    dict lappend times $name [uplevel #0 $script]
	}
    }
    return $times
}

# orvb::inTk SCRIPT: runs SCRIPT in a fresh wish without our packages on
# its path and returns its last line of output (scripts there print their
# timing with puts; orvb_time works there as orvb::time does here).
proc orvb::inTk {script} {
    variable wish
    variable scratch
    set path [file join $scratch tk-[pid].tcl]
    set f [open $path w]
    puts $f "wm withdraw ."
    puts $f "proc orvb_time {script {count 3}} {[info body orvb::time]}"
    puts $f $script
    puts $f "exit 0"
    close $f
    set out [exec env -u TCLLIBPATH $wish $path]
    file delete $path
    lindex [split [string trim $out] \n] end
}

# orvb::tkRead FILE FORMAT COUNT: Tk's own reader (in a fresh wish) reading
# FILE into a photo that already has the image's size: the fastest of
# COUNT reads.
proc orvb::tkRead {file format count} {
    orvb::inTk [string map [list @F@ [list $file] @FMT@ [list $format] \
	    @N@ $count] {
	image create photo p -file @F@ -format @FMT@
	puts [orvb_time {p read @F@ -format @FMT@} @N@]
    }]
}

# orvb::program COUNT ARGS...: the fastest of COUNT runs of a program
# (process start included), its output thrown away.
proc orvb::program {count args} {
    orvb::time [list exec {*}$args >/dev/null 2>/dev/null] $count
}

# orvb::python SCRIPT ARGS...: runs a Python program; returns its output.
proc orvb::python {script args} {
    exec $orvb::python -c $script {*}$args
}

# orvb::pillowRead FILE COUNT: Pillow's fastest of COUNT full decodes of
# FILE (Image.open and load), measured inside Python.
proc orvb::pillowRead {file count} {
    orvb::python {
import sys, time
from PIL import Image
best = 1e9
for i in range(int(sys.argv[2])):
    t = time.perf_counter()
    im = Image.open(sys.argv[1])
    im.load()
    best = min(best, time.perf_counter() - t)
print(best * 1000)
} $file $count
}

# orvb::readInto PHOTO FILE FORMAT COUNT: the fastest of COUNT reads of
# FILE into PHOTO (which has the image's size), ours.
proc orvb::readInto {photo file format count} {
    orvb::time [list $photo read $file -format $format] $count
}

# orvb::decodeOnly PHOTO FILE FORMAT COUNT: the fastest of COUNT reads of
# only the first pixel of the image's last row: every row is decoded, one
# pixel reaches the photo.
proc orvb::decodeOnly {photo file format count} {
    set h [image height $photo]
    orvb::time [list $photo read $file -format $format \
	-from 0 [expr {$h - 1}] 1 $h] $count
}

# orvb::readTurns FORMAT FILE ROUNDS COUNT PEERS: our reads of FILE into a
# photo that has the image's size, in turns with ours decoding alone
# (orvb::decodeOnly) and with PEERS, a list of name and script pairs whose
# scripts find the file and the count of repetitions in ::orvb::file and
# ::orvb::count.  Returns {SIZE TIMES PEAK}: the image's size (WxH), the
# dict of orvb::turns (names "ours", "decode" and the peers') and our
# peak memory (orvb::peakRead).
proc orvb::readTurns {format file rounds count peers} {
    set ::orvb::file $file
    set ::orvb::count $count
    set ::orvb::format $format
    image create photo orvb_read -file $file -format $format
    set size [image width orvb_read]x[image height orvb_read]
    set t [orvb::turns $rounds [list \
	ours {orvb::readInto orvb_read $::orvb::file $::orvb::format $::orvb::count} \
	decode {orvb::decodeOnly orvb_read $::orvb::file $::orvb::format $::orvb::count} \
	{*}$peers]]
    image delete orvb_read
    list $size $t [orvb::peakRead $file $format $size]
}

# orvb::writeTurns FILE FORMAT ROUNDS CONTENDERS: reads FILE (of FORMAT)
# into the photo orvb_write and runs the contenders (orvb::turns) that
# write it, or what else they compare.  Returns {SIZE TIMES}: the image's
# size (WxH) and the dict of orvb::turns.
proc orvb::writeTurns {file format rounds contenders} {
    image create photo orvb_write -file $file -format $format
    set size [image width orvb_write]x[image height orvb_write]
    set t [orvb::turns $rounds $contenders]
    image delete orvb_write
    list $size $t
}

# orvb::peakRead FILE FORMAT SIZE: the memory (resident, in MB) that our
# read of FILE, an image of SIZE (WxH), takes at its peak above what the
# process held before: measured in a fresh wish (with our packages) whose
# photo has that size already, so that the read's own buffers are new to
# the process.  "" where the system cannot tell.
proc orvb::peakRead {file format size} {
    lassign [split $size x] w h
    orvb::peakOf [lindex $format 0] [string map [list @W@ $w @H@ $h] {
	image create photo p -width @W@ -height @H@
	p put black -to 0 0 @W@ @H@
    }] [list p read $file -format $format]
}

# orvb::peakWrite FILE READFORMAT FORMAT: the memory (resident, in MB) that
# our write of the image in FILE with the format list FORMAT takes at its
# peak above what the process held with the photo read (in a fresh wish,
# as orvb::peakRead).  "" where the system cannot tell.
proc orvb::peakWrite {file readFormat format} {
    variable scratch
    set out [file join $scratch peak-out-[pid]]
    set mb [orvb::peakOf [lindex $format 0] \
	[list image create photo p -file $file -format $readFormat] \
	[list p write $out -format $format]]
    file delete $out
    return $mb
}

# orvb::peakOf PLUGIN SETUP OP: runs SETUP and then OP in a fresh wish
# that has loaded orv::PLUGIN; returns the memory (resident, in MB) that OP
# took at its peak above what the process held after SETUP, or "" where
# the system cannot tell.
proc orvb::peakOf {plugin setup op} {
    variable wish
    variable scratch
    set path [file join $scratch peak-[pid].tcl]
    set f [open $path w]
    puts $f [string map [list @P@ [list $plugin] @SETUP@ $setup @OP@ $op] {
	wm withdraw .
	package require orv::@P@
	proc status {key} {
	    set f [open /proc/self/status r]
	    set text [read $f]
	    close $f
	    regexp -line "^$key:\\s+(\\d+)" $text -> kb
	    return $kb
	}
	@SETUP@
	if {[catch {
	    set c [open /proc/self/clear_refs w]
	    puts -nonewline $c 5
	    close $c
	}]} {
	    puts ""
	    exit 0
	}
	set before [status VmRSS]
	@OP@
	puts [expr {max(0, [status VmHWM] - $before) / 1024.0}]
	exit 0
    }]
    close $f
    set out [exec $wish $path]
    file delete $path
    lindex [split [string trim $out] \n] end
}

# orvb::record ARGS: records one row of the summary.  ARGS are pairs:
#   format F case C size WxH op OP ours TIMES	(required)
#   series S		rows of one series of sizes (the cost per megapixel
#			is compared with its smallest image's)
#   peak MB		our peak memory
#   peer NAME theirs TIMES	the other side
#   target RATIO	the ratio ours/theirs aimed at
#   floor NAME floorTimes TIMES	the library's own time, or ours
#			decoding alone where there is no library
# Prints the row's figures as it goes.
proc orvb::record {args} {
    variable columns
    variable rowsFile
    set row [dict create series "" peak "" peer "" theirs "" target "" \
	floor "" floorTimes ""]
    dict for {k v} $args {
	dict set row $k $v
    }
    set mpx ""
    if {[regexp {^(\d+)x(\d+)$} [dict get $row size] -> w h]} {
	set mpx [expr {$w * $h / 1e6}]
    }
    dict set row mpx $mpx
    set times [dict get $row ours]
    dict set row ours [orvb::fastest $times]
    dict set row oursSpread [orvb::spread $times]
    set theirs [dict get $row theirs]
    dict set row theirsSpread ""
    if {$theirs ne ""} {
	dict set row theirs [orvb::fastest $theirs]
	dict set row theirsSpread [orvb::spread $theirs]
    }
    dict set row floorMs ""
    if {[dict get $row floorTimes] ne ""} {
	dict set row floorMs [orvb::fastest [dict get $row floorTimes]]
    }
    set f [open $rowsFile a]
    puts $f [orvb::TsvLine $row $columns]
    close $f

    dict with row {}
    set text [format "%-5s %-24s %-6s ours %8.1f ms (+%.0f%%)" $format \
	"$case $size" $op $ours $oursSpread]
    if {$peer ne ""} {
	append text [format "   %s %.1f ms (+%.0f%%)   ratio %.2f" $peer \
	    $theirs $theirsSpread [expr {$ours / $theirs}]]
    }
    if {$floorMs ne ""} {
	append text [format "   %s %.1f ms" $floor $floorMs]
    }
    if {$peak ne ""} {
	append text [format "   peak %.1f MB" $peak]
    }
    puts $text
}

# --- Test images ------------------------------------------------------

# orvb::sizes: the three sizes of the scaling series: about 1, 12 and 48
# megapixels, all 4 : 3.
proc orvb::sizes {} {
    return {{1155 866} {4000 3000} {8000 6000}}
}

# orvb::photoPng W H: the path of a W x H RGB PNG of smooth gradients plus
# noise, as in a photograph (made with Pillow once and cached in the
# scratch directory).
proc orvb::photoPng {w h} {
    variable scratch
    set path [file join $scratch png-large-${w}x$h.png]
    if {![file exists $path]} {
	orvb::python {
import sys
from PIL import Image
w, h = int(sys.argv[2]), int(sys.argv[3])
gx = Image.linear_gradient('L').rotate(90).resize((w, h))
gy = Image.linear_gradient('L').resize((w, h))
gr = Image.radial_gradient('L').resize((w, h))
base = Image.merge('RGB', (gx, gy, gr))
noise = Image.merge('RGB', [Image.effect_noise((w, h), 40 + 10 * i) for i in range(3)])
Image.blend(base, noise, 0.2).save(sys.argv[1])
} $path $w $h
    }
    return $path
}

# orvb::largePhotoPng: the 4000 x 3000 one.
proc orvb::largePhotoPng {} {
    orvb::photoPng 4000 3000
}

# orvb::makeXpm COLOURS SIZE PATH ?HEIGHT?: writes a SIZE x SIZE (or SIZE x
# HEIGHT) XPM of 256 colours (3-3-2 bits) or 4096 colours (4-4-4 bits),
# with cpp 2, whose pixels are gradients plus noise, once; returns PATH.
# Pillow makes the pixels; each of the two code characters is one byte
# of an 8-bit image, turned into its character row by row.
proc orvb::makeXpm {colours size path {height {}}} {
    if {[file exists $path]} {
	return $path
    }
    if {$height eq ""} {
	set height $size
    }
    orvb::python {
import sys
from PIL import Image, ImageChops
colours, w, h, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
alphabet = b".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
gx = Image.linear_gradient('L').rotate(90).resize((w, h))
gy = Image.linear_gradient('L').resize((w, h))
gd = ImageChops.add(gx.point(lambda v: v // 2), gy.point(lambda v: v // 2))
noise = Image.effect_noise((w, h), 24)
r, g, b = (Image.blend(c, noise, 0.2) for c in (gx, gy, gd))
scale = lambda v, n: (v * 255) // ((1 << n) - 1)
entries = []
if colours == 256:
    # First character: red 3 bits, green 3 bits; second: blue 2 bits.
    c1 = ImageChops.add(r.point(lambda v: (v >> 5) << 3), g.point(lambda v: v >> 5))
    c2 = b.point(lambda v: v >> 6)
    for i in range(64):
        for j in range(4):
            entries.append((i, j, scale(i >> 3, 3), scale(i & 7, 3), scale(j, 2)))
else:
    # First: red 4 bits, green's high 2; second: green's low 2, blue 4.
    c1 = ImageChops.add(r.point(lambda v: (v >> 4) << 2), g.point(lambda v: v >> 6))
    c2 = ImageChops.add(g.point(lambda v: ((v >> 4) & 3) << 4), b.point(lambda v: v >> 4))
    for i in range(64):
        for j in range(64):
            entries.append((i, j, scale(i >> 2, 4), scale(((i & 3) << 2) | (j >> 4), 4), scale(j & 15, 4)))
table = bytes(alphabet) + bytes(256 - 64)
b1, b2 = c1.tobytes(), c2.tobytes()
with open(path, "wb") as f:
    f.write(b"/* XPM */\nstatic char * bench[] = {\n")
    f.write(b'"%d %d %d 2",\n' % (w, h, len(entries)))
    for i, j, rr, gg, bb in entries:
        f.write(b'"%c%c c #%02x%02x%02x",\n' % (alphabet[i], alphabet[j], rr, gg, bb))
    row = bytearray(2 * w + 4)
    row[0:1] = b'"'
    for y in range(h):
        row[1:2 * w + 1:2] = b1[y * w:(y + 1) * w].translate(table)
        row[2:2 * w + 2:2] = b2[y * w:(y + 1) * w].translate(table)
        row[2 * w + 1:] = b'",\n' if y + 1 < h else b'"};'
        f.write(row)
    f.write(b"\n")
} $colours $size $height $path
    return $path
}
