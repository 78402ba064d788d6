// One window for the files opened together, on Windows, in this process:
// files handed as sent, only to and from windows of this user's processes,
// a start that waits for a window that answers late, a window that found
// the session held, the session's names by user and integrity level, the
// running name every user may wait on, and a hand-over with no sender.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <set>

#include "tests/main_window_design.h"
#include "tests/win32_window_fixture.h"
#include "ui/link_colours.h"
// After the fixture, which brings the system's headers in their order.
#include "fw/win32/win32_internal.h"

#include <aclapi.h>
#include <sddl.h>

using namespace win32test;

// The block of paths one start hands another: every path of any script back
// as it went, and a block that is no such list refused whole.
TEST(Win32Instance, HandedFilesComeBackAsSentAndABadBlockIsRefused) {
    const std::vector<std::string> files = {"C:\\clips\\a b.flv", "D:\\Grüße 漢字.mp4",
                                            "\\\\?\\C:\\" + std::string(300, 'x') + ".m4v"};
    const std::wstring block = fw::win32::PackFiles(files);
    EXPECT_EQ(fw::win32::UnpackFiles(block.data(), block.size() * sizeof(wchar_t)), files);
    EXPECT_EQ(fw::win32::UnpackFiles(nullptr, 0), std::vector<std::string>{});
    const std::wstring noEnd = L"C:\\a.flv";
    const std::wstring emptyPath = std::wstring(L"C:\\a.flv\0\0", 10);
    const struct {
        const char* what;
        const void* data;
        std::size_t bytes;
    } refused[] = {
        {"an odd number of bytes", block.data(), block.size() * sizeof(wchar_t) - 1},
        {"a last path without its end", noEnd.data(), noEnd.size() * sizeof(wchar_t)},
        {"an empty path", emptyPath.data(), emptyPath.size() * sizeof(wchar_t)},
        {"no data for its size", nullptr, 8},
    };
    for (const auto& r : refused) EXPECT_EQ(fw::win32::UnpackFiles(r.data, r.bytes), std::nullopt) << r.what;
}

namespace {

// The parent of message-only windows (HWND_MESSAGE, without its C cast).
const ::HWND kMessageOnly = reinterpret_cast<::HWND>(static_cast<INT_PTR>(-3));

// This user's session at this integrity level, claimed as a window claims
// it (no window serves it yet), and the class its server window has; the
// claim ends with the object.
struct ClaimedSession {
    ClaimedSession() {
        const std::wstring user = os::win32::CurrentUserSid();
        const DWORD level = os::win32::CurrentIntegrityLevel();
        cls = fw::win32::ServerClassFor(kTarnwick.id, user, level);
        served = ::FindWindowExW(kMessageOnly, nullptr, cls.c_str(), nullptr) != nullptr;
        claim = ::CreateMutexW(nullptr, FALSE, fw::win32::SessionNameFor(kTarnwick.id, user, level).c_str());
    }
    ~ClaimedSession() {
        if (claim != nullptr) ::CloseHandle(claim);
    }
    ClaimedSession(const ClaimedSession&) = delete;
    ClaimedSession& operator=(const ClaimedSession&) = delete;
    std::wstring cls;
    bool served = false;  // a window served the session already
    HANDLE claim = nullptr;
};

// The window of this process that serves the session, or nullptr.
::HWND ServerOfThisProcess() {
    const std::wstring cls =
        fw::win32::ServerClassFor(kTarnwick.id, os::win32::CurrentUserSid(), os::win32::CurrentIntegrityLevel());
    ::HWND server = nullptr;
    while ((server = ::FindWindowExW(kMessageOnly, server, cls.c_str(), nullptr)) != nullptr) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(server, &pid);
        if (pid == ::GetCurrentProcessId()) return server;
    }
    return nullptr;
}

