#!/usr/bin/env bash
# The program under a real Wayland compositor (Weston, headless): the shipped
# program opens its window with the app id of its desktop entry and its
# caption, and a whole run through the real window (add, probe, convert, the
# question at the end) works there.
#   wayland_test.sh BUILD/bin/tandrel BUILD/tests/window_tests
set -euo pipefail
program=$1
window_tests=$2
source "$(dirname "$0")/program_end.sh"
scratch=$(mktemp -d)
runtime="$scratch/runtime"
mkdir -m 0700 "$runtime" "$scratch/prog" "$scratch/home"
compositor=
pid=
cleanup() {
    # The program has ended before its folder goes.
    [ -z "$pid" ] || end_program "$pid"
    [ -n "$compositor" ] && kill "$compositor" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime HOME=$scratch/home
unset DISPLAY
weston --backend=headless-backend.so --socket=wayland-tarnwick --idle-time=0 \
       --log="$scratch/weston.log" </dev/null >/dev/null 2>&1 &
compositor=$!
for _ in $(seq 1 100); do [ -S "$runtime/wayland-tarnwick" ] && break; sleep 0.05; done
[ -S "$runtime/wayland-tarnwick" ] || { echo "FAILED: Weston did not start"; cat "$scratch/weston.log"; exit 1; }
export WAYLAND_DISPLAY=wayland-tarnwick QT_QPA_PLATFORM=wayland
failed=0

# The shipped program: what it tells the compositor (the protocol trace).
cp "$program" "$(dirname "$program")/ra3Zidoz2.dll" "$scratch/prog/"
WAYLAND_DEBUG=client "$scratch/prog/tandrel" 2>"$scratch/trace" &
pid=$!
for _ in $(seq 1 100); do grep -q 'set_title' "$scratch/trace" 2>/dev/null && break; sleep 0.1; done
end_program "$pid"
pid=
grep -q 'xdg_toplevel@[0-9]*\.set_app_id("example.quillet.Tarnwick")' "$scratch/trace" ||
    { echo "FAILED: no app id example.quillet.Tarnwick"; grep -m5 'set_app_id\|error' "$scratch/trace"; failed=1; }
grep -q 'xdg_toplevel@[0-9]*\.set_title("Quillet Tarnwick v1.5")' "$scratch/trace" ||
    { echo "FAILED: no window titled Quillet Tarnwick v1.5"; failed=1; }
[ $failed = 0 ] && echo "ok: the window, app id example.quillet.Tarnwick"

# A whole run through the real window, on Wayland.
if WAYLAND_DEBUG=client "$window_tests" --gtest_filter='QtWindow.TheQuestionAtTheEndOfARunIsAnsweredThroughTheRealBox' \
       >"$scratch/run.log" 2>&1 && grep -q '\[  PASSED  \] 1 test' "$scratch/run.log"; then
    grep -q "xdg_toplevel@[0-9]*\.set_title" "$scratch/run.log" && echo "ok: a run through the window, on Wayland" || { echo "FAILED: the run did not use Wayland"; failed=1; }
else
    echo "FAILED: a run through the window"; tail -20 "$scratch/run.log"; failed=1
fi
[ $failed = 0 ] && echo "2 passed, 0 failed" || echo "0 passed, 2 failed"
exit $failed
