#!/usr/bin/env bash
# Builds the encoder that the Windows program ships: a static 64-bit
# ffmpeg.exe made with MinGW-w64 from Debian's own source packages of FFmpeg,
# LAME and zlib, configured with only what Tarnwick's two command lines need
# and under the LGPL (no GPL part, no network, no devices).
#
#   scripts/build-encoder-windows.sh [RESULT-LINK]
#
# Prints the folder of the result on its last line of standard output:
#   ffmpeg.exe       the encoder
#   SHA256SUMS       its SHA-256
#   configure.txt    the configure line it was built with
#   versions.txt     the Debian source packages and versions it was built from
#   sources/         the exact source packages (.dsc, tarballs) it came from
#                    and this script, to be published beside every release of
#                    the setup program
#   licenses/        the texts and notices the setup program installs
# With RESULT-LINK, a symbolic link of that name also points at the folder.
#
# The result is cached under $TANDREL_ENCODER_CACHE (default:
# ~/.cache/tarnwick/windows-encoder), keyed by this script's own hash (which
# holds the pins and the configuration) and the compiler's version, so a
# second build of the program costs nothing. Two builds give the same bytes:
# SOURCE_DATE_EPOCH is the FFmpeg package's changelog date, the sources are
# compiled by relative names or with their folder mapped away, and the linker
# takes its time stamp from SOURCE_DATE_EPOCH.
#
# Moving a pin (when Debian replaces a version, or for a new release): set the
# version and the SHA-256 of its .dsc below (`apt-get source --download-only
# PACKAGE=VERSION`, then `sha256sum PACKAGE_*.dsc`), check the configure line
# against the release notes, and run scripts/test.sh: the Windows tests check
# the result's version, license, imports, components and behaviour.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The pins: Debian source package, version, SHA-256 of its .dsc. The .dsc
# lists the SHA-256 of every other file of the package; dpkg-source checks
# them when it unpacks.
ffmpeg_version=7:5.1.9-0+deb12u1
ffmpeg_dsc_sha256=055f82fca9a92f1d47216be2c2488d09373c7ca154806fbc36b0127c191d5104
lame_version=3.100-6
lame_dsc_sha256=6a402771625fa80785a2b904697ba9c7e74a1ee4fa536354e9e88f08e2a4073b
# zlib's bookworm-security update (+deb12u1) mends minizip only, which is
# not built here; and its files are listed but not served by the archive.
zlib_version=1:1.2.13.dfsg-1
zlib_dsc_sha256=3fa1e6b2fc525062aa88207dda52fed8e045373c809d362fe8a2bfbf7cf515a8

host=x86_64-w64-mingw32
cc=$host-gcc-posix

# What FFmpeg is built with. Inputs: the file protocol; the containers the
# accepted kinds are (FLV, MP4/QuickTime) and those that files with a wrong
# name really are; the audio those containers carry; the cover picture of an
# MP4/M4V (decoded, and stored as PNG in the MP3). Output: MP3 through LAME.
# Filters: those the command-line tool inserts between decoder and encoder
# (format and rate conversion, and turning a picture by its display matrix).
ffmpeg_demuxers=flv,live_flv,mov,matroska,mp3,aac,wav,ogg,mpegts,mpegps,avi,asf
ffmpeg_audio_decoders=aac,aac_fixed,aac_latm,mp1,mp1float,mp2,mp2float,mp3,mp3float,mp3adu,mp3adufloat
ffmpeg_audio_decoders+=,mp3on4,mp3on4float,ac3,ac3_fixed,eac3,alac,flac,opus,vorbis,speex,nellymoser
ffmpeg_audio_decoders+=,adpcm_swf,adpcm_ima_qt,adpcm_ima_wav,adpcm_ms,pcm_*,gsm,gsm_ms,dca,truehd,mlp
ffmpeg_audio_decoders+=,amrnb,amrwb,qcelp,evrc,qdm2,qdmc,mace3,mace6,als,dvaudio,ilbc
ffmpeg_audio_decoders+=,wmav1,wmav2,wmapro,wmalossless
ffmpeg_picture_decoders=mjpeg,png,bmp
ffmpeg_parsers=aac,aac_latm,ac3,mpegaudio,flac,opus,vorbis,dca,mlp,gsm,amr,dvaudio,mjpeg,png,bmp
ffmpeg_filters=abuffer,abuffersink,aformat,anull,aresample,atrim
ffmpeg_filters+=,buffer,buffersink,format,null,scale,trim,hflip,vflip,transpose
ffmpeg_configure=(
    --enable-cross-compile --target-os=mingw32 --arch=x86_64 --cross-prefix=$host- --cc=$cc
    --pkg-config=false --extra-cflags=-I../prefix/include "--extra-ldflags=-static -L../prefix/lib"
    --disable-everything --disable-autodetect --disable-network --disable-doc --disable-debug
    --disable-shared --enable-static --disable-ffplay --disable-ffprobe
    --disable-avdevice --disable-postproc --disable-pthreads --enable-w32threads
    --enable-zlib --enable-libmp3lame
    --enable-protocol=file,pipe --enable-demuxer=$ffmpeg_demuxers --enable-muxer=mp3,ffmetadata
    "--enable-decoder=$ffmpeg_audio_decoders,$ffmpeg_picture_decoders"
    --enable-encoder=libmp3lame,png --enable-parser=$ffmpeg_parsers --enable-filter=$ffmpeg_filters
)

