# Shared by the scripts: package checks, the build, the virtual display.
# Source it; it expects `root` to be the checkout's top folder.

# Installs the Debian packages named when missing (as root), or prints the
# exact apt-get line and fails.
lng_require_packages() {
    missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing:$missing"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
        exit 1
    fi
}

LNG_BUILD_PACKAGES="cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 googletest"
LNG_WINE_PACKAGES="wine64 wine fonts-wine xvfb x11-utils util-linux"
LNG_FUZZ_PACKAGES="clang libclang-rt-14-dev"

# Configures and builds the default preset into $build: everything, or only
# the targets named.
lng_build() {
    mkdir -p "$build"
    cmake --preset default -B "$build" >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log" >&2; return 1; }
    if [ $# -gt 0 ]; then
        set -- --target "$@"
    fi
    cmake --build "$build" -j "$(nproc)" "$@"
}

# Starts a private Xvfb on a free display and exports DISPLAY; the caller
# stops it with lng_stop_display.
lng_start_display() {
    n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    lng_xvfb_pid=$!
    export DISPLAY=":$n"
    tries=0
    until xdpyinfo >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$lng_xvfb_pid" 2>/dev/null; then
            echo "Xvfb did not start on $DISPLAY" >&2
            return 1
        fi
        sleep 0.1
    done
}

lng_stop_display() {
    [ -n "$lng_xvfb_pid" ] && kill "$lng_xvfb_pid" 2>/dev/null
    wait "$lng_xvfb_pid" 2>/dev/null || true
    lng_xvfb_pid=""
}
