#!/usr/bin/env bash
# An install from source under a prefix of one's choice (no package) is
# complete: `cmake --install BUILD --prefix PREFIX` puts the program, its
# link on the PATH and the encoder file the build made, and the installed
# program, started from the link on a real X display with a clip named on
# its command line, converts it when "Start Converting" is clicked.
#   install_prefix_test.sh BUILD_FOLDER
# The click is at the button's place as the project's own font (DejaVu Sans,
# installed by scripts/setup.sh) lays the window out.
set -euo pipefail
build=$1
source "$(dirname "$0")/program_end.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
failed=0
fail() { echo "FAILED: $*"; failed=1; }
for f in bin/tandrel lib/tarnwick/tandrel lib/tarnwick/ra3Zidoz2.dll; do
    [ -e "$prefix/$f" ] || fail "the install has no $f"
done
[ $failed = 0 ] || exit 1

mkdir -p "$scratch/home/Mp3 Output"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i sine=duration=3 \
    -f lavfi -i testsrc=size=64x48:rate=10:duration=3 -c:v flv -c:a libmp3lame "$scratch/a clip.flv"
export HOME=$scratch/home
unset QT_QPA_PLATFORM XDG_RUNTIME_DIR
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    '"$(declare -f program_gone end_program)"'
    "$1" "$2" 2>/dev/null & pid=$!
    # The program has ended (its settings stored) before its files go.
    trap "end_program $pid" EXIT
    main=$(timeout 20 xdotool search --sync --onlyvisible --name "^Quillet Tarnwick v1.5\$" | head -n 1)
    sleep 3  # the clip is measured
    xdotool mousemove --window "$main" 300 526 click 1  # "Start &Converting"
    timeout 60 xdotool search --sync --onlyvisible --name "^Confirm\$" >/dev/null ||
        { echo "FAILED: the run did not end with its question" >&2; exit 1; }
' _ "$prefix/bin/tandrel" "$scratch/a clip.flv" || failed=1
mp3="$scratch/home/Mp3 Output/a clip.mp3"
if d=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$mp3" 2>/dev/null); then
    echo "converted: a clip.mp3, $d s"
    awk -v d="$d" 'BEGIN { exit !(d > 2.9 && d < 3.2) }' || fail "the MP3 lasts $d s"
else
    fail "the installed program converted nothing"
fi
[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
