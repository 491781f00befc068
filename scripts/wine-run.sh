#!/bin/sh
# Runs a Windows program under Wine in a private prefix, creating the prefix on
# first use.  Used as CMake's cross-compiling emulator, by the test fixture
# lng_wine and by the scripts.
#
#   wine-run.sh PREFIX program.exe [args...]
#   wine-run.sh PREFIX --ensure      create the prefix and start its server only
#   wine-run.sh PREFIX --start       the same, but restart a running server first
#   wine-run.sh PREFIX --stop        stop the prefix's server (flushes its registry)
#
# While the test fixture lng_display runs, the file PREFIX.display names its
# virtual screen (first line) and the Xvfb process (second line); every Wine
# process of the prefix then draws there.  Without that file DISPLAY is left
# as the caller set it.
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/steps.sh"
set -e
prefix=$1
shift
if ! mkdir -p "$prefix" 2>/dev/null; then
    echo "Cannot create the Wine prefix $prefix: its folder cannot be made" >&2
    exit 1
fi
WINEPREFIX=$(cd "$prefix" && pwd)
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
WINEARCH=win64
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEARCH
lng_utf8_locale

if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
    echo "Wine not found: as root, run scripts/setup.sh (or: apt-get install wine64 wine)" >&2
    exit 1
fi

if [ -f "$WINEPREFIX.display" ]; then
    { read -r screen && read -r xvfb; } <"$WINEPREFIX.display" || true
    if [ -n "$xvfb" ] && [ "$(cat /proc/"$xvfb"/comm 2>/dev/null)" = Xvfb ]; then
        DISPLAY=$screen
        export DISPLAY
    fi
fi

case $1 in
    --stop | --start)
        wineserver -k </dev/null >/dev/null 2>&1 || true
        [ "$1" = "--stop" ] && exit 0
        ;;
esac

# Wine's background services inherit the stdio of whichever process starts
# them; if that were CTest's pipe, CTest would wait on it forever.  So the
# server and the services are started here with stdio detached, once, under a
# lock that the server must not inherit (-o).  The inner script expands its
# variables itself, from the environment exported above.
# shellcheck disable=SC2016
flock -o "$WINEPREFIX.lock" sh -c '
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i </dev/null >"$WINEPREFIX.log" 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            echo "Cannot create the Wine prefix $WINEPREFIX: wineboot failed (log: $WINEPREFIX.log)" >&2
            exit 1
        fi
        # A virtual desktop gives every window a frame and lets dialogs close at once.
        wine reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f </dev/null >/dev/null 2>&1
        wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 800x600 /f </dev/null >/dev/null 2>&1
        if [ -d /usr/share/wine/fonts ]; then
            mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
            cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
        fi
        wineserver -k </dev/null >/dev/null 2>&1 || true
    fi
    if wineserver -p120 </dev/null >/dev/null 2>&1; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    fi
'

case $1 in
    --ensure | --start) exit 0 ;;
esac
exec wine "$@"
