#!/usr/bin/env bash
# The Win32 window's own work per file under Wine (bin/bench_window_work.exe):
# makes 1,000 short Flash clips (copies of one) and runs the bench on them.
#
#   xvfb-run -a bench/windows_window_work.sh BUILD-WIN-FOLDER [FILES]
set -euo pipefail
build=$(cd "$1" && pwd)
files=${2:-1000}
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
mkdir "$work/clips"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=duration=1" -c:a libmp3lame -f flv "$work/one.flv"
for i in $(seq -w 1 "$files"); do cp "$work/one.flv" "$work/clips/clip $i.flv"; done
wine "$build/bin/bench_window_work.exe" "Z:$(sed 's|/|\\|g' <<<"$work/clips")" </dev/null
