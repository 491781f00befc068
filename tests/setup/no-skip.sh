#!/bin/sh
# Runs a GoogleTest program (the command given, emulator included) and turns a
# skipped test into a failed one: a test that did not run proves nothing, and
# CTest would list it as skipped in a run that passes.
#
#   no-skip.sh COMMAND [ARGS...]
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
"$@" >"$output" 2>&1 || status=$?
if grep -q '^\[  SKIPPED \]' "$output"; then
    sed 's/^\[  SKIPPED \]/[ SKIPPED: FAILED ]/' "$output"
    echo "A skipped test did not run: it counts as failed."
    exit 1
fi
cat "$output"
exit $status
