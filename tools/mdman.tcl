# mdman.tcl --
#
#	Makes a manual page (man macros) from the Markdown pages of doc/, so
#	that the pages and the manual never say different things.
#
#	Usage: tclsh mdman.tcl -out FILE -name NAME -section S -version V
#	           -title TITLE -names NAMELINE -summary TEXT MAIN ?PAGE...?
#
#	MAIN gives the page's own sections: its first-level heading is
#	dropped, its second-level headings become sections (.SH, in capitals)
#	and its third-level ones subsections.  Each PAGE is inserted where
#	MAIN has the line "<!-- pages -->" (or at the end): its first-level
#	heading becomes a section (.SH, as written), its second-level headings
#	subsections, deeper ones bold lines.
#
#	The Markdown taken: headings, paragraphs, "-", "*" and "1." lists
#	(continued by indented lines, nested by two spaces), fenced and
#	indented code, tables (a row a tagged paragraph: the first cell the
#	tag, the others below it), `code`, **bold**, and links.  A link to
#	one of the pages (or the code `doc/NAME.md`) names that page's
#	section; one to a page not in this manual names orv(n).

namespace eval mdman {
    variable out {}		;# lines of the page being made
    variable titles {}		;# page file name -> its section title
    variable manual orv		;# the manual page a foreign link names
}

# mdman::emit LINE...: appends lines to the page.
proc mdman::emit {args} {
    variable out
    lappend out {*}$args
}

