// The framework's windows and dialogs, their messages and modal runs, the
// application object, and posting to the main window from any thread.
#include "fw/wnd.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "fw/backend.h"
#include "os/termination.h"
#include "res/resources.h"

namespace fw {

namespace {

// The posted-message queue and the table of live window handles. Posting may
// happen on any thread; delivery happens on the user-interface thread.
struct MessageState {
    // Guards the queue, the window table and the handle counter.
    std::mutex mutex;
    std::deque<PostedMessage> queue;
    std::unordered_map<HWND, CWnd*> windows;
    // Starts above 0, which means "no window", and only counts up, so a message still queued for a
    // closed window does not reach a newer one.
    HWND nextHandle = 0x100;
};

// Built on first use, so it is ready even for a window made during static initialisation.
MessageState& State() {
    static MessageState state;
    return state;
}

CWinApp* g_app = nullptr;

// Dialogs in a modal run, innermost last (user-interface thread only).
std::vector<CDialog*> g_modalDialogs;

}  // namespace

// ---------------------------------------------------------------- CWnd

CWnd::~CWnd() { DetachHandle(); }

void CWnd::AttachNewHandle() {
    MessageState& s = State();
    std::lock_guard lock(s.mutex);
    const HWND h = s.nextHandle++;
    s.windows[h] = this;
    m_hWnd.store(h);
}

void CWnd::DetachHandle() {
    // The exchange makes a second call harmless: DoModal detaches the handle and the destructor
    // comes here again. From now on CWnd::PostMessage returns false.
    const HWND h = m_hWnd.exchange(0);
    if (h == 0) return;
    // A window object may outlive the backend, and then there are no timers left to stop.
    if (HasBackend()) GetBackend().KillTimers(h);
    MessageState& s = State();
    std::lock_guard lock(s.mutex);
    s.windows.erase(h);
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return fw::PostMessage(m_hWnd.load(), message, wParam, lParam);
}

// Calls the window procedure directly, so the message overtakes those still in the queue.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

void CWnd::SetTimer(UINT id, UINT ms) { GetBackend().SetTimer(GetSafeHwnd(), id, ms); }

void CWnd::KillTimer(UINT id) { GetBackend().KillTimer(GetSafeHwnd(), id); }

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT type) {
    return GetBackend().MessageBox(this, text, caption, type);
}

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

// ---------------------------------------------------------------- CDialog

CDialog::CDialog(int templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
    const res::DialogTemplate* tmpl = res::FindDialogTemplate(m_templateId);
    if (tmpl == nullptr) return -1;
    Backend& backend = GetBackend();
    // Both are reset so that the same object can be run again.
    m_ending = false;
    m_result = 0;
    // The handle comes before OnInitDialog, so that code there can already start timers and post
    // to this window.
    AttachNewHandle();
    backend.CreateDialogWindow(*this, *tmpl);
    // Listed before OnInitDialog, so that EndAllModalDialogs also reaches a dialog that is still
    // being initialised.
    g_modalDialogs.push_back(this);
    OnInitDialog();
    // OnInitDialog may have called EndDialog already; the loop is then skipped and its result
    // returned.
    if (!m_ending) backend.RunModalLoop(*this);
    g_modalDialogs.erase(std::find(g_modalDialogs.begin(), g_modalDialogs.end(), this));
    backend.DestroyDialogWindow(*this);
    DetachHandle();
    // The framework forgets a main window whose window is gone.
    if (CWinApp* app = AfxGetApp()) {
        // Cleared only if this dialog is still the main window. The exchange overwrites its first
        // argument on failure, hence the local copy.
        CWnd* self = this;
        app->m_pMainWnd.compare_exchange_strong(self, nullptr);
    }
    m_ending = false;
    return m_result;
}

void CDialog::EndDialog(int result) {
    // Stored before the check, so the last call wins: EndDialog(IDOK) followed by
    // EndDialog(IDCANCEL) before the run returns gives IDCANCEL. The loop is woken only by the
    // first.
    m_result = result;
    if (m_ending) return;
    m_ending = true;
    GetBackend().EndModalLoop(*this);
}

bool CDialog::OnInitDialog() {
    DoDataExchange();
    return true;
}

void CDialog::DoDataExchange() {}

void CDialog::SetWindowText(const std::string& text) { GetBackend().SetDialogCaption(*this, text); }

std::string CDialog::GetWindowText() { return GetBackend().GetDialogCaption(*this); }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::OnCommand(int, UINT) { return false; }

// The high word is 0, which is BN_CLICKED, so WindowProc leads this to OnCancel. An override of
// OnCancel therefore decides about closing the window too.
void CDialog::OnClose() { SendMessage(WM_COMMAND, IDCANCEL, 0); }

