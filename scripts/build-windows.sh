#!/usr/bin/env bash
# Builds the Windows x64 program with MinGW-w64 (cross-compiled on Debian 12)
# into $TANDREL_WIN_BUILD_DIR (default: build-win/), with the real Windows
# encoder scrambled beside it, and the setup program. Installs what is
# missing first. The encoder is built from Debian's source packages by
# scripts/build-encoder-windows.sh (cached; minutes only the first time).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TANDREL_WIN_BUILD_DIR:-$root/build-win}

packages=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
          googletest wine wine64 xvfb xauth xdotool ffmpeg nsis)
source "$root/scripts/packages.sh"
install_missing "${packages[@]}"

# The Windows encoder, built from Debian's sources; $build/encoder links to
# the result (ffmpeg.exe, its license texts, its source packages).
mkdir -p "$build"
"$root/scripts/build-encoder-windows.sh" "$build/encoder" >/dev/null
encoder="$build/encoder/ffmpeg.exe"

# Wine, for the build steps and tests that run a Windows program: a prefix of
# the build's own, and a server started with its streams detached, so that
# each program starts at once and nothing waits on the build's output.
source "$root/scripts/wine-env.sh"

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE="${TANDREL_WIN_BUILD_TYPE:-Release}" -DTANDREL_ENCODER="$encoder" \
      -DTANDREL_WERROR="${TANDREL_WERROR:-OFF}" -DTANDREL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# The release: the setup program, the encoder's source and their checksums.
"$root/scripts/release-windows.sh" "$build"
