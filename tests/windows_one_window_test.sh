#!/usr/bin/env bash
# One window for the files opened together, with the shipped Windows program
# under Wine on the current X display, as the shell starts "Open with": one
# start per selected file, all at once. Twelve starts with a file each end in
# one window with one encoder copy, the other eleven starts gone within
# seconds, a thirteenth with a file the window holds gets the duplicate
# message, a start whose files a stopped window does not take shows that it
# waits and ends on Cancel without handing them over, and the window
# converts all twelve files; three starts while it converts make one new
# window (the converting one lets the session go).
#   windows_one_window_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
source "$(dirname "$0")/program_end.sh"
# The program's windows: the caption ends with its name (a run puts how
# far it is and the time left before it).
title='Quillet Tarnwick v1\.5$'
work=$(mktemp -d)
prog="$work/prog"
mkdir -p "$prog" "$work/clips" "$work/out"
cp "$build/bin/tandrel.exe" "$build/bin/ra3Zidoz2.dll" "$prog/"
pids=()
cleanup() {
    # Every start has ended before the program's folder goes.
    end_wine_programs tandrel.exe
    rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }
winpath() { echo "Z:$(sed 's|/|\\|g' <<<"$1")"; }
wait_for() {  # wait_for SECONDS TEST...
    local s=$1; shift
    for _ in $(seq 1 $((s * 4))); do "$@" && return 0; sleep 0.25; done
    return 1
}

for i in $(seq 1 16); do
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=$((200 + 50 * i)):duration=20" \
        -c:a libmp3lame -f flv "$work/clips/clip $i.flv"
done
# The MP3 files go to a folder of the test's own.
printf '[General]\r\nOutputFolder=%s\\\r\n' "$(winpath "$work/out")" >"$prog/option.ini"
local_data=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
rm -rf "$local_data/Tarnwick/ra3Zidoz2.dll" "$local_data/Temp"/tarnwick-*

for i in $(seq 1 12); do
    wine "$prog/tandrel.exe" "$(winpath "$work/clips/clip $i.flv")" </dev/null >/dev/null 2>&1 &
    pids+=($!)
done
running() {
    local n=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && n=$((n + 1)); done
    echo $n
}
one_left() { [ "$(running)" = 1 ]; }
wait_for 30 one_left || fail "$(running) starts still run, not one"
windows=$(xdotool search --name "$title" 2>/dev/null | wc -l)
[ "$windows" = 1 ] || fail "$windows windows, not one"
for p in "${pids[@]}"; do
    kill -0 "$p" 2>/dev/null && continue
    status=0
    wait "$p" || status=$?
    [ $status = 0 ] || fail "a start that handed its file over ended with status $status"
done
# Copies where a start puts its own: the program's folder in the local data
# folder, or a private folder in the temporary folder.
copies=$({ find "$local_data/Tarnwick" "$local_data/Temp" -maxdepth 2 -name ra3Zidoz2.dll \
    \( -path '*/Tarnwick/*' -o -path '*/tarnwick-*' \) 2>/dev/null || true; } | wc -l)
[ "$copies" = 1 ] || fail "$copies encoder copies, not one"
echo "twelve starts: one window, $(running) process left, $copies encoder copy"

# A file the window already holds: the start ends, the window says so. The
# box is answered by its OK button's command, not by a key: the display has
# no window manager, and a key sent while the box is still taking the focus
# from the window would press the window's focused button.
wine "$prog/tandrel.exe" "$(winpath "$work/clips/clip 1.flv")" </dev/null >/dev/null 2>&1 &
again=$!
wait_for 20 bash -c "! kill -0 $again 2>/dev/null" || fail "a start with a file the window holds did not end"
status=0
wine "$build/tests/answer_box.exe" Warning 1 20 </dev/null >"$work/answer" 2>/dev/null || status=$?
answer=$(tr -d '\r' <"$work/answer")
[ $status = 0 ] || fail "the duplicate message was not answered (status $status)"
grep -Eq '^Quillet Tarnwick v1.5$' <<<"$answer" || fail "no duplicate message from the window: $answer"
grep -Fq "clip 1.flv has already been added!" <<<"$answer" || fail "not the duplicate message: $answer"
windows=$(xdotool search --name "$title" 2>/dev/null | wc -l)
[ "$windows" = 1 ] || fail "$windows windows after the duplicate, not one"
echo "a file the window holds: the duplicate message, still one window"

# The window does not answer (its process is stopped): a start with a file
# says after a moment that it waits, with Cancel; Cancel ends the start, and
# the window, once it runs again, takes none of that file (the run below
# converts the twelve alone).
holder=""
for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && holder=$p; done
kill -STOP "$holder"
wine "$prog/tandrel.exe" "$(winpath "$work/clips/clip 16.flv")" </dev/null >/dev/null 2>&1 &
hung=$!
status=0
wine "$build/tests/answer_box.exe" Tarnwick 2 30 </dev/null >"$work/answer" 2>/dev/null || status=$?
answer=$(tr -d '\r' <"$work/answer")
[ $status = 0 ] || fail "no waiting window to cancel (status $status)"
grep -Fxq "Handing 1 file to the open Tarnwick window…" <<<"$answer" ||
    fail "not the waiting window: $answer"
wait_for 10 bash -c "! kill -0 $hung 2>/dev/null" || fail "Cancel did not end the start"
status=0
wait "$hung" || status=$?
[ $status = 0 ] || fail "the cancelled start ended with status $status"
kill -CONT "$holder"
sleep 2
windows=$(xdotool search --name "$title" 2>/dev/null | wc -l)
[ "$windows" = 1 ] || fail "$windows windows after the cancelled start, not one"
echo "a window that does not answer: the start waits visibly, Cancel ends it"

# Converting: Start (Alt+C) once the twelve are measured, No at the end.
window=$(xdotool search --name "$title" | head -1)
started=no
for _ in $(seq 1 120); do
    if [ -n "$(ls "$work/out")" ]; then started=yes; break; fi
    xdotool windowfocus --sync "$window" key alt+c 2>/dev/null || true
    sleep 0.5
done
[ $started = yes ] || fail "the conversion did not start"
# Three starts while it converts: the first becomes a new window, the other
# two hand it their files.
late=()
for i in 13 14 15; do
    wine "$prog/tandrel.exe" "$(winpath "$work/clips/clip $i.flv")" </dev/null >/dev/null 2>&1 &
    late+=($!)
    pids+=($!)
    sleep 0.3
done
late_running() {
    local n=0
    for p in "${late[@]}"; do kill -0 "$p" 2>/dev/null && n=$((n + 1)); done
    [ $n = 1 ]
}
wait_for 30 late_running || fail "three starts while converting did not end in one new window"
windows=$(xdotool search --name "$title" 2>/dev/null | wc -l)
[ "$windows" = 2 ] || fail "$windows windows while converting, not two"
echo "three starts while converting: one new window"
# The end's question (open the output folder?) is answered No (IDNO).
wine "$build/tests/answer_box.exe" Confirm 7 90 </dev/null >/dev/null 2>&1 || fail "no end of the run"
mp3s=$(ls "$work/out"/*.mp3 2>/dev/null | wc -l)
[ "$mp3s" = 12 ] || fail "$mp3s MP3 files, not twelve: $(ls "$work/out" | tr '\n' ' ')"
for i in $(seq 1 12); do
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/out/clip $i.mp3" >/dev/null 2>&1 ||
        fail "clip $i.mp3 does not read"
done
echo "converted: $mp3s MP3 files"
[ $failed = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
