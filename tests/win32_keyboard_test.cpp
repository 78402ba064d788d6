// The real Win32 dialog at the keyboard, driven from a second thread through
// the system's own messages: the keys after the controls were locked, in
// the foreground and behind another window, every control reached, and the
// link (its colours, its click, its keys).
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
