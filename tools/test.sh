#!/usr/bin/env bash
# Builds the client, the pond and the tests, and the client alone as a packager
# builds it; then runs every test; then the tests labelled "sanitized" again,
# built with the sanitizers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# shellcheck source=deps.sh
source tools/deps.sh
vessara_install_deps

jobs=$(nproc)
# Warnings fail the build here (and in the sanitized build below), tests and
# benchmarks included.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSARA_WERROR=ON
cmake --build build -j "$jobs"

# The client alone, as a packager builds it: without the pond, the tests and
# the web program it asks for none of Qt HttpServer, Qt Test and QtWebEngine.
cmake -S . -B build-client -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSARA_WERROR=ON \
    -DVESSARA_POND=OFF -DVESSARA_TESTS=OFF -DVESSARA_WEB=OFF
if grep -E '^Qt6(HttpServer|Test|WebEngineWidgets|WebEngineCore)_DIR:' build-client/CMakeCache.txt; then
    echo "test: the client-only build asked for a module it does not use" >&2
    exit 1
fi
cmake --build build-client -j "$jobs"

export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
ctest --test-dir build --output-on-failure -j "$jobs" "$@"

# The tests labelled "sanitized" once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: a memory error, a leak or undefined behaviour
# ends its test with a failure. Each test is its own target.
sanitized=$(ctest --test-dir build -N -L sanitized | sed -n 's/^ *Test *#[0-9]*: *//p')
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESSARA_SANITIZE=ON \
    -DVESSARA_WERROR=ON
# shellcheck disable=SC2086
cmake --build build-asan -j "$jobs" --target $sanitized
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L sanitized "$@"
