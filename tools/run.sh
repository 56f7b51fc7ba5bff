#!/usr/bin/env bash
# Builds the client and starts it against the local demo deployment.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# shellcheck source=deps.sh
source tools/deps.sh
vessara_install_deps demo

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
# Only what the demo runs: the client, the pond and its cameras. The tests and
# benchmarks are built by tools/test.sh.
cmake --build build -j "$(nproc)" --target vessara pond pond-camera
# shellcheck source=client.sh
source tools/client.sh
vessara_client_env
if [ -x build/pond/pond ] && [ -f tools/demo.sh ]; then
    exec bash tools/demo.sh "$@"
fi
exec build/vessara "$@"
