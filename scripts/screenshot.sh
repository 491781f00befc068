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
# The picture replaces a tracked file: without a working convert it would be
# gone rather than remade.
if ! convert -version 2>/dev/null | grep -q '^Version: ImageMagick'; then
    echo "ImageMagick's convert not found: as root, run scripts/setup.sh (or: apt-get install imagemagick)" >&2
    exit 1
fi
LANGSELECT_DEMO_DIR=$build/screenshot \
LANGSELECT_DEMO_PICTURE=$root/docs/dialog.png \
LANGSELECT_DEMO_TITLE=Language \
LANGSELECT_DEMO_HEADLESS=1 \
    exec "$root/scripts/demo.sh"
