#!/usr/bin/env bash
# Runs one Windows test for CTest: `wine_run.sh COMMAND [ARGUMENTS...]`, as
# the Windows build's emulator (COMMAND is then Wine and the test program)
# and around the Windows tests that are scripts.
#
# The test's output goes to a file of its own, never to CTest's pipe. Wine
# hands a process's Unix standard error on to every process it starts, so
# a process a test leaves behind (a console host whose child was ended
# before it connected, say) would hold CTest's pipe open, and CTest would
# wait for it until the time limit and call a passed test a timeout. Here
# the wrapper waits for the test's own process only, prints its output as
# it comes, and then fails the test, naming them and ending them, when
# processes still hold that output a few seconds after the test ended.
set -u
if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
    exit 2
fi
# How long processes may still hold the output after the test ended (a
# process that is ending then is not a stray).
grace=${TANDREL_STRAY_GRACE_SECONDS:-5}

out=$(mktemp "${TMPDIR:-/tmp}/tandrel-test-output.XXXXXX") || exit 2
# Ended from outside (CTest's time limit): the test goes with the wrapper.
trap 'kill -TERM "$test_pid" 2>/dev/null; kill "$tail_pid" 2>/dev/null; rm -f "$out"; exit 143' TERM INT HUP
run_test() {
    "$@" </dev/null >"$out" 2>&1 &
    test_pid=$!
    # Printed as it comes, so a test that runs out of time still shows it.
    tail -n +1 -s 0.2 -f --pid="$test_pid" "$out" &
    tail_pid=$!
    wait "$test_pid"
    status=$?
    wait "$tail_pid"
}
run_test "$@"
# A test that failed without printing a single byte never ran: every test
# program and script prints before it can fail. Under load Wine now and
# then fails to start a program at all (its own error is not shown, as the
# suite turns Wine's messages off); such a start is tried once more.
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
    echo "the test printed nothing and ended with status $status: it did not start; started once more"
    run_test "$@"
fi

# The processes that have the output open: "pid" lines.
holders() {
    find /proc/[0-9]*/fd -maxdepth 1 -lname "$out" 2>/dev/null | cut -d/ -f3 | sort -un
}
describe() {
    local pid=$1 parent command
    parent=$(awk '/^PPid:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    command=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)
    echo "  process $pid (parent ${parent:-?}): ${command:-?}"
}

left=$(holders)
for _ in $(seq 1 $((grace * 10))); do
    [ -z "$left" ] && break
    sleep 0.1
    left=$(holders)
done
if [ -n "$left" ]; then
    echo "FAILED: the test ended, and ${grace} s later these processes still held its output:"
    for pid in $left; do describe "$pid"; done
    # Ended, so that they disturb no later test.
    for pid in $left; do kill -KILL "$pid" 2>/dev/null; done
    [ "$status" -eq 0 ] && status=1
fi
rm -f "$out"
exit "$status"
