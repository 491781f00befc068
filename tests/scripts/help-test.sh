#!/bin/sh
# Every shell script of the source tree answers --help with its usage and
# does nothing else: exit 0, its opening comment on the output, nothing on
# the error output, none of the tools a script runs started (cmake, ctest,
# wine, Xvfb, apt-get, ...: stand-ins that say so come first on PATH), and
# nothing written in its working folder.  The scripts are found in the tree
# (what git ignores and build folders left out), so a new one is checked too.
#
#   help-test.sh SOURCE WORK
set -u
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/../../scripts/steps.sh"
source=${1:?help-test.sh needs SOURCE}
work=${2:?help-test.sh needs WORK}

rm -rf "$work"
mkdir -p "$work/stand-ins" "$work/here" || fail "cannot make $work"
for tool in cmake ctest make wine wine64 wineserver wineboot Xvfb xdpyinfo apt-get dpkg \
    dpkg-query locale-gen git makensis wixl msibuild msiinfo zip unzip osslsigncode \
    openssl convert import clang x86_64-w64-mingw32-g++ g++ flock timeout; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$work/started" >"$work/stand-ins/$tool"
    chmod +x "$work/stand-ins/$tool"
done

# In a checkout, the files git tracks or would track: what git ignores (build
# folders, a benchmark's copy of an older tree) is not the tree's.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    scripts=$(git -C "$source" ls-files --cached --others --exclude-standard -- '*.sh' |
        sed "s|^|$source/|" | LC_ALL=C sort)
else
    scripts=$(find "$source" \( -name .git -o -exec test -e '{}/CMakeCache.txt' ';' \) -prune \
        -o -name '*.sh' -type f -print | LC_ALL=C sort)
fi
scripts="$scripts $source/.ci/run"
count=0
for script in $scripts; do
    name=${script#"$source"/}
    rm -f "$work/started"
    (cd "$work/here" && PATH="$work/stand-ins:$PATH" sh "$script" --help \
        >"$work/out" 2>"$work/err" </dev/null)
    status=$?
    [ "$status" -eq 0 ] || fail "$name --help exited with $status:$(echo; cat "$work/out" "$work/err")"
    [ ! -s "$work/err" ] || fail "$name --help wrote errors:$(echo; cat "$work/err")"
    [ ! -f "$work/started" ] || fail "$name --help started:$(echo; cat "$work/started")"
    [ -z "$(ls -A "$work/here")" ] || fail "$name --help wrote $(ls -A "$work/here")"
    # The usage is the script's opening comment: its second line, "# " taken off.
    first=$(sed -n '/^#!/d;/^# shellcheck /d;s/^# \{0,1\}//p;q' "$script")
    if [ ! -s "$work/out" ] || [ "$(head -n 1 "$work/out")" != "$first" ]; then
        fail "$name --help did not print its usage (first line \"$first\"):$(echo; cat "$work/out")"
    fi
    count=$((count + 1))
done
for expected in scripts/test.sh scripts/demo.sh scripts/wine-run.sh; do
    printf '%s\n' "$scripts" | grep -qx "$source/$expected" ||
        fail "$expected was not among the scripts found under $source: $scripts"
done
echo "$count scripts answer --help with their usage"
