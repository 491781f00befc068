#!/bin/sh
# Builds langselect.exe, lays out a demo installation and runs the program
# there under Wine with the options given, then prints the exit code and what
# was stored for the installation (its key from the guide file -> extension).
#
#   scripts/demo.sh [demo options] [langselect options...]
#
#   langselect options   passed to the program as they stand: /silent, /res:fra ...
#   --deflanguage EXT    set the machine-wide default language "deflanguage"
#   --title TEXT         set the machine-wide dialog caption "QueltoTitle"
#   --reset              start afresh: remove the installation and its stored
#                        choice, clear both machine-wide values
#   --show               print what is stored (the guide file's key, the choice
#                        stored for it, the machine-wide values); runs nothing
#   --help               print this text; runs nothing
#
# The installation (build/demo: langselect.exe, the guide file demo.lng and the
# packs demo.DEU German, demo.CSY Czech, demo.FRA French), its stored choice and
# the machine-wide values are kept between runs, so a second run shows the
# first one's effect.  Wine runs in the demo's own prefix build/demo-prefix:
# the tests' prefix must hold no machine-wide values but their own.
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
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
build=${LANGSELECT_BUILD_DIR:-$root/build}
demo=${LANGSELECT_DEMO_DIR:-$build/demo}
prefix=$build/demo-prefix
picture=${LANGSELECT_DEMO_PICTURE:-$build/demo-dialog.png}
machine_key='HKLM\SOFTWARE\KAVLO\Language'
user_key='HKCU\SOFTWARE\KAVLO\Language'

usage() {
    sed -n '2,/^set -e$/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}

reset=""
show=""
deflanguage=""
title=""
set_deflanguage=""
set_title=""
options=""
while [ $# -gt 0 ]; do
    case $1 in
        --help | -h)
            usage
            exit 0
            ;;
        --reset) reset=1 ;;
        --show) show=1 ;;
        --deflanguage | --title)
            if [ $# -lt 2 ]; then
                echo "$1 needs a value; see scripts/demo.sh --help" >&2
                exit 2
            fi
            if [ "$1" = "--title" ]; then
                title=$2
                set_title=1
            else
                deflanguage=$2
                set_deflanguage=1
            fi
            shift
            ;;
        --*)
            echo "unknown demo option $1; see scripts/demo.sh --help" >&2
            exit 2
            ;;
        *) options="$options${options:+ }$1" ;;
    esac
    shift
done

# A Windows path for a file under the Unix root (Wine's drive Z:).
windows_path() {
    printf 'Z:%s' "$1" | tr / '\\'
}

wine_run() {
    "$root/scripts/wine-run.sh" "$prefix" "$@"
}

# The value NAME under KEY in the demo's prefix, or nothing.
stored_value() {
    wine_run reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

set_machine_value() {
    wine_run reg add "$machine_key" /v "$1" /d "$2" /f </dev/null >/dev/null 2>&1
}

clear_machine_value() {
    wine_run reg delete "$machine_key" /v "$1" /f </dev/null >/dev/null 2>&1 || true
}

# Puts the demo's own caption back after a run with LANGSELECT_DEMO_TITLE.
restore_title() {
    if [ -n "$own_title" ]; then
        set_machine_value QueltoTitle "$own_title"
    else
        clear_machine_value QueltoTitle
    fi
}

# The installation's key: the guide file's first line (the program writes a
# fresh GUID there on its first run).
guide_key() {
    [ -f "$demo/demo.lng" ] || return 0
    head -c 255 "$demo/demo.lng" | tr -d '\r' | head -n 1
}

show_stored() {
    key=$(guide_key)
    if [ -n "$key" ]; then
        choice=$(stored_value "$user_key" "$key")
        echo "Guide file $demo/demo.lng: key $key"
        echo "Stored for it ($user_key, value $key): ${choice:-nothing}"
    else
        echo "Guide file $demo/demo.lng: no key yet (the program writes one on its first run)"
    fi
    value=$(stored_value "$machine_key" deflanguage)
    echo "Machine-wide default language ($machine_key, deflanguage): ${value:-not set}"
    value=$(stored_value "$machine_key" QueltoTitle)
    echo "Machine-wide dialog caption ($machine_key, QueltoTitle): ${value:-not set}"
}

lng_require_packages $LNG_BUILD_PACKAGES $LNG_WINE_PACKAGES imagemagick

if [ -n "$show" ]; then
    if [ ! -f "$prefix/system.reg" ]; then
        echo "No demo yet ($prefix): run scripts/demo.sh first."
        exit 0
    fi
    trap 'wine_run --stop' EXIT
    show_stored
    exit 0
fi

cd "$root"
lng_build langselect demo_driver demo_packs >/dev/null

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
own_title=""
trap 'wine_run --stop; lng_stop_display' EXIT
trap 'exit 130' INT TERM
wine_run --ensure

exe="$demo/langselect.exe"
driver="$build/tools/demo/demo_driver.exe"
if [ -n "$reset" ]; then
    if [ -f "$exe" ]; then
        wine_run "$driver" --forget "$(windows_path "$exe")" </dev/null >/dev/null || true
    fi
    rm -rf "$demo"
    clear_machine_value deflanguage
    clear_machine_value QueltoTitle
    echo "Reset: the installation $demo and its stored choice removed;" \
        "machine-wide deflanguage and QueltoTitle cleared."
fi
if [ -n "$set_deflanguage" ]; then
    set_machine_value deflanguage "$deflanguage"
    echo "Machine-wide default language (deflanguage): $deflanguage"
fi
if [ -n "$set_title" ]; then
    set_machine_value QueltoTitle "$title"
    echo "Machine-wide dialog caption (QueltoTitle): $title"
fi
if [ -n "$LANGSELECT_DEMO_TITLE" ]; then
    own_title=$(stored_value "$machine_key" QueltoTitle)
    set_machine_value QueltoTitle "$LANGSELECT_DEMO_TITLE"
    trap 'restore_title; wine_run --stop; lng_stop_display' EXIT
fi
mkdir -p "$demo"
cp "$build/langselect.exe" "$exe"
[ -e "$demo/demo.lng" ] || : >"$demo/demo.lng"
for extension in DEU CSY FRA; do
    cp "$build/tools/demo/demo_$extension.dll" "$demo/demo.$extension"
done
echo "Installation: $demo"

# The picture shows this run's dialog or nothing.
rm -f "$picture" "${picture%.png}.bmp"
status=0
if [ -n "$answer" ]; then
    set -- --answer --picture "$(windows_path "$bitmap")"
else
    set --
fi
LANGSELECT_DEMO_OPTIONS=$options wine_run "$driver" "$@" "$(windows_path "$exe")" \
    </dev/null || status=$?

if [ -n "$answer" ] && [ -f "$bitmap" ]; then
    if convert "$bitmap" -strip "$picture" 2>/dev/null; then
        rm -f "$bitmap"
        echo "Picture of the dialog: $picture"
    else
        rm -f "$picture"
        echo "Picture of the dialog: $bitmap (ImageMagick's convert could not make the PNG)"
    fi
fi
exit $status
