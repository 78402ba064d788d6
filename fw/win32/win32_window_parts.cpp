// The Windows backend's window parts: the icons made for the window's scale,
// accepting dropped files, the system menu's own items, and the framework's
// timers, each a system timer of the wake-up window that posts WM_TIMER to
// the framework's window.
#include "fw/win32/win32_internal.h"

namespace fw::win32 {

void Win32Backend::SetIcon(CDialog& d, int iconId, bool big) {
    Win32Dialog* data = DataOf(d);
    if (data == nullptr || data->hwnd == nullptr) return;
    // The image of the icon file made for the window's scale.
    data->iconId = iconId;
    const int cx = MetricAt(big ? SM_CXICON : SM_CXSMICON, data->dpi);
    const int cy = MetricAt(big ? SM_CYICON : SM_CYSMICON, data->dpi);
    auto icon = static_cast<HICON>(::LoadImageW(static_cast<HINSTANCE>(m_instance),
                                                MAKEINTRESOURCEW(iconId), IMAGE_ICON, cx, cy, 0));
    if (icon == nullptr) return;
    HICON& slot = data->icons[big ? 1 : 0];
    ::SendMessageW(data->hwnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    if (slot != nullptr) ::DestroyIcon(slot);
    slot = icon;
}

void Win32Backend::AcceptDroppedFiles(CDialog& d) {
    if (Win32Dialog* data = DataOf(d); data != nullptr && data->hwnd != nullptr) {
        ::DragAcceptFiles(data->hwnd, TRUE);
    }
}

void Win32Backend::AppendSystemMenu(CDialog& d, UINT id, const std::string& text) {
    Win32Dialog* data = DataOf(d);
    if (data == nullptr || data->hwnd == nullptr) return;
    const HMENU menu = ::GetSystemMenu(data->hwnd, FALSE);
    if (menu == nullptr) return;
    if (id == 0) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
        ::AppendMenuW(menu, MF_STRING, id, Widen(text).c_str());
        data->systemCommands.insert(id);
    }
}

void Win32Backend::SetTimer(HWND window, UINT id, UINT ms) {
    KillTimer(window, id);
    const std::uintptr_t systemId = m_nextTimer++;
    m_timers[systemId] = {window, id};
    ::SetTimer(static_cast<::HWND>(m_wakeWindow), systemId, ms, nullptr);
}

void Win32Backend::OnSystemTimer(std::uintptr_t systemId) {
    // The framework's timer behind this system timer: WM_TIMER for its window.
    const auto it = m_timers.find(systemId);
    if (it != m_timers.end()) PostMessage(it->second.first, WM_TIMER, it->second.second, 0);
}

void Win32Backend::KillTimer(HWND window, UINT id) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second == std::pair<HWND, UINT>{window, id}) {
            ::KillTimer(static_cast<::HWND>(m_wakeWindow), it->first);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void Win32Backend::KillTimers(HWND window) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second.first == window) {
            ::KillTimer(static_cast<::HWND>(m_wakeWindow), it->first);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace fw::win32
