#!/usr/bin/env bash
# Builds the Windows program (scripts/build-windows.sh) and starts it under
# Wine, in the build's own Wine prefix. Needs a graphical session (or:
# xvfb-run -a scripts/run-windows.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TANDREL_WIN_BUILD_DIR:-$root/build-win}
export TANDREL_WIN_BUILD_DIR=$build
if [ -z "${DISPLAY:-}" ]; then
    echo "No graphical session (DISPLAY is not set); try: xvfb-run -a $0" >&2
    exit 1
fi
"$root/scripts/build-windows.sh"
source "$root/scripts/wine-env.sh"
cd "$build/bin"
wine ./tandrel.exe "$@"
