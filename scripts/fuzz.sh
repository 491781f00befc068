#!/bin/sh
# Builds the native fuzz targets of the parsing code (clang, libFuzzer, ASan
# and UBSan) and runs each for SECONDS (default 60) on a scratch copy of its
# seed corpus.  Prints the runs reached per target; fails on any crash or when
# a target cannot be built or run.  The build goes to build/fuzz, or to fuzz
# inside LANGSELECT_BUILD_DIR when that is set.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
seconds=${1:-60}
case $seconds in
    '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac
build=${LANGSELECT_BUILD_DIR:-$root/build}/fuzz

lng_require_packages $LNG_FUZZ_PACKAGES cmake make

mkdir -p "$build"
if ! cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
        >"$build/configure.log" 2>&1; then
    tail -n 30 "$build/configure.log"
    echo "fuzz: configure failed (log: $build/configure.log)" >&2
    exit 1
fi
if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
    tail -n 30 "$build/build.log"
    echo "fuzz: build failed (log: $build/build.log)" >&2
    exit 1
fi

status=0
for target in fuzz_options fuzz_key fuzz_text; do
    work="$build/run/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp "$root/tests/fuzz/corpus/$target/"* "$work/corpus/" 2>/dev/null || true
    log="$work/fuzz.log"
    rc=0
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" >"$log" 2>&1 || rc=$?
    runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log" | tail -n 1)
    crashes=$(find "$work/artifacts" -type f | wc -l)
    if [ "$rc" -eq 0 ] && [ -n "$runs" ] && [ "$crashes" -eq 0 ]; then
        echo "fuzz: $target: $runs, no crash"
    else
        status=1
        echo "fuzz: $target: FAILED (exit $rc, ${runs:-no final run count}, $crashes crash file(s))"
        # The finding itself, then how the run ended.
        grep -E 'check failed|ERROR|runtime error|SUMMARY' "$log" | head -n 8 | sed 's/^/  | /'
        tail -n 6 "$log" | sed 's/^/  | /'
        for file in "$work/artifacts/"*; do
            [ -f "$file" ] && echo "  input: $file"
        done
        echo "  log: $log"
    fi
done
exit $status
