// A DLL that refuses to load (its DllMain fails when a process attaches it):
// what any stray DLL of a system name does to a program that loads it from
// its own folder. The end-to-end test lays it in the documents folder as
// bcrypt.dll, which the encoder imports and which is not one of the system's
// known DLLs (those are always taken from the system folder).
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    return reason != DLL_PROCESS_ATTACH;
}
