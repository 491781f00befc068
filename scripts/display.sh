#!/bin/sh
# The virtual screen of a test run (CTest fixture lng_display).
#
#   display.sh start FILE    start Xvfb on a display number it picks itself and
#                            write that display (":N") and Xvfb's process id to
#                            FILE, where scripts/wine-run.sh picks them up
#   display.sh stop FILE     stop that Xvfb and remove FILE
#   display.sh check         only say when Xvfb is missing (exit 1 then)
#
# Xvfb -displayfd binds the first free number and reports it once it accepts
# clients, so two runs started together never share a screen.
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/steps.sh"
set -e
action=$1
file=$2

stop() {
    [ -f "$file" ] || return 0
    { read -r _ && read -r pid; } <"$file" || true
    rm -f "$file" "$file.log"
    # Only the Xvfb written there: a stale file's number may be another's now.
    [ -n "$pid" ] && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = Xvfb ] || return 0
    kill "$pid" 2>/dev/null || return 0
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
}

check() {
    command -v Xvfb >/dev/null 2>&1 && return 0
    echo "Xvfb not found, so no display for the tests: as root, run scripts/setup.sh (or: apt-get install xvfb)" >&2
    return 1
}

case $action in
    check)
        check
        ;;
    start)
        check
        stop
        mkdir -p "$(dirname "$file")"
        number="$file.number"
        : >"$number"
        # Its own session with detached stdio: it outlives this test, and CTest
        # must not wait for its output.
        setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
            3>"$number" </dev/null >"$file.log" 2>&1 &
        pid=$!
        tries=0
        until grep -q '^[0-9][0-9]*$' "$number" 2>/dev/null; do
            tries=$((tries + 1))
            if [ $tries -gt 100 ] || ! kill -0 $pid 2>/dev/null; then
                echo "Xvfb did not start: $(tail -n 1 "$file.log" 2>/dev/null)" >&2
                kill $pid 2>/dev/null || true
                exit 1
            fi
            sleep 0.1
        done
        printf ':%s\n%s\n' "$(cat "$number")" $pid >"$file"
        rm -f "$number"
        echo "Virtual display :$(head -n 1 "$file" | tr -d :) (Xvfb $pid)"
        ;;
    stop)
        stop
        ;;
    *)
        echo "usage: $0 start|stop FILE | check" >&2
        exit 2
        ;;
esac
