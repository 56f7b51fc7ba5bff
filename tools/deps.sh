#!/usr/bin/env bash
# Installs what the client, the pond and the tests need, and only what is missing
# (the packaging tools too: the package's test builds, lints and installs it).
# Sourced by tools/run.sh and tools/test.sh; safe to run again and again.
set -euo pipefail

# What the demo runs: the client and its browser, the pond, soketi's Node.js and
# the video server with its publisher.
VESSARA_DEMO_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-webengine-dev
    qt6-httpserver-dev
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libyuv-dev
    nginx libnginx-mod-rtmp ffmpeg
    fonts-dejavu-core
)
# What the tests add: a headless X server and a session bus of their own,
# openssl's test server for resumed TLS sessions, and the packaging tools (the
# package's test builds, lints and installs it).
VESSARA_TEST_PACKAGES=(
    xvfb xauth dbus-daemon libxcb-xtest0-dev openssl
    dpkg-dev lintian desktop-file-utils appstream
)
# Only the benchmarks use these: the players measured beside the client
# (ffplay comes with ffmpeg), and the shaped link of bench_network (vde's hub
# and wirefilter for delay, nftables for loss). The client's build does not
# look for them.
VESSARA_BENCH_PACKAGES=(
    mpv
    vde-switch vde-wirefilter nftables
)

# The packages of `vessara_install_deps MODE` that are not installed.
vessara_missing_packages() {
    local wanted=("${VESSARA_DEMO_PACKAGES[@]}")
    if [ "${1:-all}" != demo ]; then
        wanted+=("${VESSARA_TEST_PACKAGES[@]}" "${VESSARA_BENCH_PACKAGES[@]}")
    fi
    local missing=()
    for p in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    # Node.js may come from elsewhere than Debian's packages; any npm will do.
    if ! command -v npm >/dev/null 2>&1; then
        missing+=(nodejs npm)
    fi
    echo "${missing[@]:-}"
}

# `vessara_install_deps demo` installs what the demo runs; with no argument, also
# what the tests and the benchmarks need.
vessara_install_deps() {
    local mode="${1:-all}"
    local missing
    missing=$(vessara_missing_packages "$mode")
    if [ -n "$missing" ]; then
        if [ "$(id -u)" -eq 0 ]; then
            echo "Installing: $missing"
            export DEBIAN_FRONTEND=noninteractive
            apt-get update -q
            # shellcheck disable=SC2086
            apt-get install -y -q --no-install-recommends $missing
        else
            echo "Some packages are missing. Run this once, then try again:"
            echo "  sudo apt-get install -y $missing"
            exit 1
        fi
    fi
    local root
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    if [ -f "$root/tools/soketi/package.json" ]; then
        vessara_install_soketi "$root"
    fi
    if [ "$mode" != demo ] && [ -f "$root/tools/pusherjs/package.json" ]; then
        vessara_install_npm_package "$root" pusherjs "pusher-js (for the push benchmark)" \
            node_modules/pusher-js/package.json
    fi
}

# A package description of tools/NAME installed from npm into .deps/NAME (outside
# git); reinstalled only when the description changes or `installed` (a path
# under .deps/NAME) is missing.
vessara_install_npm_package() {
    local root="$1" name="$2" what="$3" installed="$4"
    local dest="$root/.deps/$name"
    mkdir -p "$dest"
    if ! cmp -s "$root/tools/$name/package.json" "$dest/package.json" \
        || [ ! -e "$dest/$installed" ]; then
        cp "$root/tools/$name/package.json" "$dest/package.json"
        echo "Installing $what from npm"
        (cd "$dest" && npm install --no-audit --no-fund --no-package-lock --loglevel=error)
    fi
}

# soketi, from npm, into .deps/soketi.
vessara_install_soketi() {
    vessara_install_npm_package "$1" soketi soketi node_modules/.bin/soketi
}
