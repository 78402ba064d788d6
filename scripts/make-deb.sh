#!/usr/bin/env bash
# Makes the Debian package from a configured and built tree:
#   make-deb.sh BUILD_FOLDER OUTPUT_FOLDER
# prints the package's path. CPack writes the package's parts with the
# rights the umask gives, so the umask is fixed here: whoever builds it,
# the same source gives the same bytes (times and folder rights are fixed
# by cmake/reproducible-package.cmake).
set -euo pipefail
build=$1 out=$2
umask 022
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >/dev/null
ls "$out"/tarnwick_*.deb
