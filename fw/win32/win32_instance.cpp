// The channel between starts on Windows. The shell starts "Open with" once
// per selected file, all within milliseconds; the first start of a user's
// desktop session claims the session with a named mutex of that session,
// user and integrity level, and while its window can take files it serves
// them through a message-only window of a class named alike (a window that
// found the session held claims it once it is free). A later start with files
// waits (bounded) for that window to be there, lets its process take the
// foreground, and sends it the paths with WM_COPYDATA, waiting for the
// answer while that window lives; of the answer it trusts only "taken"
// (TRUE). Files go only to, and come only from, processes of one user.
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "fw/win32/win32_internal.h"

namespace fw::win32 {

namespace {

// Marks a WM_COPYDATA block as files of this program ('TWKF').
constexpr ULONG_PTR kFilesTag = 0x54574B46;
// The most paths one offer may carry, and the most bytes of it.
constexpr std::size_t kMaxFiles = 100000;
constexpr std::size_t kMaxBytes = 64u << 20;
// How long a start waits for the window of the session.
constexpr auto kHandOverWait = std::chrono::seconds(8);
// How often a window that takes files tries to claim a session another
// window holds.
constexpr UINT kClaimRetryMs = 1000;

// The parent of a message-only window (HWND_MESSAGE, written out: inside our
// namespace the macro's cast would name our own HWND).
::HWND MessageOnly() {
    return reinterpret_cast<::HWND>(static_cast<INT_PTR>(-3));
}


}  // namespace

std::function<std::wstring(::HWND)>& UserOfWindowForTesting() {
    static std::function<std::wstring(::HWND)> lookup;
    return lookup;
}

std::wstring UserOfWindow(::HWND window) {
    if (const auto& lookup = UserOfWindowForTesting()) return lookup(window);
    DWORD pid = 0;
    if (window == nullptr || ::GetWindowThreadProcessId(window, &pid) == 0) return {};
    std::wstring sid;
    if (HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        sid = UserSidOf(process);
        ::CloseHandle(process);
    }
    return sid;
}

std::wstring SessionNameFor(const std::string& id, const std::wstring& user, DWORD integrityLevel) {
    return L"Local\\" + Widen(id) + L"." + user + L".IL" + std::to_wstring(integrityLevel);
}

std::wstring ServerClassFor(const std::string& id, const std::wstring& user, DWORD integrityLevel) {
    return Widen(id) + L".Files." + user + L".IL" + std::to_wstring(integrityLevel);
}

std::wstring PackFiles(const std::vector<std::string>& files) {
    std::wstring block;
    for (const std::string& f : files) {
        block += Widen(f);
        block.push_back(L'\0');
    }
    return block;
}

std::optional<std::vector<std::string>> UnpackFiles(const void* data, std::size_t bytes) {
    if (bytes == 0) return std::vector<std::string>{};
    if (data == nullptr || bytes % sizeof(wchar_t) != 0 || bytes > kMaxBytes) return std::nullopt;
    const std::wstring_view block(static_cast<const wchar_t*>(data), bytes / sizeof(wchar_t));
    if (block.back() != L'\0') return std::nullopt;  // every path ends in a NUL
    std::vector<std::string> files;
    for (std::size_t at = 0; at < block.size();) {
        const std::size_t end = block.find(L'\0', at);
        if (end == at) return std::nullopt;  // an empty path
        if (files.size() == kMaxFiles) return std::nullopt;
        files.push_back(Narrow(block.substr(at, end - at)));
        at = end + 1;
    }
    return files;
}

// Of the user and the integrity level: an elevated window serves elevated
// starts only (a lower start could not hand it files: the system refuses
// its WM_COPYDATA), and normal starts gather in a normal window.
Win32Instance::Win32Instance(void* instance, const AppIdentity& identity)
    : m_instance(instance),
      m_sessionName(SessionNameFor(identity.id, CurrentUserSid(), CurrentIntegrityLevel())),
      m_serverClass(ServerClassFor(identity.id, CurrentUserSid(), CurrentIntegrityLevel())) {}

Win32Instance::~Win32Instance() {
    Serve(nullptr, {});
}

bool Win32Instance::Claim() {
    if (m_claim != nullptr) return true;
    HANDLE claim = ::CreateMutexW(nullptr, FALSE, m_sessionName.c_str());
    const DWORD error = ::GetLastError();
    if (claim == nullptr) return false;
    if (error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(claim);
        return false;
    }
    m_claim = claim;
    return true;
}

namespace {

// Files sent to the window that holds the session, by a thread of their own
// (SendMessageW returns only with the window's answer, or when its process
// ends): the start's thread stays free to show that it waits. What the
// thread uses it shares with the offer, so that a start whose user cancelled
// ends without waiting for it.
class WindowHandOver : public HandOver {
public:
    WindowHandOver(::HWND server, ::HWND self, std::wstring block)
        : m_state(std::make_shared<State>()), m_self(self) {
        m_state->block = std::move(block);
        m_state->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread([state = m_state, server, self] {
            COPYDATASTRUCT data{kFilesTag, static_cast<DWORD>(state->block.size() * sizeof(wchar_t)),
                                state->block.data()};
            // Waits for the answer as long as the window lives: a message
            // sent with a time limit is still delivered after the sender
            // stopped waiting, so a start that gave up could not know
            // whether the window took its files (it would open a window of
            // its own and each file would be converted twice). When the
            // window's process ends first, the call returns 0: this start
            // opens its own window.
            const LRESULT answer = ::SendMessageW(server, WM_COPYDATA, reinterpret_cast<WPARAM>(self),
                                                  reinterpret_cast<LPARAM>(&data));
            state->taken = answer == TRUE;
            if (state->done != nullptr) ::SetEvent(state->done);
        }).detach();
    }

