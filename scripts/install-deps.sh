#!/usr/bin/env bash
# Installs the Debian packages the build and tests need when they are missing.
set -euo pipefail
need=()
for pkg in cmake g++ clang python3 libgtest-dev libgmock-dev libbenchmark-dev libpng-dev zlib1g-dev uuid-dev libxml2-dev ffmpeg nodejs; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# The bundle check (scripts/check-bundle.py) runs on Python's plistlib.
command -v python3 >/dev/null 2>&1 || need+=(python3)
dpkg -s python3-yaml >/dev/null 2>&1 || need+=(python3-yaml)  # scripts/check-workflow.py reads YAML with it
# Node may come from outside Debian; only ask apt when node itself is absent.
if command -v node >/dev/null 2>&1; then
  need=("${need[@]/nodejs}")
fi
need=($(printf '%s\n' "${need[@]}" | grep -v '^$' || true))
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
fi
