#!/usr/bin/env bash
# The captions the window manager receives from the shipped program on a real
# X display: each exactly as the program sets it, nothing appended.
#   window_captions_test.sh BUILD/bin/tandrel
# The click on "Start Converting" is at its place in the window as the
# project's own font (DejaVu Sans, installed by scripts/setup.sh) lays it out.
set -euo pipefail
program=$1
source "$(dirname "$0")/program_end.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/prog" "$scratch/home"
cp "$program" "$(dirname "$program")/ra3Zidoz2.dll" "$scratch/prog/"

check() {  # check WINDOW-NAME: a window with exactly this name has exactly this title
    local name=$1 id title
    id=$(timeout 10 xdotool search --sync --onlyvisible --name "^${name}\$" | head -n 1) || {
        echo "FAILED: no window named '$name'; windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
        return 1
    }
    title=$(xprop -id "$id" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
    if [ "$title" != "$name" ]; then
        echo "FAILED: the window manager reads '$title' for '$name'" >&2
        return 1
    fi
    echo "ok: $name" >&2
    echo "$id"
}

export HOME=$scratch/home
unset QT_QPA_PLATFORM XDG_RUNTIME_DIR
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    '"$(declare -f check program_gone end_program)"'
    "$1" 2>/dev/null & pid=$!
    # The program has ended (its settings stored in its folder) before the
    # folder goes.
    trap "end_program $pid" EXIT
    main=$(check "Quillet Tarnwick v1.5")
    # Its class names the desktop entry (docks match the window to it).
    class=$(xprop -id "$main" WM_CLASS)
    [ "$class" = "WM_CLASS(STRING) = \"tandrel\", \"example.quillet.Tarnwick\"" ] ||
        { echo "FAILED: $class" >&2; exit 1; }
    # Start with nothing queued: the "Warning" box.
    xdotool mousemove --window "$main" 300 526 click 1  # "Start &Converting"
    box=$(check "Warning")
    xdotool windowfocus --sync "$box" key Return
    # The About box from the window menu.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # The menu is a window of its own: the keys go to it once it is shown.
    before=$(xdotool search --onlyvisible --classname tandrel 2>/dev/null | wc -l)
    xdotool mousemove $((X + WIDTH - 20)) $((Y + HEIGHT - 80)) click 3
    for _ in $(seq 1 400); do
        [ "$(xdotool search --onlyvisible --classname tandrel 2>/dev/null | wc -l)" -gt "$before" ] && break
        sleep 0.05
    done
    xdotool key Down Return
    check "About" >/dev/null || { echo "FAILED: menu windows: $(xdotool search --onlyvisible --classname tandrel | wc -l), before $before" >&2; exit 1; }
' _ "$scratch/prog/tandrel"
echo "4 passed, 0 failed"
