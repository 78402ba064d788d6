#!/usr/bin/env bash
# Windows encoders compared under Wine, in one run on the same clips: the
# shipped tandrel.exe started with each encoder beside it until its window
# shows (the start unscrambles and writes the encoder copy), probing clips
# and converting them with the program's command lines. Prints seconds for
# each encoder and, given two, the second's time as a multiple of the first's.
#
#   xvfb-run -a bench/windows_encoder.sh BUILD-WIN-FOLDER ENCODER.exe [OTHER.exe]
#
# BUILD-WIN-FOLDER is a folder made by scripts/build-windows.sh.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
encoders=("$@")
[ ${#encoders[@]} -ge 1 ] || { echo "usage: $0 BUILD-WIN-FOLDER ENCODER.exe [OTHER.exe]" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
clips=10
seconds=60
for i in $(seq 1 $clips); do
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=$((300 + 40 * i)):sample_rate=44100:duration=$seconds" \
        -f lavfi -i "testsrc=size=320x240:rate=25:duration=$seconds" -c:v libx264 -preset ultrafast \
        -c:a aac -f mp4 "$work/clip$i.mp4"
done
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }
winpath() { echo "Z:$(sed 's|/|\\|g' <<<"$1")"; }

declare -A start probe convert
for enc in "${encoders[@]}"; do
    # Start until the window shows, with this encoder shipped beside the program.
    prog="$work/prog"
    rm -rf "$prog" && mkdir -p "$prog"
    cp "$build/bin/tandrel.exe" "$prog/"
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); open(sys.argv[2], "wb").write(bytes(b * 19 % 256 for b in d))' \
        "$enc" "$prog/ra3Zidoz2.dll"
    best=""
    for _ in 1 2 3; do
        t0=$(now)
        wine "$prog/tandrel.exe" </dev/null >/dev/null 2>&1 &
        pid=$!
        until xdotool search --name '^Quillet Tarnwick v1.5$' >/dev/null 2>&1; do sleep 0.02; done
        t=$(since "$t0")
        wine taskkill /im tandrel.exe </dev/null >/dev/null 2>&1 || true
        wait "$pid" || true
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    start[$enc]=$best

    t0=$(now)
    for i in $(seq 1 $clips); do
        wine "$enc" -i "$(winpath "$work/clip$i.mp4")" </dev/null >/dev/null 2>&1 || true
    done
    probe[$enc]=$(since "$t0")

    t0=$(now)
    for i in $(seq 1 $clips); do
        wine "$enc" -i "$(winpath "$work/clip$i.mp4")" -acodec libmp3lame -y "$(winpath "$work/out$i.mp3")" \
            </dev/null >/dev/null 2>&1
    done
    convert[$enc]=$(since "$t0")
    printf '%s (%s bytes)\n  start to window %.2f s (best of 3)\n  probe %d clips %.2f s\n  convert %d clips of %d s %.2f s\n' \
        "$enc" "$(stat -c %s "$enc")" "${start[$enc]}" $clips "${probe[$enc]}" $clips $seconds "${convert[$enc]}"
done
if [ ${#encoders[@]} -ge 2 ]; then
    a=${encoders[0]} b=${encoders[1]}
    echo "second / first: start $(ratio "${start[$a]}" "${start[$b]}"), probe $(ratio "${probe[$a]}" "${probe[$b]}"), convert $(ratio "${convert[$a]}" "${convert[$b]}")"
fi
