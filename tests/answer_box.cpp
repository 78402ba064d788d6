// Answers a message box of another program the way a click on one of its
// buttons does, with no key or mouse: a test on a display without a window
// manager cannot tell where the keyboard focus is while a box comes up, and
// a key sent then may press a button of the window behind it.
//   answer_box.exe TITLE BUTTON_ID SECONDS
// Waits up to SECONDS for a shown box (a dialog window) with that title,
// prints the title of the window that owns it and the box's text, one line
// each (UTF-8), answers it with the button and waits until it is gone.
// Exit status: 0 answered, 1 no such box, 2 the box stayed, 3 bad arguments.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search {
    const wchar_t* title;
    HWND found;
};

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// WM_GETTEXT is carried across processes by the system, unlike
// GetWindowText, which does not ask a control of another process.
std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                               SMTO_ABORTIFHUNG, 2000, &copied))
        return {};
    return text;
}

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (!::IsWindowVisible(window) || ClassOf(window) != L"#32770") return TRUE;
    if (TextOf(window) != search->title) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK AddStaticText(HWND child, LPARAM data) {
    if (ClassOf(child) == L"Static") *reinterpret_cast<std::wstring*>(data) += TextOf(child);
    return TRUE;
}

void PrintLine(const std::wstring& text) {
    // A line break of the text (CR LF) becomes one space.
    std::wstring line;
    for (wchar_t c : text) {
        const bool breaks = c == L'\r' || c == L'\n';
        if (!breaks) line += c;
        else if (line.empty() || line.back() != L' ') line += L' ';
    }
    int size = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 1, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    std::printf("%s\n", bytes.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 3;
    const int button = std::wcstol(argv[2], nullptr, 10);
    const long seconds = std::wcstol(argv[3], nullptr, 10);
    Search search{argv[1], nullptr};
    for (long waited = 0; search.found == nullptr; waited += 100) {
        if (waited > seconds * 1000) return 1;
        ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) ::Sleep(100);
    }
    HWND box = search.found;
    HWND owner = ::GetWindow(box, GW_OWNER);
    PrintLine(owner != nullptr ? TextOf(owner) : std::wstring());
    std::wstring text;
    ::EnumChildWindows(box, AddStaticText, reinterpret_cast<LPARAM>(&text));
    PrintLine(text);
    std::fflush(stdout);
    // What a click on the button tells the box's dialog procedure.
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
    for (int waited = 0; ::IsWindow(box); waited += 100) {
        if (waited > 10000) return 2;
        ::Sleep(100);
    }
    return 0;
}
