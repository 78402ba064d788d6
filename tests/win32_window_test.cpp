// The real Win32 dialog, in this process: the test opens the main window on
// the main thread and drives it from a second thread through the system's
// own messages (GetDlgItem, BM_CLICK, LVM_GETITEMTEXTW, PBM_GETPOS,
// IsWindowEnabled ...), as a user's tools would. Layout and captions are
// compared with the window's design, the pixels computed from the dialog
// font with the test's own arithmetic.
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

namespace {

// Pixels of dialog units in the window's font, the way the dialog manager
// maps them: the base units are the average width of the 52 Latin letters
// (rounded half up) and the font's height; across is units × base / 4, down
// units × base / 8.
struct Units {
    int x, y;
};

Units UnitsOf(::HWND window) {
    const HDC dc = ::GetDC(window);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    const HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    SIZE size{};
    const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    ::GetTextExtentPoint32W(dc, letters, 52, &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return {(size.cx / 26 + 1) / 2, tm.tmHeight};
}

int Across(int units, const Units& u) { return ::MulDiv(units, u.x, 4); }
int Down(int units, const Units& u) { return ::MulDiv(units, u.y, 8); }

bool IsKind(::HWND h, design::Kind kind) {
    using K = design::Kind;
    const std::string cls = ClassOf(h);
    const LONG_PTR type = ::GetWindowLongPtrW(h, GWL_STYLE) & BS_TYPEMASK;
    switch (kind) {
        case K::PushButton: return cls == "Button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
        case K::ListView: return cls == "SysListView32";
        case K::Static: return cls == "Static";
        case K::Edit: return cls == "Edit";
        case K::Radio: return cls == "Button" && type == BS_AUTORADIOBUTTON;
        case K::Combo: return cls == "ComboBox";
        case K::GroupBox: return cls == "Button" && type == BS_GROUPBOX;
        case K::Progress: return cls == "msctls_progress32";
        case K::Check: return cls == "Button" && type == BS_AUTOCHECKBOX;
    }
    return false;
}

// The control of a designed one: by its ID, or by what it reads.
::HWND Find(::HWND window, const design::Control& c) {
    if (c.id >= 0) return ::GetDlgItem(window, c.id);
    for (::HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == -1 && TextOf(child) == c.caption) return child;
    }
    return nullptr;
}

}  // namespace

TEST(Win32Window, EveryControlAsDesigned) {
    WithWindow([](::HWND window) {
        EXPECT_EQ(TextOf(window), design::kMainWindow.caption);
        const Units u = UnitsOf(window);
        RECT client{};
        ::GetClientRect(window, &client);
        EXPECT_EQ(client.right, Across(design::kMainWindow.cx, u));
        EXPECT_EQ(client.bottom, Down(design::kMainWindow.cy, u));
        // On the work area: its title bar always (a window taller than the
        // area, as at 200 % here, starts at its top), and whole when it fits,
        // centred.
        RECT frame{}, work{};
        ::GetWindowRect(window, &frame);
        ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        std::printf("PLACE work=%ldx%ld frame=%ld,%ld %ldx%ld\n", work.right - work.left, work.bottom - work.top,
                    frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
        EXPECT_GE(frame.top, work.top);
        EXPECT_GE(frame.left, work.left);
        if (frame.bottom - frame.top <= work.bottom - work.top) {
            EXPECT_LE(frame.bottom, work.bottom);
            EXPECT_LE(std::abs((frame.top - work.top) - (work.bottom - frame.bottom)), 1);
        }
        if (frame.right - frame.left <= work.right - work.left) {
            EXPECT_LE(std::abs((frame.left - work.left) - (work.right - frame.right)), 1);
        }
        for (const design::Control& c : design::kMainControls) {
            SCOPED_TRACE(c.caption.empty() ? std::to_string(c.id) : c.caption);
            const ::HWND h = Find(window, c);
            ASSERT_NE(h, nullptr);
            EXPECT_TRUE(IsKind(h, c.kind)) << ClassOf(h);
            if (c.kind != design::Kind::Combo && c.kind != design::Kind::ListView &&
                c.kind != design::Kind::Edit && c.kind != design::Kind::Progress) {
                EXPECT_EQ(TextOf(h), c.caption);
            }
            RECT r{};
            ::GetWindowRect(h, &r);
            ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
            EXPECT_EQ(r.left, Across(c.x, u));
            EXPECT_EQ(r.top, Down(c.y, u));
            EXPECT_EQ(r.right - r.left, Across(c.cx, u));
            // A drop-down list's height is its closed height; the design's
            // includes the list.
            if (c.kind != design::Kind::Combo) {
                EXPECT_EQ(r.bottom - r.top, Down(c.cy, u));
            }
            // The system gives a group's checked radio button the group's tab stop.
            const bool tabStop = c.kind == design::Kind::Radio
                                     ? ::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED
                                     : c.tabStop;
            EXPECT_EQ((::GetWindowLongPtrW(h, GWL_STYLE) & WS_TABSTOP) != 0, tabStop);
            EXPECT_EQ(::IsWindowVisible(h) != 0, !c.hidden);
        }
    });
}

TEST(Win32Window, FixedSizeTaskbarIconAndTheAboutItem) {
    WithWindow([](::HWND window) {
        const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
        EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
        EXPECT_NE(style & WS_MINIMIZEBOX, 0);
        EXPECT_NE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
        EXPECT_NE(::SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
        EXPECT_NE(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
        const HMENU menu = ::GetSystemMenu(window, FALSE);
        const int n = ::GetMenuItemCount(menu);
        ASSERT_GE(n, 2);
        wchar_t text[64] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(n - 1), text, 64, MF_BYPOSITION);
        EXPECT_EQ(Narrow(text), "&About tandrel...");
        EXPECT_EQ(::GetMenuItemID(menu, n - 1), IDM_ABOUTBOX);
        EXPECT_NE(::GetMenuState(menu, static_cast<UINT>(n - 2), MF_BYPOSITION) & MF_SEPARATOR, 0u);

        // The item opens the About box; Enter closes it.
        ::PostMessageW(window, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        ::HWND about = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (about = FindBox("About")) != nullptr; }));
        EXPECT_FALSE(::IsWindowEnabled(window));  // modal over the window
        EXPECT_EQ(TextOf(::GetDlgItem(about, IDOK)), "OK");
        ::PostMessageW(::GetDlgItem(about, IDOK), WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(about); }));
        EXPECT_TRUE(::IsWindowEnabled(window));
    });
}

