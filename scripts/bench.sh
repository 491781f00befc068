#!/bin/sh
# Measures how close langselect.exe runs to the floor the platform sets and
# prints a table with a verdict per goal.  Not a test: it measures and prints,
# whatever the figures; it exits non-zero only when a figure could not be
# measured.  tools/bench/README.md explains the cases and the floor.
#
#   scripts/bench.sh
#
# This script builds the release exe and the benchmark tools, lays out the
# four installation folders, takes the peak memory of a few runs (the maximum
# resident size of `wine program`, by /usr/bin/time) and hands everything to
# the benchmark tool (tools/bench/bench.cpp), which runs inside Wine, times the
# cases and prints the table.
#
# LANGSELECT_BUILD_DIR    build folder (default build-bench)
# LANGSELECT_BENCH_REF    build langselect.exe from this commit instead of the work tree
# LANGSELECT_BENCH_PAIRS  measured pairs per case (default: each case's own, 20 to 100)
# LANGSELECT_BENCH_ATTRIBUTE=1  also times variants of the floor loop and single
#                         platform calls, to attribute what costs beyond the floor
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/common.sh
. "$root/scripts/common.sh"
build=${LANGSELECT_BUILD_DIR:-$root/build-bench}
stem=product
attempts=3

# Before anything is written: the build folder must be this user's.
lng_own_folders "$build"
lng_require_packages build wine time
mkdir -p "$build"

# The release exe, as the default preset builds it, from the work tree or a commit.
source_dir=$root
if [ -n "$LANGSELECT_BENCH_REF" ]; then
    source_dir=$build/src
    rm -rf "$source_dir"
    mkdir -p "$source_dir"
    git -C "$root" archive "$LANGSELECT_BENCH_REF" | tar -x -C "$source_dir"
fi
# A build folder configured from the other source (work tree or a commit) is made anew.
if [ -f "$build/app/CMakeCache.txt" ] &&
    ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$source_dir" "$build/app/CMakeCache.txt"; then
    rm -rf "$build/app"
fi
echo "Building langselect.exe and the benchmark tools in $build..."
(cd "$source_dir" && run --log "$build/app.configure.log" "configuring $build/app" \
    cmake --preset default -B "$build/app" -DBUILD_TESTING=OFF)
run --log "$build/app.build.log" "building $build/app" cmake --build "$build/app" -j "$(nproc)"
run --log "$build/tools.configure.log" "configuring $build/tools" \
    cmake -S "$root/tools/bench" -B "$build/tools" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
run --log "$build/tools.build.log" "building $build/tools" cmake --build "$build/tools" -j "$(nproc)"
app=$build/app/langselect.exe
tools=$build/tools
stripped=$build/langselect.stripped.exe
x86_64-w64-mingw32-strip -o "$stripped" "$app"

# One warm prefix with the null graphics driver (windows are made, shown and
# answered from outside, but nothing is drawn), then a persistent server and
# Wine's services, started with stdio detached.
prefix=$build/wineprefix
wine_run() {
    "$root/scripts/wine-run.sh" "$prefix" "$@"
}
unset DISPLAY
wine_run reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wine_run --start
trap 'wine_run --stop' EXIT

# make_installation FOLDER PACKS UNRELATED KEY: langselect.exe, the floor programs,
# the guide file holding KEY, PACKS packs ($stem.deu, .csy, .fra when PACKS
# is 3, else $stem.l0000 ...), and UNRELATED other files.
make_installation() {
    folder=$1
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$app" "$folder/langselect.exe"
    cp "$tools"/floor_*.exe "$folder/"
    printf '%s' "$4" >"$folder/$stem.lng"
    if [ "$2" -eq 3 ]; then
        cp "$tools/pack_0407.dll" "$folder/$stem.deu"
        cp "$tools/pack_0405.dll" "$folder/$stem.csy"
        cp "$tools/pack_040C.dll" "$folder/$stem.fra"
    else
        # Six languages in turn, each pack a copy of its language's template.
        seq -f '%04g' 0 $(($2 - 1)) | while read -r number; do
            case $((1${number} % 6)) in
                0) language=0407 ;; 1) language=0405 ;; 2) language=040C ;;
                3) language=0409 ;; 4) language=0411 ;; *) language=0419 ;;
            esac
            cp "$tools/pack_$language.dll" "$folder/$stem.l$number"
        done
    fi
    if [ "$3" -gt 0 ]; then
        (cd "$folder" && seq -f 'data%05g.dat' 0 $(($3 - 1)) | xargs touch)
    fi
}

