// The desktop backend on Qt Widgets.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "fw/backend.h"
#include "fw/identity.h"

// Declared only, so that code including this header does not pull in Qt's headers.
class QApplication;
class QObject;
class QTimer;
class QWidget;

namespace fw::qt {

class QtDesktop;
class QtInstance;

// Carries out the framework's window calls with Qt widgets and owns the application object along
// with the services built on it. Callers name a control by its dialog and resource id and never
// see a widget: CHandOverWindow, for one, fills its text through SetControlText with
// IDC_HANDOVER_TEXT.
class QtBackend : public Backend {
public:
    // Creates the QApplication and installs itself as the current backend;
    // the desktop knows the program by `identity`.
    QtBackend(int& argc, char** argv, const AppIdentity& identity);
    // Has to be defined where the Qt classes are complete, since the unique_ptr members below
    // cannot delete types that are only declared here.
    ~QtBackend() override;

    void CreateDialogWindow(CDialog& dialog, const res::DialogTemplate& tmpl) override;
    void RunModalLoop(CDialog& dialog) override;
    void EndModalLoop(CDialog& dialog) override;
    void DestroyDialogWindow(CDialog& dialog) override;
    int MessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                   UINT type) override;
    void CloseCommonDialogs() override;
    // The id is what the window's OnTimer compares: CHandOverWindow asks for timer 1 every 50 ms
    // and ignores other ids there.
    void SetTimer(HWND window, UINT id, UINT ms) override;
    void KillTimer(HWND window, UINT id) override;
    void KillTimers(HWND window) override;
    void WakeUp() override;
    void DrainPending() override;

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
    void ListInsertColumn(CDialog& d, int id, int index, const std::string& heading,
                          ColumnAlign align, int widthPixels) override;
    int ListGetItemCount(CDialog& d, int id) override;
    int ListInsertItem(CDialog& d, int id, int row, const std::string& text) override;
    void ListSetItemText(CDialog& d, int id, int row, int column, const std::string& text) override;
    std::string ListGetItemText(CDialog& d, int id, int row, int column) override;
    void ListSetItemNote(CDialog& d, int id, int row, const std::string& note) override;
    void ListDeleteItem(CDialog& d, int id, int row) override;
    void ListDeleteAllItems(CDialog& d, int id) override;
    int ListGetNextSelected(CDialog& d, int id, int after) override;
    void SetIcon(CDialog& d, int iconId, bool big) override;
    void AppendSystemMenu(CDialog& d, UINT id, const std::string& text) override;
    void AcceptDroppedFiles(CDialog& d) override;
    // The optional lets a missing choice differ from an empty string; GetOpenFileNames does the
    // same for its list.
    std::optional<std::string> BrowseForFolder(CWnd* owner, const std::string& title) override;
    std::optional<std::vector<std::string>> GetOpenFileNames(CWnd* owner,
                                                             const std::string& filters) override;
    bool OpenDocument(const std::string& target) override;
    void SubclassControl(CDialog& d, int id, CWnd* handler) override;
    void SetControlUnderline(CDialog& d, int id, bool underline) override;
    void SetControlCursor(CDialog& d, int id, Cursor cursor) override;
    void SetControlCapture(CDialog& d, int id, bool capture) override;
    void RedrawControl(CDialog& d, int id, bool now) override;
    void GetControlSize(CDialog& d, int id, int& width, int& height) override;
    ThemeColours GetThemeColours(CDialog& d, int id) override;
    DesktopServices& Desktop() override;
    // Without this override GetInstanceChannel would reach the base's channel, whose Claim always
    // succeeds, and every start would open its own window.
    InstanceChannel& Instance() override;

    // The top-level widget of a dialog's window, or nullptr.
    static QWidget* WindowOf(CDialog& dialog);
    // A control's widget, or nullptr.
    static QWidget* ControlOf(CDialog& dialog, int id);

private:
    // This start's launch tokens, read before Qt's platform takes them from
    // the environment (see QtInstance::LaunchData).
    std::map<std::string, std::string> m_launchData;
    // Declared ahead of the objects that need it. Members are destroyed in reverse order, so
    // unless the destructor resets them itself, the timers, the channel, the desktop services and
    // the dispatcher go while the application still exists. Keep new members that use Qt below
    // this one.
    std::unique_ptr<QApplication> m_app;
    // Held as a plain QObject, whose virtual destructor lets the concrete class stay out of this
    // header.
    std::unique_ptr<QObject> m_dispatcher;
    // Its destructor still sends on the bus: it withdraws a notice that is still shown, clears the
    // launcher's progress and urgent marks and releases a held inhibitor. It therefore has to run
    // before m_app is gone.
    std::unique_ptr<QtDesktop> m_desktop;
    std::unique_ptr<QtInstance> m_instance;
    // Keyed by window and id together, so timer 1 of one dialog does not replace timer 1 of
    // another. The window comes first in the key, which puts all timers of one window next to each
    // other in the map.
    std::map<std::pair<HWND, UINT>, std::unique_ptr<QTimer>> m_timers;
};

}  // namespace fw::qt
