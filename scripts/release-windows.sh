#!/usr/bin/env bash
# Makes the Windows release from a built tree (scripts/build-windows.sh
# calls it): BUILD_FOLDER/release/ with the setup program, the encoder's
# source archive and SHA256SUMS. Same source, same bytes.
#   release-windows.sh BUILD_FOLDER
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)

# The license texts and notices the setup program installs in licenses\:
# the encoder's, with the notice of what it is and where its source is; the
# MinGW-w64 runtime's (linked into the program and the encoder); and a
# notice of every part linked in and what its license asks. Windows text:
# CRLF line ends.
version=1.5.0.1
rm -rf "$build/licenses"
cp -r "$build/encoder/licenses" "$build/licenses"
sed 's/$/\r/' /usr/share/doc/mingw-w64-x86-64-dev/copyright > "$build/licenses/MinGW-w64-runtime-copyright.txt"
sed 's/$/\r/' "$root/packaging/runtime-notice.txt" > "$build/licenses/RUNTIME-NOTICE.txt"

# The release, one folder that goes out whole: the setup program, the
# encoder's exact source (the Debian source packages and the build script)
# as one archive, and the SHA-256 of both. Same input, same bytes: the
# archive's entries are sorted, with the source's time and no owner.
release="$build/release"
sources_name=tarnwick-$version-encoder-source
archive=$sources_name.tar.xz
rm -rf "$release"
mkdir -p "$release"
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
"$root/packaging/encoder-notice.sh" "$build/encoder" "$archive" "$(date -u -d "@$epoch" +%Y-%m-%d)" \
    > "$build/licenses/ENCODER-NOTICE.txt"
# One File line per text, sorted: the setup program does not depend on the
# order in which the file system lists the folder.
(cd "$build/licenses" && LC_ALL=C ls -1 -- *.txt) |
    sed "s|.*|  File \"$build/licenses/&\"|" > "$build/licenses.nsh"
makensis -V2 -DBINDIR="$build/bin" -DLICENSEFILES="$build/licenses.nsh" \
         -DOUTFILE="$release/tarnwick-$version-setup.exe" "$root/packaging/tarnwick.nsi"
tar --create --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --mode='u+rw,go=rX' --format=gnu --dereference \
    --transform="s|^sources|$sources_name|" -C "$build/encoder" sources |
    xz -9 --threads=1 > "$release/$archive"
(cd "$release" && sha256sum "tarnwick-$version-setup.exe" "$archive" > SHA256SUMS)
