#!/usr/bin/env bash
# A Windows program that starts an encoder and stops it 0 to 20 ms later,
# a few hundred times, with its output on a pipe as CTest reads a test's:
# the pipe closes within seconds of the program's end, every time. Under
# Wine every process inherits the Unix standard error of the process that
# started it, so anything a stopped child left running (a console host
# started for it, say) would hold the pipe open and keep its reader
# waiting.
#   windows_output_closes_test.sh BUILD_FOLDER [RUNS]
set -uo pipefail
build=$1
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The processes that have the pipe open, but for its reader.
holders() {
    find /proc/[0-9]*/fd -maxdepth 1 -lname "$work/pipe" 2>/dev/null | cut -d/ -f3 | sort -un |
        grep -vxF "$(pgrep -P "$reader" -x cat)"
}

failed=0
for run in $(seq 1 "$runs"); do
    mkfifo "$work/pipe"
    # The reader opens first and notes when the pipe closes.
    (cat "$work/pipe" >"$work/output"; date +%s.%N >"$work/closing"; mv "$work/closing" "$work/closed") &
    reader=$!
    timeout -k 5 180 wine "$build/tests/runner_tests.exe" \
        --gtest_filter='RunnerTest.StopWithinMillisecondsOfTheStartEndsTheChildEveryTime' \
        </dev/null >"$work/pipe" 2>&1 &
    program=$!
    wait "$program"
    status=$?
    ended=$(date +%s.%N)
    for _ in $(seq 1 100); do
        [ -e "$work/closed" ] && break
        sleep 0.1
    done
    if [ "$status" -ne 0 ]; then
        cat "$work/output"
        echo "FAILED: run $run: the program ended with status $status"
        failed=1
    fi
    if [ -e "$work/closed" ]; then
        awk -v a="$ended" -v b="$(cat "$work/closed")" -v r="$run" \
            'BEGIN { printf "run %d: the pipe closed %.2f s after the program ended\n", r, b - a }'
    else
        echo "FAILED: run $run: 10 s after the program's end its output pipe is still open, held by:"
        for pid in $(holders); do
            echo "  process $pid (parent $(awk '/^PPid:/ {print $2}' "/proc/$pid/status")):" \
                 "$(tr '\0' ' ' <"/proc/$pid/cmdline")"
            kill -KILL "$pid" 2>/dev/null
        done
        failed=1
    fi
    wait "$reader" 2>/dev/null
    rm -f "$work/pipe" "$work/closed" "$work/output"
done
exit "$failed"
