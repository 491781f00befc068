#!/bin/sh
# An example installer built again as packaging/README.md tells a packager:
# the build's files copied into a folder of another name and length (the
# copies dated now), dated SOURCE_DATE_EPOCH, built from there, later and in
# another time zone, and compared with the installer the build made.
#
#   reproducible-test.sh nsis EPOCH PAYLOAD WORK BUILT.exe langselect.nsi SETTING...
#   reproducible-test.sh msi  EPOCH PAYLOAD WORK BUILT.msi build-msi.sh SETTING...
#
# SETTING...: the options the build gave makensis or build-msi.sh, without the
# files' folder and the output.
#
#   reproducible-test.sh packs EPOCH FIXTURES WORK CMAKE PROJECT CMAKE-OPTION...
#
# builds PROJECT (tests/installers/packs: the packs the payload takes from
# FIXTURES) in a build folder of another name and compares the packs.
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/../../scripts/steps.sh"
set -u
kind=$1
epoch=$2
payload=$3
work=$4
built=$5
source=$6
shift 6

# Fails unless the two files are the same bytes, naming the first few that
# differ.
same() {
    cmp -s "$1" "$2" && return
    echo "$(cmp -l "$1" "$2" 2>&1 | wc -l) bytes differ; the first (offset, octal values):"
    cmp -l "$1" "$2" 2>&1 | head -n 8
    fail "$2 is not the same as $1: $3"
}
# build OUTPUT FOLDER SETTING...: the build, from the current folder.
build() {
    output=$1
    folder=$2
    shift 2
    case $kind in
    nsis)
        run "makensis $*" makensis -V2 -NOCD "$@" -DSOURCE_DIR="$folder" -DOUTFILE="$output" \
            "$source"
        ;;
    msi)
        rm -f "$output"
        run "build-msi.sh $*" env SOURCE_DATE_EPOCH="$epoch" TZ=Asia/Tokyo \
            sh "$source" -o "$output" "$@" "$folder"
        ;;
    esac
}

if [ "$kind" = packs ]; then
    cmake=$built
    folder=$work/another-build-folder-for-the-packs
    rm -rf "$work"
    run "configuring $source in $folder" env SOURCE_DATE_EPOCH="$epoch" \
        "$cmake" -S "$source" -B "$folder" "$@"
    run "building the packs in $folder" "$cmake" --build "$folder"
    for pack in de cs fr; do
        same "$payload/$pack.dll" "$folder/$pack.dll" "the pack depends on where it is built"
    done
    echo "de.dll, cs.dll and fr.dll built again in $folder: the same bytes"
    exit 0
fi

[ -f "$built" ] || fail "the build made no $built"
for file in "$payload"/*; do
    when=$(stat -c %Y "$file")
    [ "$when" = "$epoch" ] || fail "$file is dated $when, not SOURCE_DATE_EPOCH $epoch"
done

rm -rf "$work"
files=a-copy-of-the-files-in-a-longer-folder
mkdir -p "$work/$files" || fail "cannot make $work/$files"
cp "$payload"/* "$work/$files/" || fail "cannot copy $payload"
run "dating the copies" touch -d "@$epoch" "$work/$files"/*
# Later than the build, to the second, so that a time of the build's own in
# the installer shows as a difference.
made=$(stat -c %Y "$built")
while [ "$(date +%s)" -le "$made" ]; do
    sleep 0.2
done

name=$(basename "$built")
cd "$work" || fail "cannot enter $work"
case $kind in
nsis)
    build "$name" "$files" "$@"
    same "$built" "$work/$name" "makensis records more than the files and their times"
    ;;
msi)
    build "$name" "$files" "$@"
    same "$built" "$work/$name" "build-msi.sh leaves something of the build's own"
    # The times are SOURCE_DATE_EPOCH; the package code is not the null one
    # the hash is taken over.
    summary=$(TZ=UTC0 msiinfo export "$built" _SummaryInformation | tr -d '\r') ||
        fail "cannot read the summary information of $built"
    stamp=$(TZ=UTC0 date -d "@$epoch" '+%Y/%m/%d %H:%M:%S')
    for property in 12 13; do
        value=$(printf '%s\n' "$summary" | awk -F '\t' -v p=$property 'NR > 3 && $1 == p { print $2 }')
        [ "$value" = "$stamp" ] ||
            fail "summary property $property of $built is '$value', not SOURCE_DATE_EPOCH's $stamp"
    done
    code=$(printf '%s\n' "$summary" | awk -F '\t' 'NR > 3 && $1 == 9 { print $2 }')
    printf '%s\n' "$code" | grep -Eq '^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$' ||
        fail "the package code of $built is '$code', not a GUID"
    [ "$code" != "{00000000-0000-0000-0000-000000000000}" ] || fail "$built has the null package code"

    # Windows Installer caches packages by their code: one file dated
    # otherwise is another package, of the same product.  (2 s later: the
    # cabinet keeps times in steps of 2 s.)
    touch -d "@$((epoch + 2))" "$files/lstest.FRA"
    build other.msi "$files" "$@"
    other=$(TZ=UTC0 msiinfo export other.msi _SummaryInformation | tr -d '\r' |
        awk -F '\t' 'NR > 3 && $1 == 9 { print $2 }')
    [ "$other" != "$code" ] || fail "a package with another file time has the package code $code too"
    product() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductCode" { print $2 }'; }
    [ "$(product other.msi)" = "$(product "$built")" ] ||
        fail "the product code follows a file's time: $(product other.msi), not $(product "$built")"
    # Every package the build made has its own package code; each version
    # and product its own product code.
    codes=$(for package in "$(dirname "$built")"/*.msi; do
        TZ=UTC0 msiinfo export "$package" _SummaryInformation | tr -d '\r' |
            awk -F '\t' -v p="$(basename "$package")" 'NR > 3 && $1 == 9 { print $2, p }'
    done)
    [ "$(printf '%s\n' "$codes" | cut -d ' ' -f 1 | sort -u | wc -l)" = "$(printf '%s\n' "$codes" | wc -l)" ] ||
        fail "packages share a package code:$(echo; echo "$codes")"
    products=$(for package in "$(dirname "$built")"/*.msi; do
        echo "$(product "$package") $(basename "$package")"
    done)
    [ "$(printf '%s\n' "$products" | cut -d ' ' -f 1 | sort -u | wc -l)" = "$(printf '%s\n' "$products" | wc -l)" ] ||
        fail "packages share a product code:$(echo; echo "$products")"
    ;;
*)
    fail "unknown kind $kind"
    ;;
esac

# Neither folder's path is in the installer.
for folder in "$payload" "$work/$files"; do
    ! grep -q -a -F -e "$folder" "$built" || fail "$built holds the path $folder"
done
echo "$name built again from $work/$files: the same $(wc -c <"$built") bytes"