TEST(Win32Window, FirstStatesAndTheDefaultSettingsSwitch) {
    WithWindow([](::HWND window) {
        const ::HWND bitrate = Item(window, IDC_BITRATE), frequency = Item(window, IDC_FREQUENCY);
        EXPECT_EQ(::SendMessageW(bitrate, CB_GETCOUNT, 0, 0), 18);
        EXPECT_EQ(::SendMessageW(frequency, CB_GETCOUNT, 0, 0), 12);
        EXPECT_EQ(TextOf(bitrate), "128");
        EXPECT_EQ(TextOf(frequency), "22050");
        EXPECT_EQ(::SendMessageW(Item(window, IDC_STEREO), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(::SendMessageW(Item(window, IDC_AUTORENAME), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(::SendMessageW(Item(window, IDC_DEFAULTSETTINGS), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(TextOf(Item(window, IDC_OUTPUTDIR)), "C:\\Mp3 Output\\");
        const ::HWND header = reinterpret_cast<::HWND>(
            ::SendMessageW(Item(window, IDC_JOBLIST), LVM_GETHEADER, 0, 0));
        EXPECT_EQ(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
        for (int id : {IDC_BITRATE, IDC_FREQUENCY, IDC_MONO, IDC_STEREO}) {
            EXPECT_FALSE(::IsWindowEnabled(Item(window, id))) << id;
        }
        Click(window, IDC_DEFAULTSETTINGS);
        EXPECT_EQ(::SendMessageW(Item(window, IDC_DEFAULTSETTINGS), BM_GETCHECK, 0, 0), BST_UNCHECKED);
        for (int id : {IDC_BITRATE, IDC_FREQUENCY, IDC_MONO, IDC_STEREO}) {
            EXPECT_TRUE(::IsWindowEnabled(Item(window, id))) << id;
        }
        // Radio buttons of one group exclude each other.
        Click(window, IDC_MONO);
        EXPECT_EQ(::SendMessageW(Item(window, IDC_STEREO), BM_GETCHECK, 0, 0), BST_UNCHECKED);
        Click(window, IDC_SKIP);
        EXPECT_EQ(::SendMessageW(Item(window, IDC_AUTORENAME), BM_GETCHECK, 0, 0), BST_UNCHECKED);
        EXPECT_EQ(::SendMessageW(Item(window, IDC_MONO), BM_GETCHECK, 0, 0), BST_CHECKED);
    });
}

// Adding, probing, converting and the end of the run, through the real
// controls: the locks hold while the encoder runs, and the question at the
// end is answered through the real box.
TEST(Win32Window, ProbeConvertAndTheQuestionAtTheEnd) {
    const std::string out = Root() / "out";
    std::filesystem::create_directories(out);
    const std::string a = Script("a.flv", "probe: sleep 800\nduration 00:00:10.00\n"
                                          "convert: progress sec 1 1 9\nconvert: sleep 800\n");
    const std::string b = Script("b b.flv", "duration 00:00:20.00\n");
    WithWindow([&](::HWND window) {
        Backend().chosen = {{a, b}};
        const int locked[] = {IDC_ADD, IDC_REMOVE, IDC_CLEAR, IDC_START};
        ::SendMessageW(Item(window, IDC_OUTPUTDIR), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(Widen(out).c_str()));
        ClickLater(window, IDC_ADD);
        // The first probe takes a while: all four are locked meanwhile.
        EXPECT_TRUE(WaitUntil([&] {
            return std::none_of(std::begin(locked), std::end(locked),
                                [&](int id) { return ::IsWindowEnabled(Item(window, id)) != 0; });
        })) << "locked while probing";
        const ::HWND list = Item(window, IDC_JOBLIST);
        ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_ADD)); }));
        ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
        EXPECT_EQ(CellOf(list, 0, 0), "a.flv");
        EXPECT_EQ(CellOf(list, 1, 0), "b b.flv");
        EXPECT_EQ(CellOf(list, 1, 2), "Ready");

        ClickLater(window, IDC_START);
        ASSERT_TRUE(WaitUntil([&] { return TextOf(Item(window, IDC_START)) == "&Stop"; }));
        EXPECT_TRUE(WaitUntil([&] {
            return std::none_of(std::begin(locked), std::end(locked) - 1,
                                [&](int id) { return ::IsWindowEnabled(Item(window, id)) != 0; });
        })) << "locked while converting";
        EXPECT_TRUE(::IsWindowEnabled(Item(window, IDC_START)));
        PBRANGE range{};
        ::SendMessageW(Item(window, IDC_PROGRESS), PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
        EXPECT_EQ(range.iHigh, 30);

        // Closing is refused while the run goes on.
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        ::HWND warning = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (warning = FindBox("Warning")) != nullptr; }));
        EXPECT_EQ(BoxText(warning), "Please stop converting before close!");
        ::PostMessageW(::GetDlgItem(warning, IDOK), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(warning); }));
        EXPECT_TRUE(::IsWindow(window));

        ::HWND question = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (question = FindBox("Confirm")) != nullptr; }));
        EXPECT_EQ(BoxText(question), "Task completed! Open the output folder now?");
        EXPECT_EQ(::SendMessageW(Item(window, IDC_PROGRESS), PBM_GETPOS, 0, 0), 30);
        EXPECT_EQ(CellOf(list, 0, 2), "Done");
        EXPECT_EQ(CellOf(list, 1, 2), "Done");
        ::PostMessageW(::GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }));
        EXPECT_TRUE(Backend().opened.empty());  // No opens nothing
        EXPECT_EQ(TextOf(Item(window, IDC_START)), "Start &Converting");
        EXPECT_TRUE(testutil::Exists(out + "\\a.mp3"));
        EXPECT_TRUE(testutil::Exists(out + "\\b b.mp3"));
    });
}

// Enter presses the push button that has the focus; in the edit box it is
// the window's OK, which closes it like Exit; Escape cancels.
TEST(Win32Window, EnterAndEscape) {
    WithWindow([](::HWND window) {
        const auto press = [&](int id, WPARAM key) {
            ::PostMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(window, id)), TRUE);
            ::PostMessageW(Item(window, id), WM_KEYDOWN, key, 0);
            ::PostMessageW(Item(window, id), WM_KEYUP, key, 0);
        };
        press(IDC_BROWSE, VK_RETURN);
        ASSERT_TRUE(WaitUntil([] { return Backend().folderChoosers.load() == 1; }));
        EXPECT_TRUE(::IsWindow(window));
        press(IDC_OUTPUTDIR, VK_RETURN);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(window); }));
    });
    WithWindow([](::HWND window) {
        ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        ::PostMessageW(Item(window, IDC_ADD), WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(window); }));
    });
}

// The keyboard after the controls were locked and unlocked: the focus is
// never left on a disabled control or on none (where Tab, Enter and Escape
// reach nothing until the user clicks into the window).
TEST(Win32Window, TheKeyboardStillWorksAfterTheControlsWereLocked) {
    const std::string clip = Script("start.flv", "probe: sleep 300\nduration 00:00:10.00\n");
    const auto ready = [](::HWND window) {
        const ::HWND list = Item(window, IDC_JOBLIST);
        return WaitUntil([&] {
            return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1 && CellOf(list, 0, 2) == "Ready" &&
                   ::IsWindowEnabled(Item(window, IDC_ADD));
        });
    };
    const auto focusIsOnAControl = [](::HWND window) {
        const ::HWND focus = FocusOf(window);
        return focus != nullptr && ::IsChild(window, focus) && ::IsWindowEnabled(focus);
    };
    // Started with a file: the first control with a tab stop has the focus
    // when probing disables it.
    WithWindow(
        [&](::HWND window) {
            ASSERT_TRUE(ready(window));
            EXPECT_TRUE(focusIsOnAControl(window));
            // Where it was (the window may have become active only after the
            // lock), or the list.
            EXPECT_TRUE(FocusOf(window) == Item(window, IDC_ADD) ||
                        FocusOf(window) == Item(window, IDC_JOBLIST));
            PressKey(window, VK_ESCAPE);
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(window); }));
        },
        FAKE_ENCODER_PATH, {clip});
    // Alt+A, a file chosen, probed; then Tab moves on from a control. The
    // file is chosen in the system's open dialog by keys (its name typed into
    // the focused field, Enter), and, for the order in which Add is disabled
    // while it has the focus, in a stand-in that answers at once.
    const auto typeIntoSystemDialog = [&](::HWND window) {
        ::HWND open = nullptr;
        // The dialog reads the shell's folders first; that takes a while on a busy machine.
        ASSERT_TRUE(WaitUntil([&] { return (open = FindBox("Open")) != nullptr; }, 60s));
        ::HWND field = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return ::IsChild(open, field = FocusOf(window)) != 0; }));
        EXPECT_EQ(ClassOf(field), "Edit");
        for (wchar_t c : Widen(clip)) ::PostMessageW(field, WM_CHAR, c, 1);
        ASSERT_TRUE(WaitUntil([&] { return TextOf(field) == clip; }));
        PressKey(window, VK_RETURN);
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(open); }));
    };
    for (const bool systemDialog : {true, false}) {
        WithWindow([&](::HWND window) {
            SCOPED_TRACE(systemDialog ? "the system's open dialog" : "a stand-in open dialog");
            Backend().systemFileDialog = systemDialog;
            Backend().chosen = {{clip}};
            PressKey(window, 'A', true);
            if (systemDialog) {
                typeIntoSystemDialog(window);
                if (HasFatalFailure()) return;
            }
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(Item(window, IDC_ADD)); }));
            EXPECT_TRUE(focusIsOnAControl(window)) << "moved on while locked";
            ASSERT_TRUE(ready(window));
            const ::HWND before = FocusOf(window);
            EXPECT_TRUE(focusIsOnAControl(window));
            PressKey(window, VK_TAB);
            EXPECT_TRUE(
                WaitUntil([&] { return FocusOf(window) != before && focusIsOnAControl(window); }));
            PressKey(window, VK_ESCAPE);
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(window); }));
        });
    }
}

