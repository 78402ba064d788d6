#!/usr/bin/env bash
# Writes the notice that the Windows setup program installs beside the
# encoder: what ra3Zidoz2.dll is, under which license, how it was built and
# where its source is, with the written offer of that source for a copy
# passed on without it.
#   encoder-notice.sh ENCODER-RESULT-FOLDER SOURCE-ARCHIVE-NAME RELEASE-DATE > ENCODER-NOTICE.txt
set -euo pipefail
result=$1 archive=$2 release_date=$3

version_of() { sed -n "s/^$1 //p" "$result/versions.txt"; }
ffmpeg_version=$(version_of ffmpeg)
lame_version=$(version_of lame)
zlib_version=$(version_of zlib)
# Upstream versions: the Debian version without epoch and Debian revision.
upstream() { local v=${1#*:}; v=${v%-*}; echo "${v%.dfsg}"; }

# Windows text: CRLF line ends, so that Notepad of any age shows the lines.
sed 's/$/\r/' <<EOF
Tarnwick for Windows: the encoder
=================================

ra3Zidoz2.dll, installed beside tandrel.exe, is the program ffmpeg.exe of
FFmpeg $(upstream "$ffmpeg_version") with LAME $(upstream "$lame_version") (MP3 encoding) and
zlib $(upstream "$zlib_version"), stored scrambled: each byte of the program multiplied by 19,
modulo 256 (multiplying each byte by 27, modulo 256, gives the program back).
Tarnwick runs it as a separate program; it is not part of Tarnwick.

License
-------
This build of FFmpeg is free software; you can redistribute it and/or
modify it under the terms of the GNU Lesser General Public License as
published by the Free Software Foundation; either version 2.1 of the
License, or (at your option) any later version (COPYING.LGPLv2.1.txt).
It contains no part under the GNU General Public License. "ffmpeg -L"
prints the same.

LAME is under the GNU Library General Public License, version 2 or later
(lame-COPYING.txt, lame-LICENSE.txt). zlib is under the zlib license;
parts of FFmpeg are under BSD-, MIT- and IJG-style licenses: their
copyright holders and license texts are listed in ffmpeg-copyright.txt,
lame-copyright.txt and zlib-copyright.txt in this folder.

This program is distributed in the hope that it will be useful, but
WITHOUT ANY WARRANTY; without even the implied warranty of
MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.

Source
------
Built by Quillet with MinGW-w64 (GCC, static, 64-bit) from these Debian
source packages, unchanged:

  ffmpeg $ffmpeg_version
  lame   $lame_version
  zlib   $zlib_version

The exact source packages (the .dsc files and the archives they list)
and the script that built this program from them
(scripts/build-encoder-windows.sh) go out with every release of
Tarnwick, beside its setup program, as one archive:
$archive, whose SHA-256 is in the file SHA256SUMS
beside it. "tar -xf" unpacks it, and "dpkg-source -x" each source
package in it. FFmpeg was configured with:

$(sed 's/^/  /' "$result/configure.txt")

ffmpeg.exe SHA-256: $(cut -d' ' -f1 "$result/SHA256SUMS")

Written offer
-------------
If you got this program without that archive (a copy passed on by
someone else, for one), Quillet offers you the complete corresponding
source code of ra3Zidoz2.dll: the archive $archive
named above, with the Debian source packages and the build script it
holds. This offer is valid for three years from the release of Tarnwick
$(sed -n 's/^!define VERSION "\(.*\)"/\1/p' "$(dirname "$0")/tarnwick.nsi") ($release_date), to anyone who received this program.
Write to Quillet, packages@quillet.example, naming Tarnwick and this
version; you get the archive for download at no charge, or on a physical
medium for no more than the cost of making and sending it.
EOF
