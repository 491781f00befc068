#!/bin/sh
# Copies a PE file and gives the copy another file and product version in
# its version block (VS_FIXEDFILEINFO), so that an upgrade package can carry a
# later langselect.exe than the one it replaces.
#
#   sh stamp-version.sh FROM TO A.B.C.D
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/../../scripts/steps.sh"
set -e
from=$1
to=$2
version=$3
offset=$(od -An -v -tx1 "$from" | awk '
    { for (i = 1; i <= NF; i++) b[n++] = $i }
    END {
        for (i = 0; i + 4 <= n; i++)
            if (b[i] == "bd" && b[i+1] == "04" && b[i+2] == "ef" && b[i+3] == "fe") {
                print i
                exit
            }
    }')
if [ -z "$offset" ]; then
    echo "stamp-version.sh: $from has no version block" >&2
    exit 1
fi
# The four numbers as little-endian words, in the order MS (a, b), LS (c, d):
# each 32-bit half holds its high word second.
bytes=$(echo "$version" | awk -F . '
    function le(v) { return sprintf("\\0%03o\\0%03o", v % 256, int(v / 256)) }
    { printf "%s%s%s%s", le($2), le($1), le($4), le($3) }')
cp "$from" "$to.tmp"
# File version at +8, product version at +16.
for at in 8 16; do
    printf '%b' "$bytes" | dd of="$to.tmp" bs=1 seek=$((offset + at)) conv=notrunc 2>/dev/null
done
mv "$to.tmp" "$to"