// The window in the background while its controls are locked (files
// dropped on it, or handed over by another start): the lock does not bring
// it forward, and when it comes forward (as a hand-over brings it) the
// focus is on a control that takes keys, not on the locked one or on none.
TEST(Win32Window, TheKeyboardFocusOfAWindowLockedInTheBackground) {
    const std::string clip = Script("background.flv", "probe: sleep 4000\nduration 00:00:10.00\n");
    WithWindow([&](::HWND window) {
        const ::HWND add = Item(window, IDC_ADD);
        ::SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(add), TRUE);
        ASSERT_TRUE(WaitUntil([&] { return FocusOf(window) == add; }));
        WindowInFront other;
        ASSERT_TRUE(WaitUntil([&] { return ActiveOf(window) == nullptr; })) << "still active";

        DropFiles(window, {clip});
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(add); }));
        std::this_thread::sleep_for(300ms);  // for a focus move under way
        EXPECT_EQ(ActiveOf(window), nullptr) << "the lock brought the window forward";
        EXPECT_EQ(::GetForegroundWindow(), other.window());

        ::SetForegroundWindow(window);
        ASSERT_TRUE(WaitUntil([&] { return ActiveOf(window) == window; }));
        ASSERT_FALSE(::IsWindowEnabled(add)) << "the probe ended too soon for the test";
        const auto usable = [&] {
            const ::HWND focus = FocusOf(window);
            return focus != nullptr && ::IsChild(window, focus) && ::IsWindowEnabled(focus);
        };
        EXPECT_TRUE(WaitUntil(usable)) << "the focus came back to a locked control, or to none";
        // Windows' dialog manager restores the focus it saved even onto a
        // control locked meanwhile, where it reaches nothing; Wine's falls
        // back to the first usable control by itself. As Windows leaves it:
        // the window activated with the focus on none moves it on itself.
        const DWORD windowThread = ::GetWindowThreadProcessId(window, nullptr);
        ASSERT_TRUE(::AttachThreadInput(::GetCurrentThreadId(), windowThread, TRUE));
        ::SetFocus(nullptr);
        ::AttachThreadInput(::GetCurrentThreadId(), windowThread, FALSE);
        ASSERT_EQ(FocusOf(window), nullptr);
        ::SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_TRUE(WaitUntil(usable, 1s)) << "activated with the focus on none, it stayed there";
        ASSERT_FALSE(::IsWindowEnabled(add)) << "the probe ended too soon for the test";
        const ::HWND before = FocusOf(window);
        PressKey(window, VK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return FocusOf(window) != before && usable(); }));
        ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(add) != FALSE; }));
        PressKey(window, VK_ESCAPE);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(window); }));
    });
}

// The link: blue and underlined, red while the pointer is over it, and a
// click opens the maker's site.
TEST(Win32Window, TheLinkColoursAndItsClick) {
    WithWindow([](::HWND window) {
        const ::HWND link = Item(window, IDC_LINK);
        const auto colour = [&] {
            const HDC dc = ::CreateCompatibleDC(nullptr);
            ::SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(link));
            const COLORREF c = ::GetTextColor(dc);
            ::DeleteDC(dc);
            return c;
        };
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(link, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_TRUE(font.lfUnderline);
        EXPECT_NE(::GetWindowLongPtrW(link, GWL_STYLE) & SS_NOTIFY, 0);
        // Blue on the light face of the window; under the pointer red, as
        // dark as it must be to be read there.
        const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
        const COLORREF hover = link_colours::ReadableOn(RGB(255, 0, 0), face);
        EXPECT_GE(link_colours::ContrastRatio(hover, face), 4.5);
        EXPECT_EQ(colour(), RGB(0, 0, 255));
        ::SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        EXPECT_EQ(colour(), hover);
        ::SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(5000, 3));
        EXPECT_EQ(colour(), RGB(0, 0, 255));
        // A high-contrast theme's own colours: its link colour, and its
        // text colour under the pointer. The system is asked whether the
        // theme is on; the stand-in answers as Windows does with one on,
        // and as the documentation says: only a question that gives the
        // structure's size in it and as the parameter gets an answer.
        std::vector<std::string> asked;
        fw::win32::SystemParametersForTesting() = [&](UINT action, UINT param, void* data, UINT winIni) -> BOOL {
            if (action != SPI_GETHIGHCONTRAST) return ::SystemParametersInfoW(action, param, data, winIni);
            auto* contrast = static_cast<HIGHCONTRASTW*>(data);
            asked.push_back(std::to_string(param) + " " +
                            (contrast != nullptr ? std::to_string(contrast->cbSize) : std::string("null")));
            if (contrast == nullptr || param != sizeof(HIGHCONTRASTW) || contrast->cbSize != sizeof(HIGHCONTRASTW)) {
                ::SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            contrast->dwFlags = HCF_AVAILABLE | HCF_HIGHCONTRASTON;
            contrast->lpszDefaultScheme = nullptr;
            return TRUE;
        };
        EXPECT_EQ(colour(), ::GetSysColor(COLOR_HOTLIGHT));
        ::SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        EXPECT_EQ(colour(), ::GetSysColor(COLOR_BTNTEXT));
        ::SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(5000, 3));
        fw::win32::SystemParametersForTesting() = nullptr;
        ASSERT_FALSE(asked.empty()) << "the system was not asked";
        const std::string size = std::to_string(sizeof(HIGHCONTRASTW));
        EXPECT_EQ(asked.front(), size + " " + size);
        ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_LINK, STN_CLICKED),
                       reinterpret_cast<LPARAM>(link));
        ASSERT_EQ(Backend().opened.size(), 1u);
        EXPECT_EQ(Backend().opened[0], "http://www.quillet.example");
    });
}

