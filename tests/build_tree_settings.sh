#!/usr/bin/env bash
# The build tree's own settings file (bin/option.ini, which scripts/run.sh
# reads) is the user's: no test may write it. Run before the tests that start
# the real program, and after them.
#   build_tree_settings.sh record BUILD_FOLDER
#   build_tree_settings.sh check BUILD_FOLDER
set -euo pipefail
mode=$1
build=$2
file=$build/bin/option.ini
state=$build/tests/build-tree-settings.state
now() { if [ -e "$file" ]; then stat -c '%Y.%y %s %i' "$file"; sha256sum <"$file"; else echo none; fi; }
case "$mode" in
    record) mkdir -p "$(dirname "$state")"; now >"$state" ;;
    check)
        [ -e "$state" ] || { echo "FAILED: nothing recorded before the tests"; exit 1; }
        if [ "$(now)" != "$(cat "$state")" ]; then
            echo "FAILED: a test wrote $file:"
            cat "$file" 2>/dev/null || echo "(removed)"
            exit 1
        fi
        echo "1 passed, 0 failed"
        ;;
esac
