#!/bin/sh
# Builds the example MSI: wixl from langselect.wxs, then msibuild (msitools)
# for what wixl 0.101 cannot write.
#
#   [SOURCE_DATE_EPOCH=seconds] sh build-msi.sh -o product.msi [-D Name=Value]... FILES_DIR
#
# The -D values are langselect.wxs' (Product, Stem, DefLanguage, Title,
# Version, UpgradeCode, ProductCode); FILES_DIR holds langselect.exe, the
# empty guide file and the packs.  What is set after wixl:
#   - File versions: wixl leaves the Version column empty, so Windows Installer
#     would treat the program and the packs as unversioned files; each gets
#     the version of its own version block (a repair or upgrade then replaces
#     an older file, never a newer one).
#   - The guide file's component never overwrites an existing guide file
#     (NeverOverwrite, and installed only where the search below finds no
#     guide file) and is never removed (Permanent), so a reinstall or
#     upgrade keeps the installation's key.  Whether that file holds a key is
#     the program's to decide, by its own rule: the key step runs on every
#     install and writes one only where there is none.  An uninstall leaves
#     the guide file, as it leaves the per-user values named by its key.
#   - KEYPACK, the pack the key step names: the family's default in force
#     (DEFLANGUAGE, after the value on the machine took its place) when it is
#     one of the package's packs, else the first pack of the File table.
#   - The family values' components (see "The family's values" below).
#   - The searches: PREVIOUSFOLDER, the installed product's folder (its entry
#     under HKLM\SOFTWARE\KAVLO\Products), GUIDEFILE, its guide file, and
#     the family's values and notes.
#   - The upgrade's removal of the old version after InstallFinalize: wixl
#     puts it after the last action it sequences, which Windows Installer
#     refuses (error 2613) unless that is InstallFinalize or InstallExecute.
#   - INSTALLDIR, DEFLANGUAGE, TITLE and the searches' properties as secure
#     properties, so that msiexec passes them on to the install's server side.
#
# The same inputs give the same bytes (wixl alone would not):
#   - The product code, unless -D ProductCode=... gives one, is derived from
#     UpgradeCode and Version: every version is a product of its own (a major
#     upgrade needs that), and a rebuild of one version is the same product.
#   - The package's creation and save times are SOURCE_DATE_EPOCH (else the
#     time of the build).  The files' own times go into the cabinet: set them
#     to SOURCE_DATE_EPOCH too (touch -d "@$SOURCE_DATE_EPOCH" FILES_DIR/*).
#   - The package code, which Windows Installer needs to differ between any
#     two packages that differ, is a hash of the finished package itself.
set -e
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: sh build-msi.sh -o product.msi [-D Name=Value]... FILES_DIR"
case ${1-} in
    --help | -h)
        # The opening comment above.
        sed -n '2,$p' "$0" | sed -n '/^#/!q;s/^# \{0,1\}//p'
        exit 0
        ;;
esac

out=
product=Product
stem=product
product_code=
upgrade_code=
version=
defines=
while [ $# -gt 1 ]; do
    case $1 in
        -o) out=$2; shift 2 ;;
        -D)
            case $2 in
                Product=*) product=${2#Product=} ;;
                Stem=*) stem=${2#Stem=} ;;
                ProductCode=*) product_code=${2#ProductCode=} ;;
                UpgradeCode=*) upgrade_code=${2#UpgradeCode=} ;;
                Version=*) version=${2#Version=} ;;
                *=*) ;;
                *) echo "$usage" >&2; exit 2 ;;
            esac
            defines="$defines
$2"
            shift 2
            ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
files=$1
if [ -z "$out" ] || [ -z "$files" ] || [ ! -d "$files" ]; then
    echo "$usage" >&2
    exit 2
fi
case $out in
    /*) ;;
    *) out=$(pwd)/$out ;;
esac
for tool in wixl msibuild msiinfo od awk sha256sum; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "build-msi.sh: $tool not found (Debian: apt-get install wixl msitools)" >&2
        exit 1
    fi
done
if [ -n "${SOURCE_DATE_EPOCH+set}" ]; then
    case $SOURCE_DATE_EPOCH in
        '' | *[!0-9]*)
            echo "build-msi.sh: SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'" >&2
            exit 2
            ;;
    esac
    built=$SOURCE_DATE_EPOCH
else
    built=$(date +%s)
fi

# A GUID named by the bytes on stdin: the first 128 bits of their SHA-256,
# with the version (8, RFC 9562's custom kind) and variant bits set.
hash_guid() {
    sha256sum | awk '{
        h = toupper($1)
        variant = substr("89AB", (index("0123456789ABCDEF", substr(h, 17, 1)) - 1) % 4 + 1, 1)
        printf "%s-%s-8%s-%s%s-%s\n", substr(h, 1, 8), substr(h, 9, 4), substr(h, 14, 3),
            variant, substr(h, 18, 3), substr(h, 21, 12)
    }'
}

# The value langselect.wxs defines for NAME when no -D gives one.
wxs_default() {
    sed -n "s/.*<?define $1 = \"\\([^\"]*\\)\"?>.*/\\1/p" "$here/langselect.wxs"
}

