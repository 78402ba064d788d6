#!/usr/bin/env bash
# The tree's layers, held: each folder includes only folders below it in
#   app > ui > jobs > startup > engine > fw > os > res
# (a backend in fw/qt, fw/win32 or fw/fake sits above the rest of fw/, which
# never includes one). os/, the operating system's window-free services,
# includes nothing of fw/; jobs/ and startup/ need nothing of the window
# framework at all, and include nothing of fw/. No file includes itself
# through others. tests/, bench/ and tools/ stand outside the layers.
#   layers_test.sh SOURCE_FOLDER
set -euo pipefail
cd "$1"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

rank() {  # rank PATH: the layer of a file or an included path
    case "$1" in
        app/*) echo 8 ;;
        ui/*) echo 7 ;;
        jobs/*) echo 6 ;;
        startup/*) echo 5 ;;
        engine/*) echo 4 ;;
        fw/qt/* | fw/win32/* | fw/fake/*) echo 3 ;;
        fw/*) echo 2 ;;
        os/*) echo 1 ;;
        res/*) echo 0 ;;
        *) echo "" ;;
    esac
}

# Every quoted include of the layered folders: "file included".
edges=$(grep -rHo --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' \
            app ui jobs startup engine fw os res |
        sed 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"\(.*\)"$/ \1/')
[ -n "$edges" ] || fail "no include found (run from the wrong folder?)"
count=0
while read -r file included; do
    count=$((count + 1))
    from=$(rank "$file")
    to=$(rank "$included")
    [ -n "$to" ] || { [ -e "$included" ] || [ -e "$(dirname "$file")/$included" ] ||
                      fail "$file includes \"$included\", which is not in the tree"; continue; }
    case "$file:$included" in
        os/*:fw/*) fail "$file, a service of the system, includes the window framework's $included"; continue ;;
        jobs/*:fw/* | startup/*:fw/*) fail "$file includes the window framework's $included"; continue ;;
    esac
    if [ "$to" -gt "$from" ]; then
        fail "$file includes $included, a layer above it"
    fi
done <<<"$edges"

# No circle among the files: tsort reports a loop.
if ! loops=$(tsort <<<"$edges" 2>&1 >/dev/null) || [ -n "$loops" ]; then
    fail "the includes make a circle: $(tr '\n' ' ' <<<"$loops")"
fi

echo "$count includes checked"
[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
