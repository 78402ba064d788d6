// Keeps Wine's desktop process up for a whole test run, until it is killed.
// That process (explorer.exe /desktop) ends about a second after the last
// program that used it, and the next program with a window brings it up
// again itself: a window test then paid for that start (and raced the
// end) or not, by what ran just before it. Worse, the desktop process
// inherits the standard streams of the program that started it: started by
// a test, it holds the test's output pipe open for as long as it lives, and
// CTest waits on that pipe until the test's time limit. With this program
// holding the desktop (its streams detached), every test meets it running.
//   keep_desktop.exe [READY_FILE]
// READY_FILE (a Windows path) is made once the desktop runs, for the script
// that starts the tests to wait for.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    // The desktop window is another process's once the desktop runs.
    bool running = false;
    for (int tries = 0; tries < 300 && !running; ++tries) {
        const HWND desktop = ::GetDesktopWindow();
        DWORD process = 0;
        if (desktop != nullptr) ::GetWindowThreadProcessId(desktop, &process);
        running = process != 0 && process != ::GetCurrentProcessId();
        if (!running) ::Sleep(100);
    }
    if (!running) return 1;
    if (argc > 1) {
        const HANDLE ready = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ready == INVALID_HANDLE_VALUE) return 1;
        ::CloseHandle(ready);
    }
    ::Sleep(INFINITE);
    return 0;
}
