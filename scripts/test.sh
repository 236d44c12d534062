#!/usr/bin/env bash
# Builds everything and runs every test. KESTRO_SANITIZE=address|thread picks a
# sanitizer build (in build-address/ or build-thread/).
set -euo pipefail
usage() {
  cat <<EOF
Usage: $0 [--help]
Builds everything and runs every suite: C++, JavaScript (after a type check),
end to end (twice), and the package as an application installs it. The last
line sums up every suite.
  KESTRO_SANITIZE=address|thread  a sanitizer build (in build-address/ or build-thread/)
  KESTRO_BUILD_DIR=DIR            the build folder (default build/, or build-address/ and build-thread/)
  KESTRO_JOBS=N                   parallel build and test jobs (default: every core)
  KESTRO_WERROR=OFF               warnings do not fail the build
EOF
}
case "${1-}" in
  "") ;;
  -h | --help) usage; exit 0 ;;
  *) echo "test.sh: unknown option '$1'" >&2; usage >&2; exit 64 ;;
esac
cd "$(dirname "$0")/.."
san="${KESTRO_SANITIZE:-}"
build="${KESTRO_BUILD_DIR:-build${san:+-$san}}"
jobs="${KESTRO_JOBS:-$(nproc)}"

# Every suite's output goes by as it runs; the last line sums up their counts
# and names each suite of this build that did not run.
logs="$(mktemp -d)"
summary=()
failed=""
planned=("C++" "JavaScript")
if [ "$san" != thread ]; then
  planned+=("end to end" "end to end, empty answers as errors")
fi
if [ -z "$san" ]; then
  planned+=(package)
fi
ran="|"
finish() {
  local status=$?
  local joined="" missing="" name
  if [ ${#summary[@]} -gt 0 ]; then
    joined="$(printf '%s; ' "${summary[@]}")"
    joined="${joined%; }: "
  fi
  for name in "${planned[@]}"; do
    case "$ran" in
      *"|$name|"*) ;;
      *) missing+="$name; " ;;
    esac
  done
  if [ "$status" -eq 0 ] && [ -z "$missing" ]; then
    echo "Summary: ${joined}all passed"
  else
    echo "Summary: ${joined}FAILED${failed:+ in $failed}${missing:+; did not run: ${missing%; }}"
  fi
  rm -rf "$logs"
}
trap finish EXIT

counts() {
  local kind=$1 log=$2
  if [ "$kind" = ctest ]; then
    sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2 \1/p' "$log" | tail -1 |
      awk '{ printf "%d passed, %d failed", $1 - $2, $2 }'
  else
    # A cancelled test (its file ended or timed out first) neither passed nor
    # failed: shown on its own so that the counts add up.
    awk '/^# (pass|fail|cancelled|skipped|todo) [0-9]+$/ { n[$2] = $3 }
         END { printf "%d passed, %d failed", n["pass"], n["fail"]
               if (n["cancelled"]) printf ", %d cancelled", n["cancelled"]
               if (n["skipped"]) printf ", %d skipped", n["skipped"]
               if (n["todo"]) printf ", %d todo", n["todo"] }' "$log"
  fi
}

# suite NAME ctest|node COMMAND...: runs it, keeps its counts for the summary.
suite() {
  local name=$1 kind=$2 rc=0
  shift 2
  ran+="$name|"
  "$@" 2>&1 | tee "$logs/log" || rc=$?
  summary+=("$name $(counts "$kind" "$logs/log")")
  if [ $rc -ne 0 ]; then
    failed="$name"
    return $rc
  fi
}

failed="the build"
cmake -S . -B "$build" -DKESTRO_SANITIZE="$san" -DKESTRO_WERROR="${KESTRO_WERROR:-ON}" -DKESTRO_PACKAGE_BUILD=OFF >/dev/null
cmake --build "$build" -j"$jobs"
# The package's own npm packages, before the C++ suite: its checks of the
# docs read Markdown with one.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
failed=""
suite "C++" ctest ctest --test-dir "$build" --output-on-failure -j"$jobs"

# The JavaScript suite, through the real addons of this build: type check of
# the package's declarations, then node's test runner. Node itself is not
# instrumented: in the address build the sanitizer runtimes load first and
# Node's own allocations at exit are not counted as leaks; under the thread
# sanitizer Node runs its garbage collector on the main thread alone (whose
# parallel tasks the sanitizer reports as races), the few races left inside
# Node's own threads are suppressed (tests/js/tsan.supp says which and why),
# and every other report fails the run.
failed="type check"
node_modules/.bin/tsc --noEmit -p tests/js/types
node_modules/.bin/tsc --noEmit -p tests/js/types/package
# The Electron example cannot run here: its types are checked, against the
# electron package installed without its binary, and a copy of this package
# (install-links), made again when the declarations change.
example=examples/electron
if [ ! -f $example/node_modules/.package-lock.json ] ||
   [ $example/package-lock.json -nt $example/node_modules/.package-lock.json ] ||
   [ index.d.ts -nt $example/node_modules/.package-lock.json ]; then
  (cd $example && ELECTRON_SKIP_BINARY_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
fi
node_modules/.bin/tsc --noEmit -p $example
failed=""
# A stand-in runtime folder of the suite's own: nothing that runs beside it
# (a demo, say) publishes into it.
js_env=("KESTRO_BUILD_DIR=$build" "KESTRO_STANDIN_RUNTIME_DIR=$PWD/$build/standin-runtime/js")
node_flags=()
if [ "$san" = address ]; then
  js_env+=("LD_PRELOAD=$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libubsan.so)"
           "ASAN_OPTIONS=detect_leaks=0")
elif [ "$san" = thread ]; then
  js_env+=("LD_PRELOAD=$(g++ -print-file-name=libtsan.so)"
           "TSAN_OPTIONS=suppressions=$PWD/tests/js/tsan.supp halt_on_error=1")
  # The test files' processes inherit it; so do the Node programs the tests
  # start themselves, through process.execArgv.
  node_flags=(--single-threaded-gc)
fi
suite JavaScript node env "${js_env[@]}" node "${node_flags[@]}" --test tests/js/

# End to end: the extension program, viewers and ffmpeg as processes of their
# own around the bridge in Node, each test in a fresh runtime folder. In the
# address build the extension and the viewer are instrumented themselves and
# check their own leaks at exit.
if [ "$san" != thread ]; then
  e2e_env=("${js_env[@]}")
  if [ "$san" = address ]; then
    e2e_env+=("KESTRO_E2E_CHILD_ASAN_OPTIONS=detect_leaks=1" "KESTRO_E2E_SLOWDOWN=3")
  fi
  suite "end to end" node env "${e2e_env[@]}" node --test tests/e2e/
  # The road again with the platform answering an empty consume request with
  # an error instead of nothing: the camera has to work either way.
  suite "end to end, empty answers as errors" node env "${e2e_env[@]}" KESTRO_STANDIN_EMPTY_CONSUME=error \
    node --test tests/e2e/producer.test.js tests/e2e/producers.test.js tests/e2e/backpressure.test.js \
      tests/e2e/viewers.test.js
fi

# The package as an application installs it: packed, installed offline into a
# fresh folder (which builds it there, uninstrumented), used from CommonJS, an
# ES module and the kestro-camera command. Once, in the plain build.
if [ -z "$san" ]; then
  suite package node node --test tests/package/
fi
