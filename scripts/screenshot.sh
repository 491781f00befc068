#!/bin/sh
# Makes docs/dialog.png: the demo installation's selection dialog on a virtual
# screen (Wine's virtual desktop, Wine's own fonts), caption drawn active.
# It runs in an installation and a Wine prefix of its own, where it also sets
# the caption value "QueltoTitle"; the demo's prefix is left alone.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANGSELECT_BUILD_DIR:-$root/build}

LANGSELECT_DEMO_DIR=$build/screenshot \
LANGSELECT_DEMO_PREFIX=$build/screenshot-prefix \
LANGSELECT_DEMO_PICTURE=$root/docs/dialog.png \
LANGSELECT_DEMO_TITLE=Language \
LANGSELECT_DEMO_HEADLESS=1 \
    exec "$root/scripts/demo.sh" --reset
