// The Windows backend's control operations: each is the control's own
// message, sent to the control found by its dialog control ID.
#include "fw/win32/win32_internal.h"

#include <windowsx.h>

#include <map>
#include <vector>

namespace fw::win32 {

namespace {

// Finds a control's window through ControlOf and sends it a message; a control that is not found
// answers 0. List notes live outside the control, in the dialog's data at the row's index, so
// inserting or deleting a row changes both and then sets the moved descriptions again. A control
// taken over by SubclassControl runs TakenOverProc, which reads the handler and cursor from the
// ControlExtra that the setters fill. EnableControl moves the focus away before disabling and
// gives it back after enabling, with focusToGiveBack and focusStandIn carrying the state between
// the two calls.
LRESULT Send(CDialog& d, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    const ::HWND control = ControlOf(d, id);
    return control != nullptr ? ::SendMessageW(control, message, wParam, lParam) : 0;
}

// The first use of an ID makes an empty entry, so callers need to check only for a dialog without
// data. A pointer that is not null also proves that DataOf(d) can be dereferenced.
std::vector<std::string>* NotesOf(CDialog& d, int id) {
    Win32Dialog* data = DataOf(d);
    return data != nullptr ? &data->notes[id] : nullptr;
}

ControlExtra* ExtraOf(CDialog& d, int id) {
    Win32Dialog* data = DataOf(d);
    return data != nullptr ? &data->extras[id] : nullptr;
}

// A taken-over control's own messages: the pointer over it goes to its
// window object.
LRESULT CALLBACK TakenOverProc(::HWND h, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR ref) {
    // This is the entry in the dialog's data, not a copy: a handler or cursor set later takes
    // effect at the next message, and the entry must stay where it is while the control is
    // subclassed.
    auto* extra = reinterpret_cast<ControlExtra*>(ref);
    switch (message) {
        case WM_SETCURSOR:
            // An answer other than 0 from the handler claims the pointer. TRUE then ends the
            // message here, since the default handling would put another cursor in place of ours.
            if (extra->handler != nullptr && extra->handler->WindowProc(WM_SETCURSOR, wParam, lParam) != 0) {
                if (extra->cursor != nullptr) ::SetCursor(extra->cursor);
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            // The control sees the move first and its answer is the one returned; the handler only
            // listens. The coordinates are read as signed numbers because under capture the
            // pointer can be left of or above the control: x = -5 arrives as the word 0xFFFB,
            // which read unsigned would be 65531.
            const LRESULT r = comctl::DefSubclassProc(h, message, wParam, lParam);
            if (extra->handler != nullptr) {
                extra->handler->WindowProc(WM_MOUSEMOVE, wParam,
                                           MakePointParam(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            }
            return r;
        }
        case WM_GETDLGCODE: {
            // Enter and Space come to a text that takes the keyboard (the
            // link), which they press; Tab and the arrows stay the dialog
            // manager's.
            LRESULT code = comctl::DefSubclassProc(h, message, wParam, lParam);
            // lParam is null when the dialog manager asks in general rather than about one
            // message. Without DLGC_WANTMESSAGE it would keep Enter for the default button, and
            // WM_KEYDOWN below would not see it.
            const auto* msg = reinterpret_cast<const MSG*>(lParam);
            if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
                (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE)) {
                code |= DLGC_WANTMESSAGE;
            }
            return code;
        }
        case WM_KEYDOWN:
            // Bit 30 is set when the key was already down, so holding Enter presses once and the
            // repeats go on to the default handling. The handler gets the same STN_CLICKED command
            // that a mouse click makes.
            if ((wParam == VK_RETURN || wParam == VK_SPACE) && (lParam & (LPARAM{1} << 30)) == 0 &&
                extra->handler != nullptr) {
                extra->handler->WindowProc(
                    OCM_COMMAND, MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(h)), STN_CLICKED), 0);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == VK_SPACE || wParam == VK_RETURN) return 0;  // pressed as the key went down
            break;
        // WM_PAINT draws the focus frame, so a change of focus or of the hidden-frames state has
        // to cause a repaint; the background is erased with it, which removes an old frame.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_UPDATEUISTATE:
            ::InvalidateRect(h, nullptr, TRUE);
            break;
        case WM_PAINT: {
            const LRESULT r = comctl::DefSubclassProc(h, message, wParam, lParam);
            // Where the keyboard is: a focus frame around the text, unless
            // the window hides focus frames until the keyboard is used.
            if (::GetFocus() == h && (::SendMessageW(h, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0) {
                // The default handling has already painted and validated the control, so the frame
                // goes on top through a DC of its own, not through BeginPaint.
                const HDC dc = ::GetDC(h);
                if (dc != nullptr) {
                    RECT box{};
                    ::GetClientRect(h, &box);
                    const int length = ::GetWindowTextLengthW(h);
                    // One place more than the length, for the terminating null that GetWindowTextW
                    // writes: "Help" needs 5. The resize below drops it again.
                    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
                    ::GetWindowTextW(h, text.data(), length + 1);
                    text.resize(static_cast<std::size_t>(length));
                    // The text must be measured in the control's own font; a fresh DC holds the
                    // system font and would give a frame of the wrong size. The old font goes back
                    // before the DC is released.
                    const HGDIOBJ old = ::SelectObject(
                        dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(h, WM_GETFONT, 0, 0)));
                    RECT textBox = box;
                    ::DrawTextW(dc, text.c_str(), length, &textBox, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
                    ::IntersectRect(&textBox, &textBox, &box);
                    ::SelectObject(dc, old);
                    ::DrawFocusRect(dc, &textBox);
                    ::ReleaseDC(h, dc);
                }
            }
            return r;
        }
        case WM_NCDESTROY:
            // The subclass has to come off before the window is gone. The procedure and the 1 must
            // match those given to SetWindowSubclass; the message itself still goes on to the
            // default handling.
            comctl::RemoveWindowSubclass(h, TakenOverProc, 1);
            break;
        default:
            break;
    }
    return comctl::DefSubclassProc(h, message, wParam, lParam);
}

}  // namespace

// A disabled window loses the focus and no other one gets it: the keys then
// reach no control (nor the dialog manager's Tab, Enter and Escape) until
// the user clicks into the window. The focus moves on first, the way Tab
// would, and comes back when the control is enabled again.
void MoveFocusOffDisabled(Win32Dialog& data, ::HWND leaving) {
    const ::HWND dialog = data.hwnd;
    if (dialog == nullptr || ::GetActiveWindow() != dialog) return;  // not ours to move
    const ::HWND focus = ::GetFocus();
    // The focus may be in a child of the control, as with the edit field inside a combo box; that
    // counts as the control having it.
    const bool onLeaving = leaving != nullptr && focus != nullptr &&
                           (focus == leaving || ::IsChild(leaving, focus));
    // Also repairs a focus that is already lost: on no window at all, or on a control of this
    // dialog that is disabled.
    const bool unusable = focus == nullptr ||
                          (::IsChild(dialog, focus) && !::IsWindowEnabled(focus));
    if (!onLeaving && !unusable) return;
    // Only the first control is remembered. If 10 has the focus and is disabled, the focus moves
    // to 11; if 11 is then disabled too, 10 stays the one to give it back to.
    if (onLeaving && data.focusToGiveBack == 0) data.focusToGiveBack = ::GetDlgCtrlID(leaving);
    // The next control with a tab stop that is enabled and visible; the
    // one leaving still counts as enabled, so it is stepped over.
    const ::HWND start = onLeaving ? leaving : nullptr;
    ::HWND next = ::GetNextDlgTabItem(dialog, start, FALSE);
    // With no other tab stop left, the search comes round to the control it started from.
    if (next == leaving) next = nullptr;
    if (next != nullptr) {
        ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    } else {
        // Nothing can take it: the dialog itself, which still hears the
        // dialog manager's keys (Escape).
        ::SetFocus(dialog);
    }
    // Asked for afterwards, since the dialog manager or the control may have put the focus
    // elsewhere than on next. GiveFocusBack compares against this window to tell whether the user
    // has moved on.
    data.focusStandIn = ::GetFocus();
}

void GiveFocusBack(Win32Dialog& data, int id, ::HWND control) {
    if (data.focusToGiveBack != id || data.hwnd == nullptr) return;
    const ::HWND focus = ::GetFocus();
    const bool userMovedOn = focus != nullptr && focus != data.focusStandIn && focus != data.hwnd;
    if (::GetActiveWindow() == data.hwnd && !userMovedOn && ::IsWindowVisible(control)) {
        ::SendMessageW(data.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
    // Forgotten even when the focus was not moved, so that enabling this control again later
    // cannot pull the focus away from the user.
    data.focusToGiveBack = 0;
    data.focusStandIn = nullptr;
}

void Win32Backend::EnableControl(CDialog& d, int id, bool enable) {
    const ::HWND c = ControlOf(d, id);
    Win32Dialog* data = DataOf(d);
    if (c == nullptr || data == nullptr) return;
    // The order matters both ways: the focus leaves while the control is still enabled, and
    // returns only after EnableWindow, because a disabled window cannot take it.
    if (!enable) MoveFocusOffDisabled(*data, c);
    ::EnableWindow(c, enable ? TRUE : FALSE);
    if (enable) GiveFocusBack(*data, id, c);
}

bool Win32Backend::IsControlEnabled(CDialog& d, int id) {
    const ::HWND c = ControlOf(d, id);
    return c != nullptr && ::IsWindowEnabled(c);
}

namespace {

std::string TextOf(::HWND window) {
    if (window == nullptr) return std::string();
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int n = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    // The length asked for beforehand may be larger than the text, so the count really copied
    // decides. An empty caption or a failure gives 0 and so an empty string.
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return Narrow(text);
}

}  // namespace

void Win32Backend::SetDialogCaption(CDialog& d, const std::string& text) {
    // The taskbar button shows the caption and its tool tip says it.
    if (Win32Dialog* data = DataOf(d); data != nullptr && data->hwnd != nullptr) {
        ::SetWindowTextW(data->hwnd, Widen(text).c_str());
    }
}

std::string Win32Backend::GetDialogCaption(CDialog& d) {
    Win32Dialog* data = DataOf(d);
    return TextOf(data != nullptr ? data->hwnd : nullptr);
}

void Win32Backend::SetControlDescription(CDialog& d, int id, const std::string& text) {
    if (const ::HWND c = ControlOf(d, id)) DescribeControl(c, text);
}

void Win32Backend::SetControlText(CDialog& d, int id, const std::string& text) {
    if (const ::HWND c = ControlOf(d, id)) ::SetWindowTextW(c, Widen(text).c_str());
}

std::string Win32Backend::GetControlText(CDialog& d, int id) { return TextOf(ControlOf(d, id)); }

void Win32Backend::SetCheck(CDialog& d, int id, int state) {
    Send(d, id, BM_SETCHECK, static_cast<WPARAM>(state));
}

int Win32Backend::GetCheck(CDialog& d, int id) { return static_cast<int>(Send(d, id, BM_GETCHECK)); }

int Win32Backend::ComboGetCount(CDialog& d, int id) {
    return static_cast<int>(Send(d, id, CB_GETCOUNT));
}

// Index -1 appends. CB_INSERTSTRING puts the entry where it is told even in a sorted combo box, so
// the returned index can be relied on for entries inserted before it.
int Win32Backend::ComboInsertString(CDialog& d, int id, int index, const std::string& text) {
    const std::wstring w = Widen(text);
    return static_cast<int>(Send(d, id, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                 reinterpret_cast<LPARAM>(w.c_str())));
}

void Win32Backend::ComboSetCurSel(CDialog& d, int id, int index) {
    Send(d, id, CB_SETCURSEL, static_cast<WPARAM>(index));
}

int Win32Backend::ComboGetCurSel(CDialog& d, int id) {
    return static_cast<int>(Send(d, id, CB_GETCURSEL));
}

// The 32-bit form of the message takes each limit whole; PBM_SETRANGE packs both into 16 bits
// each, too few for an upper limit such as 100000.
void Win32Backend::ProgressSetRange(CDialog& d, int id, int lower, int upper) {
    Send(d, id, PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

void Win32Backend::ProgressSetPos(CDialog& d, int id, int pos) {
    Send(d, id, PBM_SETPOS, static_cast<WPARAM>(pos));
}

void Win32Backend::ListSetFullRowGrid(CDialog& d, int id) {
    // The tool tips show each row's note (with the whole name, when the
    // name is cut); any other cell that is cut unfolds its whole text.
    const LPARAM style = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP | LVS_EX_LABELTIP;
    // The first parameter is the mask of styles to change, so other extended styles keep their
    // state.
    Send(d, id, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(style), style);
}

void Win32Backend::ListInsertColumn(CDialog& d, int id, int index, const std::string& heading,
                                    ColumnAlign align, int widthPixels) {
    std::wstring text = Widen(heading);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = align == ColumnAlign::Center ? LVCFMT_CENTER : LVCFMT_LEFT;
    // The width is given for 100 %: scaled to the window's scale.
    const Win32Dialog* data = DataOf(d);
    // A width of 100 at 144 dpi becomes 100 * 144 / 96 = 150; without dialog data it stays 100.
    column.cx = ::MulDiv(widthPixels, static_cast<int>(data != nullptr ? data->dpi : 96), 96);
    column.pszText = text.data();
    column.iSubItem = index;
    Send(d, id, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

int Win32Backend::ListGetItemCount(CDialog& d, int id) {
    return static_cast<int>(Send(d, id, LVM_GETITEMCOUNT));
}

int Win32Backend::ListInsertItem(CDialog& d, int id, int row, const std::string& text) {
    std::wstring w = Widen(text);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = w.data();
    // The control decides the final place: a row past the end is appended, and -1 means failure.
    // The note's empty slot therefore goes in at the returned index, not at row.
    const int at = static_cast<int>(Send(d, id, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (auto* notes = NotesOf(d, id); notes != nullptr && at >= 0) {
        const std::size_t pos = std::min(static_cast<std::size_t>(at), notes->size());
        const std::size_t before = notes->size();
        notes->insert(notes->begin() + static_cast<std::ptrdiff_t>(pos), std::string());
        // Notes from pos on have moved down by one, and screen readers find descriptions by row
        // number, so those must be set again.
        DescribeRowsFrom(*DataOf(d), id, pos, before);
    }
    return at;
}

void Win32Backend::ListSetItemText(CDialog& d, int id, int row, int column, const std::string& text) {
    std::wstring w = Widen(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = w.data();
    Send(d, id, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::string Win32Backend::ListGetItemText(CDialog& d, int id, int row, int column) {
    // The control copies at most the buffer's size: grow it until the text fits.
    for (std::size_t size = 256;; size *= 2) {
        std::wstring buffer(size, L'\0');
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(size);
        const auto n = static_cast<std::size_t>(
            Send(d, id, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        // A count that fills the buffer up to its terminator may be a cut text: at size 256, 254
        // characters are accepted, while 255 lead to another try with 512. The limit of 1 << 20
        // ends the loop whatever the control answers.
        if (n + 1 < size || size >= (1u << 20)) {
            buffer.resize(std::min(n, size));
            return Narrow(buffer);
        }
    }
}

void Win32Backend::ListSetItemNote(CDialog& d, int id, int row, const std::string& note) {
    auto* notes = NotesOf(d, id);
    const int rows = ListGetItemCount(d, id);
    if (notes == nullptr || row < 0 || row >= rows) return;
    // Notes are found by row number, so the vector is filled up with empty notes to the row count
    // before it is indexed.
    if (notes->size() < static_cast<std::size_t>(rows)) notes->resize(static_cast<std::size_t>(rows));
    (*notes)[static_cast<std::size_t>(row)] = note;
    DescribeRows(*DataOf(d), id, static_cast<std::size_t>(row), static_cast<std::size_t>(row) + 1);
}

void Win32Backend::ListDeleteItem(CDialog& d, int id, int row) {
    if (Send(d, id, LVM_DELETEITEM, static_cast<WPARAM>(row)) == 0) return;
    if (auto* notes = NotesOf(d, id); notes != nullptr && row >= 0 &&
                                      static_cast<std::size_t>(row) < notes->size()) {
        // The old count is needed to clear the last description. With notes "", "denied", ""
        // deleting row 0 leaves "denied", "" and before = 3: row 0 gets the description, and row
        // 1, which had it, loses it.
        const std::size_t before = notes->size();
        notes->erase(notes->begin() + row);
        DescribeRowsFrom(*DataOf(d), id, static_cast<std::size_t>(row), before);
    }
}

void Win32Backend::ListDeleteAllItems(CDialog& d, int id) {
    Send(d, id, LVM_DELETEALLITEMS);
    if (auto* notes = NotesOf(d, id)) {
        // Taken before clear(): with no notes left, this count alone tells DescribeRowsFrom how
        // far the old descriptions can reach.
        const std::size_t before = notes->size();
        notes->clear();
        DescribeRowsFrom(*DataOf(d), id, 0, before);
    }
}

int Win32Backend::ListGetNextSelected(CDialog& d, int id, int after) {
    return static_cast<int>(Send(d, id, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
}

void Win32Backend::SubclassControl(CDialog& d, int id, CWnd* handler) {
    const ::HWND c = ControlOf(d, id);
    ControlExtra* extra = ExtraOf(d, id);
    if (c == nullptr || extra == nullptr) return;
    extra->handler = handler;
    // A static text reports clicks to its parent only with this style.
    ::SetWindowLongPtrW(c, GWL_STYLE, ::GetWindowLongPtrW(c, GWL_STYLE) | SS_NOTIFY);
    // Calling this again for the same control does not stack a second subclass: the same procedure
    // and ID only replace the reference value, and the new handler is already in extra.
    comctl::SetWindowSubclass(c, TakenOverProc, 1, reinterpret_cast<DWORD_PTR>(extra));
}

void Win32Backend::SetControlUnderline(CDialog& d, int id, bool underline) {
    const ::HWND c = ControlOf(d, id);
    ControlExtra* extra = ExtraOf(d, id);
    if (c == nullptr || extra == nullptr) return;
    LOGFONTW description{};
    auto font = reinterpret_cast<HFONT>(::SendMessageW(c, WM_GETFONT, 0, 0));
    // A control that was never given a font answers null; the stock font then serves as the
    // pattern.
    if (font == nullptr) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    if (::GetObjectW(font, sizeof description, &description) == 0) return;
    description.lfUnderline = underline ? TRUE : FALSE;
    const HFONT made = ::CreateFontIndirectW(&description);
    if (made == nullptr) return;
    ::SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    // The control must have the new font before the previous one is deleted, or it could draw with
    // a dead handle. Only fonts made here are deleted; the one the control had at first belongs to
    // others.
    if (extra->underlineFont != nullptr) ::DeleteObject(extra->underlineFont);
    extra->underlineFont = made;
}

void Win32Backend::SetControlCursor(CDialog& d, int id, Cursor cursor) {
    ControlExtra* extra = ExtraOf(d, id);
    if (extra == nullptr) return;
    const Win32Dialog* data = DataOf(d);
    // Stored for later WM_SETCURSOR messages, and also set at once, because the pointer may
    // already rest on the control without moving.
    extra->cursor = cursor == Cursor::Hand
                        ? HandCursor(data != nullptr ? data->dpi : DpiOf(nullptr))
                        : ::LoadCursorW(nullptr, IDC_ARROW);
    ::SetCursor(extra->cursor);
}

// Releasing ignores the dialog and the ID: it lets go of the capture whichever window of this
// thread holds it.
void Win32Backend::SetControlCapture(CDialog& d, int id, bool capture) {
    if (capture) {
        if (const ::HWND c = ControlOf(d, id)) ::SetCapture(c);
    } else {
        ::ReleaseCapture();
    }
}

// With now the control is painted before the call returns; otherwise it waits for its next
// WM_PAINT, and several calls may end in one painting.
void Win32Backend::RedrawControl(CDialog& d, int id, bool now) {
    if (const ::HWND c = ControlOf(d, id)) {
        ::RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | (now ? RDW_UPDATENOW : 0));
    }
}

// Asked of the system on every call, so a changed colour scheme shows at the next drawing without
// anything to reset.
ThemeColours Win32Backend::GetThemeColours(CDialog&, int) {
    // A static text is drawn on the dialog's face (see WM_CTLCOLORSTATIC).
    return {::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNTEXT), ::GetSysColor(COLOR_HOTLIGHT),
            HighContrastOn()};
}

// Returned by reference so that a test can put its own answer in; while it is empty,
// HighContrastOn asks the system.
SystemParametersQuestion& SystemParametersForTesting() {
    static SystemParametersQuestion question;
    return question;
}

bool HighContrastOn() {
    // The structure's size goes both in it and as the question's parameter:
    // asked otherwise, the system does not answer.
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    const SystemParametersQuestion& stand_in = SystemParametersForTesting();
    const BOOL answered = stand_in ? stand_in(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0)
                                   : ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0);
    // A question that fails counts as high contrast being off.
    return answered != FALSE && (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// The size is that of the client area, without borders; a control that is not found gives 0 by 0,
// as the rectangle starts zeroed.
void Win32Backend::GetControlSize(CDialog& d, int id, int& width, int& height) {
    RECT r{};
    if (const ::HWND c = ControlOf(d, id)) ::GetClientRect(c, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
}

}  // namespace fw::win32
