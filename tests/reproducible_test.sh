#!/usr/bin/env bash
# The Linux package rebuilds to the same bytes: built twice from this source
# tree, in two folders of different names, at different times and under
# different umasks (022 and 077), with SOURCE_DATE_EPOCH from the last
# commit, and packed as scripts/package.sh packs, the two .deb files are compared byte for byte; where they differ,
# diffoscope (when installed) or the listings say where.
#   reproducible_test.sh SOURCE_FOLDER
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap '[ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) ||
    { echo "SKIPPED: not a git checkout"; exit 77; }
export SOURCE_DATE_EPOCH

build_once() {  # build_once FOLDER UMASK
    local dir=$1
    (
        umask "$2"
        cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTANDREL_TESTS=OFF \
              -DTANDREL_BENCH=OFF -DTANDREL_FUZZ=OFF >/dev/null
        cmake --build "$dir" -j"$(nproc)" >/dev/null
        "$source_dir/scripts/make-deb.sh" "$dir" "$dir/out"
    )
}
first=$(build_once "$scratch/one" 022)
sleep 2  # another second for anything that would take the time
second=$(build_once "$scratch/second-build-$$" 077)
echo "built: $(sha256sum "$first" | cut -c1-16)  $(sha256sum "$second" | cut -c1-16)"
if cmp -s "$first" "$second"; then
    echo "1 passed, 0 failed"
    exit 0
fi
echo "FAILED: the two packages differ"
if command -v diffoscope >/dev/null; then
    diffoscope --text - "$first" "$second" | head -80 || true
else
    for deb in "$first" "$second"; do dpkg-deb -c "$deb" >"$deb.list"; done
    diff "$first.list" "$second.list" | head -40 || true
    for deb in "$first" "$second"; do mkdir "$deb.x"; dpkg-deb -R "$deb" "$deb.x"; done
    diff -r "$first.x" "$second.x" | head -20 || true
fi
echo "0 passed, 1 failed"
exit 1