// A window of the class the session's window serves under, of some other
// program on the desktop; it takes whatever is sent to it.
struct Squatter {
    static inline int copies = 0;
    static LRESULT CALLBACK Proc(::HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_COPYDATA) {
            ++copies;
            return TRUE;
        }
        return ::DefWindowProcW(h, message, wParam, lParam);
    }
};

}  // namespace

// A start hands its files only to a window of a process of its own user: a
// program of another user on the desktop that holds the session's names
// (Windows lets any program register a class of that name) would swallow
// them. Under Wine every process is of one user: the lookup's stand-in
// names the squatter's window another user's.
TEST(Win32Instance, FilesGoOnlyToAWindowOfThisUsersProcess) {
    const ClaimedSession session;
    ASSERT_FALSE(session.served) << "a window serves already";
    ASSERT_NE(session.claim, nullptr);
    const std::wstring& cls = session.cls;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Squatter::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = cls.c_str();
    ASSERT_NE(::RegisterClassW(&wc), 0);
    const ::HWND squatter = ::CreateWindowExW(0, cls.c_str(), L"", 0, 0, 0, 0, 0, kMessageOnly, nullptr,
                                              wc.hInstance, nullptr);
    ASSERT_NE(squatter, nullptr);
    Squatter::copies = 0;
    {
        fw::win32::Win32Instance start(::GetModuleHandleW(nullptr), kTarnwick);
        fw::win32::UserOfWindowForTesting() = [squatter](::HWND w) {
            return w == squatter ? std::wstring(L"S-1-5-21-1-2-3-1001") : os::win32::CurrentUserSid();
        };
        EXPECT_FALSE(start.ClaimOrHandOver({"C:\\clips\\a.flv"}, HandOverText(1))) << "handed to another user's window";
        fw::win32::UserOfWindowForTesting() = nullptr;
        EXPECT_EQ(Squatter::copies, 0);
        // The same window as one of this user's: the files go to it.
        EXPECT_TRUE(start.ClaimOrHandOver({"C:\\clips\\a.flv"}, HandOverText(1)));
        EXPECT_EQ(Squatter::copies, 1);
    }
    ::DestroyWindow(squatter);
    ::UnregisterClassW(cls.c_str(), wc.hInstance);
}

