// The Windows backend's windows: dialogs from the program's resources, their
// modal runs, the dialog procedure that turns the system's messages into the
// framework's, and the delivery of posted messages. A window's icons,
// dropped files, system-menu items and timers are in win32_window_parts.cpp;
// the display scale's own work is in win32_dpi.cpp.
#include "fw/win32/win32_internal.h"

#include <algorithm>

namespace fw::win32 {

namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
// Posted by a dialog to itself when its scale changed: its own pixel sizes
// are remade once the dialog manager has rescaled the template (wParam: the
// new DPI).
constexpr UINT kRescaleMessage = WM_APP + 2;
// Posted by a dialog to itself when it was activated: by then the dialog
// manager has put the focus back where it was, which may be a control
// disabled meanwhile.
constexpr UINT kCheckFocusMessage = WM_APP + 3;

Win32Backend* g_backend = nullptr;
std::vector<Win32Dialog*> g_dialogs;  // live dialog windows

LRESULT CALLBACK WakeProc(::HWND h, UINT message, WPARAM wParam, LPARAM lParam);

// Gives the dialog procedure's answer to a message that expects a result.
INT_PTR Answer(::HWND h, LRESULT result) {
    ::SetWindowLongPtrW(h, DWLP_MSGRESULT, static_cast<LONG_PTR>(result));
    return TRUE;
}

// Centres a dialog over its owner, or on the work area (the screen less the
// taskbar) when it has none, and keeps it on that work area: a dialog
// larger than the area goes to its top and left edges, so that its title
// bar can always be reached.
void PlaceOnWorkArea(::HWND h) {
    RECT frame{};
    if (!::GetWindowRect(h, &frame)) return;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const ::HWND owner = ::GetWindow(h, GW_OWNER);
    RECT over{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const HMONITOR screen = ::MonitorFromWindow(owner != nullptr ? owner : h, MONITOR_DEFAULTTOPRIMARY);
    if (screen == nullptr || !::GetMonitorInfoW(screen, &monitor)) return;
    if (owner == nullptr || !::GetWindowRect(owner, &over)) over = monitor.rcWork;
    const RECT& area = monitor.rcWork;
    const int x = FitAlong((over.left + over.right - width) / 2, area.left, area.right - area.left, width);
    const int y = FitAlong((over.top + over.bottom - height) / 2, area.top, area.bottom - area.top, height);
    ::SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProc(::HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* data = reinterpret_cast<Win32Dialog*>(lParam);
        data->hwnd = h;
        data->dpi = DpiOf(h);
        ::SetWindowLongPtrW(h, DWLP_USER, lParam);
        // The taskbar's word that the button exists; also from a shell that
        // runs with less rights than this program.
        if (::GetWindow(h, GW_OWNER) == nullptr) {
            ::ChangeWindowMessageFilterEx(h, TaskbarButtonCreatedMessage(), MSGFLT_ALLOW, nullptr);
        }
        PlaceOnWorkArea(h);
        // A list that is never shown is never drawn: its drawing goes off,
        // so that adding rows costs no layout (a list view redoes it on
        // every insert while drawing is on: Wine's took 3.5 s for 10,000
        // rows, 0.03 s with it off).
        ::EnumChildWindows(
            h,
            [](::HWND child, LPARAM) -> BOOL {
                wchar_t cls[32] = {};
                ::GetClassNameW(child, cls, 32);
                if (std::wcscmp(cls, WC_LISTVIEWW) == 0 && (::GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0)
                    ::SendMessageW(child, WM_SETREDRAW, FALSE, 0);
                return TRUE;
            },
            0);
        return TRUE;  // the focus goes to the first control with a tab stop
    }
    auto* data = reinterpret_cast<Win32Dialog*>(::GetWindowLongPtrW(h, DWLP_USER));
    if (data == nullptr || data->dialog == nullptr) return FALSE;
    CDialog& dialog = *data->dialog;
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // A taken-over control's own notifications go to its window object.
            if (const auto it = data->extras.find(id);
                it != data->extras.end() && it->second.handler != nullptr && lParam != 0) {
                it->second.handler->WindowProc(OCM_COMMAND, wParam, 0);
                return TRUE;
            }
            dialog.WindowProc(WM_COMMAND, wParam, 0);
            return TRUE;
        }
        case WM_CLOSE:
            dialog.WindowProc(WM_CLOSE, 0, 0);
            return TRUE;
        case WM_SYSCOMMAND:
            if (data->systemCommands.count(static_cast<UINT>(wParam & 0xFFF0)) != 0) {
                dialog.WindowProc(WM_SYSCOMMAND, wParam, lParam);
                return TRUE;
            }
            return FALSE;  // the system's own items keep their behaviour
        case WM_CTLCOLORSTATIC: {
            const int id = ::GetDlgCtrlID(reinterpret_cast<::HWND>(lParam));
            const auto it = data->extras.find(id);
            if (it == data->extras.end() || it->second.handler == nullptr) return FALSE;
            const auto colour = static_cast<COLORREF>(
                it->second.handler->WindowProc(OCM_CTLCOLORSTATIC, wParam, lParam));
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, colour);
            ::SetBkMode(dc, TRANSPARENT);
            // The dialog's own background, so that each redraw starts clean.
            return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code == LVN_GETINFOTIPW) {
                auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
                const auto notes = data->notes.find(static_cast<int>(header->idFrom));
                if (notes == data->notes.end() || tip->iItem < 0 || tip->pszText == nullptr ||
                    static_cast<std::size_t>(tip->iItem) >= notes->second.size() ||
                    tip->cchTextMax <= 0) {
                    return TRUE;  // the control's own tip stands
                }
                const std::string& note = notes->second[static_cast<std::size_t>(tip->iItem)];
                const std::wstring text = InfoTipText(
                    std::wstring_view(
                        tip->pszText,
                        ::wcsnlen(tip->pszText, static_cast<std::size_t>(tip->cchTextMax))),
                    tip->dwFlags, Widen(note));
                const std::size_t n = std::min<std::size_t>(
                    text.size(), static_cast<std::size_t>(tip->cchTextMax) - 1);
                std::copy_n(text.data(), n, tip->pszText);
                tip->pszText[n] = L'\0';
                return TRUE;
            }
            return FALSE;
        }
        case WM_DROPFILES: {
            // Anywhere on the window: its controls pass drops up to it.
            const auto drop = reinterpret_cast<HDROP>(wParam);
            std::vector<std::string> files;
            const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
                const UINT n = ::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size()));
                name.resize(n);
                files.push_back(Narrow(name));
            }
            ::DragFinish(drop);
            if (!files.empty()) dialog.OnDropFiles(files);
            return TRUE;
        }
        case WM_DPICHANGED:
            // The dialog manager rescales the window and what its template
            // sized; the program's own pixel sizes follow once it has.
            ::PostMessageW(h, kRescaleMessage, LOWORD(wParam), 0);
            return FALSE;
        case kRescaleMessage:
            if (RescaleOwnPixels(*data, static_cast<UINT>(wParam)) && data->iconId != 0 &&
                g_backend != nullptr) {
                g_backend->SetIcon(dialog, data->iconId, true);
                g_backend->SetIcon(dialog, data->iconId, false);
            }
            return TRUE;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) ::PostMessageW(h, kCheckFocusMessage, 0, 0);
            return FALSE;  // the dialog manager restores the focus
        case kCheckFocusMessage:
            MoveFocusOffDisabled(*data, nullptr);
            return TRUE;
        case WM_QUERYENDSESSION:
            return Answer(h, TRUE);
        case WM_ENDSESSION:
            if (wParam != 0) dialog.WindowProc(WM_ENDSESSION, 1, 0);
            return TRUE;
        default:
            if (message == TaskbarButtonCreatedMessage() && g_backend != nullptr) {
                static_cast<Win32Desktop&>(g_backend->Desktop()).TaskbarButtonCreated(h);
                return TRUE;
            }
            return FALSE;
    }
}