// Every control is reached by the keyboard: Tab from "Add" goes round the
// designed order once (the file list is one stop; a radio group's stop is
// its checked button), arrows choose within a radio group, Alt with a
// radio button's letter chooses it, and the link, with its focus shown,
// opens with Enter or Space.
TEST(Win32Window, TheKeyboardReachesEveryControlAndOpensTheLink) {
    WithWindow([](::HWND window) {
        ASSERT_TRUE(WaitUntil([&] { return ActiveOf(window) == window; }));
        Click(window, IDC_DEFAULTSETTINGS);  // the channels can be chosen
        ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_MONO)) != 0; }));
        const auto idOfFocus = [&] { return ::GetDlgCtrlID(FocusOf(window)); };
        const auto focusOn = [&](int id) {
            ::PostMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(window, id)), TRUE);
            return WaitUntil([&] { return idOfFocus() == id; });
        };
        const auto checked = [&] {
            std::vector<int> ids;
            for (int id : {IDC_MONO, IDC_STEREO, IDC_OVERWRITE, IDC_SKIP, IDC_AUTORENAME}) {
                if (::SendMessageW(Item(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED) ids.push_back(id);
            }
            return ids;
        };
        ASSERT_EQ(checked(), (std::vector<int>{IDC_STEREO, IDC_AUTORENAME}));
        std::vector<int> designed;
        for (const design::Control& c : design::kMainControls) {
            const bool stop = c.kind == design::Kind::Radio ? c.id == IDC_STEREO || c.id == IDC_AUTORENAME
                                                            : c.tabStop;
            if (stop && !c.hidden) designed.push_back(c.id);
        }
        ASSERT_TRUE(focusOn(IDC_ADD));
        std::vector<int> round{idOfFocus()};
        for (std::size_t i = 0; i < designed.size(); ++i) {
            const int before = idOfFocus();
            PressKey(window, VK_TAB);
            WaitUntil([&] { return idOfFocus() != before; }, 5s);
            round.push_back(idOfFocus());
        }
        std::vector<int> expected = designed;
        expected.push_back(designed.front());
        EXPECT_EQ(round, expected);

        const struct {
            int from;
            WPARAM key;
            bool alt;
            int lands;
            std::vector<int> chosen;
        } steps[] = {
            {IDC_STEREO, VK_LEFT, false, IDC_MONO, {IDC_MONO, IDC_AUTORENAME}},
            {IDC_MONO, VK_RIGHT, false, IDC_STEREO, {IDC_STEREO, IDC_AUTORENAME}},
            {IDC_STEREO, VK_RIGHT, false, IDC_MONO, {IDC_MONO, IDC_AUTORENAME}},  // round the group
            {IDC_MONO, VK_LEFT, false, IDC_STEREO, {IDC_STEREO, IDC_AUTORENAME}},
            {IDC_AUTORENAME, VK_RIGHT, false, IDC_OVERWRITE, {IDC_STEREO, IDC_OVERWRITE}},
            {IDC_OVERWRITE, VK_RIGHT, false, IDC_SKIP, {IDC_STEREO, IDC_SKIP}},
            {IDC_SKIP, VK_TAB, false, IDC_START, {IDC_STEREO, IDC_SKIP}},
            {IDC_OUTPUTDIR, 'M', true, IDC_MONO, {IDC_MONO, IDC_SKIP}},
            {IDC_OUTPUTDIR, 'N', true, IDC_AUTORENAME, {IDC_MONO, IDC_AUTORENAME}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(step.from) + " key " + std::to_string(step.key));
            ASSERT_TRUE(focusOn(step.from));
            PressKey(window, step.key, step.alt);
            EXPECT_TRUE(WaitUntil([&] { return idOfFocus() == step.lands && checked() == step.chosen; }, 5s))
                << "focus on " << idOfFocus();
        }

        // The link: its focus frame is drawn, Enter and Space open the
        // address and do not end the window.
        const ::HWND link = Item(window, IDC_LINK);
        const auto pixels = [&] {
            RECT r{};
            ::GetClientRect(link, &r);
            const HDC screen = ::GetDC(link);
            std::vector<COLORREF> all;
            for (int y = 0; y < r.bottom; ++y) {
                for (int x = 0; x < r.right; ++x) all.push_back(::GetPixel(screen, x, y));
            }
            ::ReleaseDC(link, screen);
            return all;
        };
        ASSERT_TRUE(focusOn(IDC_EXIT));
        ::UpdateWindow(link);
        const std::vector<COLORREF> unfocused = pixels();
        PressKey(window, VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return FocusOf(window) == link; }));
        EXPECT_TRUE(WaitUntil([&] { return pixels() != unfocused; }, 5s)) << "no focus frame";
        PressKey(window, VK_RETURN);
        PressKey(window, VK_SPACE);
        EXPECT_TRUE(WaitUntil([] { return Backend().opened.size() == 2; }));
        EXPECT_EQ(Backend().opened, std::vector<std::string>(2, "http://www.quillet.example"));
        EXPECT_TRUE(::IsWindowVisible(window));
    });
}

// Files dropped on the window from Explorer (WM_DROPFILES) are queued.
TEST(Win32Window, FilesDroppedOnTheWindowAreQueued) {
    const std::string clip = Script("dropped clip.flv", "duration 00:00:05.00\n");
    WithWindow([&](::HWND window) {
        EXPECT_NE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
        DropFiles(window, {clip});
        const ::HWND list = Item(window, IDC_JOBLIST);
        ASSERT_TRUE(WaitUntil([&] {
            return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1 && ::IsWindowEnabled(Item(window, IDC_START));
        }));
        EXPECT_EQ(CellOf(list, 0, 0), "dropped clip.flv");
        EXPECT_EQ(CellOf(list, 0, 2), "Ready");
    });
}

// The end of the session (logging off, shutting down): the system may end
// the process as soon as WM_ENDSESSION returns, so by then the settings are
// stored and the encoder copy is gone.
TEST(Win32Window, TheEndOfTheSessionLeavesNothingUnsaved) {
    const std::string ini = Root().path() + "\\option.ini";
    WithWindow([&](::HWND window) {
        std::filesystem::remove(std::filesystem::u8path(ini));
        const std::string copy = EngineCopy();
        ASSERT_TRUE(testutil::Exists(copy));
        EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
        ::SendMessageW(window, WM_ENDSESSION, TRUE, 0);
        EXPECT_TRUE(testutil::Exists(ini));
        EXPECT_NE(testutil::ReadFile(ini).find("OutputFolder=C:\\Mp3 Output\\"), std::string::npos);
        EXPECT_FALSE(testutil::Exists(copy));
    });
}

namespace {

int ColumnWidth(::HWND list, int column) {
    return static_cast<int>(
        ::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

// The list's column widths as designed, in pixels at 100 %.
constexpr int kDesignedColumns[] = {120, 255, 80};

}  // namespace

// Sharp at every display scale: the dialog manager sizes the window from its
// font at the system's scale (the layout test above holds in dialog units at
// any scale), and the widths the program sets in pixels itself follow the
// same scale. scripts run this at 96, 144 and 192 DPI (windows_dpi_test.sh),
// which also compares the client sizes between the scales.
TEST(Win32Window, ThePixelsTheProgramSetsFollowTheScale) {
    WithWindow([](::HWND window) {
        const HDC screen = ::GetDC(nullptr);
        const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
        ::ReleaseDC(nullptr, screen);
        if (const char* expected = std::getenv("TANDREL_EXPECT_DPI")) {
            EXPECT_EQ(dpi, std::atoi(expected))
                << "the program is not aware of the display's scale";
        }
        const ::HWND list = Item(window, IDC_JOBLIST);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(ColumnWidth(list, c), ::MulDiv(kDesignedColumns[c], dpi, 96))
                << "column " << c;
        }
        // The icons in the sizes of this scale.
        const auto iconWidth = [&](WPARAM which) {
            ICONINFO info{};
            const auto icon = reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, which, 0));
            if (icon == nullptr || !::GetIconInfo(icon, &info)) return 0;
            BITMAP bitmap{};
            ::GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap,
                         &bitmap);
            if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
            if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
            return static_cast<int>(bitmap.bmWidth);
        };
        EXPECT_EQ(iconWidth(ICON_BIG), ::GetSystemMetrics(SM_CXICON));
        EXPECT_EQ(iconWidth(ICON_SMALL), ::GetSystemMetrics(SM_CXSMICON));
        RECT client{};
        ::GetClientRect(window, &client);
        // For windows_dpi_test.sh.
        std::printf("SCALE dpi=%d client=%ldx%ld columns=%d,%d,%d\n", dpi, client.right,
                    client.bottom, ColumnWidth(list, 0), ColumnWidth(list, 1),
                    ColumnWidth(list, 2));
        std::fflush(stdout);
    });
}