    ~WindowHandOver() override {
        if (m_self != nullptr) ::DestroyWindow(m_self);
    }

    std::optional<bool> Answer() override { return WaitFor(std::chrono::milliseconds(0)); }

    std::optional<bool> WaitFor(std::chrono::milliseconds time) override {
        if (m_state->done == nullptr) return std::nullopt;
        // Messages sent to this thread's windows meanwhile are answered (a
        // window of this thread may be the one the files go to).
        const auto end = std::chrono::steady_clock::now() + time;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            const DWORD woke = ::MsgWaitForMultipleObjects(
                1, &m_state->done, FALSE, static_cast<DWORD>(std::max<long long>(left.count(), 0)),
                QS_SENDMESSAGE);
            if (woke == WAIT_OBJECT_0) return m_state->taken.load();
            if (woke != WAIT_OBJECT_0 + 1) return std::nullopt;
            MSG msg;
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }

    // The sending window goes: a window that wakes later sees no window of
    // this user behind the files and refuses them.
    void Withdraw() override {
        if (m_self != nullptr) ::DestroyWindow(m_self);
        m_self = nullptr;
    }

private:
    struct State {
        std::wstring block;
        HANDLE done = nullptr;  // set once the answer came
        std::atomic<bool> taken{false};
        ~State() {
            if (done != nullptr) ::CloseHandle(done);
        }
    };
    std::shared_ptr<State> m_state;
    ::HWND m_self;
};

}  // namespace

std::unique_ptr<HandOver> Win32Instance::Offer(const std::vector<std::string>& files) {
    // The window of the start that claimed the session, once it is there;
    // when that start lets the session go meanwhile, this one takes it.
    const auto deadline = std::chrono::steady_clock::now() + kHandOverWait;
    const std::wstring& cls = m_serverClass;
    ::HWND server = nullptr;
    while ((server = ::FindWindowExW(MessageOnly(), nullptr, cls.c_str(), nullptr)) == nullptr) {
        if (Claim() || std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Only to a window of a process of this user: a window of that class in
    // another user's process on the same desktop would swallow the files.
    if (CurrentUserSid().empty() || UserOfWindow(server) != CurrentUserSid()) return nullptr;
    // Who sends: a message-only window of this process, for the receiver to
    // check the user by.
    ::HWND self = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, MessageOnly(), nullptr,
                                    static_cast<HINSTANCE>(m_instance), nullptr);
    DWORD pid = 0;
    if (::GetWindowThreadProcessId(server, &pid) != 0) ::AllowSetForegroundWindow(pid);
    return std::make_unique<WindowHandOver>(server, self, PackFiles(files));
}

void Win32Instance::Serve(CDialog* dialog, Taker taker) {
    m_dialog = taker ? dialog : nullptr;
    m_taker = std::move(taker);
    if (m_taker) {
        // A window that cannot claim the session now (another window holds
        // it) tries again while it takes files, and serves once that window
        // lets it go or ends.
        if (!ServeIfFree()) KeepTrying(true);
        return;
    }
    KeepTrying(false);
    // The window cannot take files: the next start becomes the window.
    if (m_server != nullptr) ::DestroyWindow(m_server);
    m_server = nullptr;
    if (m_claim != nullptr) ::CloseHandle(m_claim);
    m_claim = nullptr;
}

bool Win32Instance::ServeIfFree() {
    if (!Claim()) return false;
    if (m_server != nullptr) return true;
    static const bool registered = [this] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Win32Instance::ServerProc;
        wc.hInstance = static_cast<HINSTANCE>(m_instance);
        static const std::wstring name = m_serverClass;
        wc.lpszClassName = name.c_str();
        return ::RegisterClassW(&wc) != 0;
    }();
    if (registered) {
        m_server = ::CreateWindowExW(0, m_serverClass.c_str(), L"", 0, 0, 0, 0, 0, MessageOnly(),
                                     nullptr, static_cast<HINSTANCE>(m_instance), this);
    }
    return true;
}

namespace {
// The channel that tries to claim the session again (one per process: the
// backend's); its timer runs on the window's thread.
Win32Instance* g_trying = nullptr;
UINT_PTR g_tryTimer = 0;
}  // namespace

void Win32Instance::KeepTrying(bool on) {
    if (on && g_tryTimer == 0) {
        g_trying = this;
        g_tryTimer = ::SetTimer(nullptr, 0, kClaimRetryMs, &Win32Instance::TryAgain);
    } else if (!on && g_trying == this && g_tryTimer != 0) {
        ::KillTimer(nullptr, g_tryTimer);
        g_tryTimer = 0;
        g_trying = nullptr;
    }
}

void CALLBACK Win32Instance::TryAgain(::HWND, UINT, UINT_PTR, DWORD) {
    Win32Instance* self = g_trying;
    if (self == nullptr || !self->m_taker) return;
    if (self->ServeIfFree()) self->KeepTrying(false);
}

LRESULT CALLBACK Win32Instance::ServerProc(::HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Instance*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
    if (message != WM_COPYDATA || self == nullptr)
        return ::DefWindowProcW(h, message, wParam, lParam);
    return self->OnFiles(reinterpret_cast<::HWND>(wParam),
                         reinterpret_cast<const COPYDATASTRUCT*>(lParam))
               ? TRUE
               : FALSE;
}

bool Win32Instance::OnFiles(::HWND sender, const COPYDATASTRUCT* data) {
    if (data == nullptr || data->dwData != kFilesTag || !m_taker) return false;
    // From a process of this user alone.
    if (UserOfWindow(sender) != CurrentUserSid() || CurrentUserSid().empty()) return false;
    const auto files = UnpackFiles(data->lpData, data->cbData);
    if (!files) return false;
    if (!files->empty() && !m_taker(*files)) return false;
    // To the front: the sender allowed this process to take the foreground.
    if (m_dialog != nullptr) {
        if (::HWND window = WindowOfWnd(m_dialog)) {
            if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
            ::SetForegroundWindow(window);
        }
    }
    return true;
}

}  // namespace fw::win32
