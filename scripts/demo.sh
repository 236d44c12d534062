#!/usr/bin/env bash
# The main job: builds what it needs and runs the whole road on this machine
# with the stand-in: install, a video program (the viewer) in its own
# process, the real bridge in Node pushing an animated test pattern, stop,
# cleanup and uninstall, then a summary with two snapshots.
#   ./scripts/demo.sh [--seconds N] [--out DIR]
# The in-process preview of earlier steps stays available:
#   cmake --build build --target kestro-preview && build/tools/kestro-preview
set -euo pipefail
# The usage names the command as it was run, and --out is taken from where.
export KESTRO_DEMO_COMMAND="$0"
export KESTRO_DEMO_CWD="$PWD"
cd "$(dirname "$0")/.."
build="${KESTRO_BUILD_DIR:-build}"

for arg in "$@"; do
  case "$arg" in
    -h | --help) exec node tools/demo.js --help ;;
  esac
done
# A mistake in the options is refused now, not after the build.
node tools/demoOptions.js "$@"

# The build's progress: one line that rewrites itself on a terminal (cut to
# its width), a line per tenth when piped; the whole log when it fails.
build_log="$(mktemp -t kestro-demo-build.XXXXXX)"
build_group=""
began=""
cleanup() {
  # The build runs in a process group of its own: a signal ends all of it.
  if [ -n "$build_group" ]; then
    kill -TERM -- "-$build_group" 2>/dev/null || true
  fi
  rm -f "$build_log" ${began:+"$began"}
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
progress() {
  local line text percent shown=-10 width
  width="$(tput cols 2>/dev/null || echo 80)"
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$build_log"
    [[ $line =~ ^\[\ *([0-9]+)%\]\ (.*)$ ]] || continue
    percent="${BASH_REMATCH[1]}"
    if [ -t 1 ]; then
      text="   ${percent}%  ${BASH_REMATCH[2]}"
      printf '\r%s\033[K' "${text:0:width-1}"
    elif [ "$percent" -ge $((shown + 10)) ]; then
      shown="$percent"
      echo "   ${percent}%"
    fi
  done
  if [ -t 1 ]; then
    printf '\r\033[K'
  fi
}
# Later runs start at once: a build that checked everything that was there
# when it began leaves a stamp of that moment, and while nothing the build
# reads is newer, no build is asked for (even a build with nothing to do
# costs seconds on a busy machine).
stamp="$build/demo-build.stamp"
up_to_date() {
  local product
  [ -f "$stamp" ] || return 1
  for product in extension/KestroLiveCameraExtension tools/kestro-viewer bridge/KestroCameraBridge.node; do
    [ -f "$build/$product" ] || return 1
  done
  [ -z "$(find CMakeLists.txt cmake common extension bridge platform tools packaging "$build/CMakeCache.txt" \
            -newer "$stamp" ! -name '*.js' ! -name '*.md' -print -quit 2>/dev/null)" ]
}
if up_to_date; then
  echo "The build in $build/ is up to date"
else
  echo "Building the extension, the viewer and the bridge in $build/"
  mkdir -p "$build"
  began="$build/demo-build.began"
  : >"$began"
  set -m
  ( { cmake -S . -B "$build" && cmake --build "$build" -j"$(nproc)" \
        --target KestroLiveCameraExtension kestro-viewer KestroCameraBridge; } 2>&1 | progress ) &
  build_group=$!
  set +m
  if ! wait "$build_group"; then
    build_group=""
    cat "$build_log" >&2
    echo "demo: the build failed (above)" >&2
    exit 1
  fi
  build_group=""
  mv -f "$began" "$stamp"
  began=""
fi
rm -f "$build_log"
trap - EXIT HUP INT TERM
KESTRO_BUILD_DIR="$build" exec node tools/demo.js "$@"
