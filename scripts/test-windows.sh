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
# Wine's desktop process held for the whole run (it ends with the server),
# and up before the first test: no test starts it (it would hold the test's
# output open, and CTest would wait for it), or races its end.
ready=$build/tests/desktop-ready
rm -f "$ready"
wine "$build/tests/keep_desktop.exe" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
for _ in $(seq 1 240); do
    [ -e "$ready" ] && break
    sleep 0.25
done
[ -e "$ready" ] || { echo "Wine's desktop did not start" >&2; exit 1; }
cd "$build"
# Arguments after --on-display go to CTest (-R NAME for some tests only).
ctest --output-on-failure -j2 "${@:2}"
