// What the Windows backend's files share: the data kept for each dialog
// window and for the controls that need more than the system keeps.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fw/desktop.h"
#include "fw/instance.h"
#include "fw/win32/win32_backend.h"
#include "fw/wnd.h"
#include "res/resources.h"
// After ours: the system's headers define macros by the names of our constants.
#include "os/win32_api.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>

namespace fw::win32 {

// The system's boundary (os/win32_api.h), which every file of the backend
// speaks through.
using os::win32::CurrentIntegrityLevel;
using os::win32::CurrentUserSid;
using os::win32::LoadLibrariesFromSystemFolderOnly;
using os::win32::Narrow;
using os::win32::SystemPath;
using os::win32::UserSidOf;
using os::win32::Widen;

// A control taken over by a window object of the program (the link).
struct ControlExtra {
    CWnd* handler = nullptr;
    HFONT underlineFont = nullptr;  // owned
    HCURSOR cursor = nullptr;       // shared, never destroyed
};

struct Win32Dialog {
    CDialog* dialog = nullptr;
    ::HWND hwnd = nullptr;
    UINT dpi = 96;   // what the program's own pixel sizes are made for
    int iconId = 0;  // the window's icon, reloaded at each scale
    std::set<UINT> systemCommands;                  // items this program added
    std::map<int, ControlExtra> extras;             // by control ID
    std::map<int, std::vector<std::string>> notes;  // list control ID -> one note per row
    std::map<int, std::set<std::size_t>> described;  // list control ID -> rows with a description
    // The controls found so far, by ID (they live as long as the window).
    std::map<int, ::HWND> controls;
    HICON icons[2] = {nullptr, nullptr};            // small, big (owned)
    // The keyboard focus while controls are disabled: the control the user
    // was on when it was disabled (0: none), and where the focus went.
    int focusToGiveBack = 0;
    ::HWND focusStandIn = nullptr;
};

// Keeps the keyboard focus on a control that can take it: when the focused
// control is about to be disabled, and after the dialog is activated.
void MoveFocusOffDisabled(Win32Dialog& data, ::HWND leaving);
// A control enabled again: the focus comes back to it when the user was on
// it and has not gone elsewhere meanwhile.
void GiveFocusBack(Win32Dialog& data, int id, ::HWND control);

Win32Dialog* DataOf(CDialog& dialog);
::HWND ControlOf(CDialog& dialog, int id);
// The Win32 window of a window object of the program, or nullptr.
::HWND WindowOfWnd(CWnd* wnd);
// True when the window is one of the program's own dialogs.
bool IsOwnDialog(::HWND hwnd);

// What the Windows desktop services ask of the system; tests put a recorder
// in its place where Wine's implementation is a stub.
enum class TaskbarState { None, Normal, Error, Busy, Paused };
class DesktopSystem {
public:
    virtual ~DesktopSystem() = default;
    virtual void ProgressState(::HWND window, TaskbarState state) = 0;
    virtual void ProgressValue(::HWND window, int done, int total) = 0;
    virtual void Flash(::HWND window) = 0;
    virtual bool InFront(::HWND window) = 0;
    virtual void KeepAwake(bool on) = 0;
    // The taskbar made a window's button (again, after Explorer restarted):
    // a taskbar object that could not be made before is tried again.
    virtual void TaskbarButtonCreated() {}
    // Lets go of the system's objects (the last window is gone); they are
    // made again when needed.
    virtual void ReleaseObjects() {}
};

// The message the taskbar sends a window once its button exists
// ("TaskbarButtonCreated", registered).
UINT TaskbarButtonCreatedMessage();

// Files handed from one start to another: UTF-16 paths, each ended by a
// NUL; and back, checked (nothing for a block that is not such a list).
std::wstring PackFiles(const std::vector<std::string>& files);
std::optional<std::vector<std::string>> UnpackFiles(const void* data, std::size_t bytes);

// The security identifier of the user a window's process runs as; empty
// when it cannot be told (no window, the process gone or out of reach).
std::wstring UserOfWindow(::HWND window);
// Stands in for UserOfWindow's lookup when set: under Wine every process
// runs as one user, so tests name another user's window through it.
std::function<std::wstring(::HWND)>& UserOfWindowForTesting();
// Called by the backend's constructor just before each of its steps that
// load libraries ("COM", "common controls", "first window"), when set: a
// test sees there which search rule the system's loader follows then.
std::function<void(const char*)>& BackendStepWatchForTesting();
// True when the user's theme is a high-contrast one, as the system says.
bool HighContrastOn();
// Asks the system what SystemParametersInfoW asks it; that function itself
// unless a test puts a stand-in here (Wine keeps no high-contrast setting):
// the stand-in sees what is asked and answers as the system would.
using SystemParametersQuestion = std::function<BOOL(UINT action, UINT param, void* data, UINT winIni)>;
SystemParametersQuestion& SystemParametersForTesting();
// The names a start of the program `id`, of `user` at `integrityLevel`,
// claims its session by (a mutex) and serves files under (the message-only
// window's class).
std::wstring SessionNameFor(const std::string& id, const std::wstring& user, DWORD integrityLevel);
std::wstring ServerClassFor(const std::string& id, const std::wstring& user, DWORD integrityLevel);

// The channel between starts (fw/instance.h) on Windows.
class Win32Instance : public InstanceChannel {
public:
    // `identity`: whose session this is.
    Win32Instance(void* instance, const AppIdentity& identity);
    ~Win32Instance() override;
    void Serve(CDialog* dialog, Taker taker) override;

protected:
    // Holds the session's mutex when nobody does.
    bool Claim() override;
    std::unique_ptr<HandOver> Offer(const std::vector<std::string>& files) override;

private:
    // Claims the session and serves files when nobody holds it; false
    // when another window does.
    bool ServeIfFree();
    // Tries ServeIfFree every second (on the thread's timer) until it
    // succeeds or the window stops taking files.
    void KeepTrying(bool on);
    static void CALLBACK TryAgain(::HWND, UINT, UINT_PTR, DWORD);
    static LRESULT CALLBACK ServerProc(::HWND h, UINT message, WPARAM wParam, LPARAM lParam);
    // Files sent by another start (`sender`: its window); true when taken.
    bool OnFiles(::HWND sender, const COPYDATASTRUCT* data);