# mdman::glyphs TEXT: TEXT with every character outside ASCII written as
# a groff glyph (named where groff's ASCII output has a fallback).
proc mdman::glyphs {text} {
    set names {
	\u00d7 {\(mu} \u2013 {\(en} \u2014 {\(em} \u2212 {\-} \u2265 {\(>=}
	\u2264 {\(<=} \u2192 {\(->} \u00b0 {\(de} \u00b1 {\(+-}
	\u2018 {\(oq} \u2019 {\(cq} \u201c {\(lq} \u201d {\(rq} \u2026 {...}
	\u00e9 {\('e} \u00a0 {\~}
    }
    set result ""
    foreach c [split $text ""] {
	if {[scan $c %c] < 128} {
	    append result $c
	} elseif {[dict exists $names $c]} {
	    append result [dict get $names $c]
	} else {
	    append result [format {\[u%04X]} [scan $c %c]]
	}
    }
    return $result
}

# mdman::plain TEXT: prose escaped for roff: backslashes; hyphens are
# minus signs except inside words (run-length), so that options copy.
proc mdman::plain {text} {
    set text [string map {\\ \\e} $text]
    set text [regsub -all {([[:alnum:]])-(?=[[:alpha:]])} $text "\\1\x01"]
    set text [string map [list - {\-} \x01 -] $text]
    glyphs $text
}

# mdman::literal TEXT: code escaped for roff: every hyphen a minus sign.
proc mdman::literal {text} {
    glyphs [string map {\\ \\e - \\-} $text]
}

# mdman::pageRef NAME: what a reference to the page NAME.md says.
proc mdman::pageRef {name} {
    variable titles
    variable manual
    if {[dict exists $titles $name.md]} {
	return "\\fI[inline [dict get $titles $name.md]]\\fR"
    }
    return "\\fB$manual\\fR(n)"
}

# mdman::inline TEXT: a paragraph's text with its inline markup in roff.
proc mdman::inline {text} {
    set result ""
    while {[regexp -indices {`|\*\*|\[|\\[][\\`*_|()#-]} $text at]} {
	set from [lindex $at 0]
	append result [plain [string range $text 0 $from-1]]
	set text [string range $text $from end]
	set done 0
	switch -glob -- $text {
	    `* {
		regexp {^`+} $text ticks
		set k [string length $ticks]
		set end [string first $ticks $text $k]
		if {$end > 0} {
		    set code [string trim [string range $text $k $end-1]]
		    set text [string range $text $end+$k end]
		    if {[regexp {^doc/([[:alnum:]_]+)\.md$} $code -> name]} {
			append result [pageRef $name]
		    } else {
			append result "\\fB[literal $code]\\fR"
		    }
		    set done 1
		}
	    }
	    {\*\**} {
		set end [string first ** $text 2]
		if {$end > 2} {
		    append result "\\fB[inline [string range $text 2 $end-1]]\\fR"
		    set text [string range $text $end+2 end]
		    set done 1
		}
	    }
	    {\[*} {
		if {[regexp {^\[([^\]]*)\]\(([^)\s]*)\)} $text link label target]} {
		    set text [string range $text [string length $link] end]
		    if {[regexp {^([[:alnum:]_]+)\.md$} $target -> name]
			    && $label eq $target} {
			append result [pageRef $name]
		    } elseif {[regexp {^[a-z]+:} $target]} {
			append result "[inline $label] <[literal $target]>"
		    } else {
			append result [inline $label]
		    }
		    set done 1
		}
	    }
	    {\\*} {
		append result [plain [string index $text 1]]
		set text [string range $text 2 end]
		set done 1
	    }
	}
	if {!$done} {
	    # Markup that does not close: the characters as they are.
	    set k [expr {[string match {\*\**} $text] ? 2 : 1}]
	    append result [plain [string range $text 0 $k-1]]
	    set text [string range $text $k end]
	}
    }
    append result [plain $text]
}

# mdman::fill TEXT: TEXT (already in roff) as input lines of at most about
# 78 characters, none of them starting as a request would.
proc mdman::fill {text} {
    set lines {}
    set line ""
    foreach word [regexp -all -inline {\S+} $text] {
	if {$line ne "" && [string length $line] + [string length $word] >= 78} {
	    lappend lines $line
	    set line ""
	}
	append line [expr {$line eq "" ? "" : " "}] $word
    }
    if {$line ne ""} {
	lappend lines $line
    }
    lmap line $lines {guard $line}
}

# mdman::guard LINE: LINE kept from being read as a request.
proc mdman::guard {line} {
    expr {[string match {[.']*} $line] ? "\\&$line" : $line}
}

# mdman::argument TEXT: TEXT as a quoted macro argument.
proc mdman::argument {text} {
    return "\"[string map {\" {\(dq}} [inline $text]]\""
}

# mdman::cells LINE: the cells of a table row.
proc mdman::cells {line} {
    set line [string trim $line]
    set line [regsub {^\|} $line ""]
    set line [regsub {\|$} $line ""]
    set line [string map {\\| \x02} $line]
    lmap cell [split $line |] {string map {\x02 \\|} [string trim $cell]}
}

# mdman::code LINES: a block of code, verbatim and indented.
proc mdman::code {lines {item ""}} {
    if {$item eq ""} {
	emit .PP ".RS 4" .nf
    } else {
	# Inside a list item: at the item's indentation.
	emit ".IP \"\" $item" .nf
    }
    foreach line $lines {
	emit [guard [literal $line]]
    }
    emit .fi {*}[expr {$item eq "" ? ".RE" : ""}]
}

# mdman::table ROWS: a table, each row a tagged paragraph; with more than
# two columns each further cell is named by its heading.
proc mdman::table {rows} {
    set head [cells [lindex $rows 0]]
    emit .PP
    foreach row [lrange $rows 2 end] {
	set cells [cells $row]
	emit .TP [guard [inline [lindex $cells 0]]]
	if {[llength $head] <= 2} {
	    emit {*}[fill [inline [lindex $cells 1]]]
	    continue
	}
	set first 1
	foreach name [lrange $head 1 end] cell [lrange $cells 1 end] {
	    if {!$first} {
		emit .br
	    }
	    set first 0
	    emit {*}[fill "\\fI[inline $name]:\\fR [inline $cell]"]
	}
    }
}

# mdman::heading LEVEL TEXT: a heading at the manual's level LEVEL (1 a
# section, 2 a subsection, deeper a bold line); CAPS puts it in capitals.
proc mdman::heading {level text {caps 0}} {
    if {$caps} {
	set text [string toupper $text]
    }
    switch -- $level {
	1 {emit ".SH [argument $text]"}
	2 {emit ".SS [argument $text]"}
	default {emit .PP [guard "\\fB[inline $text]\\fR"]}
    }
}

# mdman::page FILE SHIFT CAPS PAGES: converts one Markdown file, its
# heading levels less SHIFT (a level below 1 is dropped), second-level
# headings in capitals when CAPS; PAGES are converted where the file says
# "<!-- pages -->".  Returns whether they were.
proc mdman::page {file shift caps pages} {
    set f [open $file]
    fconfigure $f -encoding utf-8
    set lines [split [string map {\t "        "} [read $f]] \n]
    close $f
    set inserted 0
    set n [llength $lines]
    set i 0
    set depth 0			;# nesting of the list being written
    set itemIndent 2		;# the indentation of its items
    while {$i < $n} {
	set line [lindex $lines $i]
	if {[string trim $line] eq ""} {
	    incr i
	    continue
	}
	if {[regexp {^<!--\s*pages\s*-->} $line]} {
	    foreach p $pages {
		page $p 0 0 {}
	    }
	    set inserted 1
	    incr i
	    continue
	}
	if {[string match <!--* $line]} {
	    # A comment, of one line or several.
	    while {$i < $n && ![string match *-->* [lindex $lines $i]]} {
		incr i
	    }
	    incr i
	    continue
	}
	# A list continues over blank lines with its next item, or with
	# indented lines that belong to its last item.
	set isItem [regexp {^\s*([-*]|[0-9]+\.)\s} $line]
	set inItem [expr {$depth > 0 && !$isItem && [regexp {^  } $line]}]
	if {$depth > 0 && !$isItem && !$inItem} {
	    while {$depth > 1} {
		emit .RE
		incr depth -1
	    }
	    set depth 0
	}
	if {[regexp {^(\s*)```} $line -> indent]} {
	    # A fence, also one indented inside a list item.
	    set block {}
	    set cut [string length $indent]
	    incr i
	    while {$i < $n && ![regexp {^\s*```} [lindex $lines $i]]} {
		set text [lindex $lines $i]
		if {[string trim [string range $text 0 $cut-1]] eq ""} {
		    set text [string range $text $cut end]
		}
		lappend block $text
		incr i
	    }
	    incr i
	    code $block [expr {$inItem ? $itemIndent : ""}]
	    continue
	}
	if {$inItem} {
	    # A further paragraph of the last item.
	    set text ""
	    while {$i < $n && [regexp {^  } [lindex $lines $i]]
		    && ![regexp {^\s*([-*]|[0-9]+\.)\s|^\s*```} [lindex $lines $i]]} {
		append text " " [string trim [lindex $lines $i]]
		incr i
	    }
	    emit ".IP \"\" $itemIndent" {*}[fill [inline [string trim $text]]]
	    continue
	}
	if {[regexp {^(#+)\s+(.*?)\s*#*\s*$} $line -> marks text]} {
	    set level [expr {[string length $marks] - $shift}]
	    if {$level >= 1} {
		heading $level $text [expr {$caps && $level == 1}]
	    }
	    incr i
	    continue
	}
	if {[regexp {^\s*\|} $line]} {
	    set rows {}
	    while {$i < $n && [regexp {^\s*\|} [lindex $lines $i]]} {
		lappend rows [lindex $lines $i]
		incr i
	    }
	    table $rows
	    continue
	}
	if {[regexp {^    } $line]} {
	    set block {}
	    while {$i < $n && ([regexp {^    (.*)$} [lindex $lines $i] -> text]
		    || [string trim [lindex $lines $i]] eq "")} {
		lappend block [expr {[string trim [lindex $lines $i]] eq ""
		    ? "" : $text}]
		incr i
	    }
	    while {[llength $block] && [lindex $block end] eq ""} {
		set block [lrange $block 0 end-1]
	    }
	    code $block
	    continue
	}
	if {[regexp {^(\s*)([-*]|[0-9]+\.)\s+(.*)$} $line -> indent mark text]} {
	    set level [expr {[string length $indent] >= 2 ? 2 : 1}]
	    incr i
	    while {$i < $n} {
		set next [lindex $lines $i]
		if {[string trim $next] eq ""
			|| [regexp {^\s*([-*]|[0-9]+\.)\s|^#|^\s*```|^\s*\|} $next]} {
		    break
		}
		append text " " [string trim $next]
		incr i
	    }
	    if {$level > $depth && $depth > 0} {
		emit ".RS 2"
	    }
	    while {$depth > $level} {
		emit .RE
		incr depth -1
	    }
	    set depth $level
	    set tag [if {$mark in {- *}} {string cat {\(bu}} {string cat $mark}]
	    set itemIndent [expr {$mark in {- *} ? 2 : 4}]
	    emit ".IP $tag $itemIndent"
	    emit {*}[fill [inline $text]]
	    continue
	}
	# A paragraph.
	set text ""
	while {$i < $n} {
	    set next [lindex $lines $i]
	    if {[string trim $next] eq ""
		    || [regexp {^#|^\s*```|^\s*\||^\s*([-*]|[0-9]+\.)\s} $next]} {
		break
	    }
	    append text " " [string trim $next]
	    incr i
	}
	emit .PP {*}[fill [inline [string trim $text]]]
    }
    while {$depth > 1} {
	emit .RE
	incr depth -1
    }
    return $inserted
}

# mdman::title FILE: the first-level heading of a Markdown file.
proc mdman::title {file} {
    set f [open $file]
    fconfigure $f -encoding utf-8
    set text [read $f]
    close $f
    if {![regexp -line {^#\s+(.*?)\s*$} $text -> title]} {
	set title [file rootname [file tail $file]]
    }
    return $title
}

proc mdman::main {argv} {
    variable out
    variable titles
    set options {-out {} -name {} -section {} -version {} -title {}
	-names {} -summary {}}
    while {[string match -* [lindex $argv 0]]} {
	set argv [lassign $argv word value]
	if {![dict exists $options $word]} {
	    error "mdman.tcl: unknown option \"$word\""
	}
	dict set options $word $value
    }
    if {[llength $argv] < 1} {
	error "usage: mdman.tcl -out FILE -name NAME ... MAIN ?PAGE...?"
    }
    set pages [lassign $argv main]
    foreach p $pages {
	dict set titles [file tail $p] [title $p]
    }
    emit [format {.TH %s %s %s %s %s} [dict get $options -name] \
	[dict get $options -section] [dict get $options -version] \
	[dict get $options -name] [argument [dict get $options -title]]]
    emit ".\\\" Made from the Markdown pages of doc/ by tools/mdman.tcl."
    # No hyphens added inside names and code; ragged right, so that the
    # spaces of code are not stretched.
    emit .nh ".ad l"
    emit ".SH NAME" [guard "[plain [dict get $options -names]] \\-\
	[plain [dict get $options -summary]]"]
    if {![page $main 1 1 $pages]} {
	foreach p $pages {
	    page $p 0 0 {}
	}
    }
    set name [dict get $options -out]
    file mkdir [file dirname $name]
    set f [open $name.new w]
    fconfigure $f -encoding ascii -translation lf
    puts $f [join $out \n]
    close $f
    file rename -force $name.new $name
}

mdman::main $argv
