#!/bin/sh
# Builds the release from a clean tree: langselect-<version>-win64.zip and
# SHA256SUMS beside it.  Two checkouts of one commit give the same bytes,
# wherever they lie and whenever they are built (docs/releasing.md).
#
#   scripts/release.sh [--out DIR] [--sign FILE.p12 --pass-file FILE]
#                      [--timestamp URL] [--installer-files DIR [--nsis NAME=VALUE]...
#                      [--msi NAME=VALUE]...] [--installer FILE]... [--allow-dirty]
#
#   --out DIR          where the files go (default build/release)
#   --sign FILE.p12    Authenticode-sign (SHA-256) every PE file of the archive,
#                      the installers and the NSIS uninstaller, with this
#                      certificate and key
#   --pass-file FILE   the file holding the PKCS#12 password
#   --timestamp URL    an RFC 3161 time-stamp server for the signatures;
#                      without it they carry no time stamp
#   --installer-files DIR  build the example installers from the product's
#                      packs and empty guide file in DIR and this release's
#                      (signed) langselect.exe
#   --nsis NAME=VALUE  a define of packaging/nsis/langselect.nsi (PRODUCT, STEM,
#                      VERSION, PACKS, ...): build <STEM>-setup.exe
#   --msi NAME=VALUE   a -D of packaging/msi/build-msi.sh (Product, Stem,
#                      Version, UpgradeCode, ...): build <Stem>.msi; its
#                      UpgradeCode is needed, and never the example's
#   --installer FILE   also put this installer, built elsewhere, in DIR, signed
#                      with --sign, and list it in SHA256SUMS
#   --allow-dirty      build even with uncommitted changes or untracked files
#
# The build goes to build-release (the release preset); SOURCE_DATE_EPOCH,
# when not set, is the time of the last commit.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"

# The value of NAME among the defines (one a line), or DEFAULT.
define_value() {
    value=$(printf '%s' "$1" | sed -n "s/^$2=//p" | tail -n 1)
    printf '%s' "${value:-$3}"
}

usage() {
    sed -n '6,28p' "$0" | sed 's/^# \{0,1\}//'
}

out=$root/build/release
sign=""
pass_file=""
timestamp=""
allow_dirty=""
installers=""
installer_files=""
nsis_defines=""
msi_defines=""
while [ $# -gt 0 ]; do
    case $1 in
    --out | --sign | --pass-file | --timestamp | --installer | --installer-files | --nsis | --msi)
        [ $# -ge 2 ] || fail "$1 needs a value"
        case $1 in
        --out) out=$2 ;;
        --sign) sign=$2 ;;
        --pass-file) pass_file=$2 ;;
        --timestamp) timestamp=$2 ;;
        --installer-files)
            [ -d "$2" ] || fail "no folder $2"
            installer_files=$(cd "$2" && pwd)
            ;;
        # One define a line: values may hold blanks.
        --nsis | --msi)
            case $2 in
            *=*) ;;
            *) fail "$1 takes NAME=VALUE, not $2" ;;
            esac
            if [ "$1" = --nsis ]; then
                nsis_defines="$nsis_defines$2
"
            else
                msi_defines="$msi_defines$2
"
            fi
            ;;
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
if [ -n "$installer_files" ] && [ -z "$nsis_defines$msi_defines" ]; then
    fail "--installer-files needs --nsis or --msi defines: which installers to build"
elif [ -z "$installer_files" ] && [ -n "$nsis_defines$msi_defines" ]; then
    fail "--nsis and --msi need --installer-files: the product's packs and guide file"
