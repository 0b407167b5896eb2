#!/bin/sh
# Runs every benchmark in bench/ (each a Tcl script run by wish with the
# build tree on its package path) and prints their reports.
# Usage: bench.sh BUILD-DIR [NAME...]
build=$1; shift
here=$(cd "$(dirname "$0")/.." && pwd)
export TCLLIBPATH="$build/lib"
export ORV_BUILD_DIR="$build"
export ORV_SOURCE_DIR="$here"
status=0
if [ $# -gt 0 ]; then
    files=""
    for n in "$@"; do files="$files $here/bench/$n.tcl"; done
else
    files=$(ls "$here"/bench/*.tcl 2>/dev/null | grep -v '/common.tcl$')
fi
for f in $files; do
    echo "== $(basename "$f" .tcl)"
    wish "$f" || status=1
done
exit $status