// Moved to a monitor of another scale: the system rescales the dialog and
// what its template sized; the program remakes its own pixel sizes (column
// widths, the link's font, the icons) for the new scale.
TEST(Win32Window, AMoveToAnotherScaleRemakesTheProgramsOwnPixels) {
    WithWindow([](::HWND window) {
        const ::HWND list = Item(window, IDC_JOBLIST);
        const ::HWND link = Item(window, IDC_LINK);
        const int before[] = {ColumnWidth(list, 0), ColumnWidth(list, 1), ColumnWidth(list, 2)};
        const auto fontHeight = [&] {
            LOGFONTW description{};
            ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(link, WM_GETFONT, 0, 0)),
                         sizeof description, &description);
            return std::abs(description.lfHeight);
        };
        const int linkBefore = fontHeight();
        const HDC screen = ::GetDC(nullptr);
        const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
        ::ReleaseDC(nullptr, screen);
        const int newDpi = dpi * 2;
        RECT r{};
        ::GetWindowRect(window, &r);
        ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
                       reinterpret_cast<LPARAM>(&r));
        // The program's part comes after the dialog manager's, posted.
        ASSERT_TRUE(WaitUntil([&] { return ColumnWidth(list, 0) != before[0]; }));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(ColumnWidth(list, c), ::MulDiv(before[c], newDpi, dpi));
        EXPECT_EQ(fontHeight(), ::MulDiv(linkBefore, newDpi, dpi));
        EXPECT_NE(::SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    });
}

// Pointing at a row: the list view's own tip (the whole text of an item shown
// cut) is kept, and a failed row's reason follows it on a line of its own.
TEST(Win32Window, AFailedRowsReasonIsItsInfoTip) {
    using fw::win32::InfoTipText;
    struct Case {
        const wchar_t* inBuffer;
        DWORD flags;
        const wchar_t* note;
        const wchar_t* expected;
    } cases[] = {
        {L"a very long name.flv", 0, L"Failed to load: no audio",
         L"a very long name.flv\r\nFailed to load: no audio"},
        {L"a very long name.flv", 0, L"", L"a very long name.flv"},
        {L"", LVGIT_UNFOLDED, L"Failed to load: no audio", L"Failed to load: no audio"},
        {L"", LVGIT_UNFOLDED, L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InfoTipText(c.inBuffer, c.flags, c.note), c.expected)
            << Narrow(c.inBuffer) << " " << c.flags;
    }

    // The real window answers the list view's request for a failed row, and
    // gives the row its reason as the item's accessible description.
    std::mutex mutex;
    std::vector<std::pair<long, std::string>> described;  // child, text ("-" removed)
    std::vector<std::string> barDescribed;                // the progress bar's own
    const auto previous =
        fw::win32::SetDescriptionSink([&](::HWND control, long child, const std::wstring* text) {
            std::lock_guard lock(mutex);
            const std::string said = text != nullptr ? Narrow(*text) : "-";
            if (::GetDlgCtrlID(control) == IDC_PROGRESS && child == CHILDID_SELF) {
                barDescribed.push_back(said);
            } else {
                described.emplace_back(child, said);
            }
        });
    const auto descriptions = [&] {
        std::lock_guard lock(mutex);
        return described;
    };
    WithWindow([&](::HWND window) {
        const ::HWND list = Item(window, IDC_JOBLIST);
        const std::string ok = Script("ok.flv", "duration 00:00:05.00\n");
        const std::string clip = Script(
            "clip.flv", "duration 00:00:05.00\nconvert: stderr broken frame\\n\nconvert: exit 1\n");
        Backend().chosen = {{ok, clip}};
        ClickLater(window, IDC_ADD);
        ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2; }));
        ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_START)) != 0; }));
        // A folder of its own: nothing there yet, so no row is renamed.
        const std::string out = Root() / "tips";
        std::filesystem::create_directory(std::filesystem::u8path(out));
        ::SetWindowTextW(Item(window, IDC_OUTPUTDIR), Widen(out).c_str());
        ClickLater(window, IDC_START);
        ::HWND box = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (box = FindBox("Confirm")) != nullptr; }, 30s));
        EXPECT_EQ(CellOf(list, 0, 2), "Done");
        EXPECT_EQ(CellOf(list, 1, 2), "Failed");
        // A cell that is cut shows its whole text: the list view unfolds it.
        // The tips themselves cannot be watched under Wine; the style that
        // asks for them is checked.
        const auto extended = ::SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
        EXPECT_EQ(extended & (LVS_EX_INFOTIP | LVS_EX_LABELTIP), LVS_EX_INFOTIP | LVS_EX_LABELTIP);
        for (DWORD flags : {DWORD{0}, DWORD{LVGIT_UNFOLDED}}) {
            wchar_t buffer[INFOTIPSIZE] = L"clip.flv";
            if (flags != 0) buffer[0] = L'\0';
            NMLVGETINFOTIPW tip{};
            tip.hdr.hwndFrom = list;
            tip.hdr.idFrom = IDC_JOBLIST;
            tip.hdr.code = LVN_GETINFOTIPW;
            tip.dwFlags = flags;
            tip.pszText = buffer;
            tip.cchTextMax = INFOTIPSIZE;
            tip.iItem = 1;
            ::SendMessageW(window, WM_NOTIFY, IDC_JOBLIST, reinterpret_cast<LPARAM>(&tip));
            const std::string text = Narrow(buffer);
            EXPECT_NE(text.find("broken frame"), std::string::npos) << text;  // the reason
            EXPECT_EQ(text.rfind("clip.flv", 0) == 0, flags == 0) << text;
        }
        using Described = std::vector<std::pair<long, std::string>>;
        EXPECT_EQ(descriptions(), (Described{{2, "broken frame"}}));
        // The progress bar said how far the run was, from the first file
        // converted on with the time left, and nothing once it ended.
        {
            std::lock_guard lock(mutex);
            EXPECT_NE(std::find(barDescribed.begin(), barDescribed.end(),
                                "50 % \u2014 less than a minute left"),
                      barDescribed.end());
            EXPECT_EQ(barDescribed.back(), "-");
        }
        ::PostMessageW(::GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
        // The row before it removed: the description moves with the row.
        LVITEMW select{};
        select.stateMask = select.state = LVIS_SELECTED;
        ::SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&select));
        Click(window, IDC_REMOVE);
        ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
        EXPECT_EQ(descriptions(), (Described{{2, "broken frame"}, {1, "broken frame"}, {2, "-"}}));
        // Cleared: it goes.
        Click(window, IDC_CLEAR);
        EXPECT_EQ(descriptions().back(), (std::pair<long, std::string>{1, "-"}));
    });
    fw::win32::SetDescriptionSink(previous);
}

// More files chosen than the dialog's buffer holds: the system fails with
// FNERR_BUFFERTOOSMALL and names the size it needs in the buffer's first two
// bytes. The dialog is shown again with that room, not taken for Cancel.
TEST(Win32OpenFileDialog, TooManyFilesForTheBufferAreAskedForAgainWithRoom) {
    const std::wstring many = [] {
        std::wstring s = L"C:\\clips";
        s.push_back(L'\0');
        for (int i = 0; i < 5000; ++i) {
            s += L"clip number " + std::to_wstring(i) + L".flv";
            s.push_back(L'\0');
        }
        return s;  // ends with the list's second NUL once copied into a zeroed buffer
    }();
    int shown = 0;
    DWORD lastError = 0;
    std::vector<DWORD> sizesOffered;
    OPENFILENAMEW ofn{};
    const auto files = fw::win32::RunOpenFileDialog(
        ofn,
        [&](OPENFILENAMEW& o) {
            ++shown;
            sizesOffered.push_back(o.nMaxFile);
            EXPECT_EQ(o.lpstrFile[0], L'\0');  // no name proposed
            if (o.nMaxFile < many.size() + 1) {
                o.lpstrFile[0] =
                    static_cast<wchar_t>(std::min<std::size_t>(many.size() + 1, 0xFFFF));
                lastError = FNERR_BUFFERTOOSMALL;
                return false;
            }
            std::copy(many.begin(), many.end(), o.lpstrFile);
            return true;
        },
        [&] { return lastError; });
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->size(), 5000u);
    EXPECT_EQ(files->front(), L"C:\\clips\\clip number 0.flv");
    EXPECT_EQ(files->back(), L"C:\\clips\\clip number 4999.flv");
    EXPECT_GE(shown, 2);
    EXPECT_GT(sizesOffered.back(), sizesOffered.front());

    // Cancel, and any other failure, is nothing chosen, at once.
    for (DWORD error : {DWORD{0}, DWORD{CDERR_MEMALLOCFAILURE}}) {
        int calls = 0;
        OPENFILENAMEW o{};
        EXPECT_FALSE(fw::win32::RunOpenFileDialog(
                         o,
                         [&](OPENFILENAMEW&) {
                             ++calls;
                             return false;
                         },
                         [&] { return error; })
                         .has_value());
        EXPECT_EQ(calls, 1);
    }
}

