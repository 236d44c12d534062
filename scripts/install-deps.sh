#!/usr/bin/env bash
# Installs the Debian packages the build and tests need when they are missing,
# says what it found, and checks that node is a version the package's
# engines admit.
#   ./scripts/install-deps.sh [--check]
# --check only reports: it installs nothing and exits 1 when anything is
# missing or node does not fit.
set -euo pipefail
cd "$(dirname "$0")/.."

check_only=""
case "${1:-}" in
  "") ;;
  --check) check_only=1 ;;
  -h | --help)
    sed -n '2,7s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "install-deps: unknown option \"$1\" (see --help)" >&2
    exit 64
    ;;
esac

# python3-yaml: scripts/check-workflow.py reads the Mac workflow with it;
# universal-ctags: scripts/check-knobs.py lists the stand-in's knobs with it.
packages=(cmake g++ clang python3 python3-yaml universal-ctags libgtest-dev libgmock-dev libbenchmark-dev libpng-dev zlib1g-dev uuid-dev
          libxml2-dev ffmpeg nodejs)
found=()
need=()
for pkg in "${packages[@]}"; do
  # Node may come from outside Debian: a node on PATH is taken as it is.
  if [ "$pkg" = nodejs ] && command -v node >/dev/null 2>&1; then
    found+=("$(printf '%-17s %s' node "$(node --version) ($(command -v node))")")
    continue
  fi
  state="$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}' "$pkg" 2>/dev/null || true)"
  if [[ $state == ii* ]]; then
    found+=("$(printf '%-17s %s' "$pkg" "${state##* }")")
  else
    need+=("$pkg")
  fi
done
# The bundle check (scripts/check-bundle.py) runs on Python's plistlib.
if ! command -v python3 >/dev/null 2>&1 && [[ " ${need[*]} " != *" python3 "* ]]; then
  need+=(python3)
fi

echo "Found:"
printf '  %s\n' "${found[@]}"
if [ ${#need[@]} -gt 0 ]; then
  echo "Missing: ${need[*]}"
  if [ -n "$check_only" ]; then
    exit 1
  fi
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "Installing them with apt-get"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
else
  echo "Nothing to install."
fi

if ! command -v node >/dev/null 2>&1; then
  echo "install-deps: node is still missing after the install" >&2
  exit 1
fi
node scripts/nodeEngines.js
