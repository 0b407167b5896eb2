#!/bin/sh
# Runs a command with an X display: the current one, or a fresh Xvfb when
# DISPLAY is unset.
if [ -n "$DISPLAY" ]; then
    exec "$@"
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "orv: no DISPLAY, and xvfb-run is not installed (apt-get install xvfb xauth)" >&2
    exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