// The built program itself, as Windows reads it: the manifest (scale
// awareness, long paths, the systems it is made for, common controls 6),
// the dialogs' font, and the PE header's mark for Remote Desktop.
TEST(Win32Program, WhatWindowsReadsFromTheBuiltProgram) {
    const std::wstring program = Widen(SHIPPED_PROGRAM_PATH);
    const HMODULE module = ::LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    const auto resource = [&](LPCWSTR type, int id) {
        const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return std::string();
        const HGLOBAL loaded = ::LoadResource(module, found);
        return std::string(static_cast<const char*>(::LockResource(loaded)),
                           ::SizeofResource(module, found));
    };
    const std::string manifest = resource(MAKEINTRESOURCEW(24), 1);
    for (const char* want :
         {"<dpiAwareness "
          "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
          "<dpiAware "
          "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
          "<longPathAware "
          "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "level=\"asInvoker\""}) {
        EXPECT_NE(manifest.find(want), std::string::npos) << want;
    }
    // DLGTEMPLATEEX: version 1, signature 0xFFFF, help ID, extended style,
    // style, control count, position and size, then menu, class and caption
    // (each a string or an ordinal), then the font's size, weight, italic,
    // character set and name.
    for (int id : {res::IDD_ABOUTBOX, res::IDD_CONVERTER}) {
        const std::string t = resource(RT_DIALOG, id);
        ASSERT_GT(t.size(), 26u);
        DWORD style = 0;
        std::memcpy(&style, t.data() + 12, 4);
        EXPECT_EQ(style & DS_SHELLFONT, static_cast<DWORD>(DS_SHELLFONT)) << id;
        const auto* words = reinterpret_cast<const wchar_t*>(t.data() + 26);
        const auto skip = [&](const wchar_t* p) {
            return *p == 0xFFFF ? p + 2 : p + std::wcslen(p) + 1;
        };
        const wchar_t* font = skip(skip(skip(words))) + 3;  // past size, weight, italic + charset
        EXPECT_EQ(Narrow(font), "MS Shell Dlg") << id;
    }
    ::FreeLibrary(module);

    // The PE header: a program of the GUI subsystem, aware of Remote Desktop.
    const std::string image = testutil::ReadFile(SHIPPED_PROGRAM_PATH);
    ASSERT_GT(image.size(), 0x400u);
    LONG peOffset = 0;
    std::memcpy(&peOffset, image.data() + 0x3C, 4);
    IMAGE_NT_HEADERS64 nt{};
    std::memcpy(&nt, image.data() + peOffset, sizeof nt);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_NE(nt.OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE,
              0);
    EXPECT_NE(nt.OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, 0);

    // The libraries it imports, which the system loads before the program's
    // first line (and so before its rule that libraries come from the
    // system's folder alone): only the system's known libraries, which
    // Windows takes from its own folder together with what they load. Any
    // other (the common controls library, say) would be looked for in the
    // program's folder first, and what it loads in turn with it. Wine keeps
    // no such list, so this is read from the program, not watched at run time.
    const auto at = [&](DWORD rva) -> std::size_t {
        const auto* section = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
            image.data() + peOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
            nt.FileHeader.SizeOfOptionalHeader);
        for (int i = 0; i < nt.FileHeader.NumberOfSections; ++i, ++section) {
            if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize) {
                return rva - section->VirtualAddress + section->PointerToRawData;
            }
        }
        return image.size();
    };
    const std::set<std::string> known = {"advapi32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll",
                                         "msvcrt.dll",   "ole32.dll",    "shell32.dll", "user32.dll",
                                         "oleaut32.dll", "shlwapi.dll",  "shcore.dll",  "imm32.dll",
                                         "combase.dll",  "rpcrt4.dll",   "sechost.dll", "ws2_32.dll"};
    const DWORD imports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    std::vector<std::string> names;
    for (std::size_t d = at(imports); d + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size();
         d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor{};
        std::memcpy(&descriptor, image.data() + d, sizeof descriptor);
        if (descriptor.Name == 0) break;
        std::string name(image.c_str() + std::min(at(descriptor.Name), image.size()));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.push_back(name);
        EXPECT_TRUE(known.count(name)) << name << " is imported but is none of the system's known libraries";
    }
    EXPECT_GE(names.size(), 5u) << "the import table was not read";
}

// From the backend's first step on (before it starts COM, loads the common
// controls or makes a window, each of which loads libraries), a library
// loaded by name comes from the system's folder alone: one of that name
// beside the program is never tried, whatever the program did before making
// the backend. Wine's own libraries come from its system folder whatever the
// rule, so the rule in force is read at each step by loading a library that
// lies beside the program alone.
TEST(Win32Backend, NoLibraryComesFromTheProgramsFolderOnceTheBackendIsMade) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::filesystem::path junk =
        std::filesystem::path(self).parent_path() / L"tarnwick_junk_backend_probe.dll";
    std::filesystem::copy_file(JUNK_LIBRARY_PATH, junk, std::filesystem::copy_options::overwrite_existing);
    // (Not in the scratch folder: making that makes the backend.)
    const std::string marker = Narrow((std::filesystem::temp_directory_path() /
                                       (L"tarnwick-junk-tried-" + std::to_wstring(::GetCurrentProcessId())))
                                          .wstring());
    std::filesystem::remove(std::filesystem::u8path(marker));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TARNWICK_JUNK_MARKER", Widen(marker).c_str()));
    const auto triedNow = [&] {
        const HMODULE module = ::LoadLibraryW(L"tarnwick_junk_backend_probe.dll");
        const DWORD error = ::GetLastError();
        if (module != nullptr) ::FreeLibrary(module);
        const bool tried = module != nullptr || error != DWORD{ERROR_MOD_NOT_FOUND} || testutil::Exists(marker);
        std::filesystem::remove(std::filesystem::u8path(marker));
        return tried;
    };
    std::vector<std::string> steps, triedAt;
    fw::win32::BackendStepWatchForTesting() = [&](const char* step) {
        steps.push_back(step);
        if (triedNow()) triedAt.push_back(step);
    };
    Backend();
    fw::win32::BackendStepWatchForTesting() = nullptr;
    EXPECT_EQ(steps, (std::vector<std::string>{"COM", "common controls", "first window"}))
        << "the backend was made before the test";
    EXPECT_EQ(triedAt, std::vector<std::string>{}) << "the library beside the program was tried";
    EXPECT_FALSE(triedNow()) << "the library beside the program was tried once the backend was made";
    ::SetEnvironmentVariableW(L"TARNWICK_JUNK_MARKER", nullptr);
    std::error_code ignored;
    std::filesystem::remove(junk, ignored);
}

