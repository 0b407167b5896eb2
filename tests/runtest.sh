#!/bin/sh
# Runs one tcltest file in wish: starts Xvfb when there is no display, and
# preloads the sanitizer runtime into wish alone in a sanitizer build.
# Usage: runtest.sh WISH all.tcl FILE.test
if [ -z "$DISPLAY" ]; then
    if command -v xvfb-run >/dev/null 2>&1; then
        exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
    fi
    echo "runtest.sh: no DISPLAY and no xvfb-run: cannot run Tk tests" >&2
    exit 1
fi
if [ -n "$ORV_PRELOAD" ]; then
    exec env LD_PRELOAD="$ORV_PRELOAD" "$@"
fi
exec "$@"
