#!/bin/sh
# scripts/demo.sh, test.sh, fuzz.sh and bench.sh given a build folder
# (LANGSELECT_BUILD_DIR), and release.sh given an output folder (--out), that
# holds another user's files, or that would be made in another user's
# folder, stop at once: exit 1, one line on the error output naming the
# other user's file and the folders the script uses, and nothing written
# there.  A folder of this user's passes the same check.
#
#   owner-test.sh SOURCE WORK
#
# Run as root, "another user" is nobody (uid 65534), who gets a folder made
# for the test outside the build tree (whose every file must stay this
# user's, or the next script run there would refuse) and removed at the end.
# Run as a plain user, it is root, whose /usr/share serves as a build folder
# for the demo and the tests (the fuzz script's folder in it, /usr/share/fuzz,
# would be made in a folder of root's, which is allowed).
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/../../scripts/steps.sh"
set -u
source=$1
work=$2

rm -rf "$work"
mkdir -p "$work/mine" || fail "cannot make $work"
theirs=""
if [ "$(id -u)" -eq 0 ]; then
    scratch=$(mktemp -d) || fail "cannot make a scratch folder"
    trap 'rm -rf "$scratch"' EXIT
    trap 'exit 1' INT TERM
    theirs=$scratch/theirs
    mkdir -p "$theirs/build/Testing"
    echo "theirs" >"$theirs/build/CMakeCache.txt"
    chown -R 65534 "$theirs" || fail "cannot give $theirs to uid 65534"
    cases="$theirs/build $theirs/new"
    scripts="demo test fuzz bench release"
else
    cases="/usr/share"
    scripts="demo test bench release"
fi

# What is under the other user's folder: owners, sizes, times, names.
listing() {
    find "$1" -printf '%u %s %T@ %p\n' 2>/dev/null | LC_ALL=C sort
}

for build in $cases; do
    for script in $scripts; do
        case $script in
            demo) uses="$build/demo-prefix" ;;
            test) uses="$build/wineprefix" ;;
            fuzz) uses="$build/fuzz" ;;
            bench | release) uses="$build" ;;
        esac
        top=${theirs:-$build}
        listing "$top" >"$work/before"
        # A release or benchmark that went past a missing check would build
        # for minutes: a commit that does not exist and a release time that
        # is not one stop them soon after (the check comes first).
        if [ "$script" = release ]; then
            what="scripts/release.sh --out $build"
            SOURCE_DATE_EPOCH=not-a-time sh "$source/scripts/release.sh" --out "$build" \
                >"$work/out" 2>"$work/err" </dev/null
        else
            what="scripts/$script.sh with LANGSELECT_BUILD_DIR=$build"
            LANGSELECT_BUILD_DIR=$build LANGSELECT_BENCH_REF=refs/owner-test/none \
                sh "$source/scripts/$script.sh" >"$work/out" 2>"$work/err" </dev/null
        fi
        status=$?
        listing "$top" >"$work/after"
        said="$(cat "$work/out" "$work/err")"
        [ "$status" -eq 1 ] || fail "$what exited with $status, not 1:$(echo; echo "$said")"
        cmp -s "$work/before" "$work/after" ||
            fail "$what wrote in $top:$(echo; diff "$work/before" "$work/after")"
        [ ! -s "$work/out" ] || fail "$what printed more than its refusal:$(echo; echo "$said")"
        if [ "$(wc -l <"$work/err")" -ne 1 ] || [ -n "$(tail -c 1 "$work/err")" ]; then
            fail "$what did not refuse in one whole line:$(echo; cat -A "$work/err")"
        fi
        line=$(cat "$work/err")
        case $line in
            "$script.sh: stopped before writing anything: "*) ;;
            *) fail "$what refused with another line: $line" ;;
        esac
        for name in "$uses" "this run is $(id -un)'s"; do
            case $line in
                *"$name"*) ;;
                *) fail "$what did not say \"$name\": $line" ;;
            esac
        done
        echo "$what: $line"
    done
done

# The check CMake's configure and CTest run on the tests' prefix looks at
# every file in it, not only at its top: a prefix of this user's holding
# another user's file inside is refused in one line naming that file.  Only
# root can make such a prefix (as root, the other user is nobody again).
if [ -n "$theirs" ]; then
    deep=$scratch/deep
    mkdir -p "$deep/wineprefix/drive_c/users" || fail "cannot make $deep"
    echo "theirs" >"$deep/wineprefix/drive_c/users/user.reg"
    chown 65534 "$deep/wineprefix/drive_c/users/user.reg" || fail "cannot give a file to uid 65534"
    what="scripts/owner.sh on $deep/wineprefix"
    sh "$source/scripts/owner.sh" "$deep/wineprefix" "$deep/wineprefix.lock" "$deep/Testing" \
        >"$work/out" 2>"$work/err" </dev/null
    status=$?
    [ "$status" -eq 1 ] || fail "$what exited with $status, not 1:$(echo; cat "$work/out" "$work/err")"
    line=$(cat "$work/err")
    case $line in
        "owner.sh: stopped before writing anything: $deep/wineprefix/drive_c/users/user.reg is "*) ;;
        *) fail "$what did not name the other user's file inside the prefix: $line" ;;
    esac
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what did not refuse in one line:$(echo; cat "$work/err")"
    echo "$what: $line"
fi

# The same check passes for a folder of this user's, made or not yet made.
for own in "$work/mine" "$work/mine/not-yet"; do
    # shellcheck source=scripts/common.sh
    out=$( (root=$source && . "$source/scripts/common.sh" && lng_own_folders "$own") 2>&1) ||
        fail "a folder of this user's, $own, was refused: $out"
done
echo "Folders of this user's pass"
