#!/usr/bin/env bash
# The tree's layers, held: each folder includes only folders below it in
#   app > ui > jobs > startup > engine > fw > res
# (a backend in fw/qt, fw/win32 or fw/fake sits above the rest of fw/, which
# never includes one; fw/win32/win32_api.h, the system's API, belongs to fw/), jobs/ and startup/ include nothing of the window
# (fw/wnd.h, fw/controls.h), and no file includes itself through others.
# tests/, bench/ and tools/ stand outside the layers.
#   layers_test.sh SOURCE_FOLDER
set -euo pipefail
cd "$1"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

rank() {  # rank PATH: the layer of a file or an included path
    case "$1" in
        app/*) echo 7 ;;
        ui/*) echo 6 ;;
        jobs/*) echo 5 ;;
        startup/*) echo 4 ;;
        engine/*) echo 3 ;;
        # The system's API with our string conversions, which fw/'s own
        # Windows files use too; it includes nothing of ours.
        fw/win32/win32_api.h) echo 1 ;;
        fw/qt/* | fw/win32/* | fw/fake/*) echo 2 ;;
        fw/*) echo 1 ;;
        res/*) echo 0 ;;
        *) echo "" ;;
    esac
}

# Every quoted include of the layered folders: "file included".
edges=$(grep -rHo --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' \
            app ui jobs startup engine fw res |
        sed 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"\(.*\)"$/ \1/')
[ -n "$edges" ] || fail "no include found (run from the wrong folder?)"
count=0
while read -r file included; do
    count=$((count + 1))
    from=$(rank "$file")
    to=$(rank "$included")
    [ -n "$to" ] || { [ -e "$included" ] || [ -e "$(dirname "$file")/$included" ] ||
                      fail "$file includes \"$included\", which is not in the tree"; continue; }
    if [ "$to" -gt "$from" ]; then
        fail "$file includes $included, a layer above it"
    fi
    case "$file" in
        jobs/* | startup/*)
            case "$included" in
                fw/wnd.h | fw/controls.h) fail "$file includes the window's $included" ;;
            esac ;;
    esac
done <<<"$edges"

# No circle among the files: tsort reports a loop.
if ! loops=$(tsort <<<"$edges" 2>&1 >/dev/null) || [ -n "$loops" ]; then
    fail "the includes make a circle: $(tr '\n' ' ' <<<"$loops")"
fi

echo "$count includes checked"
[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
