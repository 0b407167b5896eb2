# all.tcl --
#
#	Runs one tcltest file (the argument) and exits with status 1 when any
#	test failed, so that CTest sees the outcome.  Skipped tests and the
#	constraints that skipped them are printed.

package require tcltest 2.2
namespace import ::tcltest::*

set ::orvTestFile [file normalize [lindex $argv 0]]
set argv [lrange $argv 1 end]
configure -verbose {body error skip} -testdir [file dirname $::orvTestFile] \
    -tmpdir [file join $env(ORV_BUILD_DIR) tests tmp [file rootname [file tail $::orvTestFile]]]
file mkdir [configure -tmpdir]

set ::orvFailed 0

# The skipped tests and the counts are also written to
# $ORV_BUILD_DIR/tests/skipped/FILE.txt ("counts TOTAL PASSED SKIPPED
# FAILED", then one "skip NAME REASON" list a line), which
# tools/skipped.sh gathers at the end of a whole run.
set ::orvSkipped {}
rename ::tcltest::_noticeSkipped ::tcltest::orvNoticeSkipped
proc ::tcltest::_noticeSkipped {name reason} {
    lappend ::orvSkipped [list skip $name $reason]
    orvNoticeSkipped $name $reason
}

proc ::tcltest::cleanupTestsHook {} {
    variable numTests
    if {$numTests(Failed) > 0} {
	set ::orvFailed 1
    }
    set dir [file join $::env(ORV_BUILD_DIR) tests skipped]
    file mkdir $dir
    set f [open [file join $dir [file tail $::orvTestFile].txt] w]
    puts $f [list counts $numTests(Total) $numTests(Passed) \
	$numTests(Skipped) $numTests(Failed)]
    foreach line $::orvSkipped {
	puts $f $line
    }
    close $f
}
# tcltest's cleanupTests exits with status 0 by itself under Tk: make any
# exit report the failures.
rename exit ::orvRealExit
proc exit {{code 0}} {
    if {$code == 0 && $::orvFailed} {
	set code 1
    }
    ::orvRealExit $code
}

if {[catch {source $::orvTestFile} msg opts]} {
    puts stderr "error sourcing $::orvTestFile: [dict get $opts -errorinfo]"
    set ::orvFailed 1
}
exit $::orvFailed
