#!/bin/sh
# Makes docs/dialog.png: the selection dialog of an installation of its own
# (build/screenshot) on a virtual screen (Wine's virtual desktop, Wine's own
# fonts), caption "Language" (the machine-wide "QueltoTitle", set for this run
# only), drawn active.  It runs in the demo's Wine prefix and leaves the demo's
# installation and values as they were.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANGSELECT_BUILD_DIR:-$root/build}

if [ "$1" = "--help" ]; then
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
LANGSELECT_DEMO_DIR=$build/screenshot \
LANGSELECT_DEMO_PICTURE=$root/docs/dialog.png \
LANGSELECT_DEMO_TITLE=Language \
LANGSELECT_DEMO_HEADLESS=1 \
    exec "$root/scripts/demo.sh"