    void* m_instance;
    std::wstring m_sessionName;  // the session's mutex
    std::wstring m_serverClass;  // the class of the window that takes files
    HANDLE m_claim = nullptr;   // the session's mutex, while this start holds it
    ::HWND m_server = nullptr;  // the message-only window that takes files
    CDialog* m_dialog = nullptr;
    Taker m_taker;
};

class Win32Desktop : public DesktopServices {
public:
    Win32Desktop();
    ~Win32Desktop() override;
    void ShowProgress(CWnd* window, int done, int total, RunHealth health) override;
    void ShowBusy(CWnd* window) override;
    void ClearProgress(CWnd* window) override;
    void RunEnded(CWnd* window, int converted, int incomplete, int failed) override;
    void KeepAwake(bool on, const std::string& reason) override;
    // Puts `system` in the place of the system's calls; returns what was there.
    std::unique_ptr<DesktopSystem> ReplaceSystem(std::unique_ptr<DesktopSystem> system);

    // The taskbar made the window's button: the button shows what the
    // program last asked of it, and follows from now on.
    void TaskbarButtonCreated(::HWND window);
    // The window is gone: its button's state is forgotten.
    void WindowGone(::HWND window);
    // No window is left: the system's objects are let go of.
    void ReleaseObjects();

private:
    // What the program asked of a window's taskbar button, kept until the
    // button exists and applied again whenever the taskbar remakes it.
    struct Button {
        bool exists = false;
        TaskbarState state = TaskbarState::None;
        bool hasValue = false;
        int done = 0;
        int total = 0;
    };
    void Apply(::HWND window, const Button& button);
    // A state without a value (busy, none).
    void ShowState(CWnd* window, TaskbarState state);
    std::unique_ptr<DesktopSystem> m_system;
    std::map<::HWND, Button> m_buttons;
    bool m_awake = false;
};

// A folder in a form the shell's open action takes: its path when shorter
// than MAX_PATH, else its short (8.3) form when that is; nothing otherwise.
// `shortPath` looks a path's short form up as GetShortPathNameW does (and is
// that function but in tests).
using ShortPathLookup = std::function<DWORD(const wchar_t* path, wchar_t* buffer, DWORD size)>;
std::optional<std::wstring> ShellFolderForm(const std::string& folder,
                                            const ShortPathLookup& shortPath = ::GetShortPathNameW);

// What the shell's open action is given for `target`: a path it takes (a
// folder of MAX_PATH characters or more by its short form), or, for such a
// folder without a short form, its extended path to be parsed into the
// shell's own item (`byItem`). A target is looked up (is it a folder?) by
// its extended form once it is too long for the plain one, through
// `attributes` (GetFileAttributesW but in tests, as `shortPath` is
// GetShortPathNameW).
using AttributesLookup = std::function<DWORD(const wchar_t* path)>;
struct ShellTarget {
    std::wstring path;
    bool byItem = false;
};
ShellTarget ShellTargetFor(const std::string& target,
                           const AttributesLookup& attributes = ::GetFileAttributesW,
                           const ShortPathLookup& shortPath = ::GetShortPathNameW);

// Runs the open-file dialog `ofn` describes through `show` (the system's
// GetOpenFileNameW; `error` its CommDlgExtendedError). When more files are
// chosen than the buffer holds, the buffer grows to what the dialog reports
// and the dialog is shown again. The chosen paths; nothing on Cancel.
std::optional<std::vector<std::wstring>> RunOpenFileDialog(
    OPENFILENAMEW& ofn, const std::function<bool(OPENFILENAMEW&)>& show,
    const std::function<DWORD()>& error);

// Where a list row's accessible description goes: the list, the item's child
// ID and the text, or nullptr to remove it. The system's annotation service
// by default; tests record the calls (the function that was in place is
// returned).
using DescriptionSink = std::function<void(::HWND list, long child, const std::wstring* text)>;
DescriptionSink SetDescriptionSink(DescriptionSink sink);
// Lets go of the system's annotation object, before COM ends or when the
// last window is gone (it is made again when needed). True when one was held.
bool ReleaseAnnotationObject();
// Gives the rows [from, to) of a list their notes as accessible descriptions
// (and takes them from rows that have none any more).
void DescribeRows(Win32Dialog& data, int id, std::size_t from, std::size_t to);
// The same after rows from `from` on moved (`rowsBefore`: the row count
// before), for only the rows that have or had a description.
void DescribeRowsFrom(Win32Dialog& data, int id, std::size_t from, std::size_t rowsBefore);

// Gives a control an accessible description (the object itself, not a
// child of it); empty text takes it away.
void DescribeControl(::HWND control, const std::string& text);

// The scale of a window's monitor in dots per inch (96 is 100 %), as this
// program sees it; the system's scale where the system knows no other.
UINT DpiOf(::HWND window);
// A system metric (icon, cursor size) at a scale.
int MetricAt(int index, UINT dpi);
// The link's hand pointer at a scale.
HCURSOR HandCursor(UINT dpi);
// Sizes the program set in pixels itself, remade for a new scale: column
// widths, the link's font, the pointer. The system rescales what the dialog
// template sized; the caller remakes the icons. False when the scale is the
// one the dialog has (nothing changed).
bool RescaleOwnPixels(Win32Dialog& data, UINT dpi);

// The text of a list view's info tip: the item's own text when the control
// gives it (flags 0: the item is shown cut, and the buffer holds its whole
// text), then the row's note on a line of its own.
std::wstring InfoTipText(std::wstring_view itemText, DWORD flags, std::wstring_view note);

// The common controls library's functions the backend uses, from the
// library loaded on first use (never imported: see win32_common_controls.cpp).
namespace comctl {
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);
BOOL SetWindowSubclass(::HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
BOOL RemoveWindowSubclass(::HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefSubclassProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace comctl

}  // namespace fw::win32
