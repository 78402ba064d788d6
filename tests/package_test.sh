#!/usr/bin/env bash
# The Linux package: made by CPack from the build, unpacked into a scratch
# root, every file where the desktop expects it, the desktop entry and the
# software-centre description valid, lintian without errors; no part of
# ffmpeg inside, but the scrambler and the scripts that make the encoder
# file from the system's ffmpeg at install and on each of its updates; and
# the unpacked program, with that file made, finds its encoder through the
# link on the PATH.
#   package_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
source "$(dirname "$0")/program_end.sh"
scratch=$(mktemp -d)
pid=
# A program still running has ended before its files go.
trap '[ -z "$pid" ] || end_program "$pid"
pid=; rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

deb=$("$(dirname "$0")/../scripts/make-deb.sh" "$build" "$scratch/out")
echo "package: $(basename "$deb")"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

id=example.quillet.Tarnwick
for f in usr/lib/tarnwick/tandrel usr/lib/tarnwick/scramble \
         usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/doc/tarnwick/copyright usr/share/doc/tarnwick/changelog.gz \
         usr/share/man/man1/tandrel.1.gz; do
    [ -f "$root/$f" ] || fail "missing $f"
done
for size in 16 24 32 48 64 128 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" ] || fail "no icon at $size"
done
[ "$(readlink "$root/usr/bin/tandrel")" = ../lib/tarnwick/tandrel ] || fail "usr/bin/tandrel is not the link"
[ -x "$root/usr/lib/tarnwick/tandrel" ] || fail "the program is not executable"
[ ! -e "$root/usr/lib/tarnwick/ra3Zidoz2.dll" ] || fail "the package carries an encoder file"
if dpkg-deb -c "$deb" | grep -qiE 'ffmpeg|\.dll'; then fail "the package carries a part of ffmpeg"; fi
control="$scratch/control"
dpkg-deb -e "$deb" "$control"
[ "$(cat "$control/triggers")" = "interest-noawait /usr/bin/ffmpeg" ] || fail "no trigger on /usr/bin/ffmpeg"
for script in postinst postrm; do
    [ -x "$control/$script" ] || fail "no $script"
done
grep -q 'scramble" "$encoder"' "$control/postinst" || fail "postinst does not make the copy"
grep -q 'triggered' "$control/postinst" || fail "postinst does not answer the trigger"

grep -qx 'Exec=tandrel %F' "$root/usr/share/applications/$id.desktop" || fail "Exec"
grep -qx 'TryExec=tandrel' "$root/usr/share/applications/$id.desktop" || fail "TryExec"
grep -qx 'StartupWMClass=example.quillet.Tarnwick' "$root/usr/share/applications/$id.desktop" || fail "StartupWMClass"
grep -q '^MimeType=.*video/x-flv;.*video/mp4;' "$root/usr/share/applications/$id.desktop" || fail "MimeType"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for d in ffmpeg libqt6widgets6 libc6; do
    grep -q "$d" <<<"$depends" || fail "no dependency on $d"
done
# lintian fails on errors (and on not running at all); warnings are shown.
lintian --allow-root "$deb" || fail "lintian reports errors"

# The unpacked program, started through the link as the desktop starts it,
# unscrambles the encoder found beside its real file, made as the package's
# script makes it, which gives back the system's ffmpeg.
"$root/usr/lib/tarnwick/scramble" /usr/bin/ffmpeg "$root/usr/lib/tarnwick/ra3Zidoz2.dll"
"$root/usr/lib/tarnwick/scramble" -d "$root/usr/lib/tarnwick/ra3Zidoz2.dll" "$scratch/back"
cmp -s "$scratch/back" /usr/bin/ffmpeg || fail "the copy is not the system's ffmpeg"

export HOME="$scratch/home" XDG_RUNTIME_DIR= QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
"$root/usr/bin/tandrel" </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 80); do
    [ -f "$HOME/Documents/ra3Zidoz2.dll" ] && break
    sleep 0.1
done
[ -f "$HOME/Documents/ra3Zidoz2.dll" ] || fail "the installed program made no encoder copy"
end_program "$pid"
[ ! -e "$HOME/Documents/ra3Zidoz2.dll" ] || fail "the copy was left behind"

[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
