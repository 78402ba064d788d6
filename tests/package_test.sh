#!/usr/bin/env bash
# The Linux package: made by CPack from the build, unpacked into a scratch
# root, every file where the desktop expects it, the desktop entry and the
# software-centre description valid, lintian without errors, and the
# unpacked program finds its encoder through the link on the PATH.
#   package_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$scratch"/out/tarnwick_1.5.0.1_*.deb)
echo "package: $(basename "$deb")"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

id=example.quillet.Tarnwick
for f in usr/lib/tarnwick/tandrel usr/lib/tarnwick/ra3Zidoz2.dll \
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
cmp -s "$root/usr/lib/tarnwick/ra3Zidoz2.dll" "$build/bin/ra3Zidoz2.dll" || fail "not the built encoder file"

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
# unscrambles the encoder found beside its real file.
export HOME="$scratch/home" XDG_RUNTIME_DIR= QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
"$root/usr/bin/tandrel" </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 80); do
    [ -f "$HOME/Documents/ra3Zidoz2.dll" ] && break
    sleep 0.1
done
[ -f "$HOME/Documents/ra3Zidoz2.dll" ] || fail "the installed program made no encoder copy"
kill -TERM "$pid"
wait "$pid" || true
[ ! -e "$HOME/Documents/ra3Zidoz2.dll" ] || fail "the copy was left behind"

[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
