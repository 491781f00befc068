#!/bin/sh
# Builds the release from a clean tree: langselect-<version>-win64.zip and
# SHA256SUMS beside it.  Two checkouts of one commit give the same bytes,
# wherever they lie and whenever they are built (scripts/RELEASING.md).
#
#   scripts/release.sh [--out DIR] [--sign FILE.p12 --pass-file FILE]
#                      [--timestamp URL] [--installer FILE]... [--allow-dirty]
#
#   --out DIR          where the files go (default build/release)
#   --sign FILE.p12    Authenticode-sign (SHA-256) every PE file of the archive,
#                      and every --installer, with this certificate and key
#   --pass-file FILE   the file holding the PKCS#12 password
#   --timestamp URL    an RFC 3161 time-stamp server for the signatures;
#                      without it they carry no time stamp
#   --installer FILE   also put this installer (an NSIS .exe or an .msi) in
#                      DIR, signed with --sign, and list it in SHA256SUMS
#   --allow-dirty      build even with uncommitted changes
#
# The build goes to build-release (the release preset); SOURCE_DATE_EPOCH,
# when not set, is the time of the last commit.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"

usage() {
    sed -n '6,17p' "$0" | sed 's/^# \{0,1\}//'
}

out=$root/build/release
sign=""
pass_file=""
timestamp=""
allow_dirty=""
installers=""
while [ $# -gt 0 ]; do
    case $1 in
    --out | --sign | --pass-file | --timestamp | --installer)
        [ $# -ge 2 ] || fail "$1 needs a value"
        case $1 in
        --out) out=$2 ;;
        --sign) sign=$2 ;;
        --pass-file) pass_file=$2 ;;
        --timestamp) timestamp=$2 ;;
        --installer)
            [ -f "$2" ] || fail "no installer $2"
            # One name a line: installer paths may hold blanks.
            installers="$installers$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
"
            ;;
        esac
        shift 2
        ;;
    --allow-dirty)
        allow_dirty=1
        shift
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "release.sh: unknown option $1" >&2
        usage >&2
        exit 2
        ;;
    esac
done
if [ -n "$sign" ]; then
    [ -n "$pass_file" ] || fail "--sign needs --pass-file"
    [ -f "$sign" ] || fail "no certificate file $sign"
    [ -f "$pass_file" ] || fail "no password file $pass_file"
elif [ -n "$pass_file$timestamp" ]; then
    fail "--pass-file and --timestamp go with --sign"
fi

packages="build zip"
[ -z "$sign" ] || packages="$packages osslsigncode"
# shellcheck disable=SC2086 # one package a word
lng_require_packages $packages

# A release is built from what is committed, so that anyone can rebuild it.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    changes=$(git -C "$root" status --porcelain)
    if [ -n "$changes" ] && [ -z "$allow_dirty" ]; then
        printf '%s\n' "$changes" >&2
        fail "the tree has uncommitted changes (above); commit them, or pass --allow-dirty"
    fi
    if [ -z "$SOURCE_DATE_EPOCH" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
    fi
elif [ -z "$SOURCE_DATE_EPOCH" ]; then
    fail "not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)"
fi
case $SOURCE_DATE_EPOCH in
'' | *[!0-9]*) fail "SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'" ;;
esac
export SOURCE_DATE_EPOCH

version=$(sed -n 's/^#define LANGSELECT_VERSION_TEXT "\([0-9.]*\)".*/\1/p' "$root/resources/version.h")
[ -n "$version" ] || fail "no LANGSELECT_VERSION_TEXT in resources/version.h"
name=langselect-$version-win64

build=$root/build-release
cd "$root"
mkdir -p "$build"
run --log "$build/configure.log" "configuring $build" cmake --preset release
run --log "$build/build.log" "building in $build" cmake --build --preset release -j "$(nproc)"

stage=$build/stage
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null

# Signs a PE file or an MSI package in place.
sign_file() {
    set -- "$1" -pkcs12 "$sign" -readpass "$pass_file" -h sha256
    [ -z "$timestamp" ] || set -- "$@" -ts "$timestamp"
    file=$1
    shift
    rm -f "$file.signed"
    osslsigncode sign "$@" -in "$file" -out "$file.signed" >"$file.sign.log" 2>&1 ||
        { cat "$file.sign.log" >&2; rm -f "$file.signed" "$file.sign.log"; fail "signing $file failed"; }
    rm -f "$file.sign.log"
    mv "$file.signed" "$file"
}

is_pe() {
    [ "$(head -c 2 "$1")" = MZ ]
}

if [ -n "$sign" ]; then
    find "$stage" -type f | LC_ALL=C sort | while IFS= read -r file; do
        if is_pe "$file"; then
            sign_file "$file"
        fi
    done
fi

# The archive: entries in byte order of their names, each dated
# SOURCE_DATE_EPOCH (zip keeps local time, hence UTC, in steps of 2 s, and
# no date before 1980), with fixed permissions and no extra fields (owners,
# other times).
zip_epoch=$((SOURCE_DATE_EPOCH - SOURCE_DATE_EPOCH % 2))
[ "$zip_epoch" -ge 315532800 ] || zip_epoch=315532800
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
find "$stage" -type f -name '*.exe' -exec chmod 755 {} +
find "$stage" -exec touch -h -d "@$zip_epoch" {} +

mkdir -p "$out"
out=$(cd "$out" && pwd)
zip_file=$out/$name.zip
rm -f "$zip_file" "$out/SHA256SUMS"
(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
    TZ=UTC0 zip -X -D -q -9 "$zip_file" -@)

made=$name.zip
if [ -n "$installers" ]; then
    printf '%s' "$installers" | while IFS= read -r installer; do
        copy=$out/$(basename "$installer")
        cp "$installer" "$copy"
        if [ -n "$sign" ]; then
            sign_file "$copy"
        fi
    done
    made="$made
$(printf '%s' "$installers" | while IFS= read -r installer; do basename "$installer"; done)"
fi
(cd "$out" && printf '%s\n' "$made" | while IFS= read -r file; do sha256sum -- "$file"; done >SHA256SUMS)

echo "Release $version (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH$([ -n "$sign" ] && echo ", signed")):"
(cd "$out" && cat SHA256SUMS)
echo "in $out, with SHA256SUMS (check: cd $out && sha256sum -c SHA256SUMS)"
