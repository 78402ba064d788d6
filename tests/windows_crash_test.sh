#!/usr/bin/env bash
# A program that crashes under the tests ends at once with its exception
# code: Wine's crash debugger (winedbg --auto, which Wine starts for an
# unhandled exception unless the prefix names no debugger) does not start,
# so no debugger holds the test's output or waits for a dialog.
#   windows_crash_test.sh BUILD_FOLDER
set -uo pipefail
build=$1
debuggers() { pgrep -f 'winedbg' || true; }
[ -z "$(debuggers)" ] || { echo "FAILED: a debugger runs before the test: $(debuggers)"; exit 1; }
start=$(date +%s.%N)
wine "$build/tests/fake_encoder.exe" --crash-unhandled </dev/null >/dev/null 2>&1
status=$?
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "the crash ended the program with status $status after $took s"
failed=0
# The Unix status of a Windows exit code is its low byte: 0xC0000005 gives 5.
[ "$status" -eq 5 ] || { echo "FAILED: not the access violation's code"; failed=1; }
for _ in $(seq 1 10); do
    [ -n "$(debuggers)" ] && break
    sleep 0.1
done
if [ -n "$(debuggers)" ]; then
    echo "FAILED: a crash debugger started:"
    for pid in $(debuggers); do echo "  process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline")"; kill -KILL "$pid"; done
    failed=1
fi
exit "$failed"
