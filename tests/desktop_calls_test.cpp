// What the run control tells the desktop (progress on the taskbar button or
// launcher entry, the notice at the end of a run, keeping the system awake),
// recorded by the fake backend for whole runs: normal, with a failure, with
// a skipped row, stopped, ended by the session mid-run, probing and closing
// while files are measured.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fw/desktop.h"
#include "tests/job_fixture.h"

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

namespace {

class DesktopCalls : public JobFixture {
protected:
    DesktopCalls() { std::filesystem::create_directory(root / "out"); }
    // Adds the files, then starts a run with only its own calls recorded.
    // (Each file's last report gives its figure once more before its end.)
    void Start(CConverterDialog& dlg, const std::vector<std::string>& files) {
        ASSERT_TRUE(Add(dlg, files));
        fake.desktop.calls.clear();
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
    }
    bool WaitRunEnd(CConverterDialog& dlg) {
        return fake.PumpUntil([&] { return !dlg.m_converting; }, 20s);
    }
};

}  // namespace

TEST_F(DesktopCalls, ARunThatEndsByItself) {
    struct Case {
        const char* name;
        const char* second;   // the second file's script (the first converts)
        bool existingOutput;  // b.mp3 stands already (the rule: Skip)
        Calls expected;
    } cases[] = {
        {"all well",
         "duration 00:00:20.00\n",
         false,
         {"progress 0/30", "awake on", "progress 10/30", "progress 10/30", "progress 30/30",
          "progress 30/30", "clear", "awake off", "ended 2 converted, 0 failed"}},
        {"a row fails: the error state from then on",
         "duration 00:00:20.00\nconvert: exit 1\n",
         false,
         {"progress 0/30", "awake on", "progress 10/30", "progress 10/30", "progress 30/30 failed",
          "clear", "awake off", "ended 1 converted, 1 failed"}},
        {"a row whose MP3 falls short: the warning state, counted apart",
         "duration 00:00:20.00\nconvert: reach 00:00:08.00\n",
         false,
         {"progress 0/30", "awake on", "progress 10/30", "progress 10/30", "progress 18/30",
          "progress 30/30 incomplete", "clear", "awake off",
          "ended 1 converted, 1 incomplete, 0 failed"}},
        {"a row skipped counts as neither",
         "duration 00:00:20.00\n",
         true,
         {"progress 0/30", "awake on", "progress 10/30", "progress 10/30", "progress 30/30",
          "clear", "awake off", "ended 1 converted, 0 failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root / "out");
        std::filesystem::create_directory(root / "out");
        if (c.existingOutput) testutil::WriteFile(root / testutil::Sep("out/b.mp3"), "earlier");
        const std::string a = Clip("a.flv", "00:00:10.00");
        const std::string b = Media("b.flv", c.second);
        Run([&](CConverterDialog& dlg) {
            if (c.existingOutput) fake.Click(dlg, IDC_SKIP);
            Start(dlg, {a, b});
            ASSERT_TRUE(WaitRunEnd(dlg));
            // Told before the message at the end of the run opens.
            ASSERT_FALSE(fake.messageBoxes.empty());
            EXPECT_EQ(fake.desktop.calls, c.expected);
        });
    }
}

TEST_F(DesktopCalls, ARunStoppedOrEndedBySessionLetsGoOfEverything) {
    const std::string a = Clip("a.flv", "00:00:10.00");
    const std::string b =
        Media("b.flv", "duration 00:00:20.00\nconvert: output full\nconvert: hang\n");
    Run([&](CConverterDialog& dlg) {
        Start(dlg, {a, b});
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.m_currentRow == 1; }, 10s));
        ASSERT_TRUE(fake.Click(dlg, IDC_START));  // "&Stop"
        EXPECT_EQ(fake.desktop.calls, (Calls{"progress 0/30", "awake on", "progress 10/30",
                                             "progress 10/30", "clear", "awake off"}));
        EXPECT_TRUE(fake.messageBoxes.empty());  // no end, no notice

        // Started again and ended from outside mid-run (logging off).
        fake.desktop.calls.clear();
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.m_currentRow == 1; }, 10s));
        dlg.SendMessage(fw::WM_ENDSESSION, 1, 0);
        EXPECT_EQ(fake.desktop.calls, (Calls{"progress 0/30", "awake on", "progress 10/30",
                                             "progress 10/30", "awake off", "clear"}));
    });
}

TEST_F(DesktopCalls, MeasuringIsBusyUntilItEndsOrTheWindowCloses) {
    const std::string a = Clip("a.flv", "00:00:10.00");
    const std::string slow = Media("slow.flv", "probe: sleep 5000\nduration 00:00:10.00\n");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a}));
        EXPECT_EQ(fake.desktop.calls, (Calls{"busy", "clear"}));
        fake.desktop.calls.clear();
        fake.openFileAnswers.push_back(std::vector<std::string>{slow});
        ASSERT_TRUE(fake.Click(dlg, IDC_ADD));
        fake.ClickCloseBox(dlg);  // while the file is measured
    });
    ASSERT_GE(fake.desktop.calls.size(), 2u);
    EXPECT_EQ(fake.desktop.calls.front(), "busy");
    EXPECT_EQ(fake.desktop.calls.back(), "clear");
    EXPECT_EQ(std::count(fake.desktop.calls.begin(), fake.desktop.calls.end(), "busy"), 1);
}

TEST(DesktopText, TheNoticeSaysWhatWasConvertedAndWhatFailed) {
    struct Case {
        int converted, incomplete, failed;
        const char* body;
    } cases[] = {
        {3, 0, 0, "3 files converted."},
        {1, 0, 0, "1 file converted."},
        {2, 0, 1, "2 files converted, 1 failed."},
        {0, 0, 4, "0 files converted, 4 failed."},
        {1, 2, 0, "1 file converted, 2 incomplete."},
        {2, 1, 1, "2 files converted, 1 incomplete, 1 failed."},
    };
    for (const Case& c : cases) {
        const fw::RunEndText text = fw::DescribeRunEnd(c.converted, c.incomplete, c.failed);
        EXPECT_EQ(text.title, "Conversion finished");
        EXPECT_EQ(text.body, c.body);
    }
}
