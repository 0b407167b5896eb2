#!/bin/sh
# Runs one tcltest file in wish on an X server of its own, and preloads the
# sanitizer runtime into wish alone in a sanitizer build.
# Usage: runtest.sh WISH all.tcl FILE.test
#
# Test files run in parallel, and some of them read back what the screen
# shows: each gets a private Xvfb (24 bits) so that no other file's windows
# can appear in its captures.  Without Xvfb the current DISPLAY is used.
if command -v Xvfb >/dev/null 2>&1; then
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/orvtest.XXXXXX")
    mkfifo "$fifo" || exit 1
    # -displayfd picks a free display number and writes it: no race with
    # the servers of the other files.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" \
        >/dev/null 2>&1 &
    server=$!
    read -r number <"$fifo"
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "runtest.sh: Xvfb did not start" >&2
        kill "$server" 2>/dev/null
        exit 1
    fi
    trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
    trap 'exit 129' HUP INT TERM
    DISPLAY=:$number
    export DISPLAY
elif [ -z "$DISPLAY" ]; then
    echo "runtest.sh: no DISPLAY and no Xvfb: cannot run Tk tests" >&2
    exit 1
fi
if [ -n "$ORV_PRELOAD" ]; then
    env LD_PRELOAD="$ORV_PRELOAD" "$@"
else
    "$@"
fi
