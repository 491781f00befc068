#!/bin/sh
# Redraws the program's icons from the drawing below: a blue speech bubble
# holding a white "A".  The drawing is made at 256x256 and reduced to 16
# colours per image, so every image is stored at 4 bits per pixel.
#
#   resources/app.ico    32x32 and 16x16 (the application icon)
#   resources/small.ico  16x16
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
lng_require_packages imagemagick

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The bubble: a rounded body with a tail at the lower left, a darker rim, and
# the letter as two polygons (outer strokes with the counter cut out, and the
# cross bar), so that no font is involved.
convert -size 256x256 xc:none \
    -fill '#1f5fa8' -stroke '#123d70' -strokewidth 10 \
    -draw 'roundrectangle 14,18 242,196 44,44' \
    -draw 'polygon 52,186 40,246 112,190' \
    -stroke none -draw 'rectangle 54,178 108,194' \
    -fill white \
    -draw 'polygon 80,174 114,42 142,42 176,174 146,174 128,100 110,174' \
    -draw 'rectangle 102,128 154,148' \
    "$work/source.png"

# Each image is reduced on its own; its edge is made hard first (the icon's
# mask is one bit), or the quantiser would fold the transparent pixels into
# the rim colour.
shrink="-channel A -threshold 50% +channel -colors 16"
convert "$work/source.png" \
    \( -clone 0 -resize 32x32 $shrink \) \
    \( -clone 0 -resize 16x16 $shrink \) \
    -delete 0 "$root/resources/app.ico"
convert "$work/source.png" -resize 16x16 $shrink "$root/resources/small.ico"

# Every image must come out at 4 bits per pixel: check the icon directory
# (a 6-byte header with the image count, then 16 bytes per image, whose
# fourth 16-bit word is the bit count).
for icon in app.ico small.ico; do
    file="$root/resources/$icon"
    count=$(od -An -tu2 -j4 -N2 "$file" | tr -d ' ')
    bits=$(od -An -v -tu2 -j6 -N$((count * 16)) "$file" | tr -s ' \n' ' ' |
        awk '{ for (i = 4; i <= NF; i += 8) printf "%s ", $i }')
    echo "$icon: $count images, bits per pixel: $bits"
    for b in $bits; do
        [ "$b" = 4 ] || { echo "$icon: an image is not at 4 bits per pixel" >&2; exit 1; }
    done
done
echo "resources/app.ico and resources/small.ico written"
