#!/bin/sh
# Builds langselect.exe, lays out a demo installation and runs the program
# there under Wine with the options given, then prints the exit code and what
# was stored for the installation (its key from the guide file -> extension).
#
#   scripts/demo.sh [--reset] [langselect options...]     e.g. /res:fra, /silent
#
# The installation (build/demo: langselect.exe, the guide file demo.lng and the
# packs demo.DEU German, demo.CSY Czech, demo.FRA French) and its stored choice
# are kept between runs, so a second run shows the first one's effect;
# --reset starts afresh.  Wine runs in the private prefix build/demo-prefix;
# no machine-wide value is set.
#
# On a reachable display (DISPLAY set and answering) the user answers the
# program's windows.  Otherwise the demo runs on a virtual screen of its own and
# answers them itself: an error box has its text printed and OK pressed; the
# selection dialog is saved as build/demo-dialog.png and OK pressed.
#
# Used by scripts/screenshot.sh: LANGSELECT_DEMO_DIR, LANGSELECT_DEMO_PREFIX and
# LANGSELECT_DEMO_PICTURE move the installation, the prefix and the picture;
# LANGSELECT_DEMO_HEADLESS=1 uses the virtual screen even when a display is
# there; LANGSELECT_DEMO_TITLE sets the dialog caption ("QueltoTitle") in the
# prefix, and only in a prefix of its own (with LANGSELECT_DEMO_PREFIX).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
build=${LANGSELECT_BUILD_DIR:-$root/build}
demo=${LANGSELECT_DEMO_DIR:-$build/demo}
prefix=${LANGSELECT_DEMO_PREFIX:-$build/demo-prefix}
picture=${LANGSELECT_DEMO_PICTURE:-$build/demo-dialog.png}

reset=""
options=""
for arg in "$@"; do
    if [ "$arg" = "--reset" ]; then
        reset=1
    else
        options="$options${options:+ }$arg"
    fi
done

lng_require_packages $LNG_BUILD_PACKAGES $LNG_WINE_PACKAGES imagemagick
cd "$root"
lng_build langselect demo_driver demo_packs >/dev/null

# A Windows path for a file under the Unix root (Wine's drive Z:).
windows_path() {
    printf 'Z:%s' "$1" | tr / '\\'
}

wine_run() {
    "$root/scripts/wine-run.sh" "$prefix" "$@"
}

answer=""
if [ -n "$LANGSELECT_DEMO_HEADLESS" ] || [ -z "$DISPLAY" ] || ! xdpyinfo >/dev/null 2>&1; then
    lng_start_display
    bitmap="${picture%.png}.bmp"
    rm -f "$bitmap"
    answer=1
    echo "No display to show windows on: running on a virtual screen ($DISPLAY), answering them."
fi
# Wine's server keeps the display it was started on, so it is started afresh
# here and stopped at the end.
wine_run --stop
trap 'wine_run --stop; lng_stop_display' EXIT
trap 'exit 130' INT TERM
wine_run --ensure

if [ -n "$LANGSELECT_DEMO_TITLE" ] && [ -n "$LANGSELECT_DEMO_PREFIX" ]; then
    wine_run reg add 'HKLM\SOFTWARE\KAVLO\Language' /v QueltoTitle /d "$LANGSELECT_DEMO_TITLE" /f \
        </dev/null >/dev/null 2>&1
fi

exe="$demo/langselect.exe"
driver="$build/tools/demo/demo_driver.exe"
if [ -n "$reset" ] && [ -d "$demo" ]; then
    [ -f "$exe" ] && wine_run "$driver" --forget "$(windows_path "$exe")" </dev/null
    rm -rf "$demo"
    echo "Demo installation reset."
fi

mkdir -p "$demo"
cp "$build/langselect.exe" "$exe"
[ -e "$demo/demo.lng" ] || : >"$demo/demo.lng"
for extension in DEU CSY FRA; do
    cp "$build/tools/demo/demo_$extension.dll" "$demo/demo.$extension"
done
echo "Installation: $demo"

status=0
if [ -n "$answer" ]; then
    set -- --answer --picture "$(windows_path "$bitmap")"
else
    set --
fi
LANGSELECT_DEMO_OPTIONS=$options wine_run "$driver" "$@" "$(windows_path "$exe")" \
    </dev/null || status=$?

if [ -n "$answer" ] && [ -f "$bitmap" ]; then
    convert "$bitmap" -strip "$picture"
    rm -f "$bitmap"
    echo "Picture of the dialog: $picture"
fi
exit $status
