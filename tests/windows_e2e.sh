#!/usr/bin/env bash
# The Linux half of the Windows end-to-end test.
#   windows_e2e.sh make FOLDER    makes the clips with Debian's ffmpeg
#   windows_e2e.sh check FOLDER   checks the MP3 files with Debian's ffprobe
set -euo pipefail
mode=$1
folder=$2
# Three folder names of 100 characters: a path past every plain-path limit
# of Windows (its own and its output folder's; the test builds the same).
long=$(printf 'd%.0s' {1..100})/$(printf 'e%.0s' {1..100})/$(printf 'f%.0s' {1..100})
clip() {  # clip NAME SECONDS AUDIO(yes|no)
    local name=$1 seconds=$2 audio=$3 args=()
    if [ "$audio" = yes ]; then
        args+=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds")
    fi
    args+=(-f lavfi -i "testsrc=size=64x48:rate=10:duration=$seconds")
    case "$name" in
        *.flv) args+=(-c:v flv); [ "$audio" = yes ] && args+=(-c:a libmp3lame) ;;
        *) args+=(-c:v libx264 -pix_fmt yuv420p); [ "$audio" = yes ] && args+=(-c:a aac); args+=(-f mp4) ;;
    esac
    ffmpeg -nostdin -hide_banner -loglevel error -y "${args[@]}" "$folder/$name"
}
# A full drive for the test that fills one: a small file system mounted in
# the clips' folder and given a drive letter in the Wine prefix. Only root
# may mount one; otherwise the file "full-drive" says why there is none.
drive=q:
small="$folder/small-drive"
full_drive_end() {
    if mountpoint -q "$small" 2>/dev/null; then umount "$small" || umount -l "$small"; fi
    if [ -n "${WINEPREFIX:-}" ] && [ -L "$WINEPREFIX/dosdevices/$drive" ]; then
        rm -f "$WINEPREFIX/dosdevices/$drive"
    fi
}
case "$mode" in
    make)
        full_drive_end
        rm -rf "$folder"
        mkdir -p "$folder"
        clip talk.flv 3 yes
        clip "Grüße 漢字 clip.mp4" 4 yes
        clip "video only.flv" 2 no
        mkdir -p "$folder/$long" "$folder/out-$long"
        clip "$long/deep clip.flv" 3 yes
        clip "long sound.flv" 40 yes
        # An MP4 with its index first (as made for the web), cut off halfway
        # as an interrupted download leaves it.
        clip "index last.mp4" 20 yes
        ffmpeg -nostdin -hide_banner -loglevel error -y -i "$folder/index last.mp4" -c copy \
            -movflags +faststart -f mp4 "$folder/cut off.mp4"
        truncate -s $(( $(stat -c %s "$folder/cut off.mp4") / 2 )) "$folder/cut off.mp4"
        rm "$folder/index last.mp4"
        mkdir -p "$small"
        if [ -z "${WINEPREFIX:-}" ]; then
            echo "no Wine prefix named" > "$folder/full-drive"
        elif [ "$(id -u)" != 0 ]; then
            echo "mounting a small file system needs root" > "$folder/full-drive"
        elif mount -t tmpfs -o size=64k,mode=0777 tandrel-test "$small"; then
            ln -sfn "$small" "$WINEPREFIX/dosdevices/$drive"
            echo "${drive^^}" > "$folder/full-drive"
        else
            echo "a small file system could not be mounted" > "$folder/full-drive"
        fi
        ;;
    check)
        full_drive_end
        failed=0
        expect() {  # expect FILE SECONDS
            local facts
            facts=$(ffprobe -v error -select_streams a:0 \
                -show_entries stream=codec_name,sample_rate,channels:format=duration \
                -of default=nw=1 "$folder/out/$1") || { echo "$1: missing"; failed=1; return; }
            echo "$(basename "$1"): $(echo $facts)"
            grep -qx "codec_name=mp3" <<<"$facts" || { echo "  not MP3"; failed=1; }
            grep -qx "sample_rate=22050" <<<"$facts" || { echo "  not 22050 Hz"; failed=1; }
            grep -qx "channels=2" <<<"$facts" || { echo "  not stereo"; failed=1; }
            local d
            d=$(sed -n 's/^duration=//p' <<<"$facts")
            awk -v d="$d" -v s="$2" 'BEGIN { exit !(d > s - 0.3 && d < s + 0.3) }' ||
                { echo "  lasts $d s, not $2 s"; failed=1; }
        }
        expect talk.mp3 3
        expect "Grüße 漢字 clip.mp3" 4
        if [ -e "$folder/out/video only.mp3" ]; then echo "video only.mp3 should not exist"; failed=1; fi
        expect "../out-$long/deep clip.mp3" 3
        echo "$([ $failed = 0 ] && echo 'MP3 files as expected' || echo 'MP3 files NOT as expected')"
        exit $failed
        ;;
esac
