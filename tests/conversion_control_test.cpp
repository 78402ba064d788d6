// The conversion run under the user's hand and beside other programs: Stop
// and a new start, events of a stopped run, a second instance, a start
// refused, closing refused during a run, the About box during a run.
#include <string>
#include <vector>

#include "tests/conversion_fixture.h"

using namespace std::chrono_literals;

// The Start button is also the Stop button: the same control id is clicked to begin the run and
// again to end it. Both runs write into the same folder, so what the stopped run left there
// decides the statuses and names of the second.
TEST_F(Conversion, StopDuringTheSecondOfThreeAndStartAgain) {
    const std::string a = Clip("a.flv", "00:00:10.00");
    // After reporting 5 of its 20 seconds (25%) this clip hangs, so the run cannot get past it by
    // itself and the Stop always lands in the second file.
    const std::string b = Media("b.flv",
                                "duration 00:00:20.00\nconvert: output full\n"
                                "convert: progress sec 5 1 1\nconvert: hang\n");
    const std::string c = Clip("c.flv", "00:00:30.00");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a, b, c}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        // Seeing 25% in row 1 also proves that the first file is over, as the rows are converted
        // in order.
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.JobList.GetItemText(1, 2) == "25%"; }, 10s));
        ASSERT_TRUE(fake.Click(dlg, IDC_START));  // "&Stop"
        fake.DeliverPending();
        EXPECT_FALSE(dlg.m_converting);
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Done", "25%", "Ready"}));
        EXPECT_EQ(dlg.m_btnStart.GetWindowText(), "Start &Converting");
        EXPECT_TRUE(dlg.m_btnAdd.IsWindowEnabled());
        EXPECT_TRUE(fake.messageBoxes.empty());
        EXPECT_FALSE(testutil::Exists(Out("b.mp3")));  // the half-written file is gone

        // A new start converts every row again, from the first.
        testutil::WriteFile(root / testutil::Sep("in/b.flv"),
                            "#fake-encoder\nduration 00:00:20.00\n");
        ASSERT_TRUE(Convert(dlg));
        // a.mp3 survived the stopped run, so the first clip is written as a_1.mp3 and its row says
        // "Renamed". The half-written b.mp3 was removed and c was never reached, so both get their
        // plain names.
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Renamed", "Done", "Done"}));
    });
    // Two conversions in the stopped run (a, b) and three in the next (a, b, c); probes are not
    // counted.
    EXPECT_EQ(Outputs().size(), 5u);
    ExpectWorkingNamesOnly();
    EXPECT_EQ(OutFolder(), (std::vector<std::string>{"a.mp3", "a_1.mp3", "b.mp3", "c.mp3"}));
}

TEST_F(Conversion, EventsOfAStoppedRunAreIgnored) {
    const std::string a = Media("a.flv",
                                "duration 00:00:10.00\nconvert: progress sec 4 1 1\n"
                                "convert: reach 4.00\nconvert: sleep 200\n");
    const std::string b = Media("b.flv", "duration 00:00:20.00\nconvert: hang\n");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a, b}));
        // Must be set before the start: the first file's events then stay in the queue, and Stop
        // can come between their posting and their handling.
        fake.holdPosted = true;
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(WaitForQueuedEvent(ENGINE_FINISHED));  // the first child has reported and ended
        ASSERT_TRUE(fake.Click(dlg, IDC_START));           // Stop, with its events still queued
        fake.holdPosted = false;
        fake.DeliverPending();
        // Its end neither marks the row nor starts the next file; its last
        // figure still shows in its row.
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"40%", "Ready"}));
        EXPECT_FALSE(dlg.m_converting);
        // Only the first file was ever handed to the encoder; a handled end event would have
        // started b and made this 2.
        EXPECT_EQ(Outputs().size(), 1u);

        // During a later run, figures and ends of an earlier run change nothing.
        testutil::WriteFile(a, "#fake-encoder\nduration 00:00:10.00\nconvert: hang\n");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        // Each event carries the number of its run, so one less than the current number stands for
        // an earlier run.
        const std::uint32_t old = dlg.m_runner.CurrentRun() - 1;
        // If accepted, 9 of 10 seconds would turn the row to 90%, and the end event after it would
        // move the run on to row 1.
        dlg.PostMessage(WM_ENGINE_EVENT, MakeEngineWParam(ENGINE_PROGRESS, old), 9);
        dlg.PostMessage(WM_ENGINE_EVENT, MakeEngineWParam(ENGINE_FINISHED, old), 0);
        fake.DeliverPending();
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"40%", "Ready"}));
        EXPECT_EQ(dlg.m_currentRow, 0);
        EXPECT_TRUE(dlg.m_converting);
        // The clip hangs, so the run has to be stopped by hand before the window can close.
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
    });
}

