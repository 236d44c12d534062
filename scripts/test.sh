#!/usr/bin/env bash
# Builds everything and runs every test. KESTRO_SANITIZE=address|thread picks a
# sanitizer build (in build-address/ or build-thread/).
set -euo pipefail
cd "$(dirname "$0")/.."
san="${KESTRO_SANITIZE:-}"
build="${KESTRO_BUILD_DIR:-build${san:+-$san}}"
jobs="$(nproc)"

cmake -S . -B "$build" -DKESTRO_SANITIZE="$san" -DKESTRO_WERROR="${KESTRO_WERROR:-ON}" >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
