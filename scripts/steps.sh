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

# lng_usage: the running script's usage, its opening comment: the lines after
# the first, up to the first that is not a comment, without their "# ".
lng_usage() {
    sed -n '2,$p' "$0" | sed -n '/^#/!q;/^# shellcheck /d;s/^# \{0,1\}//p'
}

# lng_utf8_locale: Wine spells Unix file names in the locale's character set,
# and with none (LANG and LC_* unset, C or POSIX) it cannot make a name that
# is not ASCII.  Then it gets C.UTF-8, which every glibc system has; a locale
# the environment names is kept.
lng_utf8_locale() {
    case ${LC_ALL:-${LC_CTYPE:-${LANG:-}}} in
        "" | C | POSIX)
            LC_ALL=C.UTF-8
            export LC_ALL
            ;;
    esac
}

# Every script that sources this file, itself or through scripts/common.sh,
# answers --help (or -h) as its first argument with its usage and does
# nothing else.
case ${1-} in
    --help | -h)
        lng_usage
        exit 0
        ;;
esac
