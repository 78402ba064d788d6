#!/usr/bin/env bash
# The Linux package installed for real (as root; skipped otherwise, and
# where a Tarnwick package is installed already, which it would replace):
# installing makes the encoder file from the system's ffmpeg; an update of
# ffmpeg's package makes it again (the trigger fires: a stale file put in
# its place is replaced), and where the file cannot be made (a full /usr)
# the trigger leaves no stale file, says why and lets dpkg go on; removing
# and purging take it away with the rest.
#   package_install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root"
if dpkg-query -W -f='${Status}' tarnwick 2>/dev/null | grep -q installed; then
    skip "a tarnwick package is installed already"
fi
scratch=$(mktemp -d)
dir=/usr/lib/tarnwick
trap 'if mountpoint -q "$dir"; then umount "$dir" || umount -l "$dir"; fi
      dpkg --purge tarnwick >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }
copy=$dir/ra3Zidoz2.dll
is_system_ffmpeg() {
    [ -f "$copy" ] && "$dir/scramble" -d "$copy" "$scratch/back" && cmp -s "$scratch/back" /usr/bin/ffmpeg
}

deb=$("$(dirname "$0")/../scripts/make-deb.sh" "$build" "$scratch/out")

echo "install"
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >/dev/null
is_system_ffmpeg || fail "no encoder file made from the system's ffmpeg at install"
[ "$(stat -c %a "$copy")" = 644 ] || fail "the encoder file is not readable by every user"
if dpkg -L tarnwick | grep -q 'ra3Zidoz2'; then fail "the encoder file is one of the package's files"; fi

echo "an update of ffmpeg's package"
echo stale >"$copy"
# A real update where Debian's archive can be reached: ffmpeg's package, of
# the version installed (the machine is not upgraded), unpacked again;
# otherwise its files' trigger, as that unpacking fires it.
installed=$(dpkg-query -W -f='${Version}' ffmpeg)
if DEBIAN_FRONTEND=noninteractive apt-get install --reinstall -y -qq "ffmpeg=$installed" \
        >"$scratch/apt.log" 2>&1; then
    echo "  (ffmpeg's package reinstalled)"
else
    echo "  (no archive: the trigger fired as ffmpeg's package would fire it)"
    dpkg-trigger --by-package=ffmpeg --no-await /usr/bin/ffmpeg
    dpkg --triggers-only --pending
fi
is_system_ffmpeg || fail "the encoder file was not made again after ffmpeg's update"

echo "an update of ffmpeg's package where the encoder file cannot be made"
# The package's folder on a file system just big enough for what is there
# now: a new encoder file does not fit beside the old one.
cp -a "$dir/." "$scratch/held"
room=$(( $(du -sk "$dir" | cut -f1) + 64 ))
if mount -t tmpfs -o "size=${room}k,mode=0755" tarnwick-full "$dir"; then
    cp -a "$scratch/held/." "$dir/"
    dpkg-trigger --by-package=ffmpeg --no-await /usr/bin/ffmpeg
    if ! dpkg --triggers-only --pending >"$scratch/trigger.log" 2>&1; then
        fail "dpkg failed on the trigger: $(cat "$scratch/trigger.log")"
    fi
    status=$(dpkg-query -W -f='${Status}' tarnwick)
    [ "$status" = "install ok installed" ] || fail "the package was left '$status'"
    [ ! -e "$copy" ] || fail "the old encoder file was left, from the ffmpeg before the update"
    [ ! -e "$copy.part" ] || fail "a part of the encoder file was left"
    grep -q "could not be made" "$scratch/trigger.log" || fail "the trigger did not say why: $(cat "$scratch/trigger.log")"
    # Later runs of the package system go on as ever.
    dpkg --configure -a >"$scratch/later.log" 2>&1 || fail "a later dpkg run failed: $(cat "$scratch/later.log")"
    [ -z "$(dpkg --audit 2>&1)" ] || fail "dpkg --audit: $(dpkg --audit 2>&1)"
    umount "$dir"
    rm -f "$copy"
    # With room again, the next trigger makes it.
    dpkg-trigger --by-package=ffmpeg --no-await /usr/bin/ffmpeg
    dpkg --triggers-only --pending
    is_system_ffmpeg || fail "the encoder file was not made once there was room"
else
    echo "  (no small file system could be mounted: not tried)"
fi

echo "remove"
dpkg -r tarnwick >/dev/null
[ ! -e "$copy" ] || fail "remove left the encoder file"
[ ! -e "$dir" ] || fail "remove left $dir: $(ls -A "$dir")"

echo "install again, then purge"
dpkg -i "$deb" >/dev/null
echo '[Settings]' >"$dir/option.ini"  # what the program keeps there when run as root
dpkg --purge tarnwick >/dev/null
[ ! -e "$dir" ] || fail "purge left $dir: $(ls -A "$dir" 2>/dev/null)"
dpkg-query -W tarnwick >/dev/null 2>&1 && fail "the package is still known after purge"

[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