say() { echo "build-encoder-windows: $*" >&2; }
fail() { say "$*"; exit 1; }

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 make nasm dpkg-dev xz-utils)
source "$root/scripts/packages.sh"
install_missing "${packages[@]}" >&2

# The cache key: this script (pins and configuration) and the compiler.
key=$( { sha256sum < "${BASH_SOURCE[0]}"; "$cc" --version | head -1; } | sha256sum | cut -c1-16)
cache=${TANDREL_ENCODER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnwick/windows-encoder}
result=$cache/ffmpeg-5.1.9-$key

publish() {
    [ -z "${1:-}" ] || ln -sfn "$result" "$1"
    echo "$result"
}

if [ -f "$result/ffmpeg.exe" ] && (cd "$result" && sha256sum -c --status SHA256SUMS); then
    publish "${1:-}"
    exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/work.XXXXXX")
# TANDREL_ENCODER_KEEP_WORK=1 keeps the work folder (sources, logs) to look into a failure.
[ -n "${TANDREL_ENCODER_KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
log=$work/build.log

# apt-get with lists and state of its own: the machine's apt configuration
# and lists are left as they are. Its source entries are the Debian archives
# the machine already uses (as its own apt tells them), each with a state of
# its own, so that a version listed in several archives is fetched from any
# one that serves it (a security archive may list a file it does not serve).
debian_archives() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Created-By: Packages' 'Origin: Debian' 2>/dev/null | sort -u
}
archives=$(debian_archives)
if [ -z "$archives" ]; then
    # The machine's lists are not there yet: fetch them once, as any install would.
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq >&2 || true
    archives=$(debian_archives)
fi
[ -n "$archives" ] || fail "this machine's apt names no Debian archive to fetch the sources from"
# apt_in STATE TOOL ARGS...: an apt tool with that state alone.
apt_in() {
    local state=$1 tool=$2
    shift 2
    "$tool" -o "Dir::Etc::SourceList=$state/sources.list" -o "Dir::Etc::SourceParts=$state/parts" \
        -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache" -o "Dir::State::status=/dev/null" \
        -o "APT::Sandbox::User=root" "$@"
}
states=()
while read -r uri release component; do
    state=$work/apt/$release-$component
    mkdir -p "$state"/{lists/partial,cache/archives/partial,parts}
    echo "deb-src $uri $release $component" > "$state/sources.list"
    say "source list of $uri $release $component"
    apt_in "$state" apt-get update >> "$log" 2>&1 || { tail -5 "$log" >&2; say "  (not reached; left out)"; continue; }
    states+=("$state")
done <<< "$archives"

# Fetches one pinned source package into sources/, checks its .dsc against
# the pin and its files against the .dsc, and unpacks it.
fetch() {
    local name=$1 version=$2 sha256=$3 listed="" state found=""
    for state in "${states[@]}"; do
        local here
        here=$(apt_in "$state" apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
        listed+=" $here"
        grep -qxF -- "$version" <<< "$here" || continue
        found=listed
        rm -rf "$work/sources/$name" && mkdir -p "$work/sources/$name"
        if (cd "$work/sources/$name" && apt_in "$state" apt-get -q source --download-only "$name=$version") \
            >> "$log" 2>&1; then
            found=fetched
            break
        fi
    done
    if [ -z "$found" ]; then
        fail "$name $version is no longer in Debian's archive (listed now: $(tr ' ' '\n' <<< "$listed" |
            sed '/^$/d' | sort -u | tr '\n' ' ')).
Move the pin: in scripts/build-encoder-windows.sh set ${name}_version to a listed version and
${name}_dsc_sha256 to the SHA-256 of its .dsc, then run scripts/test.sh."
    elif [ "$found" != fetched ]; then
        tail -5 "$log" >&2
        fail "$name $version is listed but no archive served its files (a new security version
