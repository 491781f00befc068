#!/bin/sh
# Builds and runs the fuzz targets of the parsing code (clang, libFuzzer, ASan
# and UBSan), each for SECONDS (default 60) on a scratch copy of its committed
# seed corpus: the steps of the CTest tests labelled fuzz, run longer.  Fails
# on any crash or when a target cannot be built.  The targets are built in
# <build>/fuzz.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
seconds=${1:-60}
case $seconds in
    '' | *[!0-9]* | 0)
        echo "usage: $0 [SECONDS]" >&2
        exit 2
        ;;
esac
build=${LANGSELECT_BUILD_DIR:-$root/build}/fuzz
steps="$root/tests/fuzz/fuzz-test.sh"

lng_require_packages cmake make $LNG_FUZZ_PACKAGES
sh "$steps" build "$root/tests/fuzz" "$build"

# The three at once, each on a core of its own.
status=0
pids=""
for target in fuzz_options fuzz_key fuzz_text; do
    sh "$steps" run "$build" "$target" "$root/tests/fuzz/corpus/$target" "$seconds" \
        >"$build/$target.result" 2>&1 &
    pids="$pids $!"
done
for pid in $pids; do
    wait "$pid" || status=1
done
for target in fuzz_options fuzz_key fuzz_text; do
    cat "$build/$target.result"
done
exit $status
