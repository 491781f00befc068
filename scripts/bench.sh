#!/bin/sh
# Measures how close langselect.exe runs to the floor the platform sets, and
# prints a table.  Not a test: it measures and prints, whatever the figures.
#
#   scripts/bench.sh
#
# The floor is tests/bench/floor_loop.cpp: a bare GUI exe that initialises the
# common controls, searches its folder for "<stem>.*" and reads the version
# translation of every entry.  Each case is an installation folder holding
# langselect.exe, the floor loop (under a name outside "<stem>.*"), a guide
# file with a key, a stored choice for that key, and the packs; the program
# runs with /res:<ext> and must exit 0 having stored that pack.
#
# Times come from tests/bench/bench_harness.cpp, which runs inside Wine and
# alternates the two command lines A B A B (after a warm-up), so no run pays
# for the Unix-side launcher or for starting the server.  Peak memory is the
# maximum resident size (/usr/bin/time) of `wine program`, the same for both.
#
# LANGSELECT_BUILD_DIR    build folder (default build-bench)
# LANGSELECT_BENCH_REF    build langselect.exe from this commit instead of the work tree
# LANGSELECT_BENCH_PAIRS  measured pairs per case (default 50; 30 for 1,000 packs)
# LANGSELECT_BENCH_ATTRIBUTE=1  also times variants of the floor loop and single
#                         platform calls, to attribute what costs beyond the floor
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
build=${LANGSELECT_BUILD_DIR:-$root/build-bench}
# Single runs scatter by 10-20 % on a shared machine, so it takes some 50
# pairs to pin a median ratio to a few per cent.
pairs=${LANGSELECT_BENCH_PAIRS:-50}
big_pairs=${LANGSELECT_BENCH_PAIRS:-30}
warmup=3
timeout_ms=60000
stem=product

lng_require_packages $LNG_BUILD_PACKAGES $LNG_WINE_PACKAGES time
mkdir -p "$build"
cd "$root"

# The release exe, as the default preset builds it, and the benchmark tools.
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
(cd "$source_dir" && cmake --preset default -B "$build/app" -DBUILD_TESTING=OFF) >"$build/app.configure.log" 2>&1 ||
    { cat "$build/app.configure.log"; exit 1; }
cmake --build "$build/app" -j "$(nproc)" >"$build/app.build.log" 2>&1 ||
    { cat "$build/app.build.log"; exit 1; }
cmake -S "$root/tests/bench" -B "$build/tools" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >"$build/tools.configure.log" 2>&1 ||
    { cat "$build/tools.configure.log"; exit 1; }
cmake --build "$build/tools" -j "$(nproc)" >"$build/tools.build.log" 2>&1 ||
    { cat "$build/tools.build.log"; exit 1; }
app=$build/app/langselect.exe
tools=$build/tools

