#!/bin/sh
# Builds langselect.exe, lays out a demo installation and runs the program
# there under Wine with the options given, then prints the exit code and what
# was stored for the installation (its key from the guide file -> extension).
#
#   scripts/demo.sh [demo options] [langselect options...]
#
#   langselect options   passed to the program, joined by single blanks: /silent, /res:fra ...
#   --reset              start afresh: remove the installation and its stored
#                        choice, clear both machine-wide values
#   --deflanguage EXT    set the machine-wide default language "deflanguage"
#   --title TEXT         set the machine-wide dialog caption "QueltoTitle"
#   --show               print what is stored (the guide file's key, the choice
#                        stored for it, the machine-wide values); runs nothing
#   --help               print this text; runs nothing
#
# The demo options act in that order, so `--reset --show` and `--title T --show`
# do both.  The installation (build/demo: langselect.exe, the guide file
# demo.lng and the packs demo.DEU German, demo.CSY Czech, demo.FRA French), its
# stored choice and the machine-wide values are kept between runs, so a second
# run shows the first one's effect.  Wine runs in the demo's own prefix
# build/demo-prefix: the tests' prefix must hold no machine-wide values but
# their own.
#
# On a reachable display (DISPLAY set and answering) the user answers the
# program's windows.  Otherwise the demo runs on a virtual screen of its own and
# answers them itself: an error box has its text printed and OK pressed; the
# selection dialog is saved as build/demo-dialog.png and OK pressed.  A run
# that shows no dialog removes an older picture.
#
# Used by scripts/screenshot.sh: LANGSELECT_DEMO_DIR and LANGSELECT_DEMO_PICTURE
# move the installation and the picture; LANGSELECT_DEMO_HEADLESS=1 uses the
# virtual screen even when a display is there; LANGSELECT_DEMO_TITLE sets the
# caption for that run only (the demo's own value is put back afterwards).
#
# The work is the demo driver's (tools/demo/demo_driver.cpp); this script
# builds it, picks the screen, starts the prefix and hands it the paths.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
build=${LANGSELECT_BUILD_DIR:-$root/build}
demo=${LANGSELECT_DEMO_DIR:-$build/demo}
prefix=$build/demo-prefix
picture=${LANGSELECT_DEMO_PICTURE:-$build/demo-dialog.png}

show=""
for argument in "$@"; do
    case $argument in
        --help | -h)
            sed -n '2,/^set -e$/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        --show) show=1 ;;
    esac
done

# Before anything is written: the folders this run writes must be this user's.
lng_own_folders "$build" "$prefix"
for folder in "$demo" "$(dirname "$picture")"; do
    case $folder in
        "$build" | "$build"/*) ;;
        *) lng_own_folders "$folder" ;;
    esac
done
lng_require_packages build wine imagemagick
lng_build "$build" langselect demo_driver demo_packs >/dev/null

wine_run() {
    "$root/scripts/wine-run.sh" "$prefix" "$@"
}

# A run that only shows needs no screen; a run of the program needs one.
answer=""
if [ -z "$show" ] && { [ -n "$LANGSELECT_DEMO_HEADLESS" ] || [ -z "$DISPLAY" ] ||
    ! xdpyinfo >/dev/null 2>&1; }; then
    lng_start_display
    answer=1
    echo "No display to show windows on: running on a virtual screen ($DISPLAY), answering them."
fi
# Wine's server keeps the display it was started on, so it is started afresh
# here and stopped at the end.
wine_run --stop
trap 'wine_run --stop; lng_stop_display' EXIT
trap 'exit 130' INT TERM
wine_run --ensure

mkdir -p "$(dirname "$demo")"
bitmap="${picture%.png}.bmp"
# The picture shows this run's dialog or nothing.
[ -n "$show" ] || rm -f "$picture" "$bitmap"
set -- --installation "$(lng_windows_path "$prefix" "$demo")" \
    --program "$(lng_windows_path "$prefix" "$build/langselect.exe")" "$@"
if [ -n "$answer" ]; then
    set -- --answer --picture "$(lng_windows_path "$prefix" "$bitmap")" "$@"
fi
if [ -n "$LANGSELECT_DEMO_TITLE" ]; then
    set -- --run-title "$LANGSELECT_DEMO_TITLE" "$@"
fi
status=0
wine_run "$build/tools/demo/demo_driver.exe" "$@" </dev/null || status=$?

if [ -f "$bitmap" ]; then
    if convert "$bitmap" -strip "$picture" 2>/dev/null; then
        rm -f "$bitmap"
        echo "Picture of the dialog: $picture"
    else
        rm -f "$picture"
        echo "Picture of the dialog: $bitmap (ImageMagick's convert could not make the PNG)"
    fi
fi
exit $status
