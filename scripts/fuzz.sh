#!/bin/sh
# Builds and runs the fuzz targets of the parsing code (clang, libFuzzer, ASan
# and UBSan), each for SECONDS (default 60) on a scratch copy of its committed
# seed corpus: the steps of the CTest tests labelled fuzz, run longer.  The
# targets are those of LNG_FUZZ_TARGETS in tests/fuzz/CMakeLists.txt, the
# list CTest's fuzz tests are made from, as the build there writes it out
# (<build>/fuzz/targets.txt).  They run at once; every few seconds a line
# shows the time gone and each target's run count.  Fails on any crash or
# when a target cannot be built.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
seconds=${1:-60}
case $seconds in
    '' | *[!0-9]* | 0)
        echo "usage: $0 [SECONDS]" >&2
        exit 2
        ;;
esac
build=${LANGSELECT_BUILD_DIR:-$root/build}/fuzz
steps="$root/scripts/fuzz-steps.sh"

# Before anything is written: the fuzz build must be this user's.
lng_own_folders "$build"
lng_require_packages cmake make fuzz
echo "Building the fuzz targets in $build..."
sh "$steps" build "$root/tests/fuzz" "$build"
targets=$(tr '\n' ' ' <"$build/targets.txt")
targets=${targets% }
[ -n "$targets" ] || fail "$build/targets.txt names no fuzz target"

# The number of inputs a target has run so far: the last "#N" libFuzzer logged.
runs_so_far() {
    runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$build/run/$1/fuzz.log" 2>/dev/null | tail -n 1)
    echo "${runs:-0}"
}

echo "Fuzzing $targets for $seconds s each, at once..."
status=0
pids=""
for target in $targets; do
    sh "$steps" run "$build" "$target" "$root/tests/fuzz/corpus/$target" "$seconds" \
        >"$build/$target.result" 2>&1 &
    pids="$pids $!"
done
trap 'for pid in $pids; do kill "$pid" 2>/dev/null || true; done' INT TERM

# Progress until every target has ended (a line at least every tenth of the run).
step=$((seconds / 10))
[ "$step" -ge 5 ] || step=5
started=$(date +%s)
last=$started
while :; do
    running=0
    for pid in $pids; do
        kill -0 "$pid" 2>/dev/null && running=$((running + 1))
    done
    [ "$running" -gt 0 ] || break
    now=$(date +%s)
    if [ $((now - last)) -ge "$step" ]; then
        last=$now
        line="  $((now - started)) s of $seconds:"
        for target in $targets; do
            line="$line $target $(runs_so_far "$target") runs;"
        done
        echo "${line%;}"
    fi
    sleep 1
done
for pid in $pids; do
    wait "$pid" || status=1
done
for target in $targets; do
    cat "$build/$target.result"
done
exit $status
