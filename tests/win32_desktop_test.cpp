// What the real Win32 dialog tells beyond its controls: a failed row's
// reason as its info tip and the progress bar's description for screen
// readers, the taskbar button and the system's sleep through a run (the
// system's side recorded, as Wine has no taskbar).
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