LRESULT CALLBACK WakeProc(::HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWakeMessage) {
        DispatchOnePosted();
        return 0;
    }
    if (message == WM_TIMER && g_backend != nullptr) {
        g_backend->OnSystemTimer(wParam);
        return 0;
    }
    return ::DefWindowProcW(h, message, wParam, lParam);
}

// Hands a message to the dialog it belongs to (keyboard navigation: Tab,
// Enter, Escape, mnemonics), or dispatches it.
void Deliver(MSG& msg) {
    const ::HWND root = msg.hwnd != nullptr ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && IsOwnDialog(root) && ::IsDialogMessageW(root, &msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

}  // namespace

std::wstring InfoTipText(std::wstring_view itemText, DWORD flags, std::wstring_view note) {
    std::wstring text;
    if (flags == 0) text = itemText;  // the item is shown cut: its whole text first
    if (!note.empty()) {
        if (!text.empty()) text += L"\r\n";
        text += note;
    }
    return text;
}

Win32Dialog* DataOf(CDialog& dialog) { return static_cast<Win32Dialog*>(dialog.m_backendData); }

::HWND ControlOf(CDialog& dialog, int id) {
    Win32Dialog* data = DataOf(dialog);
    if (data == nullptr || data->hwnd == nullptr) return nullptr;
    // Each control is looked up once: GetDlgItem lists the window's
    // children, which under Wine is a call to its server (40 us), and the
    // list controls are reached many times per file.
    const auto known = data->controls.find(id);
    if (known != data->controls.end()) return known->second;
    const ::HWND control = ::GetDlgItem(data->hwnd, id);
    if (control != nullptr) data->controls.emplace(id, control);
    return control;
}

::HWND WindowOfWnd(CWnd* wnd) {
    auto* dialog = dynamic_cast<CDialog*>(wnd);
    if (dialog == nullptr) return nullptr;
    Win32Dialog* data = DataOf(*dialog);
    return data != nullptr ? data->hwnd : nullptr;
}

bool IsOwnDialog(::HWND hwnd) {
    return std::any_of(g_dialogs.begin(), g_dialogs.end(),
                       [hwnd](const Win32Dialog* d) { return d->hwnd == hwnd; });
}

void* Win32Backend::WindowOf(CDialog& dialog) { return WindowOfWnd(&dialog); }

namespace {

// The window a dialog is modal over: its parent, or else the application's
// main window (unless it is that window itself).
::HWND OwnerOf(CDialog& dialog) {
    if (dialog.Parent() != nullptr) return WindowOfWnd(dialog.Parent());
    CWnd* main = AfxGetMainWnd();
    return main != &dialog ? WindowOfWnd(main) : nullptr;
}

}  // namespace

std::function<void(const char*)>& BackendStepWatchForTesting() {
    static std::function<void(const char*)> watch;
    return watch;
}

Win32Backend::Win32Backend(void* instance, const AppIdentity& identity)
    : m_instance(instance), m_wakeClass(Widen(identity.id) + L".Wake") {
    // Before anything here loads a library (COM, the common controls, the
    // first window and what the system loads for it): libraries come from
    // the system's folder alone, whatever the program did before.
    LoadLibrariesFromSystemFolderOnly();
    const auto step = [](const char* name) {
        if (const auto& watch = BackendStepWatchForTesting()) watch(name);
    };
    step("COM");
    // S_FALSE (COM was set up on this thread already) counts: each success
    // is matched by one CoUninitialize; a failure (another apartment kind
    // on this thread) is not.
    m_comReady = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                             ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    step("common controls");
    comctl::InitCommonControlsEx(&icc);
    step("first window");
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WakeProc;
    wc.hInstance = static_cast<HINSTANCE>(instance);
    wc.lpszClassName = m_wakeClass.c_str();
    ::RegisterClassExW(&wc);
    // A message-only window (its parent is HWND_MESSAGE, written out here:
    // inside our namespace the macro's cast would name our own HWND).
    const auto messageOnly = reinterpret_cast<::HWND>(static_cast<INT_PTR>(-3));
    m_wakeWindow = ::CreateWindowExW(0, m_wakeClass.c_str(), L"", 0, 0, 0, 0, 0, messageOnly, nullptr,
                                     static_cast<HINSTANCE>(instance), nullptr);
    m_desktop = std::make_unique<Win32Desktop>();
    m_channel = std::make_unique<Win32Instance>(instance, identity);
    g_backend = this;
    SetBackend(this);
}

Win32Backend::~Win32Backend() {
    for (const auto& [systemId, target] : m_timers) {
        ::KillTimer(static_cast<::HWND>(m_wakeWindow), systemId);
    }
    if (m_wakeWindow != nullptr) ::DestroyWindow(static_cast<::HWND>(m_wakeWindow));
    g_backend = nullptr;
    SetBackend(nullptr);
    m_channel.reset();
    m_desktop.reset();  // COM objects go before COM does
    ReleaseAnnotationObject();
    if (m_comReady) ::CoUninitialize();
}

void Win32Backend::CreateDialogWindow(CDialog& dialog, const res::DialogTemplate& tmpl) {
    auto* data = new Win32Dialog;
    data->dialog = &dialog;
    dialog.m_backendData = data;
    g_dialogs.push_back(data);
    ::CreateDialogParamW(static_cast<HINSTANCE>(m_instance), MAKEINTRESOURCEW(tmpl.id),
                         OwnerOf(dialog), DialogProc, reinterpret_cast<LPARAM>(data));
}

void Win32Backend::RunModalLoop(CDialog& dialog) {
    Win32Dialog* data = DataOf(dialog);
    if (data == nullptr || data->hwnd == nullptr) return;
    // Modal: the owner takes no input while this window is open.
    const ::HWND owner = OwnerOf(dialog);
    const bool ownerWasEnabled = owner != nullptr && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
    ::ShowWindow(data->hwnd, SW_SHOW);
    ::SetForegroundWindow(data->hwnd);
    MSG msg;
    while (!dialog.IsEnding()) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The program is asked to quit: pass it on to the outer loop.
            if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        Deliver(msg);
    }
    if (ownerWasEnabled) {
        ::EnableWindow(owner, TRUE);
        ::SetActiveWindow(owner);
    }
}

