// The conversion run's progress and its end: the rows' percentages, the
// bar over any number of seconds, the counts and the message each run ends
// with.
#include <string>
#include <vector>

#include "os/profile.h"
#include "tests/conversion_fixture.h"

using namespace std::chrono_literals;

TEST_F(Conversion, ProgressAndTheEndOfTheRun) {
    const std::string a = Media("a.flv",
                                "duration 00:01:40.00\nconvert: gap 10\n"
                                "convert: progress hms 25 25 4\n");
    const std::string b = Media("b.flv",
                                "duration 00:00:50.00\nconvert: sleep 400\n"
                                "convert: gap 10\nconvert: progress sec 10 10 5\n");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a, b}));
        bool unlockedAtQuestion = false;
        std::string captionAtQuestion;
        fake.onMessageBox = [&](const fw::fake::MessageBoxRecord&) {
            unlockedAtQuestion = dlg.m_btnAdd.IsWindowEnabled() && !dlg.m_converting;
            captionAtQuestion = dlg.m_btnStart.GetWindowText();
        };
        fake.PushMessageBoxAnswer(fw::IDYES);
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        EXPECT_EQ(dlg.m_btnStart.GetWindowText(), "&Stop");
        EXPECT_TRUE(dlg.m_btnStart.IsWindowEnabled());
        EXPECT_FALSE(dlg.m_btnAdd.IsWindowEnabled());
        int lower = -1, upper = -1;
        fake.ProgressGetRange(dlg, IDC_PROGRESS, lower, upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, 150);
        // The first file: percentages in its row, the bar towards 100.
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.JobList.GetItemText(0, 2) == "Done"; }, 10s));
        EXPECT_EQ(fake.ProgressGetPos(dlg, IDC_PROGRESS),
                  100);  // the second file has not reported yet
        EXPECT_EQ(dlg.JobList.GetItemText(1, 2), "Ready");
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.JobList.GetItemText(1, 2) != "Ready"; }, 10s));
        EXPECT_NE(dlg.JobList.GetItemText(1, 2).find('%'), std::string::npos);
        EXPECT_GT(fake.ProgressGetPos(dlg, IDC_PROGRESS), 100);
        ASSERT_TRUE(WaitRunEnd(dlg));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Done", "Done"}));
        EXPECT_EQ(fake.ProgressGetPos(dlg, IDC_PROGRESS), 150);
        EXPECT_TRUE(unlockedAtQuestion);
        EXPECT_EQ(captionAtQuestion, "Start &Converting");
        EXPECT_EQ(fake.openedDocuments, std::vector<std::string>{root / testutil::Sep("out/")});
        EXPECT_EQ(dlg.OutputDir, root / testutil::Sep("out/"));
        EXPECT_EQ(dlg.m_editOutputDir.GetWindowText(), root / "out");  // the box is left as typed
    });
    EXPECT_EQ(os::GetPrivateProfileString("General", "OutputFolder", "", Ini()),
              root / testutil::Sep("out/"));
}

TEST_F(Conversion, PercentagesAsTheyComeAndALongQueueFillsTheBarOnlyAtItsEnd) {
    // 70,000 s in one file; the encoder reports a little beyond it.
    const std::string big = Media("big.flv",
                                  "duration 19:26:40.00\nconvert: gap 200\n"
                                  "convert: progress sec 65536 4464 2\n"
                                  "convert: progress sec 72100 1 1\n");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {big}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        int lower = 0, upper = 0;
        fake.ProgressGetRange(dlg, IDC_PROGRESS, lower, upper);
        EXPECT_EQ(upper, 70000);
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.JobList.GetItemText(0, 2) == "93%"; }, 10s));
        EXPECT_EQ(fake.ProgressGetPos(dlg, IDC_PROGRESS), 65536);  // well short of full
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.JobList.GetItemText(0, 2) == "103%"; }, 10s));
        ASSERT_TRUE(WaitRunEnd(dlg));
        EXPECT_EQ(dlg.JobList.GetItemText(0, 2), "Done");
        EXPECT_EQ(fake.ProgressGetPos(dlg, IDC_PROGRESS), 70000);
    });
}

