// The Windows backend at the display's scale: the scale of a window, system
// metrics and the link's pointer at a scale, and the program's own pixel
// sizes remade when a window moves to a monitor of another scale.
#include <map>

#include "fw/win32/win32_internal.h"

namespace fw::win32 {

UINT DpiOf(::HWND window) {
    // Looked up, not linked: the program still starts where the system has
    // no scale per window.
    using PerWindow = UINT(WINAPI*)(::HWND);
    static const auto perWindow = reinterpret_cast<PerWindow>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (perWindow != nullptr && window != nullptr) {
        if (const UINT dpi = perWindow(window); dpi != 0) return dpi;
    }
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int MetricAt(int index, UINT dpi) {
    using ForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    if (forDpi != nullptr) return forDpi(index, dpi);
    return ::MulDiv(::GetSystemMetrics(index), static_cast<int>(dpi),
                    static_cast<int>(DpiOf(nullptr)));
}

bool RescaleOwnPixels(Win32Dialog& data, UINT dpi) {
    if (data.hwnd == nullptr || dpi == 0 || dpi == data.dpi) return false;
    const UINT old = data.dpi;
    const auto scaled = [&](int pixels) {
        return ::MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(old));
    };
    // Column widths of every list (the user's own widths keep their share).
    for (::HWND child = ::GetWindow(data.hwnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        ::GetClassNameW(child, cls, 32);
        if (std::wstring_view(cls) != WC_LISTVIEWW) continue;
        const auto header = reinterpret_cast<::HWND>(::SendMessageW(child, LVM_GETHEADER, 0, 0));
        const int columns = header != nullptr
                                ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0))
                                : 0;
        for (int c = 0; c < columns; ++c) {
            const int width = static_cast<int>(
                ::SendMessageW(child, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
            ::SendMessageW(child, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c),
                           MAKELPARAM(scaled(width), 0));
        }
    }
    // The link's own font and pointer.
    for (auto& [id, extra] : data.extras) {
        const ::HWND control = ::GetDlgItem(data.hwnd, id);
        if (extra.underlineFont != nullptr && control != nullptr) {
            LOGFONTW description{};
            if (::GetObjectW(extra.underlineFont, sizeof description, &description) != 0) {
                description.lfHeight = scaled(description.lfHeight);
                description.lfWidth = scaled(description.lfWidth);
                if (const HFONT made = ::CreateFontIndirectW(&description)) {
                    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
                    ::DeleteObject(extra.underlineFont);
                    extra.underlineFont = made;
                }
            }
        }
        if (extra.cursor != nullptr && extra.cursor == HandCursor(old))
            extra.cursor = HandCursor(dpi);
    }
    data.dpi = dpi;
    return true;
}

// The hand pointer: the help program's own (cursor 106 of Winhlp32.exe in
// the system's Windows folder; GetWindowsDirectoryW would name a folder of
// the user's own under Remote Desktop), at the scale's cursor size and
// copied so that it outlives the module; the system's stock hand, which the
// system scales itself, where that program or its cursor is missing, as on
// current Windows.
HCURSOR HandCursor(UINT dpi) {
    static std::map<UINT, HCURSOR> byDpi;  // user-interface thread only
    if (const auto it = byDpi.find(dpi); it != byDpi.end()) return it->second;
    HCURSOR cursor = nullptr;
    wchar_t folder[MAX_PATH] = {};
    const UINT n = ::GetSystemWindowsDirectoryW(folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        const std::wstring path = std::wstring(folder) + L"\\Winhlp32.exe";
        if (HMODULE help = ::LoadLibraryExW(
                path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
            if (auto own = static_cast<HCURSOR>(
                    ::LoadImageW(help, MAKEINTRESOURCEW(106), IMAGE_CURSOR,
                                 MetricAt(SM_CXCURSOR, dpi), MetricAt(SM_CYCURSOR, dpi), 0))) {
                cursor = reinterpret_cast<HCURSOR>(::CopyIcon(reinterpret_cast<HICON>(own)));
                ::DestroyCursor(own);
            }
            ::FreeLibrary(help);
        }
    }
    if (cursor == nullptr) cursor = ::LoadCursorW(nullptr, IDC_HAND);
    byDpi[dpi] = cursor;
    return cursor;
}

}  // namespace fw::win32
