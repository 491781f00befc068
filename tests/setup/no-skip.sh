#!/bin/sh
# Runs a GoogleTest program (the command given, emulator included) and turns a
# skipped test into a failed one: a test that did not run proves nothing, and
# CTest would list it as skipped in a run that passes.
#
#   no-skip.sh COMMAND [ARGS...]
#
# The output is collected in a file (nothing the program leaves running can
# hold CTest's pipe open) and printed at the end.  So that a hang still shows
# it, the program is stopped after LNG_TEST_SECONDS (default 110), before
# CTest's own limit of 120 s would kill this script with the output unread.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
timeout -k 5 "${LNG_TEST_SECONDS:-110}" "$@" >"$output" 2>&1 || status=$?
if grep -q '^\[  SKIPPED \]' "$output"; then
    sed 's/^\[  SKIPPED \]/[ SKIPPED: FAILED ]/' "$output"
    echo "A skipped test did not run: it counts as failed."
    exit 1
fi
cat "$output"
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "No end within ${LNG_TEST_SECONDS:-110} s: stopped."
fi
exit $status
