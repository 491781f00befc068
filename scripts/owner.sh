#!/bin/sh
# Says, in one line, when a run by this user cannot work in this build folder
# because an earlier run by another user (root, typically) left its files
# there: Wine takes only a prefix the user owns, and CTest must write its
# files.  Exit 1 then; 0 when the prefix is missing or this user's and every
# other path given is missing or writable.
#
#   owner.sh BUILD_DIR PREFIX [PATH...]
build=$1
prefix=$2
shift 2

stop() {
    name=$(stat -c %U "$1" 2>/dev/null)
    if [ "$(id -u)" -eq 0 ]; then
        advice="run it as $name, or give root a build folder of its own"
    else
        advice="to keep the build, as root run: chown -R $(id -un) $build; or build elsewhere"
    fi
    echo "$1 is $name's, from a run as $name, and $2: $advice (LANGSELECT_BUILD_DIR)." >&2
    exit 1
}

if [ -e "$prefix" ] && [ "$(stat -c %u "$prefix" 2>/dev/null)" != "$(id -u)" ]; then
    stop "$prefix" "Wine takes only a prefix of your own"
fi
for path in "$@"; do
    if [ -e "$path" ] && [ ! -w "$path" ]; then
        stop "$path" "this run cannot write it"
    fi
done
exit 0
