#!/usr/bin/env bash
# Compiles every source shared by all platforms for Windows x64 with
# MinGW-w64 (syntax and warnings only, nothing is linked), so that a POSIX
# call slipped into shared code fails at once. Platform files (*_posix.cpp,
# *_qt.cpp, fw/qt/) are left out; they have their Windows counterparts.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq g++-mingw-w64-x86-64-posix >/dev/null
fi
cd "$root"
mapfile -t sources < <(ls app/*.cpp ui/*.cpp jobs/*.cpp engine/*.cpp res/*.cpp fw/*.cpp fw/fake/*.cpp |
                       grep -vE '_(posix|qt)\.cpp$')
failed=0
for f in "${sources[@]}"; do
    if ! "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$root" "$f"; then
        echo "does not compile for Windows: $f" >&2
        failed=1
    fi
done
echo "Windows compile of ${#sources[@]} shared sources: $([ $failed = 0 ] && echo ok || echo FAILED)"
exit $failed
