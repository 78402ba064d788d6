// Windows, dialogs and the application object of the framework.
//
// A CWnd is addressed from other threads only by its handle (m_hWnd); all
// its member functions except PostMessage run on the user-interface thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "fw/types.h"

namespace fw {

class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    // The window's handle; 0 while it has no window. Readable from any thread.
    HWND GetSafeHwnd() const { return m_hWnd.load(); }

    // Queues a message for this window; safe from any thread. False when the
    // window has no handle.
    bool PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const;

    // Delivers a message at once (user-interface thread only).
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Starts (or restarts) timer `id`: WM_TIMER with that id is posted to
    // this window every `ms` milliseconds until KillTimer.
    void SetTimer(UINT id, UINT ms);
    void KillTimer(UINT id);

    // A modal message box owned by this window; returns IDOK, IDYES or IDNO.
    int MessageBox(const std::string& text, const std::string& caption, UINT type);

    // The window procedure: every message for this window passes through it.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    std::atomic<HWND> m_hWnd{0};

protected:
    // Gives the window a fresh handle and registers it for message delivery.
    void AttachNewHandle();
    // Unregisters the handle; messages still queued for it are dropped.
    void DetachHandle();
};

class CDialog : public CWnd {
public:
    explicit CDialog(int templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the window from its template, initialises it and runs it
    // modally until EndDialog. Returns the value given to EndDialog, or -1
    // when there is no such template.
    int DoModal();
    void EndDialog(int result);

    int TemplateId() const { return m_templateId; }
    // The window's caption.
    void SetWindowText(const std::string& text);
    std::string GetWindowText();
    CWnd* Parent() const { return m_parent; }
    // True from EndDialog until the modal run has returned.
    bool IsEnding() const { return m_ending; }

    // Runs DoDataExchange, which binds the control objects.
    virtual bool OnInitDialog();
    // Files (or folders) dropped on the window, once it accepts them (see
    // Backend::AcceptDroppedFiles); the default does nothing.
    virtual void OnDropFiles(const std::vector<std::string>& paths);
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Backend-owned data of the window while it exists.
    void* m_backendData = nullptr;

protected:
    // Binds control objects to their controls; the default binds nothing.
    virtual void DoDataExchange();
    // A control notification (WM_COMMAND other than OK and Cancel); returns
    // true when handled.
    virtual bool OnCommand(int controlId, UINT notifyCode);
    // WM_CLOSE; the default sends the Cancel command.
    virtual void OnClose();
    // WM_SYSCOMMAND; the default does nothing.
    virtual void OnSysCommand(UINT id, LPARAM lParam);
    // WM_TIMER; the default does nothing.
    virtual void OnTimer(UINT id);
    // WM_ENDSESSION: the program must end now. The default ends every modal
    // run with IDCANCEL.
    virtual void OnEndSession(bool ending);
    // Any other message; the default returns 0.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    int m_templateId;
    CWnd* m_parent;
    bool m_ending = false;
    int m_result = 0;
};

class CWinApp {
public:
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    // Runs the program; returning false ends it.
    virtual bool InitInstance();

    // The application's main window; read from any thread.
    std::atomic<CWnd*> m_pMainWnd{nullptr};
    // The file names the program was started with (UTF-8), as the desktop's
    // "Open with" and the command line give them; set by the entry point.
    std::vector<std::string> m_commandLineFiles;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// Runs the current application object's InitInstance; returns the exit code.
// A request from outside to end the program (see os/termination.h) reaches
// the main window as WM_ENDSESSION; once the program has ended in order, it
// ends as that request would have ended it.
int AfxWinMain();

// Queues a message for a window handle; safe from any thread.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues a message for the application's main window; safe from any thread.
bool PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);

// True when a posted message waits for delivery.
bool HasPostedMessages();

// The messages that wait for delivery, oldest first (a copy).
struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<PostedMessage> PeekPostedMessages();

// Delivers the oldest posted message, if any; true when one was taken.
bool DispatchOnePosted();

// Ends every dialog that is in a modal run, the innermost first, and closes
// the common dialogs and message boxes shown meanwhile (they answer as if
// cancelled). For a program that must end now.
void EndAllModalDialogs(int result);

// Lets the user-interface thread handle everything that is pending now: user
// input and posted messages. Returns true when a modal run was asked to end
// meanwhile (the application is closing its window).
bool DrainPendingMessages();

}  // namespace fw
