// Holds the name every running Tarnwick holds, with no window, until it is
// killed: what setup and uninstall must see as a running Tarnwick (one of
// another user, whose window they cannot find).
#include <cstdio>

// Ours before the system's, whose macros would rename our constants.
#include "app/converter_app.h"
#include "os/win32_api.h"

int main() {
    HANDLE name = os::win32::HoldRunningName(kTarnwick.id);
    if (name == nullptr) return 1;
    std::printf("holding\n");
    std::fflush(stdout);
    ::Sleep(INFINITE);
    return 0;
}
