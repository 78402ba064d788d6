#!/usr/bin/env bash
# Installs what Tarnwick needs on Debian 12 (when missing), then configures
# and builds it. Used by scripts/run.sh and scripts/test.sh; it can be run on
# its own too. The build goes to $TANDREL_BUILD_DIR (default: build/).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TANDREL_BUILD_DIR:-$root/build}

packages=(cmake make g++ qt6-base-dev libgl-dev libxcb1-dev ffmpeg fonts-dejavu-core xdg-utils
          libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils
          dpkg-dev desktop-file-utils appstream lintian diffoscope-minimal dbus-daemon weston
          qt6-wayland)
source "$root/scripts/packages.sh"
install_missing "${packages[@]}" "$@"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTANDREL_WERROR="${TANDREL_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
