// Holds the name every running Tarnwick holds, with no window, until it is
// killed: what setup and uninstall must see as a running Tarnwick (one of
// another user, whose window they cannot find).
#include <windows.h>

#include <cstdio>

int main() {
    HANDLE name = ::CreateMutexW(nullptr, FALSE, L"Global\\example.quillet.Tarnwick.Running");
    if (name == nullptr) return 1;
    std::printf("holding\n");
    std::fflush(stdout);
    ::Sleep(INFINITE);
    return 0;
}
