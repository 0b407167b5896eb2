# common.tcl --
#
#	Helpers shared by the benchmarks: timing, running a script in a
#	separate wish that has loaded nothing of ours (so that Tk's own formats
#	serve), and printing ratios.

package require Tk
wm withdraw .

namespace eval orvb {
    variable wish [info nameofexecutable]
    variable build $::env(ORV_BUILD_DIR)
    variable scratch [file join $build bench]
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

# orvb::report LABEL OURS THEIRS: prints one line with both times and the
# ratio ours/theirs.
proc orvb::report {label ours theirs} {
    puts [format "%-44s %9.1f ms %9.1f ms   ratio %.2f" $label $ours $theirs \
	[expr {$ours / $theirs}]]
}
