#!/usr/bin/env bash
# The Windows release rebuilds to the same bytes: the program built twice
# from this source tree, in two folders of different names, at different
# times and under different umasks (022 and 077), with SOURCE_DATE_EPOCH
# from the last commit, each made into a release as scripts/build-windows.sh
# makes it (the same encoder, itself rebuilt to the same bytes by its own
# script); the setup programs, source archives and checksum lists are
# compared byte for byte, and where they differ diffoscope says where.
#   windows_reproducible_test.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
source_dir=$1 main_build=$2
scratch=$(mktemp -d)
trap '[ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) ||
    { echo "SKIPPED: not a git checkout"; exit 77; }
export SOURCE_DATE_EPOCH
encoder=$(readlink -f "$main_build/encoder")

release_once() {  # release_once FOLDER UMASK
    local dir=$1
    (
        umask "$2"
        cmake -S "$source_dir" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
              -DCMAKE_BUILD_TYPE=Release -DTANDREL_ENCODER="$encoder/ffmpeg.exe" \
              -DTANDREL_TESTS=OFF -DTANDREL_BENCH=OFF >/dev/null
        cmake --build "$dir" -j"$(nproc)" --target tandrel engine_file >/dev/null
        ln -sfn "$encoder" "$dir/encoder"
        "$source_dir/scripts/release-windows.sh" "$dir" >/dev/null
    )
}
release_once "$scratch/one" 022
sleep 2  # another second for anything that would take the time
release_once "$scratch/second-build-$$" 077
failed=0
for f in $(ls "$scratch/one/release"); do
    if cmp -s "$scratch/one/release/$f" "$scratch/second-build-$$/release/$f"; then
        echo "same: $f"
    else
        echo "FAILED: $f differs"
        failed=1
        if command -v diffoscope >/dev/null; then
            diffoscope --text - "$scratch/one/release/$f" "$scratch/second-build-$$/release/$f" | head -60 || true
        fi
    fi
done
[ "$(ls "$scratch/one/release")" = "$(ls "$scratch/second-build-$$/release")" ] || { echo "FAILED: other files"; failed=1; }
[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
