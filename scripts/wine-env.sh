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
    # A crashing program ends with its exception code; no debugger dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >/dev/null 2>&1 || true
    wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
        </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
fi
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
