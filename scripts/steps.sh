# shellcheck shell=sh
# Shared by every script of the project and the suite's shell tests: a
# failure that says why, and a step whose output shows only when it fails.
# The scripts get it through scripts/common.sh; a test sources it itself.

# fail REASON...: says REASON, on a line of its own on the error output and
# after the script's name, and ends the script with 1.
fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

# run [--log FILE] WHAT COMMAND...: runs COMMAND with its output held back;
# when it fails, shows that output and fails with "WHAT failed".  With --log
# the output is kept in FILE, otherwise in a scratch file removed afterwards.
run() {
    run_keep=""
    if [ "$1" = "--log" ]; then
        run_log=$2
        run_keep=1
        shift 2
    else
        run_log=$(mktemp)
    fi
    run_what=$1
    shift
    run_status=0
    "$@" >"$run_log" 2>&1 || run_status=$?
    if [ "$run_status" -ne 0 ]; then
        cat "$run_log" >&2
        # The reason on a line of its own, even after output without a line end.
        [ -z "$(tail -c 1 "$run_log")" ] || echo >&2
        if [ -n "$run_keep" ]; then
            fail "$run_what failed (exit $run_status; log: $run_log)"
        fi
        rm -f "$run_log"
        fail "$run_what failed (exit $run_status)"
    fi
    [ -n "$run_keep" ] || rm -f "$run_log"
}
