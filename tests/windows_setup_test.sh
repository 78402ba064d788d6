#!/usr/bin/env bash
# The Windows setup program under Wine, on the current X display: a silent
# install puts the program, its encoder, the encoder's license texts and the
# uninstaller under Program Files with a Start-menu shortcut, the Apps &
# features entry and "Open with" for the four kinds; the installed program
# opens a file given to it as "Open with" does; a silent uninstall leaves
# nothing but the user's settings.
#   windows_setup_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
release="$build/release"
setup="$release/tarnwick-1.5.0.1-setup.exe"
drive_c="$WINEPREFIX/drive_c"
dir="$drive_c/Program Files/Tarnwick"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarnwick.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwick'
failed=0
fail() { echo "FAILED: $*"; failed=1; }
reg_value() { wine reg query "$1" /v "$2" /reg:64 </dev/null 2>/dev/null | tr -d '\r' | awk -v v="$2" '$1 == v { $1 = ""; $2 = ""; sub(/^  */, ""); print }'; }
wait_for() {  # wait_for SECONDS TEST...
    local s=$1; shift
    for _ in $(seq 1 $((s * 4))); do "$@" && return 0; sleep 0.25; done
    return 1
}

wine "$setup" /S </dev/null >/dev/null 2>&1
wait_for 60 test -f "$dir/uninstall.exe" || fail "not installed"
for f in tandrel.exe ra3Zidoz2.dll uninstall.exe; do [ -f "$dir/$f" ] || fail "missing $f"; done
cmp -s "$dir/ra3Zidoz2.dll" "$build/bin/ra3Zidoz2.dll" || fail "not the built encoder file"
# The encoder's license goes with it: the LGPL, LAME's license, the notices
# of its parts, and the notice of what ra3Zidoz2.dll is and where its
# source lies (which must be there, beside the setup program); and the
# notices of the runtime linked into the program and the encoder.
for f in COPYING.LGPLv2.1.txt lame-COPYING.txt lame-LICENSE.txt ffmpeg-copyright.txt \
         lame-copyright.txt zlib-copyright.txt ENCODER-NOTICE.txt \
         MinGW-w64-runtime-copyright.txt RUNTIME-NOTICE.txt; do
    [ -s "$dir/licenses/$f" ] || fail "missing licenses\\$f"
done
# winpthreads is in the program and in the encoder (ra3Zidoz2.dll is the
# scrambled ffmpeg.exe, compared above): its notice is installed.
for program in "$dir/tandrel.exe" "$build/encoder/ffmpeg.exe"; do
    grep -qa 'winpthreads' "$program" || fail "$program: no winpthreads found to check"
done
grep -q 'Files: mingw-w64-libraries/winpthreads/\*' "$dir/licenses/MinGW-w64-runtime-copyright.txt" ||
    fail "winpthreads' notice is not installed"
grep -q 'GCC Runtime Library' "$dir/licenses/RUNTIME-NOTICE.txt" || fail "the runtime notice is incomplete"
notice="$dir/licenses/ENCODER-NOTICE.txt"
grep -q 'ra3Zidoz2.dll.*ffmpeg.exe' "$notice" || fail "the notice does not say what ra3Zidoz2.dll is"
grep -q 'FFmpeg 5\.1\.9 with LAME 3\.100' "$notice" || fail "the notice names other versions"
grep -q 'GNU Lesser General Public License' "$notice" || fail "the notice names no license"
grep -q -- '--enable-libmp3lame' "$notice" || fail "the notice holds no configure line"
# The release is one folder: the setup program, the source archive the
# notice names, and the SHA-256 of both; the archive holds the source
# packages and the build script. The notice offers the source in writing.
archive=$(tr -d '\r' <"$notice" | grep -o 'tarnwick-[0-9.]*-encoder-source\.tar\.xz' | head -1)
[ -n "$archive" ] && [ -f "$release/$archive" ] || fail "the archive the notice names ('$archive') is not beside the setup program"
[ "$(ls "$release" | sort | tr '\n' ' ')" = "SHA256SUMS $archive $(basename "$setup") " ] ||
    fail "the release holds other files: $(ls "$release" | tr '\n' ' ')"