fi
# An MSI's UpgradeCode names the product for every later upgrade: the example's
# (langselect.wxs' default) would make this product one with every other that
# kept it, so the MSI needs the product's own.
if [ -n "$msi_defines" ]; then
    guid_form() {
        printf '%s' "$1" | tr -d '{}' | tr '[:lower:]' '[:upper:]'
    }
    upgrade_code=$(guid_form "$(define_value "$msi_defines" UpgradeCode "")")
    example_code=$(guid_form "$(sed -n 's/.*<?define UpgradeCode = "\([^"]*\)"?>.*/\1/p' \
        "$root/packaging/msi/langselect.wxs")")
    [ -n "$upgrade_code" ] ||
        fail "--msi needs UpgradeCode=<your product's GUID> (uuidgen makes one; keep it for the product's life)"
    [ "$upgrade_code" != "$example_code" ] ||
        fail "--msi UpgradeCode=$upgrade_code is the example's (packaging/msi/langselect.wxs): give your product its own GUID (uuidgen)"
fi

build=$root/build-release
# Before anything is written: the folders this run writes must be this user's.
lng_own_folders "$build" "$out"

packages="build zip"
[ -z "$sign" ] || packages="$packages osslsigncode"
[ -z "$installer_files" ] || packages="$packages installers"
# shellcheck disable=SC2086 # one package a word
lng_require_packages $packages

# A release is built from what is committed, so that anyone can rebuild it:
# an untracked file is refused, and so is one that git ignores (by the
# checkout's own exclude file or the user's), since the build reads the
# folders as they are (packaging/ is installed whole) and another checkout
# would not have it.  Only the build folders at the top may be there.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    changes=$(git -C "$root" status --porcelain --ignored |
        grep -v -e '^!! build/$' -e '^!! build-[^/]*/$' || true)
    if [ -n "$changes" ] && [ -z "$allow_dirty" ]; then
        printf '%s\n' "$changes" >&2
        fail "the tree has uncommitted changes or files git does not track (above); commit or remove them, or pass --allow-dirty"
    fi
elif [ -z "$SOURCE_DATE_EPOCH" ]; then
    fail "not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)"
fi
# The build's own rule gives the time, so that the archive's dates are the program's.
epoch=$(cmake -P "$root/cmake/LngCommitTime.cmake" 2>&1) ||
    fail "$(printf '%s\n' "$epoch" | sed -n 's/^ *\(SOURCE_DATE_EPOCH .*\)/\1/p')"
SOURCE_DATE_EPOCH=$epoch
export SOURCE_DATE_EPOCH

version=$(sed -n 's/^#define LANGSELECT_VERSION_TEXT "\([0-9.]*\)".*/\1/p' "$root/resources/version.h")
[ -n "$version" ] || fail "no LANGSELECT_VERSION_TEXT in resources/version.h"
name=langselect-$version-win64

cd "$root"
mkdir -p "$build"
run --log "$build/configure.log" "configuring $build" cmake --preset release
run --log "$build/build.log" "building in $build" cmake --build --preset release -j "$(nproc)"

stage=$build/stage
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null

# Signs a PE file or an MSI package in place.  The signing time is the
# release's (SOURCE_DATE_EPOCH), so that the same certificate gives the same
# signatures, and the installers that carry the signed program the same bytes.
sign_file() {
    set -- "$1" -pkcs12 "$sign" -readpass "$pass_file" -h sha256 -time "$SOURCE_DATE_EPOCH"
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

# with_defines FLAG DEFINES LAST COMMAND...: runs COMMAND with each define
# of DEFINES (one a line, so that values keep their blanks) after FLAG, then
# LAST: FLAG "-D" gives -DNAME=VALUE (makensis), "-D " gives -D NAME=VALUE
# (build-msi.sh).
with_defines() {
    flag=$1
    defines=$2
    last=$3
    shift 3
    old_ifs=$IFS
    IFS='
'
    set -f
    for define in $defines; do
        if [ "$flag" = "-D " ]; then
            set -- "$@" -D "$define"
        else
            set -- "$@" "$flag$define"
        fi
    done
    set +f
    IFS=$old_ifs
    "$@" "$last"
}

# build_installer FILE COMMAND...: COMMAND builds DIR/FILE; its output goes to
# a log that is shown when it fails.  FILE is then signed and listed.
build_installer() {
    installer=$1
    shift
    rm -f "$out/$installer"
    "$@" >"$build/$installer.log" 2>&1 ||
        { cat "$build/$installer.log" >&2; fail "building $installer failed"; }
    [ -z "$sign" ] || sign_file "$out/$installer"
    made="$made
$installer"
}

# The example installers, built from the release's own program: signed
# above, so that every PE file they put on a machine carries the signature.
# The NSIS uninstaller is made inside makensis, and signed there
# (SIGN_COMMAND, !uninstfinalize) before it is packed.
if [ -n "$installer_files" ]; then
    files=$build/installer-files
    rm -rf "$files"
    mkdir -p "$files"
    cp -R "$installer_files/." "$files/"
    cp "$stage/bin/langselect.exe" "$files/langselect.exe"
    chmod 644 "$files"/*
    touch -d "@$SOURCE_DATE_EPOCH" "$files"/*
    if [ -n "$sign" ]; then
        signer=$build/sign-in-place.sh
        cat >"$signer" <<'SIGNER'
#!/bin/sh
# Signs $1 in place; release.sh passes the certificate in the environment.
set -e
set -- "$1" -pkcs12 "$LNG_SIGN_PKCS12" -readpass "$LNG_SIGN_PASS_FILE" -h sha256 \
    -time "$SOURCE_DATE_EPOCH"
[ -z "$LNG_SIGN_TIMESTAMP" ] || set -- "$@" -ts "$LNG_SIGN_TIMESTAMP"
file=$1
shift
osslsigncode sign "$@" -in "$file" -out "$file.signed" >"$file.sign.log" 2>&1 ||
    { cat "$file.sign.log" >&2; rm -f "$file.signed" "$file.sign.log"; exit 1; }
rm -f "$file.sign.log"
mv "$file.signed" "$file"
SIGNER
        LNG_SIGN_PKCS12=$sign LNG_SIGN_PASS_FILE=$pass_file LNG_SIGN_TIMESTAMP=$timestamp
        export LNG_SIGN_PKCS12 LNG_SIGN_PASS_FILE LNG_SIGN_TIMESTAMP
    fi
    if [ -n "$nsis_defines" ]; then
        defines=$nsis_defines
        [ -z "$sign" ] || defines="${defines}SIGN_COMMAND=sh \"$signer\" \"%1\"
"
        setup=$(define_value "$nsis_defines" STEM product)-setup.exe
        build_installer "$setup" with_defines -D "$defines" "$root/packaging/nsis/langselect.nsi" \
            makensis -V2 -NOCD "-DSOURCE_DIR=$files" "-DOUTFILE=$out/$setup"
    fi
    if [ -n "$msi_defines" ]; then
        package=$(define_value "$msi_defines" Stem product).msi
        build_installer "$package" with_defines "-D " "$msi_defines" "$files" \
            sh "$root/packaging/msi/build-msi.sh" -o "$out/$package"
    fi
fi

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
