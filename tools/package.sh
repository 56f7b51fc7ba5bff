#!/usr/bin/env bash
# Builds the Debian package of the client: its own build folder, build-package,
# with the client, its web program and video module and nothing of the pond or
# the tests; the package lands there, as vessara_VERSION_ARCH.deb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# shellcheck source=deps.sh
source tools/deps.sh
vessara_install_deps

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSARA_POND=OFF \
    -DVESSARA_TESTS=OFF
cmake --build build-package -j "$(nproc)"
(cd build-package && cpack -G DEB)
