// Keeps Wine's desktop process up for a whole test run, until it is killed.
// That process (explorer.exe /desktop) ends about a second after the last
// program that used it, and the next program with a window brings it up
// again itself: a window test then paid for that start (and raced the
// end) or not, by what ran just before it. With this program holding the
// desktop, every test meets it running.
#include <windows.h>

int main() {
    if (::GetDesktopWindow() == nullptr) return 1;
    ::Sleep(INFINITE);
    return 0;
}
