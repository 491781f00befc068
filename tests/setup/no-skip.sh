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
#
# A failure always says something: when the program printed nothing at all,
# the line says how it ended.  A GoogleTest program prints before it runs
# any test, so an end with no word is a start that Wine gave up on before the
# program ran (seen under load); that start is tried again, twice at most, and
# each such try is told in the output.
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/../../scripts/steps.sh"
output=$(mktemp) || exit 1
trap 'rm -f "$output"' EXIT
seconds=${LNG_TEST_SECONDS:-110}

# How a status reads: the exit code, or the signal that ended the process.
describe() {
    case $1 in
        124 | 137) echo "stopped after $seconds s" ;;
        126) echo "status 126: the command could not be run" ;;
        127) echo "status 127: the command was not found" ;;
        *) if [ "$1" -gt 128 ] 2>/dev/null; then
               echo "status $1: ended by signal $(($1 - 128)) ($(kill -l $(($1 - 128)) 2>/dev/null))"
           else
               echo "status $1"
           fi ;;
    esac
}

notes=""
tries=0
while :; do
    tries=$((tries + 1))
    status=0
    timeout -k 5 "$seconds" "$@" >"$output" 2>&1 || status=$?
    if [ "$status" -eq 0 ] || [ -s "$output" ] || [ "$status" -eq 124 ] ||
        [ "$status" -eq 137 ] || [ $tries -ge 3 ]; then
        break
    fi
    notes="${notes}Try $tries: the test program ended with $(describe "$status") before it printed anything; tried again.
"
done

if grep -q '^\[  SKIPPED \]' "$output"; then
    printf '%s' "$notes"
    sed 's/^\[  SKIPPED \]/[ SKIPPED: FAILED ]/' "$output"
    echo "A skipped test did not run: it counts as failed."
    exit 1
fi
printf '%s' "$notes"
cat "$output"
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "No end within $seconds s: stopped."
elif [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
    echo "The test program printed nothing and ended with $(describe "$status"): it never ran." \
         "Command: $*"
fi
exit "$status"
