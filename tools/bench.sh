#!/bin/sh
# Runs every benchmark in bench/ (each a Tcl script run by wish with the
# build tree on its package path), then prints the one summary table of
# all their rows and writes it to BUILD-DIR/bench/summary.tsv.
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
mkdir -p "$build/bench"
rm -f "$build/bench/rows.tsv"
for f in $files; do
    echo "== $(basename "$f" .tcl)"
    wish "$f" || status=1
done
tclsh "$here/bench/common.tcl" summary "$build/bench/rows.tsv" \
    "$build/bench/summary.tsv" || status=1
exit $status