namespace {

// The system's side of the desktop services, recorded (Wine's taskbar is a
// stub); whether the window is in front is asked of the system, and keeping
// awake goes to the system too, whose state is read back on the window's
// thread, where it lives.
class DesktopRecorder : public fw::win32::DesktopSystem {
public:
    void SetReal(std::unique_ptr<fw::win32::DesktopSystem> real) { m_real = std::move(real); }
    std::unique_ptr<fw::win32::DesktopSystem> TakeReal() { return std::move(m_real); }
    void ProgressState(::HWND, fw::win32::TaskbarState state) override {
        static const char* const kNames[] = {"none", "normal", "error", "busy", "paused"};
        Add(std::string("state ") + kNames[static_cast<int>(state)]);
    }
    void ProgressValue(::HWND, int done, int total) override {
        std::lock_guard lock(m_mutex);
        m_values.emplace_back(done, total);
    }
    void Flash(::HWND) override { Add("flash"); }
    void TaskbarButtonCreated() override { ++buttonsCreated; }
    void ReleaseObjects() override {
        ++released;
        if (m_real) m_real->ReleaseObjects();
    }
    bool InFront(::HWND window) override { return m_real->InFront(window); }
    void KeepAwake(bool on) override {
        m_real->KeepAwake(on);
        // Asked without ES_CONTINUOUS, the system answers its lasting state
        // and keeps it.
        const EXECUTION_STATE state = ::SetThreadExecutionState(ES_SYSTEM_REQUIRED);
        Add(std::string(on ? "awake on" : "awake off") +
            ((state & ES_SYSTEM_REQUIRED) != 0 ? " (system required)" : " (system may sleep)"));
    }
    std::vector<std::string> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::pair<int, int>> Values() {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    std::atomic<int> buttonsCreated{0};
    std::atomic<int> released{0};

private:
    void Add(const std::string& call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    std::unique_ptr<fw::win32::DesktopSystem> m_real;
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::pair<int, int>> m_values;
};

}  // namespace

// The taskbar button during runs of each kind: busy while files are measured,
// the run's progress (the paused state once a row's MP3 fell short, the
// error state once a row failed), nothing after the
// end or Stop; flashing when a run ends with the window minimised, not when
// it is in front; the system kept awake for the run alone.
TEST(Win32Window, TheTaskbarButtonAndTheSystemsSleepFollowTheRun) {
    auto& desktop = static_cast<fw::win32::Win32Desktop&>(Backend().Desktop());
    const std::string a =
        Script("a.flv", "duration 00:00:10.00\nconvert: gap 20\nconvert: progress sec 2 2 3\n");
    const std::string bad = Script("bad.flv", "duration 00:00:10.00\nconvert: exit 1\n");
    const std::string shortOf = Script("short.flv", "duration 00:00:10.00\nconvert: reach 00:00:04.00\n");
    const std::string hangs =
        Script("hangs.flv", "duration 00:00:10.00\nconvert: output full\nconvert: hang\n");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool minimise;
        bool stop;
        std::vector<std::string> expected;
    } cases[] = {
        {"minimised, a row fails",
         {a, bad},
         true,
         false,
         {"state busy", "state none", "state normal", "awake on (system required)", "state error",
          "state none", "awake off (system may sleep)", "flash"}},
        {"in front, all well",
         {a},
         false,
         false,
         {"state busy", "state none", "state normal", "awake on (system required)", "state none",
          "awake off (system may sleep)"}},
        {"in front, a row falls short: paused (yellow), never flashing",
         {shortOf, a},
         false,
         false,
         {"state busy", "state none", "state normal", "awake on (system required)", "state paused",
          "state none", "awake off (system may sleep)"}},
        {"stopped",
         {hangs},
         true,
         true,
         {"state busy", "state none", "state normal", "awake on (system required)", "state none",
          "awake off (system may sleep)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_unique<DesktopRecorder>();
        DesktopRecorder* calls = recorder.get();
        calls->SetReal(desktop.ReplaceSystem(std::move(recorder)));
        WithWindow([&](::HWND window) {
            ::PostMessageW(window, fw::win32::TaskbarButtonCreatedMessage(), 0, 0);
            const ::HWND list = Item(window, IDC_JOBLIST);
            Backend().chosen = {c.files};
            ClickLater(window, IDC_ADD);
            ASSERT_TRUE(WaitUntil([&] {
                return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) ==
                       static_cast<LRESULT>(c.files.size());
            }));
            ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_START)) != 0; }));
            if (c.minimise) {
                ::ShowWindow(window, SW_MINIMIZE);
            } else {
                ::SetForegroundWindow(window);
                ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == window; }));
            }
            ClickLater(window, IDC_START);
            if (c.stop) {
                ASSERT_TRUE(WaitUntil([&] {
                    const auto made = calls->Calls();
                    return std::find(made.begin(), made.end(), "awake on (system required)") !=
                           made.end();
                }));
                Click(window, IDC_START);  // "&Stop"
            } else {
                ::HWND box = nullptr;
                ASSERT_TRUE(WaitUntil([&] { return (box = FindBox("Confirm")) != nullptr; }, 30s));
                ::PostMessageW(::GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
                ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
            }
            ::ShowWindow(window, SW_RESTORE);
        });
        EXPECT_EQ(calls->Calls(), c.expected);
        // The button's figures are the bar's, rising to its end.
        const auto values = calls->Values();
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.front(), (std::pair<int, int>{0, 10 * static_cast<int>(c.files.size())}));
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        if (!c.stop) {
            EXPECT_EQ(values.back().first, values.back().second);
        }
        desktop.ReplaceSystem(calls->TakeReal());
    }
}

// The taskbar button is used only once the taskbar has made it: a start
// with a file measures it before that, and the button shows the busy state
// when it comes. When Explorer restarts and makes the button again, the
// run's state and value are set anew. The system's objects go with the
// window.
TEST(Win32Window, TheTaskbarButtonIsUsedOnceItExistsAndSetAgainWhenRemade) {
    auto& desktop = static_cast<fw::win32::Win32Desktop&>(Backend().Desktop());
    const std::string clip = Script("slow.flv", "probe: sleep 1500\nduration 00:00:10.00\n"
                                                "convert: progress sec 3 1 1\nconvert: hang\n");
    auto recorder = std::make_unique<DesktopRecorder>();
    DesktopRecorder* calls = recorder.get();
    calls->SetReal(desktop.ReplaceSystem(std::move(recorder)));
    const auto has = [&](const std::vector<std::string>& expected) {
        return WaitUntil([&] { return calls->Calls() == expected; });
    };
    WithWindow(
        [&](::HWND window) {
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(Item(window, IDC_ADD)); }));
            const int createdBySystem = calls->buttonsCreated.load();
            if (createdBySystem == 0) {
                std::this_thread::sleep_for(300ms);
                EXPECT_EQ(calls->Calls(), std::vector<std::string>{}) << "used before it exists";
            }
            ::PostMessageW(window, fw::win32::TaskbarButtonCreatedMessage(), 0, 0);
            EXPECT_TRUE(has({"state busy"}));
            ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_START)) != 0; }));
            EXPECT_TRUE(has({"state busy", "state none"}));
            // A new button when no run goes on: nothing to tell it.
            ::PostMessageW(window, fw::win32::TaskbarButtonCreatedMessage(), 0, 0);
            ASSERT_TRUE(WaitUntil([&] { return calls->buttonsCreated.load() == createdBySystem + 2; }));
            ClickLater(window, IDC_START);
            ASSERT_TRUE(WaitUntil([&] {
                const auto values = calls->Values();
                return !values.empty() && values.back().first == 3;
            }));
            const auto before = calls->Values().back();
            ::PostMessageW(window, fw::win32::TaskbarButtonCreatedMessage(), 0, 0);
            EXPECT_TRUE(has({"state busy", "state none", "state normal", "awake on (system required)",
                             "state normal"}));
            EXPECT_TRUE(WaitUntil([&] {
                const auto values = calls->Values();
                return values.size() >= 2 && values.back() == before;
            }));
            EXPECT_EQ(calls->released.load(), 0);
            Click(window, IDC_START);  // "&Stop"
        },
        FAKE_ENCODER_PATH, {clip});
    EXPECT_EQ(calls->released.load(), 1) << "the system's objects outlive the window";
    desktop.ReplaceSystem(calls->TakeReal());
}

