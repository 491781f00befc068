#!/bin/sh
# Runs a Windows program under Wine in a private prefix, creating the prefix on
# first use.  Used as CMake's cross-compiling emulator and by the scripts.
#
#   wine-run.sh PREFIX program.exe [args...]
#   wine-run.sh PREFIX --ensure      create the prefix and start its server only
#   wine-run.sh PREFIX --stop        stop the prefix's server (flushes its registry)
set -e
prefix=$1
shift
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
WINEARCH=win64
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEARCH

if [ "$1" = "--stop" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    exit 0
fi

# Wine's background services inherit the stdio of whichever process starts
# them; if that were CTest's pipe, CTest would wait on it forever.  So the
# server and the services are started here with stdio detached, once, under a
# lock that the server must not inherit (-o).
flock -o "$WINEPREFIX.lock" sh -c '
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i </dev/null >/dev/null 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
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

if [ "$1" = "--ensure" ]; then
    exit 0
fi
exec wine "$@"
