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
proc ::tcltest::cleanupTestsHook {} {
    variable numTests
    if {$numTests(Failed) > 0} {
	set ::orvFailed 1
    }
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
