#!/usr/bin/env bash
# The real Win32 window at the display scales 100 %, 150 % and 200 % (96, 144
# and 192 DPI, Wine's LogPixels setting): at each, the layout holds in dialog
# units and the program's own pixel sizes follow the scale; across them, the
# window's client size grows with the scale. Changes the prefix's scale for
# its run alone (the test runs serially) and puts 96 back.
#   windows_dpi_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
tests="$build/tests/win32_window_tests.exe"
set_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
}
trap 'set_dpi 96' EXIT
failed=0
declare -A width height
for dpi in 96 144 192; do
    set_dpi "$dpi"
    out=$(TANDREL_EXPECT_DPI=$dpi wine "$tests" \
          --gtest_filter='Win32Window.EveryControlAsDesigned:Win32Window.ThePixelsTheProgramSetsFollowTheScale' \
          </dev/null 2>&1) || { echo "$out" | grep -vE '^\[ +(RUN|OK) ' | tail -40; echo "FAILED at $dpi DPI"; failed=1; }
    line=$(grep -o 'SCALE dpi=.*' <<<"$out" | tr -d '\r' || true)
    echo "$dpi DPI: ${line:-no figures}"
    size=$(sed -n 's/.*client=\([0-9]*\)x\([0-9]*\).*/\1 \2/p' <<<"$line")
    width[$dpi]=${size% *}
    height[$dpi]=${size#* }
done
# Within rounding: the dialog manager rounds the font's average character
# width to whole pixels, which may move the size by up to a base unit's share.
for dpi in 144 192; do
    for what in width height; do
        declare -n figures=$what
        awk -v a="${figures[96]:-0}" -v b="${figures[$dpi]:-0}" -v r="$(awk -v d=$dpi 'BEGIN { print d / 96 }')" \
            'BEGIN { e = b / (a * r); exit !(a > 0 && e > 0.9 && e < 1.1) }' ||
            { echo "FAILED: client $what ${figures[$dpi]:-?} at $dpi DPI is not $(awk -v d=$dpi 'BEGIN { print d / 96 }')x ${figures[96]:-?}"; failed=1; }
    done
done
[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
