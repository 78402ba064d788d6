#!/usr/bin/env bash
# The Windows encoder as built (scripts/build-encoder-windows.sh), read from
# the program itself under Wine and from its PE file: its version, its
# license (LGPL, no GPL or non-free part), the DLLs it imports (Windows' own
# only), no folder of the build machine inside, and its components (input
# protocol and containers, decoders, encoders, output, filters) exactly the
# ones chosen: all that Tarnwick's inputs need, nothing more.
#   windows_encoder_test.sh FFMPEG.EXE
set -euo pipefail
exe=$1
failed=0
fail() { echo "FAILED: $*"; failed=1; }
run() { wine "$exe" -hide_banner "$@" </dev/null 2>&1 | tr -d '\r'; }

# Version and configuration.
version=$(wine "$exe" -version </dev/null 2>&1 | tr -d '\r')
grep -q '^ffmpeg version 5\.1\.9 ' <<<"$version" || fail "not FFmpeg 5.1.9: $version"
config=$(sed -n 's/^configuration: //p' <<<"$version")
for want in --disable-everything --disable-autodetect --disable-network --enable-libmp3lame --enable-zlib; do
    grep -q -- "$want" <<<"$config" || fail "configured without $want"
done
for unwanted in --enable-gpl --enable-version3 --enable-nonfree; do
    ! grep -q -- "$unwanted" <<<"$config" || fail "configured with $unwanted"
done
license=$(run -L)
grep -q 'GNU Lesser General Public' <<<"$license" && grep -q 'either *version 2.1 of the License' <<<"$(tr '\n' ' ' <<<"$license")" ||
    fail "-L does not say LGPL 2.1 or later: $license"
grep -qi 'GNU General Public License as published' <<<"$license" && fail "-L names the GPL"

# Imports: Windows' own DLLs alone (no compiler runtime, no outside library).
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
    case "$dll" in
        kernel32.dll|msvcrt.dll|bcrypt.dll|shell32.dll|user32.dll|advapi32.dll|ole32.dll) ;;
        *) fail "imports $dll" ;;
    esac
done
echo "imports: $(echo $imports)"

# No path of the build machine: the build's folders, the home folder.
build_dir=$(dirname "$(readlink -f "$exe")")
for path in "$build_dir" "$(dirname "$build_dir")/" "$HOME/"; do
    ! grep -aqF -- "$path" "$exe" || fail "holds the build machine's path $path"
done

# Components: the list the program prints, against the list chosen here.
# names KIND: the names in "ffmpeg -KIND", one per line, sorted.
names() {
    run "-$1" | awk -v kind="$1" '
        kind == "protocols" { if (/^Input:/) way = "input"; if (/^Output:/) way = "output"
                              if (/^  [a-z]/) print way ":" $1; next }
        kind == "filters" { if (/^ [T.][S.][C.] /) print $2; next }
        /^ *-+$/ { table = 1; next }                 # the legend ends in a line of dashes
        table { print $2 }' | sort -u
}
expect() {  # expect KIND NAME...
    local kind=$1
    shift
    local want got
    want=$(printf '%s\n' "$@" | sort -u)
    got=$(names "$kind")
    if [ "$want" != "$got" ]; then
        fail "$kind differ (< missing, > not chosen):"
        diff <(echo "$want") <(echo "$got") | grep '^[<>]' || true
    else
        echo "$kind: $(wc -l <<<"$got")"
    fi
}
pcm=(pcm_alaw pcm_bluray pcm_dvd pcm_f16le pcm_f24le pcm_f32be pcm_f32le pcm_f64be pcm_f64le pcm_lxf
     pcm_mulaw pcm_s16be pcm_s16be_planar pcm_s16le pcm_s16le_planar pcm_s24be pcm_s24daud pcm_s24le
     pcm_s24le_planar pcm_s32be pcm_s32le pcm_s32le_planar pcm_s64be pcm_s64le pcm_s8 pcm_s8_planar
     pcm_sga pcm_u16be pcm_u16le pcm_u24be pcm_u24le pcm_u32be pcm_u32le pcm_u8 pcm_vidc)
expect decoders aac aac_fixed aac_latm mp1 mp1float mp2 mp2float mp3 mp3float mp3adu mp3adufloat \
    mp3on4 mp3on4float ac3 ac3_fixed eac3 alac flac opus vorbis speex nellymoser adpcm_swf \
    adpcm_ima_qt adpcm_ima_wav adpcm_ms "${pcm[@]}" gsm gsm_ms dca truehd mlp amrnb amrwb qcelp evrc \
    qdm2 qdmc mace3 mace6 als dvaudio ilbc wmav1 wmav2 wmapro wmalossless mjpeg png bmp
expect encoders libmp3lame png
expect demuxers flv live_flv mov,mp4,m4a,3gp,3g2,mj2 matroska,webm mp3 aac wav ogg mpegts mpeg asf avi
expect muxers mp3 ffmetadata
expect protocols input:file input:pipe output:file output:pipe
expect filters abuffer abuffersink aformat anull aresample atrim buffer buffersink format null scale \
    trim hflip vflip transpose

[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
