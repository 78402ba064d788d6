// Termination requests on Windows: Ctrl+C, Ctrl+Break and the closing of
// the console, the user's logging off or the system's shutting down, as the
// console reports them. The system calls the handler on a thread of its
// own; the request becomes WM_ENDSESSION for the main window, and the handler
// then waits a while for the program to end in order (the system ends the
// process when the handler returns for the last three).
#include "fw/termination.h"

#include <atomic>

#include "fw/types.h"
#include "fw/wnd.h"
// After ours: the system's headers define macros by the names of our constants.
#include "fw/win32/win32_api.h"

namespace fw {

namespace {

std::atomic<int> g_requested{0};
std::atomic<bool> g_installed{false};
HANDLE g_ended = nullptr;  // set once the program no longer takes requests

// How long the system's request waits for the orderly end.
constexpr DWORD kOrderlyEndWait = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int code = static_cast<int>(event) + 1;  // never 0
    int none = 0;
    if (!g_requested.compare_exchange_strong(none, code)) {
        // Asked again while the first request is being handled: end now.
        ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    }
    PostToMainWindow(WM_ENDSESSION, 1, code);
    if (g_ended != nullptr) ::WaitForSingleObject(g_ended, kOrderlyEndWait);
    return TRUE;
}

}  // namespace

TerminationRequests::TerminationRequests() {
    if (g_installed.exchange(true)) return;  // one is enough
    if (g_ended == nullptr) {
        g_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    } else {
        ::ResetEvent(g_ended);
    }
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

TerminationRequests::~TerminationRequests() {
    if (!g_installed.exchange(false)) return;
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    if (g_ended != nullptr) ::SetEvent(g_ended);
}

int TerminationRequested() { return g_requested.load(); }

void EndAsRequested(int) {
    // The exit status a console program ended by Ctrl+C has.
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace fw
