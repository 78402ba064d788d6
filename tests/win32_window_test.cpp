// The real Win32 dialog, in this process: the test opens the main window on
// the main thread and drives it from a second thread through the system's
// own messages (GetDlgItem, BM_CLICK, LVM_GETITEMTEXTW, PBM_GETPOS,
// IsWindowEnabled ...), as a user's tools would. Here: the layout and
// captions against the window's design (the pixels computed from the dialog
// font with the test's own arithmetic), the first states, a run, Enter and
// Escape, drops, the session's end, and the window at other scales.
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