# make_big_installation FOLDER KEY: the same with 100 packs of 16 MiB
# ($stem.l0000 ...). Laid out once and kept (1.6 GB): the programs and the
# guide file are written anew, the packs only when the pack they copy changed.
make_big_installation() {
    folder=$1
    mkdir -p "$folder"
    cp "$app" "$folder/langselect.exe"
    cp "$tools"/floor_*.exe "$folder/"
    printf '%s' "$2" >"$folder/$stem.lng"
    if ! cmp -s "$tools/pack_big.dll" "$folder/$stem.l0099"; then
        seq -f '%04g' 0 99 | while read -r number; do
            cp "$tools/pack_big.dll" "$folder/$stem.l$number"
        done
    fi
}

installations=$build/installations
echo "Laying out the installations (3 packs; 100 packs + 1,000 files; 1,000 packs + 10,000 files;"
echo "100 packs of 16 MiB)..."
make_installation "$installations/inst3" 3 0 '{6B29FC40-CA47-1067-B31D-00DD010662DA}'
make_installation "$installations/inst100" 100 1000 '{3F2504E0-4F89-11D3-9A0C-0305E82C3301}'
make_installation "$installations/inst1000" 1000 10000 '{21EC2020-3AEA-4069-A2DD-08002B30309D}'
make_big_installation "$installations/instbig" '{9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D}'

# memory NAME PROGRAM ARGS...: five runs of `wine PROGRAM ARGS`, each a line
# "NAME <maximum resident size in KiB>" in $memory; a run that still fails
# after $attempts tries gives "NAME failed".  Wine is called directly, in the
# prefix wine-run.sh made, so that only the program's own process is measured.
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEARCH
lng_utf8_locale
memory=$build/memory.txt
: >"$memory"
memory() {
    name=$1
    shift
    for _ in 1 2 3 4 5; do
        try=1
        until /usr/bin/time -f "$name %M" -o "$build/rss.txt" timeout 60 wine "$@" \
            </dev/null >/dev/null 2>&1; do
            if [ "$try" -ge "$attempts" ]; then
                echo "memory run failed $attempts times: $*" >&2
                echo "$name failed" >>"$memory"
                return 0
            fi
            try=$((try + 1))
        done
        cat "$build/rss.txt" >>"$memory"
    done
}
echo "Measuring peak memory..."
memory langselect-3 "$installations/inst3/langselect.exe" /res:deu
memory floor-3 "$installations/inst3/floor_loop.exe" "$stem"
memory langselect-1000 "$installations/inst1000/langselect.exe" /res:l0500
memory floor-1000 "$installations/inst1000/floor_loop.exe" "$stem"

set -- --installations "$(lng_windows_path "$prefix" "$installations")" \
    --program "$(lng_windows_path "$prefix" "$app")" \
    --stripped "$(lng_windows_path "$prefix" "$stripped")" \
    --memory "$(lng_windows_path "$prefix" "$memory")" \
    --log "$(lng_windows_path "$prefix" "$build/bench.log")"
[ -z "$LANGSELECT_BENCH_PAIRS" ] || set -- "$@" --pairs "$LANGSELECT_BENCH_PAIRS"
[ "$LANGSELECT_BENCH_ATTRIBUTE" != 1 ] || set -- "$@" --attribute
# The table, without Windows' line ends, passed on line by line so that the
# progress shows as it is made; the tool's exit code is the script's.
{
    status=0
    wine_run "$tools/bench.exe" "$@" </dev/null || status=$?
    echo "$status" >"$build/bench.status"
} | sed -u 's/\r$//'
exit "$(cat "$build/bench.status")"
