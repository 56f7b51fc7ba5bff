#!/usr/bin/env bash
# Builds the client, the pond and the tests, then runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# shellcheck source=deps.sh
source tools/deps.sh
vessara_install_deps

# Layers: nothing reaches upward.
if grep -rnE '#include "(app|ui|social|html|config|vessara_android)' src/platform; then
    echo "A platform adapter includes a layer above it." >&2
    exit 1
fi
if grep -rnE '#include "(app/(state|view|video|timer|layout|events)|social|html|vessara_android)' src/ui; then
    echo "The UI kit includes the application layer." >&2
    exit 1
fi

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
ctest --test-dir build --output-on-failure -j "$jobs" "$@"
