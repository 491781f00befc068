#!/bin/sh
# Measures how close langselect.exe runs to the floor the platform sets, and
# prints a table.  Not a test: it measures and prints, whatever the figures.
#
#   scripts/bench.sh
#
# The floor is tools/bench/floor_loop.cpp: a bare GUI exe that initialises the
# common controls, searches its folder for "<stem>.*" and reads the version
# translation of every entry; its dialog form (floor_dialog.exe) then shows
# the program's own dialog template with every language name in its list.
# Each case is an installation folder holding langselect.exe, the floor
# programs (under names outside "<stem>.*"), a guide file with a key, and the
# packs.  The /res:<ext> rows time the whole run, which must exit 0 having
# stored that pack; the dialog rows time the start until the dialog is shown
# with every name in its list, then press OK, which must store the choice.
#
# Times come from tools/bench/bench_harness.cpp, which runs inside Wine and
# alternates the two command lines A B A B (after a warm-up), so no run pays
# for the Unix-side launcher or for starting the server.  A start that fails
# on a loaded machine is tried again; a case that still cannot be measured is
# printed as failed, and only then does the script exit non-zero.  Peak memory
# is the maximum resident size (/usr/bin/time) of `wine program`, the same for
# both.
#
# LANGSELECT_BUILD_DIR    build folder (default build-bench)
# LANGSELECT_BENCH_REF    build langselect.exe from this commit instead of the work tree
# LANGSELECT_BENCH_PAIRS  measured pairs per case (default 50; 30 for 1,000 packs; for the
#                         dialog 100 with 3 packs and 20 with 1,000)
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
small_dialog_pairs=${LANGSELECT_BENCH_PAIRS:-100}
dialog_pairs=${LANGSELECT_BENCH_PAIRS:-20}
attempts=3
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
cmake -S "$root/tools/bench" -B "$build/tools" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >"$build/tools.configure.log" 2>&1 ||
    { cat "$build/tools.configure.log"; exit 1; }
cmake --build "$build/tools" -j "$(nproc)" >"$build/tools.build.log" 2>&1 ||
    { cat "$build/tools.build.log"; exit 1; }
app=$build/app/langselect.exe
tools=$build/tools

# One warm prefix: the null graphics driver (no display at all: windows are
# made, shown and answered from outside, but nothing is drawn), then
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

key3='{6B29FC40-CA47-1067-B31D-00DD010662DA}'
key100='{3F2504E0-4F89-11D3-9A0C-0305E82C3301}'
key1000='{21EC2020-3AEA-4069-A2DD-08002B30309D}'
echo "Preparing installations (3 packs; 100 packs + 1,000 files; 1,000 packs + 10,000 files)..."
make_installation "$build/inst3" 3 0 "$key3"
make_installation "$build/inst100" 100 1000 "$key100"
make_installation "$build/inst1000" 1000 10000 "$key1000"

log=$build/bench.log
: >"$log"
status=0
# measure NAME FOLDER KEY RESET EXPECT PAIRS A_TAIL [B_EXE [NAMES]]: langselect.exe
# A_TAIL against the floor loop (or B_EXE) in FOLDER, timed until exit, or with
# NAMES until the dialog shows that many names; sets NAME_a_ms, NAME_b_ms,
# NAME_ratio, NAME_ratio_q1, NAME_ratio_q3, NAME_measured and NAME_failed, or
# NAME_failed=all when no pair could be measured in $attempts tries.
measure() {
    name=$1 folder=$(windows_path "$2") key=$3 reset=$4 expect=$5 n=$6 tail=$7
    other=${8:-floor_loop.exe}
    command="$folder\\langselect.exe${tail:+ $tail}"
    try=1
    while :; do
        printf '== %s: %s vs %s (%s pairs%s), try %s\n' "$name" "$command" "$other" "$n" \
            "${9:+, until $9 names are shown}" "$try" >>"$log"
        summary=$(wine "$tools/bench_harness.exe" "$n" "$warmup" "$timeout_ms" "$key" "$reset" \
            "$expect" "$command" "$folder\\$other $stem" $9 </dev/null 2>>"$log" |
            tr -d '\r' | tee -a "$log" | grep '^summary' | grep -v ' measured=0 ') && break
        if [ "$try" -ge "$attempts" ]; then
            echo "measurement $name failed $attempts times; see $log" >&2
            eval "${name}_failed=all"
            status=1
            return 0
        fi
        try=$((try + 1))
    done
    eval "$(echo "$summary" | sed 's/^summary //' | tr ' ' '\n' | sed "s/^/${name}_/")"
    if [ "$(eval echo "\$${name}_failed")" != 0 ]; then
        echo "measurement $name: $(eval echo "\$${name}_failed") pairs failed and were left out; see $log" >&2
    fi
}

