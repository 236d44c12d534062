#!/usr/bin/env bash
# The main job: builds what it needs and runs the whole road on this machine
# with the stand-in: install, a video program (the viewer) in its own
# process, the real bridge in Node pushing an animated test pattern, stop,
# cleanup and uninstall, then a summary with two snapshots.
#   ./scripts/demo.sh [--seconds N] [--out DIR]
# The in-process preview of earlier steps stays available:
#   cmake --build build --target kestro-preview && build/tools/kestro-preview
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KESTRO_BUILD_DIR:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target KestroLiveCameraExtension kestro-viewer KestroCameraBridge >/dev/null
KESTRO_BUILD_DIR="$build" exec node tools/demo.js "$@"