(cd "$release" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the release"
listing=$(tar -tJf "$release/$archive")
for f in scripts/build-encoder-windows.sh ffmpeg_5.1.9-0+deb12u1.dsc lame_3.100-6.dsc zlib_1.2.13.dfsg-1.dsc; do
    grep -qx "${archive%.tar.xz}/$f" <<<"$listing" || fail "the archive lacks $f"
done
tr -d '\r' <"$notice" | grep -q '^Written offer' || fail "the notice makes no written offer"
tr -d '\r' <"$notice" | grep -q 'valid for three years' || fail "the offer is not for three years"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
[ "$(reg_value "$key" DisplayName)" = Tarnwick ] || fail "no Apps & features entry"
[ "$(reg_value "$key" DisplayVersion)" = 1.5.0.1 ] || fail "wrong version in Apps & features"
for ext in .flv .f4v .mp4 .m4v; do
    wine reg query "HKLM\\Software\\Classes\\$ext\\OpenWithProgids" /v Quillet.Tarnwick.Video /reg:64 \
        </dev/null >/dev/null 2>&1 || fail "no Open with for $ext"
done
# One program gets all the selected files.
for verb in 'HKLM\Software\Classes\Applications\tandrel.exe\shell\open' \
            'HKLM\Software\Classes\Quillet.Tarnwick.Video\shell\open'; do
    [ "$(reg_value "$verb" MultiSelectModel)" = Player ] || fail "$verb is not for many files at once"
done
echo "installed: $(ls "$dir" | tr '\n' ' ')"

# The installed program, as "Open with" starts it.
clips=$(mktemp -d)
trap 'rm -rf "$clips"' EXIT
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=2" -c:a libmp3lame \
       -f flv "$clips/opened with.flv"
appdata_ini="$drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Tarnwick/option.ini"
rm -f "$appdata_ini"
wine "$dir/tandrel.exe" "Z:$(sed 's|/|\\|g' <<<"$clips")\\opened with.flv" </dev/null >/dev/null 2>&1 &
pid=$!
wait_for 30 xdotool search --name '^Quillet Tarnwick v1.5$' || fail "the installed program shows no window"
# Started in full once its encoder copy stands in its own folder.
local_copy="$drive_c/users/${USER:-$(id -un)}/AppData/Local/Tarnwick/ra3Zidoz2.dll"
wait_for 30 test -f "$local_copy" || fail "the installed program made no encoder copy in its own folder"

# Uninstalling while it runs: the uninstaller asks to close it first (silent:
# it gives up) and removes nothing. Run in place ("_?=", which must reach it
# unquoted, so through a batch file), so that its status is waited for.
uninstall_is_refused() {  # uninstall_is_refused WHILE
    printf '@"C:\\Program Files\\Tarnwick\\uninstall.exe" /S _?=C:\\Program Files\\Tarnwick\r\n@exit /b %%errorlevel%%\r\n' \
        >"$drive_c/uninstall-in-place.bat"
    local status=0
    wine cmd /c 'C:\uninstall-in-place.bat' </dev/null >/dev/null 2>&1 || status=$?
    rm -f "$drive_c/uninstall-in-place.bat"
    [ $status = 2 ] || fail "the uninstaller ended with status $status while $1"
    for f in tandrel.exe ra3Zidoz2.dll uninstall.exe; do [ -f "$dir/$f" ] || fail "removed $f while $1"; done
    [ "$(reg_value "$key" DisplayName)" = Tarnwick ] || fail "removed the Apps & features entry while $1"
    echo "uninstall while $1: refused (status $status), nothing removed"
}
uninstall_is_refused "the program ran"

wine taskkill /im tandrel.exe </dev/null >/dev/null 2>&1 || true
wait_for 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "still running after it was closed"
# A Tarnwick with no window this desktop shows (another user's, in another
# session) is seen by the name it holds.
holder_out=$(mktemp)
wine "$build/tests/hold_name.exe" </dev/null >"$holder_out" 2>/dev/null &
holder=$!
wait_for 20 grep -q holding "$holder_out" || fail "the name holder did not start"
uninstall_is_refused "another user's Tarnwick ran"
kill "$holder" 2>/dev/null || true
wine taskkill /f /im hold_name.exe </dev/null >/dev/null 2>&1 || true
wait "$holder" 2>/dev/null || true
rm -f "$holder_out"
if [ -f "$dir/option.ini" ]; then
    echo "settings: beside the program (Wine lets its Program Files be written)"
elif [ -f "$appdata_ini" ]; then
    echo "settings: %APPDATA%\\Tarnwick\\option.ini"
else
    fail "no settings written"
fi

# The uninstaller copies itself away and returns at once: wait for it.
wine "$dir/uninstall.exe" /S </dev/null >/dev/null 2>&1
wait_for 60 bash -c "[ ! -e \"$dir\" ]" || fail "left behind: $(ls "$dir" 2>&1 | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
[ -z "$(reg_value "$key" DisplayName)" ] || fail "the Apps & features entry is still there"
wine reg query 'HKLM\Software\Classes\.flv\OpenWithProgids' /v Quillet.Tarnwick.Video /reg:64 \
    </dev/null >/dev/null 2>&1 && fail "Open with is still offered"
echo "uninstalled"
[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