# max_rss FOLDER COMMAND...: median over 5 runs of the maximum resident size
# in KiB of `wine FOLDER/COMMAND`; every run must exit 0, and a failed run is
# tried again.  Prints "failed" when a run fails $attempts times.
max_rss() {
    folder=$1
    shift
    : >"$build/rss.all"
    for run in 1 2 3 4 5; do
        try=1
        until /usr/bin/time -f '%M' -o "$build/rss.txt" timeout 60 wine "$folder/$@" \
            </dev/null >/dev/null 2>&1; do
            if [ "$try" -ge "$attempts" ]; then
                echo "memory run failed $attempts times: $folder/$*" >&2
                echo failed
                return 0
            fi
            try=$((try + 1))
        done
        cat "$build/rss.txt" >>"$build/rss.all"
    done
    sort -n "$build/rss.all" | sed -n 3p
}

echo "Measuring..."
measure r3 "$build/inst3" "$key3" csy deu "$pairs" /res:deu
measure r100 "$build/inst100" "$key100" l0001 l0050 "$pairs" /res:l0050
measure r1000 "$build/inst1000" "$key1000" l0001 l0500 "$big_pairs" /res:l0500
# The dialog with a choice stored (OK stores it again), and on an
# installation's first run, with nothing stored (OK stores the first name).
measure d3 "$build/inst3" "$key3" csy csy "$small_dialog_pairs" "" floor_dialog.exe 3
measure d1000 "$build/inst1000" "$key1000" l0001 l0001 "$dialog_pairs" "" floor_dialog.exe 1000
measure n1000 "$build/inst1000" "$key1000" '!' '*' "$dialog_pairs" "" floor_dialog.exe 1000

wine reg add 'HKCU\SOFTWARE\KAVLO\Language' /v "$key3" /d csy /f </dev/null >/dev/null 2>&1
m3a=$(max_rss "$build/inst3" langselect.exe /res:deu)
m3b=$(max_rss "$build/inst3" floor_loop.exe $stem)
m1000a=$(max_rss "$build/inst1000" langselect.exe /res:l0500)
m1000b=$(max_rss "$build/inst1000" floor_loop.exe $stem)

size=$(stat -c %s "$app")
stripped=$build/langselect.stripped.exe
x86_64-w64-mingw32-strip -o "$stripped" "$app"
stripped_size=$(stat -c %s "$stripped")

if [ "$LANGSELECT_BENCH_ATTRIBUTE" = 1 ]; then
    echo "Attributing (floor variants)..."
    measure v3ole "$build/inst3" "$key3" csy deu "$pairs" /res:deu floor_loop_ole32.exe
    measure v1000g1 "$build/inst1000" "$key1000" l0001 l0500 "$big_pairs" /res:l0500 floor_loop_guide1.exe
    measure v1000g3 "$build/inst1000" "$key1000" l0001 l0500 "$big_pairs" /res:l0500 floor_loop_guide3.exe
    measure vd1000g2 "$build/inst1000" "$key1000" l0001 l0001 "$dialog_pairs" "" floor_dialog_guide2.exe 1000
    measure vn1000g3 "$build/inst1000" "$key1000" '!' '*' "$dialog_pairs" "" floor_dialog_guide3.exe 1000
    wine "$tools/platform_costs.exe" "$(windows_path "$build/inst3")" $stem </dev/null 2>&1 |
        tr -d '\r' >"$build/costs3.txt"
    wine "$tools/platform_costs.exe" "$(windows_path "$build/inst1000")" $stem </dev/null 2>&1 |
        tr -d '\r' >"$build/costs1000.txt"
fi

verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal) ? "met" : "MISSED" }'; }
kib() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1024 }'; }
value() { eval echo "\$${1}"; }

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo
echo "langselect benchmark, $(date '+%Y-%m-%d %H:%M %Z')"
echo "Machine: $cpu, $(nproc) CPUs; $(wine --version 2>/dev/null); $(uname -sr)"
echo "Timing: median wall time by bench_harness.exe inside one warm prefix (persistent wineserver,"
echo "null graphics driver), A B A B after $warmup warm-up pairs; ratio = median of the pairs' A/B,"
echo "with its interquartile range.  Dialog rows: start until the dialog is shown with every name."
echo
printf '%-50s %10s %10s %7s %13s %7s  %s\n' "case" "langselect" "floor" "ratio" "IQR" "goal" "result"
printf '%-50s %10s %10s %7s %13s %7s  %s\n' "--------------------------------------------------" "----------" "----------" "-------" "-------------" "-------" "------"
# row LABEL NAME GOAL: one measured case; a case that could not be measured
# says so, and one with left-out pairs says how many.
row() {
    failed=$(value "${2}_failed")
    if [ "$failed" = all ]; then
        printf '%-50s %10s %10s %7s %13s %7s  %s\n' "$1" "-" "-" "-" "-" "$3" "FAILED (not measured)"
        return
    fi
    result=""
    [ -n "$3" ] && result=$(verdict "$(value "${2}_ratio")" "${3#<=}")
    [ "$failed" != 0 ] && result="$result${result:+, }$failed of $(($(value "${2}_measured") + failed)) pairs failed"
    printf '%-50s %8.1fms %8.1fms %7.3f   %5.3f-%5.3f %7s  %s\n' "$1" \
        "$(value "${2}_a_ms")" "$(value "${2}_b_ms")" "$(value "${2}_ratio")" \
        "$(value "${2}_ratio_q1")" "$(value "${2}_ratio_q3")" "$3" "$result"
}
row "1. 3 packs, /res:deu ($pairs pairs)" r3 "<=1.05"
row "   100 packs + 1,000 files ($pairs pairs)" r100 ""
row "2. 1,000 packs + 10,000 files ($big_pairs pairs)" r1000 "<=1.05"
if [ "$r100_failed" != all ] && [ "$r1000_failed" != all ]; then
    growth_a=$(awk -v a="$r1000_a_ms" -v b="$r100_a_ms" 'BEGIN { printf "%.2f", a / b }')
    growth_b=$(awk -v a="$r1000_b_ms" -v b="$r100_b_ms" 'BEGIN { printf "%.2f", a / b }')
    slope_a=$(awk -v a="$r1000_a_ms" -v b="$r100_a_ms" 'BEGIN { printf "%.3f", (a - b) / 900 }')
    slope_b=$(awk -v a="$r1000_b_ms" -v b="$r100_b_ms" 'BEGIN { printf "%.3f", (a - b) / 900 }')
    printf '%-50s %10s %10s\n' "   1,000-pack time / 100-pack time" "${growth_a}x" "${growth_b}x"
    printf '%-50s %8sms %8sms\n' "   cost per added pack (100 -> 1,000)" "$slope_a" "$slope_b"
fi
row "4. dialog, 3 packs, choice stored ($small_dialog_pairs pairs)" d3 "<=1.05"
row "5. dialog, 1,000 packs + 10,000 files ($dialog_pairs pairs)" d1000 "<=1.05"
row "   the same with nothing stored ($dialog_pairs pairs)" n1000 "<=1.05"
echo
printf '%-50s %10s %10s %7s %7s  %s\n' "peak memory (max RSS of wine program)" "langselect" "floor" "extra" "goal" "result"
kib_text() { if [ "$1" = failed ]; then echo failed; else echo "${1}KiB"; fi; }
mem_row() {
    if [ "$2" = failed ] || [ "$3" = failed ]; then
        printf '%-50s %10s %10s %7s %7s  %s\n' "$1" "$(kib_text "$2")" "$(kib_text "$3")" "-" \
            "<=2MiB" "FAILED (not measured)"
        status=1
        return
    fi
    extra=$(($2 - $3))
    printf '%-50s %7sKiB %7sKiB %4sKiB %7s  %s\n' "$1" "$2" "$3" "$extra" "<=2MiB" "$(verdict "$extra" 2048)"
}
mem_row "3. run 1 (3 packs)" "$m3a" "$m3b"
mem_row "3. run 2 (1,000 packs + 10,000 files)" "$m1000a" "$m1000b"
echo
printf '%-50s %10s %10s %7s %7s  %s\n' "size" "bytes" "KiB" "" "goal" "result"
printf '%-50s %10s %10s %7s %7s  %s\n' "3. langselect.exe as built (-s)" "$size" "$(kib "$size")" "" "" ""
printf '%-50s %10s %10s %7s %7s  %s\n' "3. langselect.exe stripped" "$stripped_size" "$(kib "$stripped_size")" "" "<=64KiB" "$(verdict "$stripped_size" 65536)"

if [ "$LANGSELECT_BENCH_ATTRIBUTE" = 1 ]; then
    echo
    echo "Attribution: langselect.exe against variants of the floor loop"
    row "3 packs vs floor + LoadLibrary(ole32)" v3ole ""
    row "1,000 packs vs floor + 1 \"*.lng\" search" v1000g1 ""
    row "1,000 packs vs floor + 3 \"*.lng\" searches" v1000g3 ""
    row "dialog, 1,000 packs vs floor + 2 searches" vd1000g2 ""
    row "   nothing stored vs floor + 3 searches" vn1000g3 ""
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
if [ "$status" = 0 ]; then
    echo "Every figure was measured; runs logged in $log (a langselect.exe run counts only when it"
    echo "exited 0 and stored the expected pack)"
else
    echo "Some figures could not be measured; see $log"
fi
exit $status