TEST_F(Conversion, ASecondInstanceStartingAndEndingNeverBreaksTheFirst) {
    const std::string clip = Clip("a.flv", "00:00:05.00");
    const std::string encoder = testutil::ReadFile(FAKE_ENCODER_PATH);
    Run([&](CConverterDialog& dlg) {
        ASSERT_EQ(dlg.EngineWorkPath, CopyInDocs());
        {
            // The inner scope destroys the second dialog before the checks below, so its cleanup
            // is covered as well as its start.
            CConverterDialog second;  // another instance of the same user starts and ends
            EXPECT_NE(second.EngineWorkPath, CopyInDocs());
            EXPECT_EQ(testutil::ReadFile(second.EngineWorkPath), encoder);
        }
        EXPECT_EQ(testutil::ReadFile(CopyInDocs()), encoder);
        ASSERT_TRUE(Add(dlg, {clip}));
        ASSERT_TRUE(Convert(dlg));
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>{"Done"});
        EXPECT_TRUE(testutil::Exists(Out("a.mp3")));
    });
}

TEST_F(Conversion, StartIsRefusedWithoutFilesOrFolder) {
    const std::string a = Clip("a.flv", "00:00:10.00");
    // A path that exists but is a file, to be refused just like a missing one.
    testutil::WriteFile(root / testutil::Sep("out/a-file"), "x");
    Run([&](CConverterDialog& dlg) {
        const std::string before = dlg.OutputDir;
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(Add(dlg, {a}));
        for (const std::string& box : {root / "missing", root / testutil::Sep("out/a-file")}) {
            fake.TypeText(dlg, IDC_OUTPUTDIR, box);
            ASSERT_TRUE(fake.Click(dlg, IDC_START));
        }
        // Fatal on a mismatch, because the lines below index three boxes: one for the empty queue,
        // two for the bad folders.
        ASSERT_EQ(fake.messageBoxes.size(), 3u);
        EXPECT_EQ(fake.messageBoxes[0].text, "No flv file added!");
        EXPECT_EQ(fake.messageBoxes[1].text, "The output directory does not exists!");
        EXPECT_EQ(fake.messageBoxes[2].text, "The output directory does not exists!");
        for (const auto& m : fake.messageBoxes) {
            EXPECT_EQ(m.caption, "Warning");
            EXPECT_EQ(m.type, fw::MB_ICONINFORMATION);
        }
        EXPECT_FALSE(dlg.m_converting);
        EXPECT_EQ(dlg.m_btnStart.GetWindowText(), "Start &Converting");
        // A refused folder is not taken over as the output folder.
        EXPECT_EQ(dlg.OutputDir, before);
    });
}

TEST_F(Conversion, ClosingIsRefusedDuringARunWhichGoesOn) {
    // The pause keeps the encoder busy while the close box is clicked.
    const std::string a = Media("a.flv", "duration 00:00:10.00\nconvert: sleep 300\n");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        fake.ClickCloseBox(dlg);
        EXPECT_FALSE(dlg.IsEnding());
        ASSERT_TRUE(WaitRunEnd(dlg));
        EXPECT_EQ(dlg.JobList.GetItemText(0, 2), "Done");
        // The refusal comes first, then the message that ends the run.
        ASSERT_EQ(fake.messageBoxes.size(), 2u);
        EXPECT_EQ(fake.messageBoxes[0].text, "Please stop converting before close!");
    });
}

TEST_F(Conversion, TheRunGoesOnWhileTheAboutBoxIsOpen) {
    const std::string a = Media("a.flv", "duration 00:00:10.00\nconvert: sleep 200\n");
    const std::string b = Clip("b.flv", "00:00:10.00");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a, b}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        // Queued before the menu command, which does not return until the box is closed.
        fake.PushModalScript([&](fw::CDialog& about) {
            // Not fatal on purpose of the next step: a failed wait must still reach Escape, or the
            // box would stay open.
            EXPECT_TRUE(WaitRunEnd(dlg));  // events are handled inside the box's own loop
            fake.PressEscape(about);
        });
        ASSERT_TRUE(fake.ChooseSystemMenu(dlg, IDM_ABOUTBOX));
        // Nothing is pumped after the box closes, so the end of a and the whole of b were handled
        // while it was open.
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Done", "Done"}));
    });
}
