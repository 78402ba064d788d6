#!/usr/bin/env bash
# The Linux half of the Windows encoder's codec test: a table of clips, one
# for each kind of sound the accepted containers carry (made with Debian's
# ffmpeg), a cover-art M4V, files whose name does not say what they are, a
# clip without sound and a broken file.
#   windows_codecs.sh make FOLDER    makes the clips and FOLDER/clips.tsv
#   windows_codecs.sh check FOLDER   checks FOLDER/out/*.mp3 with ffprobe
# clips.tsv has one line per clip that must convert: its file name, its
# length in seconds, and the MP3's sample rate and channels with the
# encoder's default settings (the source's, stereo at most).
set -euo pipefail
mode=$1
folder=$2
seconds=3.5
manifest="$folder/clips.tsv"

# clip NAME RATE CHANNELS [ENCODER OPTIONS...] -- [OUTPUT OPTIONS...]
clip() {
    local name=$1 rate=$2 channels=$3 enc=() out=()
    shift 3
    while [ $# -gt 0 ] && [ "$1" != -- ]; do enc+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    out=("$@")
    local layout=mono
    [ "$channels" = 2 ] && layout=stereo
    [ "$channels" = 6 ] && layout=5.1
    ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=$seconds" \
        "${enc[@]}" -af "aformat=channel_layouts=$layout" "${out[@]}" "$folder/$name" ||
        { echo "could not make $name"; exit 1; }
    local mp3_channels=$channels
    [ "$mp3_channels" -gt 2 ] && mp3_channels=2
    printf '%s\t%s\t%s\t%s\n' "$name" "$seconds" "$rate" "$mp3_channels" >> "$manifest"
}

case "$mode" in
    make)
        rm -rf "$folder"
        mkdir -p "$folder/out"
        : > "$manifest"
        # Flash video: every sound an FLV file can name.
        clip "flv mp3.flv" 44100 2 -c:a libmp3lame -- -f flv
        clip "flv aac.flv" 44100 2 -c:a aac -- -f flv
        clip "flv adpcm.flv" 22050 1 -c:a adpcm_swf -- -f flv
        clip "flv nellymoser.flv" 22050 1 -c:a nellymoser -- -f flv
        clip "flv speex.flv" 16000 1 -c:a libspeex -- -f flv
        clip "flv pcm s16le.flv" 44100 2 -c:a pcm_s16le -- -f flv
        clip "flv pcm s16be.flv" 22050 2 -c:a pcm_s16be -- -f flv
        clip "flv pcm u8.flv" 11025 1 -c:a pcm_u8 -- -f flv
        clip "flv alaw.flv" 8000 1 -c:a pcm_alaw -- -f flv
        clip "flv mulaw.flv" 8000 1 -c:a pcm_mulaw -- -f flv
        # MP4 and QuickTime.
        clip "mp4 aac.mp4" 48000 2 -c:a aac -- -f mp4
        clip "mp4 mp3.f4v" 44100 2 -c:a libmp3lame -- -f mp4
        clip "mp4 mp2.mp4" 48000 2 -c:a mp2 -- -f mp4
        clip "mp4 ac3 5.1.mp4" 48000 6 -c:a ac3 -- -f mp4
        clip "mp4 eac3.m4v" 48000 2 -c:a eac3 -- -f mp4
        clip "mp4 alac.mp4" 44100 2 -c:a alac -- -f mp4
        clip "mp4 flac.mp4" 48000 2 -c:a flac -- -strict -2 -f mp4
        clip "mp4 opus.mp4" 48000 2 -c:a libopus -- -f mp4
        clip "mp4 vorbis.mp4" 44100 2 -c:a libvorbis -- -strict -2 -f mp4
        clip "mp4 dts.mp4" 48000 2 -c:a dca -strict -2 -- -f mp4
        clip "mp4 truehd.mp4" 48000 2 -c:a truehd -strict -2 -- -f mp4
        clip "mov pcm s16be.mp4" 44100 2 -c:a pcm_s16be -- -f mov
        clip "mov pcm s16le.mp4" 44100 2 -c:a pcm_s16le -- -f mov
        clip "mov pcm s24le.mp4" 48000 2 -c:a pcm_s24le -- -f mov
        clip "mov pcm s32be.mp4" 48000 1 -c:a pcm_s32be -- -f mov
        clip "mov pcm f32le.mp4" 44100 2 -c:a pcm_f32le -- -f mov
        clip "mov pcm f64be.mp4" 44100 1 -c:a pcm_f64be -- -f mov
        clip "mov pcm u8.mp4" 22050 1 -c:a pcm_u8 -- -f mov
        clip "mov pcm s8.mp4" 22050 1 -c:a pcm_s8 -- -f mov
        clip "mov alaw.mp4" 8000 1 -c:a pcm_alaw -- -f mov
        clip "mov mulaw.mp4" 8000 1 -c:a pcm_mulaw -- -f mov
        clip "mov ima adpcm.mp4" 44100 2 -c:a adpcm_ima_qt -- -f mov
        clip "mov gsm.mp4" 8000 1 -c:a libgsm -- -f mov
        # Cover art: an M4V whose attached picture (JPEG, PNG) goes into the MP3.
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=96x64:rate=1" \
            -frames:v 1 "$folder/cover.jpg"
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=80x80:rate=1" \
            -frames:v 1 "$folder/cover.png"
        clip "cover jpeg.m4v" 44100 2 -i "$folder/cover.jpg" -map 0:a -map 1:v -c:a aac -c:v copy \
            -disposition:v:0 attached_pic -- -f mp4
        clip "cover png.m4v" 44100 2 -i "$folder/cover.png" -map 0:a -map 1:v -c:a aac -c:v copy \
            -disposition:v:0 attached_pic -- -f mp4
        # Files whose name does not say what they are.
        clip "matroska opus.flv" 48000 2 -c:a libopus -- -f matroska
        clip "webm vorbis.mp4" 44100 2 -c:a libvorbis -- -f webm
        clip "mp3 file.mp4" 44100 2 -c:a libmp3lame -- -f mp3
        clip "adts aac.m4v" 44100 2 -c:a aac -- -f adts
        clip "wav pcm.flv" 44100 2 -c:a pcm_s16le -- -f wav
        clip "wav ms adpcm.f4v" 22050 1 -c:a adpcm_ms -- -f wav
        clip "wav ima adpcm.flv" 22050 2 -c:a adpcm_ima_wav -- -f wav
        clip "ogg vorbis.mp4" 44100 2 -c:a libvorbis -- -f ogg
        clip "ogg flac.m4v" 44100 2 -c:a flac -- -f ogg
        clip "mpeg-ts mp2.flv" 48000 2 -c:a mp2 -- -f mpegts
        clip "mpeg-ps mp2.mp4" 48000 2 -c:a mp2 -- -f mpeg
        clip "avi mp3.m4v" 44100 2 -c:a libmp3lame -- -f avi
        clip "asf wma2.flv" 44100 2 -c:a wmav2 -- -f asf
        clip "asf wma1.f4v" 22050 1 -c:a wmav1 -- -f asf
        # Two that must not become MP3 files: one without sound (it has a
        # length, so it is queued, and fails), and one that is no video.
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
            -i "testsrc=size=64x48:rate=10:duration=$seconds" -c:v flv "$folder/no sound.flv"
        printf 'This is a letter, not a video.\n' > "$folder/broken.mp4"
        echo "made $(wc -l < "$manifest") clips"
        ;;
    check)
        failed=0
        while IFS=$'\t' read -r name length rate channels; do
            mp3="$folder/out/${name%.*}.mp3"
            facts=$(ffprobe -v error -select_streams a:0 \
                -show_entries stream=codec_name,sample_rate,channels:format=duration \
                -of default=nw=1 "$mp3" 2>/dev/null) || { echo "$name: no MP3"; failed=1; continue; }
            bad=""
            grep -qx "codec_name=mp3" <<<"$facts" || bad+=" not MP3;"
            grep -qx "sample_rate=$rate" <<<"$facts" || bad+=" not $rate Hz;"
            grep -qx "channels=$channels" <<<"$facts" || bad+=" not $channels channels;"
            d=$(sed -n 's/^duration=//p' <<<"$facts")
            awk -v d="$d" -v s="$length" 'BEGIN { exit !(d > s - 0.3 && d < s + 0.3) }' ||
                bad+=" lasts $d s;"
            # The whole file decodes without an error.
            errors=$(ffmpeg -nostdin -v error -i "$mp3" -f null - 2>&1) || bad+=" does not decode;"
            [ -z "$errors" ] || bad+=" decoding errors: $errors;"
            if [[ "$name" == cover* ]]; then
                # The cover as it was: a JPEG stays JPEG, a PNG stays PNG.
                codec=png
                [[ "$name" == "cover jpeg"* ]] && codec=mjpeg
                picture=$(ffprobe -v error -select_streams v:0 \
                    -show_entries stream=codec_name:stream_disposition=attached_pic -of default=nw=1 "$mp3")
                grep -qx "codec_name=$codec" <<<"$picture" && grep -qx "DISPOSITION:attached_pic=1" <<<"$picture" ||
                    bad+=" no $codec cover picture;"
            fi
            if [ -n "$bad" ]; then echo "$name:$bad"; failed=1; else echo "$name: $(echo $facts)"; fi
        done < "$folder/clips.tsv"
        for name in "no sound" broken; do
            [ ! -e "$folder/out/$name.mp3" ] || { echo "$name.mp3 should not exist"; failed=1; }
        done
        echo "$([ $failed = 0 ] && echo 'MP3 files as expected' || echo 'MP3 files NOT as expected')"
        exit $failed
        ;;
esac
