// What the real Win32 window shows, read back from its pixels: the queue's
// visible list paints the rows added to it. Its drawing is switched off for
// the hidden list alone (which takes every row too); were the switch to
// land on the visible one, its rows would be there for every call that
// asks, and on the screen nobody would see them.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/win32_window_fixture.h"

using namespace win32test;

namespace {

// The pixels of a window's client area below its top `skip` pixels, as the
// screen holds them: how many are dark (text on the window's background).
int DarkPixels(::HWND window, int skip) {
    RECT client{};
    ::GetClientRect(window, &client);
    const int width = client.right, height = client.bottom - skip;
    if (width <= 0 || height <= 0) return -1;
    const HDC screen = ::GetDC(window);
    const HDC memory = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, skip, SRCCOPY);
    ::SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    const int lines = ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                                  DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, screen);
    if (lines != height) return -1;
    int dark = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        dark += std::max({pixels[i], pixels[i + 1], pixels[i + 2]}) < 100 ? 1 : 0;
    }
    return dark;
}

}  // namespace

TEST(Win32Paint, TheQueueShowsTheRowsAddedToIt) {
    const std::string a = Script("first clip.flv", "duration 00:00:10.00\n");
    const std::string b = Script("second clip.flv", "duration 00:00:20.00\n");
    const std::string c = Script("third clip.flv", "duration 00:00:30.00\n");
    WithWindow([&](::HWND window) {
        const ::HWND list = Item(window, IDC_JOBLIST);
        RECT header{};
        ::GetWindowRect(reinterpret_cast<::HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0)), &header);
        const int below = header.bottom - header.top;
        // The empty list: its background (and grid lines) only.
        ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_TRUE(WaitUntil([&] { return DarkPixels(list, below) == 0; })) << DarkPixels(list, below);

        Backend().chosen = {{a, b, c}};
        ClickLater(window, IDC_ADD);
        ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 3; }));
        // Three rows of text, as the screen shows them (at least a name's
        // worth of dark pixels for each).
        EXPECT_TRUE(WaitUntil([&] { return DarkPixels(list, below) > 3 * 60; }))
            << "the list shows " << DarkPixels(list, below) << " dark pixels";
    });
}
