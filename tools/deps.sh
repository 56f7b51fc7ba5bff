#!/usr/bin/env bash
# Installs what the client, the pond and the tests need, and only what is missing.
# Sourced by tools/run.sh and tools/test.sh; safe to run again and again.
set -euo pipefail

VESSARA_APT_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-webengine-dev
    qt6-httpserver-dev
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libyuv-dev
    nginx libnginx-mod-rtmp ffmpeg
    xvfb xauth fonts-dejavu-core dbus-daemon libxcb-xtest0-dev
    openssl
)
# Only the benchmarks use these: the players measured beside the client
# (ffplay comes with ffmpeg), and the shaped link of bench_network (vde's hub
# and wirefilter for delay, nftables for loss). The client's build does not
# look for them.
VESSARA_BENCH_PACKAGES=(
    mpv
    vde-switch vde-wirefilter nftables
)

vessara_missing_packages() {
    local missing=()
    for p in "${VESSARA_APT_PACKAGES[@]}" "${VESSARA_BENCH_PACKAGES[@]}"; do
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

vessara_install_deps() {
    local missing
    missing=$(vessara_missing_packages)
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
    if [ -f "$root/tools/pusherjs/package.json" ]; then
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
