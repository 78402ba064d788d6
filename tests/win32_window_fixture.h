// The real Win32 main window in this process, for tests that drive it from a
// second thread through the system's own messages: a backend whose folders
// are a scratch folder, and helpers to find, read and press controls and
// the boxes the window opens.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/converter_app.h"
#include "fw/win32/win32_backend.h"
#include "os/folders.h"
#include "res/resources.h"
#include "tests/test_util.h"
#include "ui/converter_dialog.h"
// After ours: the system's headers define macros by the names of our constants.
#include "os/win32_api.h"

#include <commctrl.h>
#include <shlobj.h>

namespace win32test {

using namespace std::chrono_literals;
using os::win32::Narrow;
using os::win32::Widen;

inline testutil::TempDir* g_root = nullptr;

// The program, its documents, settings and local data in the scratch folder.
class TestFolders : public os::SpecialFolders {
public:
    std::string ProgramFilePath() override { return g_root->path() + "\\tandrel.exe"; }
    std::optional<std::string> DocumentsFolder() override {
        const std::string docs = *g_root / "docs";
        std::filesystem::create_directories(docs);
        return docs;
    }
    std::string ConfigFolder() override { return *g_root / "cfg"; }
    std::optional<std::string> LocalDataFolder() override {
        const std::string local = *g_root / "local";
        std::filesystem::create_directories(local);
        return local;
    }
};

class TestWin32Backend : public fw::win32::Win32Backend {
public:
    using Win32Backend::Win32Backend;
    // Addresses and folders are recorded, not handed to the shell.
    bool OpenDocument(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    // The files of `chosen` in turn, or the system's own dialog when asked for.
    std::optional<std::vector<std::string>> GetOpenFileNames(fw::CWnd* owner,
                                                             const std::string& filters) override {
        if (systemFileDialog) return Win32Backend::GetOpenFileNames(owner, filters);
        if (chosen.empty()) return std::nullopt;
        auto files = chosen.front();
        chosen.erase(chosen.begin());
        return files;
    }
    std::optional<std::string> BrowseForFolder(fw::CWnd*, const std::string&) override {
        ++folderChoosers;
        return std::nullopt;
    }
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> chosen;
    std::atomic<bool> systemFileDialog{false};
    std::atomic<int> folderChoosers{0};
};

inline TestWin32Backend& Backend() {
    static testutil::TempDir root;
    g_root = &root;
    static auto* backend = [] {
        static TestFolders folders;
        os::SetSpecialFolders(&folders);
        return new TestWin32Backend(::GetModuleHandleW(nullptr), kTarnwick);
    }();
    return *backend;
}

// The scratch folder of the program, its documents and its output.
inline const testutil::TempDir& Root() {
    Backend();
    return *g_root;
}

// Where the window's encoder copy runs from: the program's own folder in
// the local application data folder.
inline std::string EngineCopy() {
    return Root() / "local" + "\\Tarnwick\\ra3Zidoz2.dll";
}

template <class Pred>
inline bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = 15s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

inline std::string TextOf(::HWND h) {
    wchar_t buffer[1024] = {};
    ::SendMessageW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
    return Narrow(buffer);
}

inline std::string ClassOf(::HWND h) {
    wchar_t buffer[64] = {};
    ::GetClassNameW(h, buffer, 64);
    return Narrow(buffer);
}

// A top-level dialog of the system's class with this caption, shown by this
// process (a message box, the About box); other test programs may show
// boxes of the same name on the same display meanwhile.
inline ::HWND FindBox(const char* caption) {
    struct Search {
        std::wstring caption;
        ::HWND found = nullptr;
    } search{Widen(caption)};
    ::EnumWindows(
        [](::HWND h, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(h, &pid);
            wchar_t cls[16] = {}, text[64] = {};
            ::GetClassNameW(h, cls, 16);
            ::GetWindowTextW(h, text, 64);
            if (pid == ::GetCurrentProcessId() && std::wstring(cls) == L"#32770" &&
                s->caption == text && ::IsWindowVisible(h)) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::string BoxText(::HWND box) {
    // A message box's text is its static control 0xFFFF.
    return TextOf(::GetDlgItem(box, 0xFFFF));
}

inline std::string CellOf(::HWND list, int row, int column) {
    wchar_t buffer[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return Narrow(buffer);
}

// Opens the main window on this thread; `drive` runs on a second thread once
// the window is shown, with its handle, and must leave it closed (or it is
// closed for it).
inline void WithWindow(const std::function<void(::HWND)>& drive,
                       const std::string& encoder = FAKE_ENCODER_PATH,
                       const std::vector<std::string>& startFiles = {}) {
    TestWin32Backend& backend = Backend();
    backend.opened.clear();
    backend.chosen.clear();
    backend.systemFileDialog = false;
    backend.folderChoosers = 0;
    testutil::ShipEncoder(g_root->path(), encoder);
    fw::CWinApp app;
    app.m_commandLineFiles = startFiles;
    CConverterDialog dlg;
    app.m_pMainWnd = &dlg;
    std::atomic<bool> ended{false};
    std::thread driver([&] {
        ::HWND window = nullptr;
        const bool shown = WaitUntil([&] {
            window = static_cast<::HWND>(fw::win32::Win32Backend::WindowOf(dlg));
            return window != nullptr && ::IsWindowVisible(window);
        });
        if (!shown) {
            ADD_FAILURE() << "the window did not appear";
        } else {
            drive(window);
        }
        // Whatever the checks left open is closed, then the window, until
        // the window has ended: a box that comes up only now (a check that
        // gave up waiting for it) is closed too.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            for (const char* box : {"Warning", "Confirm", "About", "Open"}) {
                if (::HWND b = FindBox(box)) ::PostMessageW(b, WM_CLOSE, 0, 0);
            }
            // Not while a box of its own is up (it is disabled then).
            if (window != nullptr && ::IsWindow(window) && ::IsWindowEnabled(window)) {
                // A run still going on is stopped first, so that closing works.
                if (TextOf(::GetDlgItem(window, IDC_START)) == "&Stop") {
                    ::SendMessageW(::GetDlgItem(window, IDC_START), BM_CLICK, 0, 0);
                }
                ::PostMessageW(window, WM_CLOSE, 0, 0);
            }
            std::this_thread::sleep_for(250ms);
        }
        if (!ended) ADD_FAILURE() << "the window did not end";
    });
    dlg.DoModal();
    ended = true;
    driver.join();
    app.m_pMainWnd = nullptr;
}

inline ::HWND Item(::HWND window, int id) { return ::GetDlgItem(window, id); }

inline void Click(::HWND window, int id) { ::SendMessageW(Item(window, id), BM_CLICK, 0, 0); }
// For a click whose handler opens a box: it is not waited for.
inline void ClickLater(::HWND window, int id) { ::PostMessageW(Item(window, id), BM_CLICK, 0, 0); }

// The window of the window's thread that has the keyboard focus, or
// nullptr when none has.
inline ::HWND FocusOf(::HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// A key pressed as the system routes it: to the window that has the
// keyboard focus; when none has, to the active window as a system key,
// which the dialog manager does not take for Tab, Enter or Escape. With
// Alt, a system key to the focus (or the active window).
inline void PressKey(::HWND window, WPARAM key, bool alt = false) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    const ::HWND target = info.hwndFocus != nullptr ? info.hwndFocus : info.hwndActive;
    if (target == nullptr) {
        ADD_FAILURE() << "the window's thread has no active window for the key";
        return;
    }
    const bool system = alt || info.hwndFocus == nullptr;
    const LPARAM down = 1 | (alt ? LPARAM{1} << 29 : 0);
    const LPARAM up = down | (LPARAM{1} << 30) | (LPARAM{1} << 31);
    ::PostMessageW(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, down);
    ::PostMessageW(target, system ? WM_SYSKEYUP : WM_KEYUP, key, up);
}

// The active window of the window's thread, or nullptr when another
// thread's window is active.
inline ::HWND ActiveOf(::HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndActive;
}

// Files dropped on the window as Explorer hands them over: a DROPFILES
// block with the wide names.
inline void DropFiles(::HWND window, const std::vector<std::string>& files) {
    std::wstring names;
    for (const std::string& f : files) names += Widen(f) + L'\0';
    names += L'\0';
    const HGLOBAL block = ::GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    ASSERT_NE(block, nullptr);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(names.begin(), names.end(),
              reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES)));
    ::GlobalUnlock(block);
    ::PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

// Another program's window in front of the main window: a top-level window
// on a thread of its own (which answers the activation messages), brought
// to the foreground; closed when it goes.
class WindowInFront {
public:
    WindowInFront() {
        std::atomic<bool> made{false};
        m_thread = std::thread([&] {
            m_window = ::CreateWindowExW(0, L"STATIC", L"In front", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                         0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
            m_threadId = ::GetCurrentThreadId();
            made = true;
            MSG msg;
            while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
            ::DestroyWindow(m_window);
        });
        WaitUntil([&] { return made.load(); });
        ::SetForegroundWindow(m_window);
    }
    ~WindowInFront() {
        ::PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    WindowInFront(const WindowInFront&) = delete;
    WindowInFront& operator=(const WindowInFront&) = delete;
    ::HWND window() const { return m_window; }

private:
    std::thread m_thread;
    ::HWND m_window = nullptr;
    DWORD m_threadId = 0;
};

inline std::string Script(const std::string& name, const std::string& body) {
    const std::string path = Root() / name;
    testutil::WriteFile(path, "#fake-encoder\n" + body);
    return path;
}

}  // namespace win32test
