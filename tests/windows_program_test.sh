#!/usr/bin/env bash
# The shipped Windows program as a process under Wine, on the current X
# display: it unscrambles the encoder into its own private folder in the
# local application data folder (never into Documents), shows its window,
# and when closed writes option.ini beside itself and removes the copy.
#   windows_program_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
source "$(dirname "$0")/program_end.sh"
program_dir="$build/program-test"
rm -rf "$program_dir"
mkdir -p "$program_dir"
cp "$build/bin/tandrel.exe" "$build/bin/ra3Zidoz2.dll" "$program_dir/"

local=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
local=$(winepath -u "$local" 2>/dev/null)
copy="$local/Tarnwick/ra3Zidoz2.dll"
documents=$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')
documents=$(winepath -u "$documents" 2>/dev/null)/Documents
rm -f "$copy" "$documents/ra3Zidoz2.dll"

wine "$program_dir/tandrel.exe" </dev/null >/dev/null 2>&1 &
pid=$!
# The program has ended before the test does (the next run removes its folder).
fail() { echo "FAILED: $*"; end_wine_programs tandrel.exe; exit 1; }

for _ in $(seq 1 120); do
    xdotool search --name '^Quillet Tarnwick v1.5$' >/dev/null 2>&1 && break
    sleep 0.25
done
xdotool search --name '^Quillet Tarnwick v1.5$' >/dev/null 2>&1 || fail "no window"
echo "window: Quillet Tarnwick v1.5"

[ -f "$copy" ] || fail "no encoder copy in $local/Tarnwick"
[ ! -e "$documents/ra3Zidoz2.dll" ] || fail "a copy in the documents folder"
want=$(sha256sum <"$build/encoder/ffmpeg.exe" | cut -d' ' -f1)
have=$(sha256sum <"$copy" | cut -d' ' -f1)
[ "$want" = "$have" ] || fail "the copy is not the unscrambled ffmpeg.exe"
echo "copy: $copy, the built ffmpeg.exe"

# Closing the window as the system does (WM_CLOSE to its windows).
wine taskkill /im tandrel.exe </dev/null >/dev/null 2>&1 || true
for _ in $(seq 1 80); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
done
kill -0 "$pid" 2>/dev/null && fail "still running after it was closed"

ini="$program_dir/option.ini"
[ -f "$ini" ] || fail "no option.ini beside the program"
grep -q '^\[General\]' "$ini" && grep -qF 'OutputFolder=C:\Mp3 Output\' "$ini" ||
    fail "option.ini reads: $(cat "$ini")"
echo "option.ini: $(tr -d '\r' <"$ini" | tr '\n' ' ')"
[ ! -e "$copy" ] || fail "the copy is still there"
echo "the copy is gone"
echo "1 passed, 0 failed"
