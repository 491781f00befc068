#!/bin/sh
# The fuzz targets' steps, shared by CTest's fuzz tests
# (tests/fuzz/CMakeLists.txt) and scripts/fuzz.sh.
#
#   fuzz-steps.sh check                              only say when clang or libFuzzer is missing
#   fuzz-steps.sh build SOURCE BUILD                 configure and build the targets
#   fuzz-steps.sh run BUILD TARGET CORPUS SECONDS    run one target on a scratch
#                                                   copy of its seed corpus
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/steps.sh"
set -e
action=$1
shift

check() {
    if ! command -v clang++ >/dev/null 2>&1; then
        echo "clang++ not found, so no fuzz targets: as root, run scripts/setup.sh (or: apt-get install clang libclang-rt-14-dev)" >&2
        return 1
    fi
    if [ ! -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a" ]; then
        echo "libFuzzer not found, so no fuzz targets: as root, run scripts/setup.sh (or: apt-get install libclang-rt-14-dev)" >&2
        return 1
    fi
}

case $action in
    check)
        check
        ;;
    build)
        source=$1
        build=$2
        check
        mkdir -p "$build"
        run --log "$build/configure.log" "configuring the fuzz targets in $build" \
            cmake -S "$source" -B "$build" -DCMAKE_CXX_COMPILER=clang++
        run --log "$build/build.log" "building the fuzz targets in $build" \
            cmake --build "$build" -j "$(nproc)"
        ;;
    run)
        build=$1
        target=$2
        seeds=$3
        seconds=${LANGSELECT_FUZZ_SECONDS:-$4}
        work="$build/run/$target"
        rm -rf "$work"
        mkdir -p "$work/corpus" "$work/artifacts"
        cp "$seeds"/* "$work/corpus/"
        log="$work/fuzz.log"
        rc=0
        "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
            "$work/corpus" >"$log" 2>&1 || rc=$?
        runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log" | tail -n 1)
        crashes=$(find "$work/artifacts" -type f | wc -l)
        if [ "$rc" -eq 0 ] && [ -n "$runs" ] && [ "$crashes" -eq 0 ]; then
            echo "$target: $runs, no crash"
            exit 0
        fi
        echo "$target: FAILED (exit $rc, ${runs:-no final run count}, $crashes crash file(s))"
        # The finding itself, then how the run ended.
        grep -E 'check failed|ERROR|runtime error|SUMMARY' "$log" | head -n 8 | sed 's/^/  | /'
        tail -n 6 "$log" | sed 's/^/  | /'
        for file in "$work/artifacts/"*; do
            [ -f "$file" ] && echo "  input: $file"
        done
        echo "  log: $log"
        exit 1
        ;;
    *)
        echo "usage: $0 check | build SOURCE BUILD | run BUILD TARGET CORPUS SECONDS" >&2
        exit 2
        ;;
esac
