#!/bin/sh
# The owner check: before a run writes anything, every file under the
# folders it uses must be the running user's, and a folder not made yet must
# be one it would make in a folder of this user's or root's (such as /tmp).
# Wine takes only a prefix of the user's own, a file another user left
# cannot be rewritten, and root, who can write anything, would otherwise
# leave root's files in a plain user's tree.  A refusal is one line naming
# the other user's file and the folders, and exit 1.
#
#   owner.sh FOLDER...   the check on its own (CMake's configure and CTest
#                        run it on the tests' prefix and CTest's files)
#
# The scripts source it (through scripts/common.sh) and call
# lng_own_folders FOLDER... with the folders they use.

# lng_own_folders FOLDER...: the check, on the folders a run uses; the
# refusal names them.
lng_own_folders() {
    me=$(id -u)
    for folder in "$@"; do
        if [ -e "$folder" ]; then
            other=$(find "$folder" ! -user "$me" -print -quit 2>/dev/null)
        else
            other=$(dirname "$folder")
            while [ ! -e "$other" ]; do other=$(dirname "$other"); done
            owner=$(stat -c %u "$other")
            if [ "$owner" = "$me" ] || [ "$owner" = 0 ]; then
                other=""
            fi
        fi
        [ -z "$other" ] || lng_refuse_folders "$other" "$@"
    done
}

# lng_refuse_folders PATH FOLDER...: the refusal of lng_own_folders, PATH
# being the other user's.
lng_refuse_folders() {
    path=$1
    shift
    owner=$(stat -c %U "$path" 2>/dev/null)
    used=$(printf ', %s' "$@")
    used=${used#, }
    # Files left under a folder of this run can be given back; a folder that
    # would be made in another user's folder needs a folder elsewhere.
    inside=""
    for folder in "$@"; do
        case $path in
            "$folder" | "$folder"/*) inside=$folder && break ;;
        esac
    done
    if [ "$(id -u)" -eq 0 ]; then
        advice="run it as $owner, or give root a folder of its own (LANGSELECT_BUILD_DIR)"
    elif [ -n "$inside" ]; then
        advice="to keep the build, as root run: chown -R $(id -un) $inside; or use another folder (LANGSELECT_BUILD_DIR)"
    else
        advice="use a folder of your own (LANGSELECT_BUILD_DIR)"
    fi
    fail "stopped before writing anything: $path is $owner's and this run is" \
         "$(id -un)'s (it uses $used): $advice."
}

if [ "${0##*/}" = owner.sh ]; then
    # shellcheck source=scripts/steps.sh
    . "$(dirname "$0")/steps.sh"
    lng_own_folders "$@"
fi