// COM on the window's thread as the program found it: each successful
// CoInitializeEx (S_FALSE too) is matched by one CoUninitialize, a failed
// one (the thread is in the other kind of apartment) by none, and the
// accessibility annotation object is let go of before COM ends.
TEST(Win32Com, TheBackendLeavesTheThreadsComAsItFoundIt) {
    struct Case {
        const char* name;
        bool before;
        DWORD model;
        HRESULT afterwards;  // CoInitializeEx in the same model, after the backend
    } cases[] = {
        {"no COM before", false, COINIT_APARTMENTTHREADED, S_OK},
        {"a single-threaded apartment before", true, COINIT_APARTMENTTHREADED, S_FALSE},
        {"the multithreaded apartment before", true, COINIT_MULTITHREADED, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread([&] {
            if (c.before) {
                ASSERT_EQ(::CoInitializeEx(nullptr, c.model), S_OK);
            }
            {
                fw::win32::Win32Backend backend(::GetModuleHandleW(nullptr), kTarnwick);
                // A row described to screen readers: the annotation object is made.
                const ::HWND list = ::CreateWindowExW(0, L"SysListView32", L"", WS_POPUP, 0, 0, 10,
                                                      10, nullptr, nullptr, nullptr, nullptr);
                ASSERT_NE(list, nullptr);
                const fw::win32::DescriptionSink system = fw::win32::SetDescriptionSink(nullptr);
                const std::wstring note = L"broken frame";
                system(list, 1, &note);
                system(list, 1, nullptr);
                ::DestroyWindow(list);
            }
            EXPECT_FALSE(fw::win32::ReleaseAnnotationObject()) << "still held after COM ended";
            const HRESULT again = ::CoInitializeEx(nullptr, c.model);
            EXPECT_EQ(again, c.afterwards);
            if (SUCCEEDED(again)) ::CoUninitialize();
            if (c.before) ::CoUninitialize();
        }).join();
    }
}

// "Open the output folder" with a folder of MAX_PATH characters or more,
// which the shell does not take: the folder's short form goes instead (the
// same folder); a folder that cannot be opened is reported, not taken for
// opened.
TEST(Win32Shell, AFolderPastMaxPathIsOpenedByAFormTheShellTakes) {
    std::string folder = Root() / "out";
    for (int i = 0; folder.size() < 320; ++i) folder += "\\a rather long folder name " + std::to_string(i);
    ASSERT_TRUE(std::filesystem::create_directories(L"\\\\?\\" + Widen(folder)));
    const auto form = fw::win32::ShellFolderForm(folder + "\\");
    ASSERT_TRUE(form.has_value());
    EXPECT_LT(form->size(), std::size_t{MAX_PATH}) << Narrow(*form);
    // The same folder: the same file on the same volume.
    const auto identity = [](const std::wstring& path) {
        const HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool got = h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info);
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        return got ? std::to_string(info.dwVolumeSerialNumber) + ":" +
                         std::to_string(info.nFileIndexHigh) + ":" + std::to_string(info.nFileIndexLow)
                   : std::string("none");
    };
    EXPECT_NE(identity(*form), "none");
    EXPECT_EQ(identity(*form), identity(L"\\\\?\\" + Widen(folder)));
    EXPECT_EQ(fw::win32::ShellFolderForm("C:\\Mp3 Output\\"), std::wstring(L"C:\\Mp3 Output\\"));
    EXPECT_FALSE(fw::win32::ShellFolderForm(folder + "\\not there\\").has_value());

    // At the edge: 259 characters go as they are, 260 (MAX_PATH, with no
    // room for the end) no longer do.
    for (const std::size_t length : {std::size_t{MAX_PATH} - 1, std::size_t{MAX_PATH}}) {
        SCOPED_TRACE(length);
        std::string edge = Root() / ("edge" + std::to_string(length));
        while (edge.size() + 51 < length) edge += "\\" + std::string(50, 'e');
        edge += "\\" + std::string(length - edge.size() - 1, 'f');
        ASSERT_EQ(edge.size(), length);
        ASSERT_TRUE(std::filesystem::create_directories(L"\\\\?\\" + Widen(edge)));
        const auto edgeForm = fw::win32::ShellFolderForm(edge);
        ASSERT_TRUE(edgeForm.has_value());
        if (length < MAX_PATH) {
            EXPECT_EQ(*edgeForm, Widen(edge));
        } else {
            EXPECT_LT(edgeForm->size(), std::size_t{MAX_PATH}) << Narrow(*edgeForm);
            EXPECT_EQ(identity(*edgeForm), identity(L"\\\\?\\" + Widen(edge)));
        }
    }
    // Past the edge the folder is looked up by its extended form: Windows
    // refuses the plain one there (Wine does not), as this look-up does.
    const auto windowsLookup = [](const wchar_t* path, wchar_t* buffer, DWORD size) -> DWORD {
        if (std::wcslen(path) >= MAX_PATH && std::wcsncmp(path, L"\\\\?\\", 4) != 0) {
            ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        return ::GetShortPathNameW(path, buffer, size);
    };
    const auto strictForm = fw::win32::ShellFolderForm(folder + "\\", windowsLookup);
    ASSERT_TRUE(strictForm.has_value()) << "looked up by its plain form";
    EXPECT_EQ(identity(*strictForm), identity(L"\\\\?\\" + Widen(folder)));
    // The open action, too, asks whether the target is a folder by the
    // extended form there: looked up by the plain one, a folder this long
    // would not be seen as one on Windows, and the shell would be given the
    // plain path it refuses.
    const auto windowsAttributes = [](const wchar_t* path) -> DWORD {
        if (std::wcslen(path) >= MAX_PATH && std::wcsncmp(path, L"\\\\?\\", 4) != 0) {
            ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_FILE_ATTRIBUTES;
        }
        return ::GetFileAttributesW(path);
    };
    const fw::win32::ShellTarget shell = fw::win32::ShellTargetFor(folder + "\\", windowsAttributes, windowsLookup);
    EXPECT_FALSE(shell.byItem);
    EXPECT_LT(shell.path.size(), std::size_t{MAX_PATH}) << "not its short form: " << Narrow(shell.path);
    EXPECT_EQ(identity(shell.path), identity(L"\\\\?\\" + Widen(folder)));
    // Without a short form (a volume that keeps none): the shell's own
    // item, parsed from the extended path.
    const auto noShortNames = [](const wchar_t*, wchar_t*, DWORD) -> DWORD { return 0; };
    const fw::win32::ShellTarget item = fw::win32::ShellTargetFor(folder + "\\", windowsAttributes, noShortNames);
    EXPECT_TRUE(item.byItem);
    EXPECT_EQ(item.path, L"\\\\?\\" + Widen(folder) + L"\\");
    // A file and a short folder go as they are.
    const auto shortFolder = fw::win32::ShellTargetFor(Root() / "out", windowsAttributes, windowsLookup);
    EXPECT_EQ(shortFolder.path, Widen(Root() / "out"));
    EXPECT_FALSE(shortFolder.byItem);

    // The system's open action (not the tests' recording one) reports what
    // it could not open.
    fw::win32::Win32Backend& system = Backend();
    EXPECT_FALSE(system.Win32Backend::OpenDocument(folder + "\\not there\\"));
    EXPECT_FALSE(system.Win32Backend::OpenDocument(Root() / "no such folder\\"));
}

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
