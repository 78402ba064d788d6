#!/usr/bin/env bash
# Builds the Windows program and its tests (scripts/build-windows.sh) and runs
# every Windows test under Wine, through CTest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TANDREL_WIN_BUILD_DIR:-$root/build-win}
export TANDREL_WIN_BUILD_DIR=$build
TANDREL_WERROR=${TANDREL_WERROR:-ON} "$root/scripts/build-windows.sh"

source "$root/scripts/wine-env.sh"
cd "$build"
ctest --output-on-failure -j2