TEST_F(Conversion, RunsPastThirtyTwoBitsOfSecondsKeepTheBarInStep) {
    // Two crafted files of 1,440,000,000 s each: 2,880,000,000 s in all. (The
    // pauses keep the figure in a read of its own: one cut by a read's end
    // gives no event, and the last report follows it.)
    const std::string body =
        "duration 400000:00:00.00\nconvert: sleep 300\nconvert: progress sec 720000000 1 1\nconvert: sleep 500\n";
    const std::vector<std::string> files = {Media("a.flv", body), Media("b.flv", body)};
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        EXPECT_EQ(Column(dlg.JobStore, 1), std::vector<std::string>(2, "1440000000"));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        int lower = -1, upper = -1;
        fake.ProgressGetRange(dlg, IDC_PROGRESS, lower, upper);
        EXPECT_EQ(lower, 0);
        EXPECT_GT(upper, 1'000'000'000);  // the whole run, scaled into the bar
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.JobList.GetItemText(0, 2) == "50%"; }, 10s));
        EXPECT_NEAR(fake.ProgressGetPos(dlg, IDC_PROGRESS), upper / 4, 2);
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.JobList.GetItemText(0, 2) == "Done"; }, 10s));
        EXPECT_NEAR(fake.ProgressGetPos(dlg, IDC_PROGRESS), upper / 2, 2);
        ASSERT_TRUE(WaitRunEnd(dlg));
        EXPECT_EQ(fake.ProgressGetPos(dlg, IDC_PROGRESS), upper);
    });
}

// Yes, but the desktop cannot open the folder: the user is told.
TEST_F(Conversion, AnOutputFolderTheDesktopCannotOpenIsSaidSo) {
    const std::string clip = Clip("a.flv", "00:00:05.00");
    fake.PushMessageBoxAnswer(fw::IDYES);
    fake.openingFails = true;
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {clip}));
        ASSERT_TRUE(Convert(dlg));
    });
    EXPECT_EQ(fake.openedDocuments, std::vector<std::string>{Out("")});
    ASSERT_EQ(MessageTexts(),
              (std::vector<std::string>{"Task completed! Open the output folder now?",
                                        "The output folder could not be opened:\r\n" + Out("")}));
}

TEST_F(Conversion, WhenEveryRowFailsTheFolderIsNotOffered) {
    const std::vector<std::string> files = {
        Media("x.flv", "duration 00:00:05.00\nconvert: exit 1\n"),
        Media("y.flv", "duration 00:00:05.00\nconvert: exit 1\n")};
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        ASSERT_TRUE(Convert(dlg));
    });
    ASSERT_EQ(fake.messageBoxes.size(), 1u);
    EXPECT_EQ(fake.messageBoxes[0].text,
              "None of the 2 files could be converted! Point at a row to see why.");
    EXPECT_EQ(fake.messageBoxes[0].caption, "Warning");
    EXPECT_EQ(fake.messageBoxes[0].type, fw::MB_ICONINFORMATION);
    EXPECT_TRUE(fake.openedDocuments.empty());
}

// Everything a run counts (failed rows, seconds, the row being converted)
// starts afresh with each run: a second run in the same window, without a
// failure, ends with its own message, its own row notes and a full bar.
TEST_F(Conversion, EachRunCountsOnlyItself) {
    const std::string a = Clip("a.flv", "00:00:10.00");
    const std::string b = Media("b.flv", "duration 00:00:20.00\nconvert: exit 1\n");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a, b}));
        ASSERT_TRUE(Convert(dlg));
        ASSERT_EQ(MessageTexts(),
                  std::vector<std::string>{
                      "Task completed, but 1 of 2 files failed! Open the output folder now?"});
        EXPECT_NE(fake.ListGetItemNote(dlg, IDC_JOBLIST, 1), "");
        // The second file mended; the same queue converted again.
        testutil::WriteFile(b, "#fake-encoder\nduration 00:00:20.00\n");
        fake.messageBoxes.clear();
        ASSERT_TRUE(Convert(dlg));
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>{"Task completed! Open the output folder now?"});
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Renamed", "Done"}));
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 1), "");  // the earlier reason is gone
        int lower = -1, upper = -1;
        fake.ProgressGetRange(dlg, IDC_PROGRESS, lower, upper);
        EXPECT_EQ(upper, 30);
        EXPECT_EQ(fake.ProgressGetPos(dlg, IDC_PROGRESS), 30);
        EXPECT_EQ(dlg.m_currentRow, 2);
    });
}