void Win32Backend::EndModalLoop(CDialog& dialog) {
    // The loop sees the dialog ending once it wakes up.
    if (Win32Dialog* data = DataOf(dialog); data != nullptr && data->hwnd != nullptr) {
        ::PostMessageW(data->hwnd, WM_NULL, 0, 0);
    }
}

void Win32Backend::DestroyDialogWindow(CDialog& dialog) {
    Win32Dialog* data = DataOf(dialog);
    if (data == nullptr) return;
    if (data->hwnd != nullptr) {
        // The rows' descriptions go with the window.
        for (auto& [id, rows] : data->described) {
            const std::size_t end = rows.empty() ? 0 : *rows.rbegin() + 1;
            data->notes[id].clear();
            DescribeRows(*data, id, 0, end);
        }
        ::SetWindowLongPtrW(data->hwnd, DWLP_USER, 0);
        m_desktop->WindowGone(data->hwnd);
        ::DestroyWindow(data->hwnd);
    }
    for (auto& [id, extra] : data->extras) {
        if (extra.underlineFont != nullptr) ::DeleteObject(extra.underlineFont);
    }
    for (HICON icon : data->icons) {
        if (icon != nullptr) ::DestroyIcon(icon);
    }
    g_dialogs.erase(std::find(g_dialogs.begin(), g_dialogs.end(), data));
    delete data;
    dialog.m_backendData = nullptr;
    // Nothing of COM outlives the program's windows.
    if (g_dialogs.empty()) {
        m_desktop->ReleaseObjects();
        ReleaseAnnotationObject();
    }
}

void Win32Backend::WakeUp() {
    ::PostMessageW(static_cast<::HWND>(m_wakeWindow), kWakeMessage, 0, 0);
}

void Win32Backend::DrainPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        Deliver(msg);
    }
    while (DispatchOnePosted()) {
    }
}

}  // namespace fw::win32