# Written as the package writes GUIDs, so that {x} and X name one product.
example_code=$(wxs_default UpgradeCode)
upgrade_code=$(printf '%s' "${upgrade_code:-$example_code}" | tr -d '{}' | tr '[:lower:]' '[:upper:]')
if [ "$upgrade_code" = "$example_code" ]; then
    echo "build-msi.sh: warning: UpgradeCode $upgrade_code is the example's: give every product its own (-D UpgradeCode=<GUID>, from uuidgen), and keep it" >&2
fi
if [ -z "$product_code" ]; then
    product_code=$(printf 'ProductCode\n%s\n%s\n' "$upgrade_code" "${version:-$(wxs_default Version)}" |
        hash_guid)
    defines="$defines
ProductCode=$product_code"
fi

# wixl takes Source paths relative to the current folder only.  The defines
# go on one per line, so values with blanks stay whole.
(
    cd "$files"
    set --
    old_ifs=$IFS
    IFS='
'
    for define in $defines; do
        set -- "$@" -D "$define"
    done
    IFS=$old_ifs
    wixl -a x64 "$@" -o "$out" "$here/langselect.wxs"
)

# SQL string literal: single quotes doubled.
quote() {
    printf "'%s'" "$(printf '%s' "$1" | sed "s/'/''/g")"
}

# The version of a PE file's version block (VS_FIXEDFILEINFO, found by its
# signature 0xFEEF04BD), as a.b.c.d; nothing for a file without one.
pe_version() {
    od -An -v -tx1 "$1" | awk '
        { for (i = 1; i <= NF; i++) b[n++] = $i }
        END {
            for (i = 0; i + 16 <= n; i++)
                if (b[i] == "bd" && b[i+1] == "04" && b[i+2] == "ef" && b[i+3] == "fe") {
                    ms = hex(b[i+11] b[i+10]) "." hex(b[i+9] b[i+8])
                    ls = hex(b[i+15] b[i+14]) "." hex(b[i+13] b[i+12])
                    print ms "." ls
                    exit
                }
        }
        function hex(s,   v, k) {
            v = 0
            for (k = 1; k <= length(s); k++)
                v = v * 16 + index("0123456789abcdef", substr(s, k, 1)) - 1
            return v
        }'
}

# (The backquotes are SQL's.)
# shellcheck disable=SC2016
msibuild "$out" -q 'CREATE TABLE `DrLocator` (`Signature_` CHAR(72) NOT NULL, `Parent` CHAR(72), `Path` CHAR(255), `Depth` SHORT PRIMARY KEY `Signature_`, `Parent`, `Path`)'

