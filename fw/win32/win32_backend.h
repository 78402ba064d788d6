// The native Windows backend: real Win32 dialogs made from the program's
// dialog resources (which are generated from the tables in res/), the common
// controls, the common dialogs and the shell.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "fw/backend.h"
#include "fw/identity.h"

namespace fw::win32 {

// Declares the backend whose overrides act on real system windows. Callers name a control by its
// CDialog and control ID, never by handle, and pass text as std::string, which the control code
// turns into UTF-16 and back. Timers take a detour: a window and its own timer ID are filed in
// m_timers under a system timer ID, the one OnSystemTimer is given when that timer goes off. The
// three types named here stay incomplete, so including this header brings in none of their
// definitions.
struct Win32Dialog;
class Win32Desktop;
class Win32Instance;

class Win32Backend : public Backend {
public:
    // instance: the module whose resources hold the dialogs, icons and strings;
    // identity: how the system knows the program (the names of its session's
    // objects). Installs itself as the current backend.
    Win32Backend(void* instance, const AppIdentity& identity);
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    void CreateDialogWindow(CDialog& dialog, const res::DialogTemplate& tmpl) override;
    void RunModalLoop(CDialog& dialog) override;
    void EndModalLoop(CDialog& dialog) override;
    void DestroyDialogWindow(CDialog& dialog) override;
    int MessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                   UINT type) override;
    void CloseCommonDialogs() override;
    void SetTimer(HWND window, UINT id, UINT ms) override;
    void KillTimer(HWND window, UINT id) override;
    void KillTimers(HWND window) override;
    void WakeUp() override;
    void DrainPending() override;

    // Disabling the control that has the focus moves the focus on first; enabling it again brings
    // the focus back, unless the user has gone elsewhere meanwhile.
    void EnableControl(CDialog& d, int id, bool enable) override;
    bool IsControlEnabled(CDialog& d, int id) override;
    void SetDialogCaption(CDialog& d, const std::string& text) override;
    std::string GetDialogCaption(CDialog& d) override;
    void SetControlDescription(CDialog& d, int id, const std::string& text) override;
    void SetControlText(CDialog& d, int id, const std::string& text) override;
    std::string GetControlText(CDialog& d, int id) override;
    void SetCheck(CDialog& d, int id, int state) override;
    int GetCheck(CDialog& d, int id) override;
    int ComboGetCount(CDialog& d, int id) override;
    int ComboInsertString(CDialog& d, int id, int index, const std::string& text) override;
    void ComboSetCurSel(CDialog& d, int id, int index) override;
    int ComboGetCurSel(CDialog& d, int id) override;
    void ProgressSetRange(CDialog& d, int id, int lower, int upper) override;
    void ProgressSetPos(CDialog& d, int id, int pos) override;
    void ListSetFullRowGrid(CDialog& d, int id) override;
    // widthPixels is meant for 96 dpi and is scaled to the dialog's own.
    void ListInsertColumn(CDialog& d, int id, int index, const std::string& heading,
                          ColumnAlign align, int widthPixels) override;
    int ListGetItemCount(CDialog& d, int id) override;
    int ListInsertItem(CDialog& d, int id, int row, const std::string& text) override;
    void ListSetItemText(CDialog& d, int id, int row, int column, const std::string& text) override;
    std::string ListGetItemText(CDialog& d, int id, int row, int column) override;
    // An empty note takes the row's description away; a row outside the list is ignored.
    void ListSetItemNote(CDialog& d, int id, int row, const std::string& note) override;
    void ListDeleteItem(CDialog& d, int id, int row) override;
    void ListDeleteAllItems(CDialog& d, int id) override;
    // after is left out of the search, so -1 starts at row 0; the answer is -1 when no selected
    // row follows.
    int ListGetNextSelected(CDialog& d, int id, int after) override;
    void SetIcon(CDialog& d, int iconId, bool big) override;
    void AppendSystemMenu(CDialog& d, UINT id, const std::string& text) override;
    void AcceptDroppedFiles(CDialog& d) override;
    std::optional<std::string> BrowseForFolder(CWnd* owner, const std::string& title) override;
    std::optional<std::vector<std::string>> GetOpenFileNames(CWnd* owner,
                                                             const std::string& filters) override;
    bool OpenDocument(const std::string& target) override;
    // handler is kept as a bare pointer and called from the control's messages: it must outlive
    // the control, or be replaced with nullptr by another call.
    void SubclassControl(CDialog& d, int id, CWnd* handler) override;
    void SetControlUnderline(CDialog& d, int id, bool underline) override;
    void SetControlCursor(CDialog& d, int id, Cursor cursor) override;
    void SetControlCapture(CDialog& d, int id, bool capture) override;
    void RedrawControl(CDialog& d, int id, bool now) override;
    void GetControlSize(CDialog& d, int id, int& width, int& height) override;
    ThemeColours GetThemeColours(CDialog& d, int id) override;
    DesktopServices& Desktop() override;
    InstanceChannel& Instance() override;

    // The Win32 window of a dialog (an HWND), or nullptr.
    static void* WindowOf(CDialog& dialog);
    // A system timer of the backend went off.
    void OnSystemTimer(std::uintptr_t systemId);

private:
    void* m_instance;
    std::wstring m_wakeClass;  // the class of the window below
    void* m_wakeWindow = nullptr;  // a message-only window: wake-ups and timers
    std::map<std::uintptr_t, std::pair<HWND, UINT>> m_timers;  // system timer id -> window, id
    // Starts at 1 because the system wants timer IDs that are not zero.
    std::uintptr_t m_nextTimer = 1;
    std::unique_ptr<Win32Desktop> m_desktop;
    std::unique_ptr<Win32Instance> m_channel;
    // A successful CoInitializeEx has to be matched by one CoUninitialize on the same thread;
    // false means none is owed.
    bool m_comReady = false;  // this backend's CoInitializeEx succeeded
};

}  // namespace fw::win32
