#!/usr/bin/env bash
# Type-checks the macOS build here, where no Mac SDK exists: every file of
# platform/macos/, the macOS test program (tests/macos/) and every product
# source (extension/, bridge/) is compiled for a macOS 13.0 target as
# Objective-C++ with ARC and blocks, syntax only, against declaration-only
# headers of the Apple API the project uses (platform/macos-check/sdk), the
# shared mac:: interface headers and the Node-API headers. Each file also
# goes through clang's retain-count analysis, which holds it to the
# create/copy rule of the CoreFoundation calls it makes.
#
# Then it shows that the check bites: every fault in
# platform/macos-check/faults.tsv, put into a copy of the file it names, must
# fail the check with the diagnostic the table expects.
#
#   scripts/check-macos.sh            both
#   scripts/check-macos.sh --no-faults  the type-check only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

clang=${KESTRO_CLANG:-clang++}
command -v "$clang" >/dev/null || { echo "check-macos: $clang not found (scripts/install-deps.sh installs clang)" >&2; exit 1; }

sdk=$root/platform/macos-check/sdk
node_include=$(node -p "require('path').resolve(process.execPath, '..', '..', 'include', 'node')")
[ -f "$node_include/node_api.h" ] || { echo "check-macos: no node_api.h under $node_include" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A macOS target, so that clang enforces availability against the deployment
# target: every use of an API newer than 13.0 must sit inside @available.
# The target brings no headers of its own, so the host's C, C++ and clang
# include folders are given by hand (as clang lists them), and the macros a
# macOS target predefines that glibc's headers would misread are taken back.
deployment_target=13.0
host_includes=()
while IFS= read -r dir; do host_includes+=(-isystem "$dir"); done < <(
  "$clang" -x c++ -E -v - </dev/null 2>&1 | sed -n '/^#include <...> search starts here:/,/^End of search list./{s/^ //p}')
[ "${#host_includes[@]}" -gt 0 ] || { echo "check-macos: $clang lists no include folders" >&2; exit 1; }

flags=(
  -target "x86_64-apple-macos$deployment_target" -nostdinc -nostdinc++ "${host_includes[@]}"
  -D__linux__ -D_GNU_SOURCE -U__nonnull -U__nullable -U__APPLE__ -U__MACH__
  -Werror=unguarded-availability-new
  -std=c++20 -x objective-c++ -fobjc-arc -fblocks -fobjc-runtime=macosx-$deployment_target
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wunused -Woverloaded-virtual -Wformat=2
  -Wimplicit-fallthrough -Wobjc-missing-super-calls
  -Werror
  -isystem "$sdk" -include "$sdk/prelude/DarwinLibc.h"
  -I "$root/platform/interface" -I "$root" -I "$root/common" -I "$root/extension" -I "$root/bridge"
  -I "$root/platform/macos"
  -isystem "$node_include"
  -DNAPI_VERSION=9 -DKESTRO_APP_BUNDLE_ID='"com.kestro.live"' -DKESTRO_TEAM_ID='"KESTRO0000"'
)

macos_files=()
while IFS= read -r f; do macos_files+=("$f"); done < <(find platform/macos -name '*.mm' | sort; find platform/shared -name '*.cpp' | sort)
product_files=()
while IFS= read -r f; do product_files+=("$f"); done < <(find extension bridge -name '*.cpp' | sort)
# The macOS test program, the decision tests and the frame benchmark a Mac
# build runs (tests/macos/CMakeLists.txt): GoogleTest's and Google
# Benchmark's headers come from the host.
test_files=()
while IFS= read -r f; do test_files+=("$f"); done < <(find tests/macos -name '*.mm' | sort)
test_files+=(bench/bridge/FrameSampleBenchmark.cpp)
while read -r program library sources; do
  [ -z "$program" ] || [ "${program:0:1}" = "#" ] && continue
  for f in $sources; do
    [ -f "$f" ] || { echo "check-macos: tests/macos/decision-tests.txt: $program: no file $f" >&2; exit 1; }
    test_files+=("$f")
  done
done < tests/macos/decision-tests.txt

# check FILE [SOURCE]: type-checks and analyses FILE, or SOURCE in its place
# (a changed copy, compiled as if it were FILE).
check() {
  local file=$1 input=${2:-$1} dir
  dir=$(dirname "$file")
  "$clang" "${flags[@]}" -iquote "$dir" -fsyntax-only "$input" || return 1
  local out
  out=$("$clang" "${flags[@]}" -iquote "$dir" --analyze -Xclang -analyzer-checker=osx \
            -Xclang -analyzer-output=text -o /dev/null "$input" 2>&1) || { echo "$out" >&2; return 1; }
  if grep -q 'warning:' <<<"$out"; then echo "$out" >&2; return 1; fi
}

# Files are checked in parallel, one clang per core; results print in order.
jobs=$(nproc 2>/dev/null || echo 2)
all_files=("${macos_files[@]}" "${product_files[@]}" "${test_files[@]}")
for i in "${!all_files[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  ( if check "${all_files[$i]}" >"$work/log.$i" 2>&1; then echo 0; else echo 1; fi >"$work/rc.$i" ) &
done
wait
failed=0
checked=0
for i in "${!all_files[@]}"; do
  if [ "$(cat "$work/rc.$i")" = 0 ]; then
    checked=$((checked + 1))
  else
    echo "FAIL ${all_files[$i]}"; sed 's/^/    /' "$work/log.$i"; failed=$((failed + 1))
  fi
done
echo "check-macos: ${#macos_files[@]} macOS implementation files, ${#product_files[@]} product sources, ${#test_files[@]} macOS test sources: $checked type-check clean, $failed fail"

# The extension's exports list (packaging/extension-exported-symbols.txt)
# names exactly the classes platform/macos/framework/ implements, each with
# its metaclass: a class renamed or added there must be named there too.
implemented=$(sed -n 's/^@implementation \([A-Za-z0-9_]*\).*/\1/p' platform/macos/framework/*.mm | sort)
for kind in OBJC_CLASS OBJC_METACLASS; do
  listed=$(sed -n "s/^_${kind}_\\\$_//p" packaging/extension-exported-symbols.txt | sort)
  if [ "$listed" != "$implemented" ]; then
    echo "check-macos: packaging/extension-exported-symbols.txt: _${kind}_\$_ names $(echo $listed), but platform/macos/framework/ implements $(echo $implemented)" >&2
    failed=$((failed + 1))
  fi
done
[ "$failed" -gt 0 ] ||
  echo "check-macos: the extension's exports list names the $(echo "$implemented" | wc -l) classes of platform/macos/framework/"

if [ "${1:-}" != "--no-faults" ] && [ -f platform/macos-check/faults.tsv ]; then
  caught=0
  missed=0
  while IFS=$'\t' read -r file before after expect; do
    [ -z "$file" ] || [ "${file:0:1}" = "#" ] && continue
    mutated=$work/mutated.mm
    if ! python3 - "$file" "$before" "$after" "$mutated" <<'PY'
import sys
path, before, after, out = sys.argv[1:5]
text = open(path).read()
before, after = before.replace("\\n", "\n"), after.replace("\\n", "\n")
if text.count(before) != 1:
    sys.exit(f"{path}: the text to replace occurs {text.count(before)} times: {before!r}")
open(out, "w").write(text.replace(before, after))
PY
    then missed=$((missed + 1)); continue; fi
    if check "$file" "$mutated" >"$work/out" 2>&1; then
      echo "MISSED $file: $before -> $after passed the check"; missed=$((missed + 1))
    elif grep -qF -- "$expect" "$work/out"; then
      caught=$((caught + 1))
    else
      echo "MISSED $file: $before -> $after failed, but without \"$expect\":"; sed 's/^/    /' "$work/out" | head -20
      missed=$((missed + 1))
    fi
  done < platform/macos-check/faults.tsv
  echo "check-macos faults: $caught caught, $missed missed"
  [ "$missed" -eq 0 ] || failed=$((failed + missed))
fi

[ "$failed" -eq 0 ]
