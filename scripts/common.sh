# shellcheck shell=sh
# Shared by the scripts: the owner check (from scripts/owner.sh), the set-up check, the build, the
# virtual display, and (from scripts/steps.sh, which the suite's shell
# tests share) `fail` and `run`.  Source it after setting `root` to the
# checkout's top folder (by default the folder above the running script's).
root=${root:-$(cd "$(dirname "$0")/.." && pwd)}
# shellcheck source=scripts/steps.sh
. "$root/scripts/steps.sh"

# Everything any script needs, by purpose; scripts/setup.sh installs them all.
# lng_packages GROUP... prints the packages of the groups named.
lng_packages() {
    for group in "$@"; do
        case $group in
            build) printf ' %s' cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools \
                binutils-mingw-w64-x86-64 googletest ;;
            wine) printf ' %s' wine64 wine fonts-wine xvfb x11-utils util-linux ;;
            fuzz) printf ' %s' clang libclang-rt-14-dev ;;
            # uuid-runtime: uuidgen, for a product's UpgradeCode (packaging/README.md).
            installers) printf ' %s' nsis wixl msitools uuid-runtime ;;
            tools) printf ' %s' locales time imagemagick g++ ;;
            # scripts/release.sh and its tests: the archive, signing, the commit's time.
            release) printf ' %s' git zip unzip osslsigncode openssl ;;
            all) lng_packages build wine fuzz installers tools release ;;
            *) printf ' %s' "$group" ;;
        esac
    done
}
# The glibc locales the tests also run under.
LNG_LOCALES="de_DE.UTF-8 ja_JP.UTF-8"

# Prints the packages named that are not installed.  ImageMagick counts as
# there when a convert command is (the demo can do without its PNG).
lng_missing_packages() {
    for package in "$@"; do
        if [ "$package" = imagemagick ] && command -v convert >/dev/null 2>&1; then
            continue
        fi
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            printf ' %s' "$package"
        fi
    done
}

# Prints the locales of LNG_LOCALES that are not generated.
lng_missing_locales() {
    generated=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]')
    for name in $LNG_LOCALES; do
        short=$(printf '%s' "$name" | sed 's/\.UTF-8$/.utf8/' | tr '[:upper:]' '[:lower:]')
        printf '%s\n' "$generated" | grep -qx "$short" || printf ' %s' "$name"
    done
}

# lng_require_packages [--locales] GROUP-OR-PACKAGE...: makes sure the
# packages (and with --locales the test locales) are there: as root by
# running scripts/setup.sh, which installs everything every script needs;
# otherwise it names what is missing and stops.
lng_require_packages() {
    locales=""
    if [ "$1" = "--locales" ]; then
        shift
        locales=$(lng_missing_locales)
    fi
    # The names are plain words: split on purpose.
    # shellcheck disable=SC2046
    set -- $(lng_packages "$@")
    missing=$(lng_missing_packages "$@")
    [ -z "$missing$locales" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Missing:$missing$locales; running scripts/setup.sh"
        sh "$root/scripts/setup.sh"
        missing=$(lng_missing_packages "$@")
        [ -z "$missing" ] || fail "still missing after scripts/setup.sh:$missing"
    else
        fail "missing:$missing$locales. As root, run: scripts/setup.sh"
    fi
}

# The owner check, lng_own_folders (scripts/owner.sh).
# shellcheck source=scripts/owner.sh
. "$root/scripts/owner.sh"

# lng_build BUILD [TARGET...]: configures the preset LANGSELECT_PRESET
# (default: default) into BUILD and builds everything, or only the targets
# named.  The configure output goes to BUILD/configure.log and is shown only
# when it fails.  The caller has checked BUILD with lng_own_folders.
lng_build() {
    lng_build_dir=$1
    shift
    mkdir -p "$lng_build_dir"
    (cd "$root" && run --log "$lng_build_dir/configure.log" "configuring $lng_build_dir" \
        cmake --preset "${LANGSELECT_PRESET:-default}" -B "$lng_build_dir")
    if [ $# -gt 0 ]; then
        set -- --target "$@"
    fi
    cmake --build "$lng_build_dir" -j "$(nproc)" "$@"
}

# lng_windows_path PREFIX PATH: the Windows path Wine gives the Unix PATH in
# PREFIX (winepath -w), without the line end.
lng_windows_path() {
    "$root/scripts/wine-run.sh" "$1" winepath -w "$2" </dev/null 2>/dev/null | tr -d '\r'
}

# Starts a private Xvfb on a display number it picks itself (-displayfd) and
# exports DISPLAY; the caller stops it with lng_stop_display.
lng_start_display() {
    lng_display_file=$(mktemp -d)/display
    sh "$root/scripts/display.sh" start "$lng_display_file" >/dev/null || return 1
    DISPLAY=$(head -n 1 "$lng_display_file")
    export DISPLAY
}

lng_stop_display() {
    [ -n "$lng_display_file" ] || return 0
    sh "$root/scripts/display.sh" stop "$lng_display_file"
    rmdir "$(dirname "$lng_display_file")" 2>/dev/null || true
    lng_display_file=""
}