# One warm prefix: the null graphics driver (no display at all; a run that
# opened a window would time out in the harness instead of showing it), then
# a persistent server and Wine's services, started with stdio detached.
prefix=$build/wineprefix
"$root/scripts/wine-run.sh" "$prefix" --ensure
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEARCH
unset DISPLAY
if ! wine reg query 'HKCU\Software\Wine\Drivers' /v Graphics </dev/null 2>/dev/null | grep -q null; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
fi
"$root/scripts/wine-run.sh" "$prefix" --stop
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1
trap '"$root/scripts/wine-run.sh" "$prefix" --stop' EXIT

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# make_installation FOLDER PACKS UNRELATED KEY: langselect.exe, the floor loop,
# the guide file holding KEY, PACKS packs ($stem.deu, .csy, .fra when PACKS
# is 3, else $stem.l0000 ...), and UNRELATED other files.
make_installation() {
    folder=$1
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$app" "$folder/langselect.exe"
    cp "$tools"/floor_loop*.exe "$folder/"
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

key3='{6B29FC40-CA47-1067-B31D-00DD010662DA}'
key100='{3F2504E0-4F89-11D3-9A0C-0305E82C3301}'
key1000='{21EC2020-3AEA-4069-A2DD-08002B30309D}'
echo "Preparing installations (3 packs; 100 packs + 1,000 files; 1,000 packs + 10,000 files)..."
make_installation "$build/inst3" 3 0 "$key3"
make_installation "$build/inst100" 100 1000 "$key100"
make_installation "$build/inst1000" 1000 10000 "$key1000"

log=$build/bench.log
: >"$log"
# measure NAME FOLDER KEY RESET EXPECT PAIRS A_TAIL [B_EXE]: langselect.exe
# A_TAIL against the floor loop (or B_EXE) in FOLDER; sets NAME_a, NAME_b,
# NAME_ratio in milliseconds.
measure() {
    name=$1 folder=$(windows_path "$2") key=$3 reset=$4 expect=$5 n=$6 tail=$7
    other=${8:-floor_loop.exe}
    echo "== $name: langselect.exe $tail vs $other ($n pairs)" >>"$log"
    if ! summary=$(wine "$tools/bench_harness.exe" "$n" "$warmup" "$timeout_ms" "$key" "$reset" \
        "$expect" "$folder\\langselect.exe $tail" "$folder\\$other $stem" </dev/null 2>>"$log" |
        tr -d '\r' | tee -a "$log" | grep '^summary'); then
        echo "measurement $name failed; see $log" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
    eval "$(echo "$summary" | sed 's/^summary //' | tr ' ' '\n' | sed "s/^/${name}_/")"
    if [ "$(eval echo "\$${name}_failed")" != 0 ]; then
        echo "measurement $name: a run failed; see $log" >&2
        grep -v '^pair\|^warm-up' "$log" | tail -n 20 >&2
        exit 1
    fi
}

# max_rss FOLDER COMMAND...: median over 5 runs of the maximum resident size
# in KiB of `wine FOLDER/COMMAND`; every run must exit 0.
max_rss() {
    folder=$1
    shift
    : >"$build/rss.all"
    for run in 1 2 3 4 5; do
        if ! /usr/bin/time -f '%M' -o "$build/rss.txt" timeout 60 wine "$folder/$@" \
            </dev/null >/dev/null 2>&1; then
            echo "memory run failed: $folder/$*" >&2
            return 1
        fi
        cat "$build/rss.txt" >>"$build/rss.all"
    done
    sort -n "$build/rss.all" | sed -n 3p
}

echo "Measuring..."
measure r3 "$build/inst3" "$key3" csy deu "$pairs" /res:deu
measure r100 "$build/inst100" "$key100" l0001 l0050 "$pairs" /res:l0050
measure r1000 "$build/inst1000" "$key1000" l0001 l0500 "$big_pairs" /res:l0500

wine reg add 'HKCU\SOFTWARE\KAVLO\Language' /v "$key3" /d csy /f </dev/null >/dev/null 2>&1
m3a=$(max_rss "$build/inst3" langselect.exe /res:deu) || exit 1
m3b=$(max_rss "$build/inst3" floor_loop.exe $stem) || exit 1
m1000a=$(max_rss "$build/inst1000" langselect.exe /res:l0500) || exit 1
m1000b=$(max_rss "$build/inst1000" floor_loop.exe $stem) || exit 1

size=$(stat -c %s "$app")
stripped=$build/langselect.stripped.exe
x86_64-w64-mingw32-strip -o "$stripped" "$app"
stripped_size=$(stat -c %s "$stripped")

if [ "$LANGSELECT_BENCH_ATTRIBUTE" = 1 ]; then
    echo "Attributing (floor variants)..."
    measure v3ole "$build/inst3" "$key3" csy deu "$pairs" /res:deu floor_loop_ole32.exe
    measure v1000g1 "$build/inst1000" "$key1000" l0001 l0500 "$big_pairs" /res:l0500 floor_loop_guide1.exe
    measure v1000g3 "$build/inst1000" "$key1000" l0001 l0500 "$big_pairs" /res:l0500 floor_loop_guide3.exe
    wine "$tools/platform_costs.exe" "$(windows_path "$build/inst3")" $stem </dev/null 2>&1 |
        tr -d '\r' >"$build/costs3.txt"
    wine "$tools/platform_costs.exe" "$(windows_path "$build/inst1000")" $stem </dev/null 2>&1 |
        tr -d '\r' >"$build/costs1000.txt"
fi

verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal) ? "met" : "MISSED" }'; }
kib() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1024 }'; }

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo
echo "langselect benchmark, $(date '+%Y-%m-%d %H:%M %Z')"
echo "Machine: $cpu, $(nproc) CPUs; $(wine --version 2>/dev/null); $(uname -sr)"
echo "Timing: median wall time by bench_harness.exe inside one warm prefix (persistent wineserver,"
echo "null graphics driver), A B A B after $warmup warm-up pairs; ratio = median of the pairs' A/B,"
echo "with its interquartile range."
echo
printf '%-44s %10s %10s %7s %13s %7s  %s\n' "case" "langselect" "floor" "ratio" "IQR" "goal" "result"
printf '%-44s %10s %10s %7s %13s %7s  %s\n' "--------------------------------------------" "----------" "----------" "-------" "-------------" "-------" "------"
row() {
    printf '%-44s %8.1fms %8.1fms %7.3f   %5.3f-%5.3f %7s  %s\n' "$1" \
        "$(eval echo "\$${2}_a_ms")" "$(eval echo "\$${2}_b_ms")" "$(eval echo "\$${2}_ratio")" \
        "$(eval echo "\$${2}_ratio_q1")" "$(eval echo "\$${2}_ratio_q3")" "$3" \
        "$([ -n "$3" ] && verdict "$(eval echo "\$${2}_ratio")" "${3#<=}")"
}
row "1. 3 packs, /res:deu ($pairs pairs)" r3 "<=1.05"
row "   100 packs + 1,000 files ($pairs pairs)" r100 ""
row "2. 1,000 packs + 10,000 files ($big_pairs pairs)" r1000 "<=1.05"
growth_a=$(awk -v a="$r1000_a_ms" -v b="$r100_a_ms" 'BEGIN { printf "%.2f", a / b }')
growth_b=$(awk -v a="$r1000_b_ms" -v b="$r100_b_ms" 'BEGIN { printf "%.2f", a / b }')
slope_a=$(awk -v a="$r1000_a_ms" -v b="$r100_a_ms" 'BEGIN { printf "%.3f", (a - b) / 900 }')
slope_b=$(awk -v a="$r1000_b_ms" -v b="$r100_b_ms" 'BEGIN { printf "%.3f", (a - b) / 900 }')
printf '%-44s %10s %10s\n' "   1,000-pack time / 100-pack time" "${growth_a}x" "${growth_b}x"
printf '%-44s %8sms %8sms\n' "   cost per added pack (100 -> 1,000)" "$slope_a" "$slope_b"
echo
printf '%-44s %10s %10s %7s %7s  %s\n' "peak memory (max RSS of wine program)" "langselect" "floor" "extra" "goal" "result"
mem_row() {
    extra=$(( $2 - $3 ))
    printf '%-44s %7sKiB %7sKiB %4sKiB %7s  %s\n' "$1" "$2" "$3" "$extra" "<=2MiB" "$(verdict "$extra" 2048)"
}
mem_row "3. run 1 (3 packs)" "$m3a" "$m3b"
mem_row "3. run 2 (1,000 packs + 10,000 files)" "$m1000a" "$m1000b"
echo
printf '%-44s %10s %10s %7s %7s  %s\n' "size" "bytes" "KiB" "" "goal" "result"
printf '%-44s %10s %10s %7s %7s  %s\n' "3. langselect.exe as built (-s)" "$size" "$(kib "$size")" "" "" ""
printf '%-44s %10s %10s %7s %7s  %s\n' "3. langselect.exe stripped" "$stripped_size" "$(kib "$stripped_size")" "" "<=64KiB" "$(verdict "$stripped_size" 65536)"

if [ "$LANGSELECT_BENCH_ATTRIBUTE" = 1 ]; then
    echo
    echo "Attribution: langselect.exe against variants of the floor loop"
    row "3 packs vs floor + LoadLibrary(ole32)" v3ole ""
    row "1,000 packs vs floor + 1 \"*.lng\" search" v1000g1 ""
    row "1,000 packs vs floor + 3 \"*.lng\" searches" v1000g3 ""
    echo
    echo "Single platform calls, in-process (platform_costs.exe), per call:"
    printf '%-50s %12s %12s\n' "" "3 packs" "1,000 packs"
    printf '%-50s %12s %12s\n' "" "" "+10,000 files"
    paste -d'|' "$build/costs3.txt" "$build/costs1000.txt" | awk -F'|' '
        { name = substr($1, 1, 48); sub(/ +$/, "", name)
          a = substr($1, 49); b = substr($2, 49); gsub(/^ +| +$/, "", a); gsub(/^ +| +$/, "", b)
          printf "  %-48s %12s %12s\n", name, a, b }'
fi
echo
echo "Every langselect.exe run exited 0 and stored the requested pack; runs logged in $log"
