// What the Windows backend's files share: the data kept for each dialog
// window and for the controls that need more than the system keeps.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fw/win32/win32_backend.h"
#include "fw/wnd.h"
#include "res/resources.h"
// After ours: the system's headers define macros by the names of our constants.
#include "fw/win32/win32_api.h"

#include <commctrl.h>
#include <shellapi.h>
#include <objbase.h>

namespace fw::win32 {

// A control taken over by a window object of the program (the link).
struct ControlExtra {
    CWnd* handler = nullptr;
    HFONT underlineFont = nullptr;  // owned
    HCURSOR cursor = nullptr;       // shared, never destroyed
};

struct Win32Dialog {
    CDialog* dialog = nullptr;
    ::HWND hwnd = nullptr;
    std::set<UINT> systemCommands;                  // items this program added
    std::map<int, ControlExtra> extras;             // by control ID
    std::map<int, std::vector<std::string>> notes;  // list control ID -> one note per row
    HICON icons[2] = {nullptr, nullptr};            // small, big (owned)
};

Win32Dialog* DataOf(CDialog& dialog);
::HWND ControlOf(CDialog& dialog, int id);
// The Win32 window of a window object of the program, or nullptr.
::HWND WindowOfWnd(CWnd* wnd);
// True when the window is one of the program's own dialogs.
bool IsOwnDialog(::HWND hwnd);

}  // namespace fw::win32
