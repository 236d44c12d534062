#!/usr/bin/env bash
# Signs inside out, with the hardened runtime and a secure time stamp:
#   sign.sh IDENTITY EXTENSION.systemextension EXTENSION.entitlements ADDON.node [APP.app APP.entitlements]
# The application, when given, is signed last, around the signed extension.
set -euo pipefail
[ $# -eq 4 ] || [ $# -eq 6 ] || { echo "usage: $0 IDENTITY EXTENSION.systemextension EXTENSION.entitlements ADDON.node [APP.app APP.entitlements]" >&2; exit 64; }
identity=$1 extension=$2 extension_entitlements=$3 addon=$4
sign() { codesign --force --options runtime --timestamp --sign "$identity" "$@"; }

sign "$addon"
sign --entitlements "$extension_entitlements" "$extension"
if [ $# -eq 6 ]; then
  sign --entitlements "$6" "$5"
  codesign --verify --deep --strict --verbose=2 "$5"
else
  codesign --verify --strict --verbose=2 "$extension"
fi
