# Sourced by the tests that start the program: end_program PID [SECONDS]
# asks it to end (SIGTERM: it ends in order, and stores its settings beside
# itself as it does) and returns once it has ended, killing it after
# SECONDS (10 by default). Only then may the program's folder go: a folder
# removed while the program still writes into it fails the removal
# ("Directory not empty"), and with it the test.
program_gone() {  # program_gone PID: the process has ended (a zombie has)
    local stat state
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    state=${stat##*) }
    [ "${state%% *}" = Z ]
}

end_program() {
    local pid=$1 limit=${2:-10} i
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < limit * 20; i++)); do
        program_gone "$pid" && break
        sleep 0.05
    done
    program_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    # A child of this shell is reaped here; another process is watched.
    wait "$pid" 2>/dev/null || true
    for ((i = 0; i < 200; i++)); do
        program_gone "$pid" && return 0
        sleep 0.05
    done
    echo "FAILED: process $pid did not end" >&2
    return 1
}

# end_wine_programs IMAGE: every start of the Windows program IMAGE
# ("tandrel.exe") that this shell left running under Wine is asked to close
# (WM_CLOSE: a window ends in order, storing its settings beside itself)
# and, still there after 10 s, ended; returns once each has ended.
end_wine_programs() {
    local image=$1 i
    [ -n "$(jobs -pr)" ] || { wait; return 0; }
    wine taskkill /im "$image" </dev/null >/dev/null 2>&1 || true
    for ((i = 0; i < 200; i++)); do
        [ -n "$(jobs -pr)" ] || break
        sleep 0.05
    done
    if [ -n "$(jobs -pr)" ]; then
        wine taskkill /f /im "$image" </dev/null >/dev/null 2>&1 || true
        kill -KILL $(jobs -pr) 2>/dev/null || true
    fi
    wait
}
