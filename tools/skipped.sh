#!/bin/sh
# Prints, after a whole test run, the tests that were skipped and why, and
# the counts of all test files, from the records the test runner writes
# (BUILD/tests/skipped/FILE.test.txt).  Files that left no record did not
# finish; they are named too.
# Usage: skipped.sh BUILD-DIR
build=$1
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$build/tests/skipped
echo
echo "Skipped tests:"
for test in "$here"/tests/*.test; do
    name=$(basename "$test")
    if [ ! -f "$dir/$name.txt" ]; then
        echo "  $name: no record: the file did not finish"
    fi
done
cat "$dir"/*.test.txt 2>/dev/null | awk '
    $1 == "counts" { total += $2; passed += $3; skipped += $4; failed += $5; next }
    $1 == "skip" {
        name = $2
        reason = $0
        sub(/^skip [^ ]+ /, "", reason)
        gsub(/^\{|\}$/, "", reason)
        print "  " name " (" reason ")"
        listed++
    }
    END {
        if (listed == 0) print "  none"
        printf "tcltest: %d passed, %d failed, %d skipped\n", passed, failed, skipped
    }'
