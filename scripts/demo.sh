#!/usr/bin/env bash
# The main job: builds what it needs and runs the camera on the stand-in with a
# simulated video program and producer, printing what the video program sees.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KESTRO_BUILD_DIR:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestro-preview >/dev/null
exec "$build/tools/kestro-preview" "$@"