void CDialog::OnSysCommand(UINT, LPARAM) {}

void CDialog::OnTimer(UINT) {}

void CDialog::OnEndSession(bool ending) {
    if (ending) EndAllModalDialogs(IDCANCEL);
}

void CDialog::OnDropFiles(const std::vector<std::string>&) {}

LRESULT CDialog::OnMessage(UINT, WPARAM, LPARAM) { return 0; }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            // The low word is the control and the high word its notification: 0x00010002 gives id
            // 2 and code 1. OK and Cancel with a code other than BN_CLICKED go to OnCommand.
            const int id = static_cast<int>(wParam & 0xFFFF);
            const UINT code = static_cast<UINT>((wParam >> 16) & 0xFFFF);
            if (id == IDOK && code == BN_CLICKED) {
                OnOK();
            } else if (id == IDCANCEL && code == BN_CLICKED) {
                OnCancel();
            } else {
                OnCommand(id, code);
            }
            return 0;
        }
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_SYSCOMMAND:
            OnSysCommand(static_cast<UINT>(wParam), lParam);
            return 0;
        case WM_TIMER:
            OnTimer(static_cast<UINT>(wParam));
            return 0;
        case WM_ENDSESSION:
            OnEndSession(wParam != 0);
            return 0;
        default:
            return OnMessage(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- CWinApp

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp() {
    // An application object constructed later has taken the place and keeps it.
    if (g_app == this) g_app = nullptr;
}

bool CWinApp::InitInstance() { return false; }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd.load() : nullptr; }

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return 1;
    int requested = 0;
    {
        // A request becomes WM_ENDSESSION for the main window. Without a
        // main window yet, the window picks the request up when it opens
        // (TerminationRequested).
        os::TerminationRequests requests(
            [](int code) { PostToMainWindow(WM_ENDSESSION, 1, static_cast<LPARAM>(code)); });
        app->InitInstance();  // the program has no message loop of its own beyond this
        // Read while the request handler is still in place; the block then removes it before the
        // program ends as requested.
        requested = os::TerminationRequested();
    }
    if (requested != 0) os::EndAsRequested(requested);
    return 0;
}

void EndAllModalDialogs(int result) {
    GetBackend().CloseCommonDialogs();
    // Ending a dialog may run its handlers; work on a copy of the list.
    const std::vector<CDialog*> dialogs = g_modalDialogs;
    // EndDialog only marks a dialog and wakes its loop; the nested DoModal calls return
    // afterwards, once control is back in their loops.
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) (*it)->EndDialog(result);
}

// ---------------------------------------------------------------- messages

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // True means queued, not delivered: the window may be gone by the time its message is taken.
    if (window == 0) return false;
    {
        MessageState& s = State();
        std::lock_guard lock(s.mutex);
        s.queue.push_back({window, message, wParam, lParam});
    }
    // Called after the lock is released, so that the user-interface thread can take the message at
    // once. In the Windows backend each wake-up delivers one message.
    GetBackend().WakeUp();
    return true;
}

bool PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* main = AfxGetMainWnd();
    return main != nullptr && main->PostMessage(message, wParam, lParam);
}

bool HasPostedMessages() {
    MessageState& s = State();
    std::lock_guard lock(s.mutex);
    return !s.queue.empty();
}

std::vector<PostedMessage> PeekPostedMessages() {
    MessageState& s = State();
    std::lock_guard lock(s.mutex);
    return {s.queue.begin(), s.queue.end()};
}

bool DispatchOnePosted() {
    PostedMessage msg{};
    CWnd* target = nullptr;
    {
        MessageState& s = State();
        std::lock_guard lock(s.mutex);
        if (s.queue.empty()) return false;
        msg = s.queue.front();
        s.queue.pop_front();
        // Only the lookup is done under the lock. The handler runs without it because it may post
        // messages or open and close windows, which lock the same mutex and would deadlock.
        const auto it = s.windows.find(msg.window);
        if (it != s.windows.end()) target = it->second;
    }
    // A message for a window that is gone is dropped.
    if (target != nullptr) target->WindowProc(msg.message, msg.wParam, msg.lParam);
    // Also true for a dropped message, so that a loop draining the queue goes on to the next one.
    return true;
}

bool DrainPendingMessages() {
    GetBackend().DrainPending();
    // A main window that is missing or is not a CDialog gives null here, and the answer is then
    // false.
    CDialog* main = dynamic_cast<CDialog*>(AfxGetMainWnd());
    return main != nullptr && main->IsEnding();
}

}  // namespace fw