# Each file's own version; the File table names them, one per line after the
# three header lines: File, Component_, FileName, ...
msiinfo export "$out" File | tail -n +4 | while IFS='	' read -r id _ name _; do
    name=${name#*|} # a long name follows the short one
    version=$(pe_version "$files/$name")
    if [ -n "$version" ]; then
        msibuild "$out" -q "UPDATE \`File\` SET \`Version\` = $(quote "$version") WHERE \`File\` = $(quote "$id")"
    fi
done

# The packs, in the File table's order: every file <stem>.<ext> but the guide
# file.  KEYPACK is the first, unless the default in force is one of them
# (~= compares ignoring case, as the program does).
packs=$(msiinfo export "$out" File | tail -n +4 | tr -d '\r' |
    awk -F '\t' -v stem="$stem" '{ name = $3; sub(/^[^|]*\|/, "", name); print $8 "\t" name }' |
    sort -n | cut -f 2 | while IFS= read -r name; do
        ext=${name#"$stem".}
        if [ "$ext" != "$name" ] && [ -n "$ext" ] && [ "$ext" != lng ] && [ "$ext" != LNG ]; then
            printf '%s\n' "$ext"
        fi
    done)
first_pack=$(printf '%s\n' "$packs" | head -n 1)
if [ -z "$first_pack" ]; then
    echo "build-msi.sh: the package installs no pack $stem.<ext>" >&2
    exit 1
fi
shipped=$(printf '%s\n' "$packs" | while IFS= read -r ext; do
    printf ' OR DEFLANGUAGE~="%s"' "$ext"
done)
shipped=${shipped# OR }

# The family's values.  Each of "deflanguage" and "QueltoTitle" has a
# component whose code every product of the family shares (Windows Installer
# keeps it while any product that installed it is installed, and removes its
# rows with the last of them), holding the value (its name a property,
# FAMILYDEFAULTNAME or FAMILYTITLENAME, which is the value's own name in
# every install, repair and upgrade) and the note under SOFTWARE\KAVLO\Written
# of what the family wrote, which is its key path.  By Windows Installer's
# rules:
#   - the condition is judged once, when a product is first installed (not
#     Transitive: judged again on a repair, a false one would remove the
#     component, and the value with it, even for the other products): a
#     product joins where the value is missing or the family noted one
#     (NOT FAMILYDEFLANGUAGE OR WRITTENDEFLANGUAGE), never over a value the
#     administrator set before any product;
#   - NeverOverwrite: where the key path, the note, is there, the component is
#     not installed or reinstalled (the product still counts among its users),
#     so a value is written only by a first install that finds neither value
#     nor note; no repair, reinstall, minor update or upgrade writes it again,
#     whether the value still holds what was noted, was changed, or was
#     deleted since;
#   - where the component is written all the same (Wine's msi reinstalls it
#     on a repair), the value is written with the text it holds (DEFLANGUAGE
#     takes the machine's value, FAMILYDEFLANGUAGE, where there is one) and
#     the note with the note's (FAMILYDEFAULTNOTE: WRITTENDEFLANGUAGE where
#     there is one, else DEFLANGUAGE), so that a changed value still differs
#     from its note afterwards;
#   - the last product's removal removes the rows: the note, and the value
#     only where it still holds what was noted: where it does not (changed or
#     deleted), the removing session's name property names a value no one
#     has, so the administrator's value stays.  That name is set only in a
#     session that removes the product (REMOVE="ALL"), where nothing is
#     written.
kept_suffix=" (not written by the family: kept)"

# Components: 256 is 64-bit, 128 NeverOverwrite, 16 Permanent, 4 a registry
# key path.  The guide file's component is installed only where there is no
# guide file, and never removed with a product (Permanent), so that
# removing the old version in an upgrade keeps it, whether the old version
# goes before or after the new one is in place.
# Custom action type 51 sets a property.
# Searches: RegLocator type 0 is a folder, 2 a value as stored, +16 the
# 64-bit registry view.
msibuild "$out" \
    -q "UPDATE \`Component\` SET \`Attributes\` = 400, \`Condition\` = 'NOT GUIDEFILE' WHERE \`Component\` = 'GuideFile'" \
    -q "UPDATE \`Component\` SET \`Attributes\` = 388, \`Condition\` = 'NOT FAMILYDEFLANGUAGE OR WRITTENDEFLANGUAGE' WHERE \`Component\` = 'FamilyDefaultLanguage'" \
    -q "UPDATE \`Component\` SET \`Attributes\` = 388, \`Condition\` = 'NOT FAMILYTITLE OR WRITTENTITLE' WHERE \`Component\` = 'FamilyTitle'" \
    -q "UPDATE \`CustomAction\` SET \`Type\` = 51 WHERE \`Type\` = 2099" \
    -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('KEYPACK', $(quote "$first_pack"))" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('ChooseShippedDefault', 51, 'KEYPACK', '[DEFLANGUAGE]')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('ChooseShippedDefault', $(quote "$shipped"), 993)" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('KeepOtherDefault', 51, 'FAMILYDEFAULTNAME', $(quote "deflanguage$kept_suffix"))" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('KeepOtherDefault', 'REMOVE~=\"ALL\" AND FAMILYDEFLANGUAGE <> WRITTENDEFLANGUAGE', 994)" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('KeepOtherTitle', 51, 'FAMILYTITLENAME', $(quote "QueltoTitle$kept_suffix"))" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('KeepOtherTitle', 'REMOVE~=\"ALL\" AND FAMILYTITLE <> WRITTENTITLE', 995)" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('NoteFamilyDefault', 51, 'FAMILYDEFAULTNOTE', '[DEFLANGUAGE]')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('NoteFamilyDefault', 996)" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('KeepFamilyDefaultNote', 51, 'FAMILYDEFAULTNOTE', '[WRITTENDEFLANGUAGE]')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('KeepFamilyDefaultNote', 'WRITTENDEFLANGUAGE', 997)" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('NoteFamilyTitle', 51, 'FAMILYTITLENOTE', '[TITLE]')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('NoteFamilyTitle', 998)" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('KeepFamilyTitleNote', 51, 'FAMILYTITLENOTE', '[WRITTENTITLE]')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('KeepFamilyTitleNote', 'WRITTENTITLE', 999)" \
    -q "INSERT INTO \`RegLocator\` (\`Signature_\`, \`Root\`, \`Key\`, \`Name\`, \`Type\`) VALUES ('PreviousFolder', 2, 'SOFTWARE\\KAVLO\\Products', $(quote "$product"), 16)" \
    -q "INSERT INTO \`RegLocator\` (\`Signature_\`, \`Root\`, \`Key\`, \`Name\`, \`Type\`) VALUES ('FamilyDefault', 2, 'SOFTWARE\\KAVLO\\Language', 'deflanguage', 18)" \
    -q "INSERT INTO \`RegLocator\` (\`Signature_\`, \`Root\`, \`Key\`, \`Name\`, \`Type\`) VALUES ('FamilyTitle', 2, 'SOFTWARE\\KAVLO\\Language', 'QueltoTitle', 18)" \
    -q "INSERT INTO \`RegLocator\` (\`Signature_\`, \`Root\`, \`Key\`, \`Name\`, \`Type\`) VALUES ('WrittenDefault', 2, 'SOFTWARE\\KAVLO\\Written', 'deflanguage', 18)" \
    -q "INSERT INTO \`RegLocator\` (\`Signature_\`, \`Root\`, \`Key\`, \`Name\`, \`Type\`) VALUES ('WrittenTitle', 2, 'SOFTWARE\\KAVLO\\Written', 'QueltoTitle', 18)" \
    -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('FAMILYDEFLANGUAGE', 'FamilyDefault')" \
    -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('FAMILYTITLE', 'FamilyTitle')" \
    -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('WRITTENDEFLANGUAGE', 'WrittenDefault')" \
    -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('WRITTENTITLE', 'WrittenTitle')" \
    -q "INSERT INTO \`Signature\` (\`Signature\`, \`FileName\`) VALUES ('GuideFile', $(quote "$stem.lng"))" \
    -q "INSERT INTO \`DrLocator\` (\`Signature_\`, \`Parent\`, \`Depth\`) VALUES ('GuideFile', 'PreviousFolder', 0)" \
    -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('PREVIOUSFOLDER', 'PreviousFolder')" \
    -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('GUIDEFILE', 'GuideFile')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('AppSearch', 50)" \
    -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 6601 WHERE \`Action\` = 'RemoveExistingProducts'" \
    -q "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('AppSearch', 50)"

secure=$(msiinfo export "$out" Property | awk -F '\t' '$1 == "SecureCustomProperties" { print $2 }')
secure="${secure:+$secure;}INSTALLDIR;DEFLANGUAGE;TITLE;PREVIOUSFOLDER;GUIDEFILE;FAMILYDEFLANGUAGE;FAMILYTITLE;WRITTENDEFLANGUAGE;WRITTENTITLE"
msibuild "$out" -q "UPDATE \`Property\` SET \`Value\` = $(quote "$secure") WHERE \`Property\` = 'SecureCustomProperties'"

# The summary information last, with a null package code first: the package
# code is then the hash of the package as it is, which any change of a table
# or a file's bytes or time changes.  The times in the exported table are the
# local time's, hence UTC here.
summary=$(mktemp -d)
trap 'rm -rf "$summary"' EXIT
stamp=$(TZ=UTC0 date -d "@$built" '+%Y/%m/%d %H:%M:%S')
write_summary() {
    TZ=UTC0 msiinfo export "$out" _SummaryInformation |
        awk -F '\t' -v OFS='\t' -v code="{$1}" -v stamp="$stamp" '
            NR > 3 && $1 == 9 { $2 = code "\r" }
            NR > 3 && ($1 == 12 || $1 == 13) { $2 = stamp "\r" }
            { print }' >"$summary/_SummaryInformation.idt"
    TZ=UTC0 msibuild "$out" -i "$summary/_SummaryInformation.idt"
}
write_summary 00000000-0000-0000-0000-000000000000
write_summary "$(hash_guid <"$out")"