is often listed before it is served). Try again later, or move the pin to a version that is
served (see the head of scripts/build-encoder-windows.sh)."
    fi
    local dsc
    dsc=$(ls "$work/sources/$name/"*.dsc)
    echo "$sha256  $dsc" | sha256sum -c --status 2>/dev/null ||
        fail "$(basename "$dsc") is not the pinned one (its SHA-256 differs): not built"
    # The files' sums stated in the pinned .dsc (dpkg-source checks them
    # too; --no-check only skips the signature, which the pin stands for).
    (cd "$work/sources/$name" && sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | grep '^ ' |
        awk '{print $1"  "$3}' | sha256sum -c --status) ||
        fail "a file of $name $version does not match its .dsc"
    dpkg-source --no-check -x "$dsc" "$work/$name" >> "$log" 2>&1 ||
        { tail -5 "$log" >&2; fail "$(basename "$dsc"): unpacking failed"; }
}
mkdir -p "$work/sources"
fetch ffmpeg "$ffmpeg_version" "$ffmpeg_dsc_sha256"
fetch lame "$lame_version" "$lame_dsc_sha256"
fetch zlib "$zlib_version" "$zlib_dsc_sha256"

SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/ffmpeg/debian/changelog" -STimestamp)
export SOURCE_DATE_EPOCH
# zlib and LAME are installed into prefix/ beside FFmpeg's folder, which
# finds them by a relative name: FFmpeg's configure line, which the program
# carries, names no folder of this machine.
prefix=$work/prefix
mkdir -p "$prefix/include" "$prefix/lib"
jobs=$(nproc)

say "building zlib $zlib_version"
(
    cd "$work/zlib"
    objs=()
    for c in adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil; do
        $cc -O2 -ffile-prefix-map="$work/zlib=zlib" -c "$c.c" -o "$c.o"
        objs+=("$c.o")
    done
    $host-ar rcsD "$prefix/lib/libz.a" "${objs[@]}"
    cp zlib.h zconf.h "$prefix/include/"
) >> "$log" 2>&1 || { tail -20 "$log" >&2; fail "zlib failed to build (log above)"; }

say "building LAME $lame_version"
(
    cd "$work/lame"
    ./configure --host=$host CC=$cc --prefix="$prefix" --disable-shared --enable-static \
        --disable-frontend --disable-decoder --disable-gtktest \
        CFLAGS="-O2 -ffile-prefix-map=$work/lame=lame"
    make -j"$jobs"
    make install
) >> "$log" 2>&1 || { tail -20 "$log" >&2; fail "LAME failed to build (log above)"; }

say "building FFmpeg $ffmpeg_version"
(
    # Configured and built in its own folder, so sources go to the compiler
    # by relative names.
    cd "$work/ffmpeg"
    ./configure "${ffmpeg_configure[@]}"
    make -j"$jobs" ffmpeg.exe
) >> "$log" 2>&1 || { tail -30 "$log" >&2; fail "FFmpeg failed to build (log above)"; }

# The result, put in place whole.
out=$work/result
mkdir -p "$out/licenses" "$out/sources"
cp "$work/ffmpeg/ffmpeg.exe" "$out/"
(cd "$out" && sha256sum ffmpeg.exe > SHA256SUMS)
printf '%s\n' "${ffmpeg_configure[@]}" > "$out/configure.txt"
cp "$work/sources/"*/*.dsc "$work/sources/"*/*.tar.* "$out/sources/"
# The scripts that control the build go out with the sources.
mkdir -p "$out/sources/scripts"
cp "${BASH_SOURCE[0]}" "$root/scripts/packages.sh" "$out/sources/scripts/"
cp "$work/ffmpeg/COPYING.LGPLv2.1" "$out/licenses/COPYING.LGPLv2.1.txt"
cp "$work/ffmpeg/debian/copyright" "$out/licenses/ffmpeg-copyright.txt"
cp "$work/lame/COPYING" "$out/licenses/lame-COPYING.txt"
cp "$work/lame/LICENSE" "$out/licenses/lame-LICENSE.txt"
cp "$work/lame/debian/copyright" "$out/licenses/lame-copyright.txt"
cp "$work/zlib/debian/copyright" "$out/licenses/zlib-copyright.txt"
printf '%s\n' "ffmpeg $ffmpeg_version" "lame $lame_version" "zlib $zlib_version" > "$out/versions.txt"
rm -rf "$result"
mv "$out" "$result"
say "ffmpeg.exe SHA-256 $(cut -d' ' -f1 "$result/SHA256SUMS") ($(stat -c %s "$result/ffmpeg.exe") bytes)"
publish "${1:-}"
