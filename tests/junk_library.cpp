// A DLL that refuses to load (its DllMain fails when a process attaches it):
// what any stray DLL of a system name does to a program that loads it from
// its own folder. The end-to-end test lays it in the documents folder as
// bcrypt.dll, which the encoder imports and which is not one of the system's
// known DLLs (those are always taken from the system folder); the unit and
// window tests lay it beside the test program under a name no system folder
// holds, to see whether a load by name looks there. Where
// TARNWICK_JUNK_MARKER names a file, an attach first creates that file, so
// that a test sees it was tried.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t marker[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"TARNWICK_JUNK_MARKER", marker, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        const HANDLE file = ::CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
    return FALSE;
}
