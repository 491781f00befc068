#!/bin/sh
# Builds langselect.exe and its tests and runs the whole suite through the
# CMake presets (configure, build and test preset of one name): the tests of
# the program under Wine (also under the German and Japanese locales), on a
# virtual screen, and the fuzz targets.  The Wine prefix, the screen and the
# fuzz build are CTest fixtures, so `ctest --preset default` runs the same.
# Only what differs from the preset is passed on:
#
#   LANGSELECT_PRESET        the preset (default "default"; "ci" turns warnings
#                            into errors)
#   LANGSELECT_BUILD_DIR     another build folder (default: the preset's, build)
#   LANGSELECT_TEST_JOBS     tests run at once (default: the preset's, 8)
#   LANGSELECT_FUZZ_SECONDS  seconds per fuzz target (default 10)
#   LANGSELECT_SKIP_FUZZ=1   leave the fuzz tests out
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
preset=${LANGSELECT_PRESET:-default}

# Before anything is written: the build folder must be this user's.
build=${LANGSELECT_BUILD_DIR:-$root/build}
lng_own_folders "$build" "$build/wineprefix"
lng_require_packages --locales build wine fuzz installers release locales
cd "$root"

if [ -z "$LANGSELECT_BUILD_DIR" ]; then
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$(nproc)"
    set -- --preset "$preset"
else
    mkdir -p "$LANGSELECT_BUILD_DIR"
    build=$(cd "$LANGSELECT_BUILD_DIR" && pwd)
    cmake --preset "$preset" -B "$build"
    cmake --build "$build" -j "$(nproc)"
    # CTest 3.25 takes a test preset's folder from its configure preset and
    # ignores --test-dir beside --preset, so for another folder the default
    # test preset's settings (CMakePresets.json) are given as options.
    set -- --test-dir "$build" --output-on-failure --no-tests=error --timeout 120 -j 8
fi

if [ -n "$LANGSELECT_SKIP_FUZZ" ]; then
    set -- "$@" -LE '^fuzz$'
fi
if [ -n "$LANGSELECT_TEST_JOBS" ]; then
    set -- "$@" -j "$LANGSELECT_TEST_JOBS"
fi
# A fuzz test runs as long as it is told, and CTest's limit must allow it.
fuzz_seconds=${LANGSELECT_FUZZ_SECONDS:-0}
if [ "$fuzz_seconds" -gt 60 ] 2>/dev/null; then
    set -- "$@" --timeout $((fuzz_seconds + 60))
fi
exec ctest "$@"
