#!/usr/bin/env bash
# Builds the program (scripts/setup.sh) and its Debian package,
# build/tarnwick_<version>_amd64.deb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TANDREL_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/make-deb.sh" "$build" "$build"
