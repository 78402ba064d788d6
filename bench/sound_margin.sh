#!/usr/bin/env bash
# How far a whole file's sound falls short of its container's duration, as
# the program measures both: the "Duration: " the encoder reports of its
# input, and the sound the MP3 it wrote holds (its own frames, as the
# program counts them: build/bin/mp3_length). Measured on the codec clips
# of the Windows encoder's test (every sound the accepted containers carry)
# and on Flash video and MP4 files with pictures, of 0.05 s to 10 minutes;
# encoded, and copied where the source's sound is MP3.
# A row reads Incomplete when its MP3 falls short by more than the margin
# the program uses (jobs/run_decisions.h, kSoundMarginMs): this prints the
# largest shortfall of a whole file, which must stay well below it.
#   bench/sound_margin.sh [ENCODER [MP3_LENGTH]]   (default: ffmpeg on the PATH,
#                                                   build/bin/mp3_length)
set -euo pipefail
encoder=${1:-ffmpeg}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mp3_length=${2:-$root/build/bin/mp3_length}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/tests/windows_codecs.sh" make "$work/codecs" >/dev/null
mkdir -p "$work/video"
for s in 0.05 1 5.5 30 61.3 600; do
    make() {  # make NAME RATE FPS AUDIO-OPTIONS... -- VIDEO-OPTIONS...
        local name=$1 rate=$2 fps=$3 a=() v=()
        shift 3
        while [ "$1" != -- ]; do a+=("$1"); shift; done
        shift
        v=("$@")
        ffmpeg -nostdin -hide_banner -loglevel error -y \
            -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=$s" \
            -f lavfi -i "testsrc=size=64x48:rate=$fps:duration=$s" "${v[@]}" "${a[@]}" \
            "$work/video/$name $s.${name##* }"
    }
    make "flv mp3 flv" 44100 10 -c:a libmp3lame -- -c:v flv
    make "flv mp3-22k flv" 22050 25 -c:a libmp3lame -b:a 64k -ac 1 -- -c:v flv
    make "flv aac flv" 44100 10 -c:a aac -- -c:v flv
    make "faststart mp4" 44100 30 -c:a aac -movflags +faststart -- -c:v libx264 -pix_fmt yuv420p
    make "aac48 m4v" 48000 24 -c:a aac -- -c:v libx264 -pix_fmt yuv420p
done
ms() { awk -F: '{ printf "%d", ($1 * 3600 + $2 * 60 + $3) * 1000 + 0.5 }' <<<"$1"; }
worst=0 worstName="" files=0 largestOver=0
for f in "$work"/codecs/*.{flv,f4v,mp4,m4v} "$work"/video/*; do
    case "$(basename "$f")" in "no sound.flv" | broken.mp4) continue ;; esac
    told=$("$encoder" -nostdin -i "$f" 2>&1 || true)
    d=$(grep -m1 '^  Duration: ' <<<"$told" | sed 's/^  Duration: \([0-9:.]*\).*/\1/')
    [ -n "$d" ] || { echo "no duration: $f" >&2; exit 1; }
    ways=(libmp3lame)
    if grep -q 'Stream #0:[0-9]*.*: Audio: mp3' <<<"$told"; then ways+=(copy); fi
    for way in "${ways[@]}"; do
        "$encoder" -nostdin -loglevel error -y -i "$f" -acodec "$way" -f mp3 "$work/out.part"
        held=$("$mp3_length" "$work/out.part") || { echo "no MP3 frames: $f ($way)" >&2; exit 1; }
        short=$(( $(ms "$d") - held ))
        files=$((files + 1))
        if [ "$short" -gt "$worst" ]; then worst=$short; worstName="$(basename "$f") ($way)"; fi
        if [ $(( -short )) -gt "$largestOver" ]; then largestOver=$(( -short )); fi
    done
done
margin=$(sed -n 's/.*kSoundMarginMs = \([0-9]*\);.*/\1/p' "$root/jobs/run_decisions.h")
echo "whole files: $files MP3s; largest shortfall: ${worst} ms ($worstName); longest beyond the duration: ${largestOver} ms; margin: ${margin} ms"
[ "$worst" -lt "$margin" ]