// The session's window answers late (busy for longer than a start once
// waited, and longer than the 25 s a sent message is commonly given): the
// start shows that it waits, waits for the answer and ends with its files
// taken, once. A start that gave up would open a window of its own while the
// message, still delivered, added its files here as well.
TEST(Win32Instance, AStartWaitsForAWindowThatAnswersLate) {
    Backend();  // the waiting window is a window of the backend
    const ClaimedSession session;
    ASSERT_FALSE(session.served) << "a window serves already";
    ASSERT_NE(session.claim, nullptr);
    const std::wstring& cls = session.cls;
    static std::atomic<int> copies{0};
    copies = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](::HWND h, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_COPYDATA) {
            std::this_thread::sleep_for(30s);  // busy
            ++copies;
            return TRUE;
        }
        return ::DefWindowProcW(h, message, wParam, lParam);
    };
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = cls.c_str();
    ASSERT_NE(::RegisterClassW(&wc), 0);
    // The window, on a thread of its own as another process's would be.
    std::atomic<::HWND> server{nullptr};
    std::atomic<bool> done{false};
    std::thread serving([&] {
        server = ::CreateWindowExW(0, cls.c_str(), L"", 0, 0, 0, 0, 0, kMessageOnly, nullptr, wc.hInstance,
                                   nullptr);
        MSG msg;
        while (!done) {
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
            std::this_thread::sleep_for(10ms);
        }
        ::DestroyWindow(server);
    });
    ASSERT_TRUE(WaitUntil([&] { return server.load() != nullptr; }));
    // What the start's waiting window says, seen from another thread while
    // the start waits.
    std::atomic<bool> waited{false};
    std::wstring said;
    std::thread looking([&] {
        while (!waited) {
            if (::HWND box = ::FindWindowW(L"#32770", L"Tarnwick"); box != nullptr && ::IsWindowVisible(box)) {
                wchar_t text[256] = {};
                ::GetDlgItemTextW(box, res::IDC_HANDOVER_TEXT, text, 256);
                said = text;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    {
        fw::win32::Win32Instance start(::GetModuleHandleW(nullptr), kTarnwick);
        EXPECT_TRUE(start.ClaimOrHandOver({"C:\\clips\\late.flv"}, HandOverText(1))) << "the start gave up";
    }
    waited = true;
    looking.join();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_EQ(copies.load(), 1);
    EXPECT_EQ(os::win32::Narrow(said), HandOverText(1)) << "no waiting window";
    EXPECT_EQ(::FindWindowW(L"#32770", L"Tarnwick"), nullptr) << "the waiting window stayed";
    done = true;
    serving.join();
    ::UnregisterClassW(cls.c_str(), wc.hInstance);
}

// A window that opened while another held the session (that one was
// converting) serves the session once the other lets it go.
TEST(Win32Instance, AWindowThatFoundTheSessionHeldServesOnceItIsFree) {
    HANDLE other = ::CreateMutexW(
        nullptr, FALSE,
        fw::win32::SessionNameFor(kTarnwick.id, os::win32::CurrentUserSid(), os::win32::CurrentIntegrityLevel()).c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(::GetLastError(), DWORD{ERROR_ALREADY_EXISTS}) << "the session is held already";
    WithWindow([&](::HWND) {
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(ServerOfThisProcess(), nullptr) << "served a session another window holds";
        ::CloseHandle(other);
        other = nullptr;
        EXPECT_TRUE(WaitUntil([] { return ServerOfThisProcess() != nullptr; }, 10s))
            << "the window never took the session it was free to take";
    });
    if (other != nullptr) ::CloseHandle(other);
}

// The session's names are of the user and of the integrity level: an
// elevated window (which a normal start could not hand files to, as the
// system refuses WM_COPYDATA from a lower level) never holds the name the
// normal starts gather under. Under Wine every process runs at one level,
// so the test reads the names the window claims and serves under.
TEST(Win32Instance, TheSessionIsOfTheUserAndTheIntegrityLevel) {
    using fw::win32::ServerClassFor;
    using fw::win32::SessionNameFor;
    const std::wstring user = os::win32::CurrentUserSid();
    const DWORD level = os::win32::CurrentIntegrityLevel();
    ASSERT_FALSE(user.empty());
    ASSERT_NE(level, 0u) << "the integrity level could not be read";
    EXPECT_NE(SessionNameFor(kTarnwick.id, user, 0x2000), SessionNameFor(kTarnwick.id, user, 0x3000));
    EXPECT_NE(ServerClassFor(kTarnwick.id, user, 0x2000), ServerClassFor(kTarnwick.id, user, 0x3000));
    EXPECT_NE(SessionNameFor(kTarnwick.id, user, 0x2000), SessionNameFor(kTarnwick.id, L"S-1-5-21-1-2-3-1001", 0x2000));
    WithWindow([&](::HWND) {
            EXPECT_TRUE(WaitUntil([&] {
            return ::FindWindowExW(kMessageOnly, nullptr, ServerClassFor(kTarnwick.id, user, level).c_str(), nullptr) !=
                   nullptr;
        })) << "no window serves files under this level's class";
        HANDLE claim = ::OpenMutexW(SYNCHRONIZE, FALSE, SessionNameFor(kTarnwick.id, user, level).c_str());
        EXPECT_NE(claim, nullptr) << "the session is not claimed under this level's name";
        if (claim != nullptr) ::CloseHandle(claim);
        const DWORD other = level + 0x1000;
        EXPECT_EQ(::FindWindowExW(kMessageOnly, nullptr, ServerClassFor(kTarnwick.id, user, other).c_str(), nullptr), nullptr);
        EXPECT_EQ(::OpenMutexW(SYNCHRONIZE, FALSE, SessionNameFor(kTarnwick.id, user, other).c_str()), nullptr);
    });
}

// The name every running Tarnwick holds lets every interactive user wait
// on it (setup, of whichever user, sees another user's program) and nobody
// change it. Wine checks no access to the object of its owner, so the test
// reads back the object's security (Windows would refuse its owner even
// that: then the refusal shows it).
TEST(Win32Instance, TheRunningNameLetsEveryUserWaitOnItAndNobodyChangeIt) {
    HANDLE held = os::win32::HoldRunningName(kTarnwick.id);
    ASSERT_NE(held, nullptr) << ::GetLastError();
    // A second holder (as of another user) opens it for waiting.
    HANDLE again = os::win32::HoldRunningName(kTarnwick.id);
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
    EXPECT_NE(again, nullptr);
    // Its access list as text, and the one it should have, written alike.
    const auto dacl = [](PSECURITY_DESCRIPTOR security) {
        wchar_t* text = nullptr;
        std::wstring dacl;
        if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(security, SDDL_REVISION_1,
                                                                   DACL_SECURITY_INFORMATION, &text, nullptr)) {
            dacl = text;
            ::LocalFree(text);
        }
        return dacl;
    };
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(os::win32::kRunningNameSecurity,
                                                                       SDDL_REVISION_1, &wanted, nullptr));
    HANDLE reader = ::OpenMutexW(READ_CONTROL, FALSE, os::win32::RunningName(kTarnwick.id).c_str());
    if (reader == nullptr) {
        EXPECT_EQ(::GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    } else {
        PSECURITY_DESCRIPTOR security = nullptr;
        ASSERT_EQ(::GetSecurityInfo(reader, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    nullptr, nullptr, &security),
                  DWORD{ERROR_SUCCESS});
        EXPECT_EQ(dacl(security), dacl(wanted));
        EXPECT_NE(dacl(security), L"");
        ::LocalFree(security);
        ::CloseHandle(reader);
    }
    ::LocalFree(wanted);
    for (HANDLE h : {again, held}) {
        if (h != nullptr) ::CloseHandle(h);
    }
}

// Files handed over with no sender window (the receiver has no process to
// check the user of) or from another user's window are refused; the same
// files from a window of this user's process are taken.
TEST(Win32Instance, AHandOverWithNoSenderWindowIsRefused) {
    const std::string clip = Script("handed over.flv", "duration 00:00:05.00\n");
    WithWindow([&](::HWND window) {
        // The window that serves the session, of this process.
            ::HWND server = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (server = ServerOfThisProcess()) != nullptr; }))
            << "the window serves no session";
        const std::wstring block = fw::win32::PackFiles({clip});
        COPYDATASTRUCT data{0x54574B46 /* 'TWKF' */, static_cast<DWORD>(block.size() * sizeof(wchar_t)),
                            const_cast<wchar_t*>(block.data())};
        const auto send = [&](::HWND sender) {
            DWORD_PTR answer = 2;
            ::SendMessageTimeoutW(server, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                                  reinterpret_cast<LPARAM>(&data), SMTO_BLOCK, 5000, &answer);
            return answer;
        };
        const ::HWND list = Item(window, IDC_JOBLIST);
        EXPECT_EQ(send(nullptr), DWORD_PTR{FALSE});
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);

        // From a window of another user's process (under Wine, through the
        // lookup's stand-in): refused too.
        const ::HWND sender = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, kMessageOnly, nullptr,
                                                nullptr, nullptr);
        fw::win32::UserOfWindowForTesting() = [sender](::HWND w) {
            return w == sender ? std::wstring(L"S-1-5-21-1-2-3-1001") : os::win32::CurrentUserSid();
        };
        EXPECT_EQ(send(sender), DWORD_PTR{FALSE});
        fw::win32::UserOfWindowForTesting() = nullptr;
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);

        EXPECT_EQ(send(sender), DWORD_PTR{TRUE});
        ::DestroyWindow(sender);
        EXPECT_TRUE(WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
    });
}
