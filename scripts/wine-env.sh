# Sourced by the Windows scripts: a Wine prefix of the build's own (made on
# first use), no debug chatter, and a warm Wine server whose standard streams
# are detached (one that holds a caller's pipe makes CTest wait for it).
# Needs $build. The server is stopped when the sourcing shell exits.
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
# bcrypt.dll (which the encoder imports, and which is not one of the
# system's known DLLs) is loaded from a program's own folder first, as
# Windows does; Wine's default prefers its own.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;bcrypt=n,b"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
fi
# A crashing program ends with its exception code, and no debugger starts:
# Wine starts `winedbg --auto` when the debugger value is missing, and an
# empty one names no program to start. No crash dialog either.
if [ ! -f "$WINEPREFIX/.tandrel-no-debugger" ]; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >/dev/null 2>&1 || true
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
        </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.tandrel-no-debugger"
fi
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

# Ends the server and then whatever Wine process still runs under this
# prefix (one the server no longer knows of, such as a console host ended
# before it had connected), naming each.
wine_env_end() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    local pids pid
    # What the server ended gets a moment to go.
    for _ in $(seq 1 30); do
        pids=$(wine_env_processes)
        [ -z "$pids" ] && return 0
        sleep 0.1
    done
    for pid in $pids; do
        echo "still running under the Wine prefix after its server ended, ended now:" \
             "process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
        kill -KILL "$pid" 2>/dev/null || true
    done
}
# The Wine processes (a Wine loader or server) whose environment names this
# prefix. The search runs without WINEPREFIX, so it does not find itself.
wine_env_processes() {
    local environ pid exe
    for environ in $(env -u WINEPREFIX grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
        case "${exe##*/}" in
            wine*) echo "$pid" ;;
        esac
    done
}
trap wine_env_end EXIT
