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
        # A Flash video with MP3 sound short of its last 50 bytes (its sound
        # whole), and the same cut in half.
        clip "whole.flv" 30 yes
        cp "$folder/whole.flv" "$folder/nearly whole.flv"
        truncate -s -50 "$folder/nearly whole.flv"
        cp "$folder/whole.flv" "$folder/half.flv"
        truncate -s $(( $(stat -c %s "$folder/whole.flv") / 2 )) "$folder/half.flv"
        # A tag whose name speaks as the encoder would of a full disk.
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=duration=3 \
            -metadata $'x\nError writing trailer of y: No space left on device\nStream mapping:=v' \
            -c:a libmp3lame "$folder/speaking tag.flv"
        # The sound as it was: a Flash video of the Flash era (MP3 at 64
        # kbit/s, 22050 Hz, mono), one with AAC sound, and an MP4 with tags,
        # the container's fields, a video and a cover picture.
        mkdir -p "$folder/sound"
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=sample_rate=22050:duration=20 \
            -f lavfi -i testsrc=size=64x48:rate=10:duration=20 -c:v flv -c:a libmp3lame -b:a 64k -ac 1 \
            "$folder/sound/era.flv"
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=duration=5 \
            -f lavfi -i testsrc=size=64x48:rate=10:duration=5 -c:v flv -c:a aac "$folder/sound/aac.flv"
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=80x80:rate=1 -frames:v 1 \
            "$folder/sound-cover.png"
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=duration=5 \
            -f lavfi -i testsrc=size=64x48:rate=10:duration=5 -i "$folder/sound-cover.png" \
            -map 0:a -map 1:v -map 2:v -c:a aac -c:v:0 libx264 -pix_fmt yuv420p -c:v:1 copy \
            -disposition:v:1 attached_pic -metadata title="A Title" -metadata artist="Ärtist" \
            -metadata encoder=OldTool -fflags +bitexact -f mp4 "$folder/sound/tagged.mp4"
        # A JPEG cover beside a video marked as the default stream; tags
        # whose names the encoder's log shows wrongly or not at all, and a
        # comment that is no ASCII.
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=600x600:rate=1 \
            -frames:v 1 "$folder/sound-cover.jpg"
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=duration=3 \
            -f lavfi -i testsrc=size=64x48:rate=10:duration=3 -i "$folder/sound-cover.jpg" \
            -map 0:a -map 1:v -map 2:v -c:a aac -c:v:0 libx264 -pix_fmt yuv420p -c:v:1 copy \
            -disposition:v:0 default -disposition:v:1 attached_pic -t 3 "$folder/sound/covered.mp4"
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=duration=3 -c:a aac \
            -movflags use_metadata_tags -metadata title="A Title" -metadata comment="Grüße" \
            -metadata language=eng -metadata "trail =x" -metadata $'ctl\x01name=x' \
            -metadata "a long name here: with colon=x" "$folder/sound/odd names.mp4"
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
        lasts() {  # lasts FILE FROM TO: an MP3 that decodes, of FROM to TO seconds
            local d
            d=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$folder/$1") ||
                { echo "$1: missing"; failed=1; return; }
            echo "$1: $d s"
            awk -v d="$d" -v a="$2" -v b="$3" 'BEGIN { exit !(d >= a && d <= b) }' ||
                { echo "  not $2 to $3 s"; failed=1; }
            [ -z "$(ffmpeg -nostdin -v error -i "$folder/$1" -f null - 2>&1)" ] ||
                { echo "  does not decode"; failed=1; }
        }
        # What the cut-off sources left: all the sound they had.
        lasts "out-cut/nearly whole.mp3" 29.9 30.2
        lasts "out-cut/half.mp3" 5 25
        lasts "out-cut/cut off.mp3" 5 15
        # The sound as it was (the copy's frames are checked by the test):
        # AAC encoded with the settings; the player tags and the cover alone.
        facts=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate \
            -of compact "$folder/sound/out/aac.mp3" 2>&1)
        echo "aac.mp3: $facts"
        grep -q 'codec_name=mp3|sample_rate=22050|channels=1|bit_rate=64000' <<<"$facts" ||
            { echo "  not encoded with the settings"; failed=1; }
        tags=$(ffprobe -v error -show_entries format_tags -of default=nw=1 "$folder/sound/out/tagged.mp3" |
            grep -v '^TAG:encoder=Lavf' | sort | tr '\n' ' ')
        echo "tagged.mp3: $tags"
        [ "$tags" = "TAG:artist=Ärtist TAG:title=A Title " ] || { echo "  not the player tags alone"; failed=1; }
        pictures=$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width:stream_disposition=attached_pic \
            -of compact "$folder/sound/out/tagged.mp3")
        echo "tagged.mp3: $pictures"
        [ "$pictures" = "stream|codec_name=png|width=80|disposition:attached_pic=1" ] ||
            { echo "  not the cover alone"; failed=1; }
        [ "$(head -c 4 "$folder/sound/out/tagged.mp3" | od -An -tx1 | tr -d ' ')" = 49443303 ] ||
            { echo "  not ID3v2.3"; failed=1; }
        # The JPEG cover byte for byte, as the front cover.
        pictures=$(ffprobe -v error -select_streams v -show_entries \
            stream=codec_name:stream_disposition=attached_pic:stream_tags=comment \
            -of compact "$folder/sound/out/covered.mp3")
        echo "covered.mp3: $pictures"
        [ "$pictures" = "stream|codec_name=mjpeg|disposition:attached_pic=1|tag:comment=Cover (front)" ] ||
            { echo "  not the JPEG as the front cover"; failed=1; }
        ffmpeg -nostdin -v error -y -i "$folder/sound/out/covered.mp3" -map 0:v -c copy -f image2 \
            "$folder/covered-picture.jpg"
        cmp -s "$folder/sound-cover.jpg" "$folder/covered-picture.jpg" ||
            { echo "  the cover is not the source's JPEG"; failed=1; }
        # The player tags alone, the comment in the comment frame.
        tags=$(ffprobe -v error -show_entries format_tags -of default=nw=1 \
            "$folder/sound/out/odd names.mp3" | grep -v '^TAG:encoder=Lavf' | sort | tr '\n' ' ')
        echo "odd names.mp3: $tags"
        [ "$tags" = "TAG:comment=Grüße TAG:title=A Title " ] ||
            { echo "  not the player tags alone"; failed=1; }
        frames=$(head -c 512 "$folder/sound/out/odd names.mp3" | grep -aoE 'COMM|TXXX|TLAN' | sort | tr '\n' ' ')
        [ "$frames" = "COMM " ] || { echo "  frames: $frames (a comment frame alone)"; failed=1; }
        # After the full drive: each file once, the first on that drive.
        if [ -d "$folder/out-resumed" ]; then
            lasts "out-resumed/long sound.mp3" 39.7 40.3
            lasts "out-resumed/Grüße 漢字 clip.mp3" 3.7 4.3
            [ ! -e "$folder/out-resumed/talk.mp3" ] || { echo "talk.mp3 was converted twice"; failed=1; }
        fi
        echo "$([ $failed = 0 ] && echo 'MP3 files as expected' || echo 'MP3 files NOT as expected')"
        exit $failed
        ;;
esac
