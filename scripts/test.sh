#!/bin/sh
# Builds langselect.exe and its tests and runs the whole suite under Wine on a
# private virtual display.  LANGSELECT_BUILD_DIR picks another build folder.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
build=${LANGSELECT_BUILD_DIR:-$root/build}

# Everything at once, so that a user without root gets one apt-get line.
fuzz_packages=$LNG_FUZZ_PACKAGES
if [ -n "$LANGSELECT_SKIP_FUZZ" ]; then fuzz_packages=""; fi
lng_require_packages $LNG_BUILD_PACKAGES $LNG_WINE_PACKAGES $fuzz_packages
cd "$root"
lng_build

# Error boxes and dialogs need a screen: with none, Wine's MessageBoxA returns
# at once and every "no window" case would pass untested.
lng_start_display
trap 'lng_stop_display; "$root/scripts/wine-run.sh" "$build/wineprefix" --stop' EXIT
"$root/scripts/wine-run.sh" "$build/wineprefix" --ensure

status=0
# The native fuzz step runs first, so that CTest's summary closes the output.
if [ -x "$root/scripts/fuzz.sh" ] && [ -z "$LANGSELECT_SKIP_FUZZ" ]; then
    "$root/scripts/fuzz.sh" "${LANGSELECT_FUZZ_SECONDS:-10}" || status=$?
fi
ctest --test-dir "$build" --output-on-failure --timeout 120 -j "${LANGSELECT_TEST_JOBS:-4}" || status=$?

exit $status
