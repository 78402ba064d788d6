#!/usr/bin/env bash
# Builds the Windows program and its tests (scripts/build-windows.sh) and runs
# every Windows test under Wine, through CTest, on a virtual display (the
# window tests drive the real dialog).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TANDREL_WIN_BUILD_DIR:-$root/build-win}
export TANDREL_WIN_BUILD_DIR=$build
if [ "${1:-}" != "--on-display" ]; then
    TANDREL_WERROR=${TANDREL_WERROR:-ON} "$root/scripts/build-windows.sh"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --on-display
fi
source "$root/scripts/wine-env.sh"
# Wine's desktop process held for the whole run (it ends with the server):
# no test starts it, or races its end, for the tests after it.
wine "$build/tests/keep_desktop.exe" </dev/null >/dev/null 2>&1 &
cd "$build"
ctest --output-on-failure -j2
