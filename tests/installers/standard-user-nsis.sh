#!/bin/sh
# Lays out an NSIS folder (for makensis's NSISDIR) that is the system's, but
# for the amd64-unicode UserInfo plug-in, which is PLUGIN.
#
#   sh standard-user-nsis.sh SYSTEM_NSISDIR FOLDER PLUGIN
# shellcheck source=scripts/steps.sh
. "$(dirname "$0")/../../scripts/steps.sh"
set -e
system=$1
folder=$2
plugin=$3
rm -rf "$folder"
mkdir -p "$folder/Plugins/amd64-unicode"
for entry in "$system"/*; do
    [ "$(basename "$entry")" = Plugins ] || ln -s "$entry" "$folder/"
done
for entry in "$system"/Plugins/amd64-unicode/*; do
    [ "$(basename "$entry")" = UserInfo.dll ] || ln -s "$entry" "$folder/Plugins/amd64-unicode/"
done
cp "$plugin" "$folder/Plugins/amd64-unicode/UserInfo.dll"
