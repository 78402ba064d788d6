// What goes wrong in a conversion run: a failure is never reported as
// success, an old MP3 stays whole until the new one is done, a full disk
// stops the run where it can go on from, an MP3 short of its source is
// kept and says so, an encoder that cannot start fails its row alone.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/conversion_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every way a row can fail: it says "Failed", gives its reason as its note,
// leaves nothing under its output name, and the end of the run says how
// many failed.
TEST_F(Conversion, AFailureIsNeverReportedAsSuccess) {
    fs::create_directory(Out("occupied.mp3"));  // a folder where the output would go
    struct Case {
        const char* name;
        std::string body;
        std::string reason;
    } cases[] = {
        {"exit1.flv", "convert: output full\nconvert: exit 1\n",
         "The encoder ended with exit code 1"},
#ifdef _WIN32
        {"crash.flv", "convert: output full\nconvert: crash\n",
         "The encoder was ended by exception 0xC0000005"},
#else
        {"crash.flv", "convert: output full\nconvert: crash\n",
         "The encoder was ended by signal 11"},
#endif
        // (Its working file was made for it, empty.)
        {"nooutput.flv", "convert: output none\n",
         Out("nooutput.mp3") + ": the encoder wrote nothing"},
        {"empty.flv",
         "convert: stderr Output file #0 does not contain any stream\\n\nconvert: output empty\n"
         "convert: exit 1\n",
         "Output file #0 does not contain any stream"},
        {"emptyok.flv", "convert: output empty\n",
         Out("emptyok.mp3") + ": the encoder wrote nothing"},
        {"full.flv",
         "convert: output full\nconvert: progress sec 1 1 2\n"
         "convert: stderr av_interleaved_write_frame(): Input/output error\\nConversion "
         "failed!\\n\n"
         "convert: exit 1\n",
         "av_interleaved_write_frame(): Input/output error"},
        // The encoder says its output failed, yet ends with status 0 after
        // its summary.
        {"trailer.flv",
         "convert: output full\n"
         "convert: stderr Error writing trailer of out.mp3: Input/output error\\n\n",
         "Error writing trailer of out.mp3: Input/output error"},
        {"emptyresult.flv",
         "convert: output full\n"
         "convert: stderr Output file is empty, nothing was encoded (check -ss / -t / -frames "
         "parameters if used)\\n\n",
         "Output file is empty, nothing was encoded"},
        // Its working file was changed once the encoder was done: it is no
        // conversion, and it never takes the MP3's name.
        {"replaced.flv", "convert: replaceoutput 5000\n",
         Out("replaced.mp3") + ": the file there is not the one the encoder wrote (it wrote 1 kB, "
                               "the file has 4 kB)"},
        {"occupied.flv", "",
         Out("occupied.mp3") +
             ": the name is taken by a folder"},
        // Ended from outside with status 0 halfway: a cut-off file.
        {"cutoff.flv", "convert: output full\nconvert: progress sec 1 1 3\nconvert: exit 0\n",
         "The encoder ended before the end of the file"},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        files.push_back(Media(c.name, "duration 00:00:10.00\n" + c.body));
        files.push_back(Clip(std::string("good_") + c.name, "00:00:05.00"));
    }
    fake.PushMessageBoxAnswer(fw::IDNO);
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        ASSERT_TRUE(fake.Click(dlg, IDC_OVERWRITE));  // cannot remove the folder either
        ASSERT_TRUE(Convert(dlg));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            const int row = static_cast<int>(2 * i);
            EXPECT_EQ(dlg.JobList.GetItemText(row, 2), "Failed");
            EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, row), cases[i].reason);
            EXPECT_EQ(dlg.JobList.GetItemText(row + 1, 2), "Done");
            EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, row + 1), "");
        }
        EXPECT_EQ(fake.ProgressGetPos(dlg, IDC_PROGRESS), 15 * static_cast<int>(std::size(cases)));
    });
    ASSERT_FALSE(fake.messageBoxes.empty());
    EXPECT_EQ(fake.messageBoxes.back().text,
              "Task completed, but 11 of 22 files failed! Open the output folder now?");
    EXPECT_TRUE(fake.openedDocuments.empty());  // answered No
    // No failed row leaves a file under its name for a later run to skip.
    for (const char* name : {"exit1", "crash", "nooutput", "empty", "emptyok", "full", "cutoff",
                             "trailer", "emptyresult"}) {
        EXPECT_FALSE(testutil::Exists(Out(std::string(name) + ".mp3"))) << name;
    }
    EXPECT_FALSE(testutil::Exists(Out("replaced.mp3")));
    EXPECT_TRUE(os::IsDirectory(Out("occupied.mp3")));
    ExpectWorkingNamesOnly();
}

// With "Overwrite" the old MP3 stays whole while the new one is written,
// and when the run is stopped: the new one replaces it only once whole.
TEST_F(Conversion, OverwriteKeepsTheOldMp3WholeUntilTheNewOneIsDone) {
    const std::string talk = Media("talk.flv",
                                   "duration 00:00:10.00\nconvert: output full\n"
                                   "convert: progress sec 5 1 1\nconvert: sleep 400\n");
    testutil::WriteFile(Out("talk.mp3"), "the old MP3");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {talk}));
        ASSERT_TRUE(fake.Click(dlg, IDC_OVERWRITE));
        for (const bool stop : {true, false}) {
            SCOPED_TRACE(stop ? "stopped" : "run to its end");
            fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
            ASSERT_TRUE(fake.Click(dlg, IDC_START));
            ASSERT_TRUE(fake.PumpUntil([&] { return dlg.JobList.GetItemText(0, 2) == "50%"; }, 10s));
            EXPECT_EQ(testutil::ReadFile(Out("talk.mp3")), "the old MP3");
            if (stop) {
                ASSERT_TRUE(fake.Click(dlg, IDC_START));  // "&Stop"
                fake.DeliverPending();
                EXPECT_EQ(testutil::ReadFile(Out("talk.mp3")), "the old MP3");
            } else {
                ASSERT_TRUE(WaitRunEnd(dlg));
                EXPECT_EQ(dlg.JobList.GetItemText(0, 2), "Overwritten");
                EXPECT_NE(testutil::ReadFile(Out("talk.mp3")).find("fake mp3"), std::string::npos);
            }
            EXPECT_EQ(OutFolder(), std::vector<std::string>{"talk.mp3"});
        }
    });
}

// The output's disk fills up during a batch: that file fails with the
// encoder's words, its cut-off MP3 goes, and the run ends there instead of
// writing into a full disk for every file left; the message says what
// became of each row, the untried ones (which keep an earlier run's
// statuses) included, and offers no folder. Starting again, as it says,
// goes on from the row that failed: no file is converted twice; a run after
// that starts at the first row again.
TEST_F(Conversion, TheRunStopsAtAFullDiskAndGoesOnFromThereWhenStartedAgain) {
    const std::vector<std::string> files = {
        Clip("a.flv", "00:00:05.00"),
        Media("b.flv",
              "duration 00:00:10.00\nconvert: output full\nconvert: progress sec 1 1 2\n"
              "convert: stderr Error writing trailer of b.mp3: No space left on device\\n\n"),
        Clip("c.flv", "00:00:05.00"), Clip("d.flv", "00:00:05.00")};
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        // An earlier run ended with every row converted.
        for (int row = 0; row < 4; ++row) dlg.JobList.SetItemText(row, 2, "Done");
        ASSERT_TRUE(Convert(dlg));
        EXPECT_EQ(dlg.JobList.GetItemText(0, 2), "Done");
        EXPECT_EQ(dlg.JobList.GetItemText(1, 2), "Failed");
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 1),
                  "Error writing trailer of b.mp3: No space left on device");
        EXPECT_EQ(dlg.JobList.GetItemText(2, 2), "Done");  // the earlier run's
        EXPECT_EQ(fake.GetControlText(dlg, IDC_START), "Start &Converting");
        EXPECT_TRUE(fake.IsControlEnabled(dlg, IDC_ADD));
        EXPECT_EQ(Outputs().size(), 2u);
        ExpectWorkingNamesOnly();
        EXPECT_EQ(OutFolder(), std::vector<std::string>{"a.mp3"});
        ASSERT_EQ(fake.messageBoxes.size(), 1u);
        EXPECT_EQ(
            fake.messageBoxes[0].text,
            "The disk of the output folder is full, so the run stopped at file 2 of 4!\r\n"
            "1 converted, 1 failed, 2 not tried.\r\n"
            "Free some space there, or choose another output folder, and start again: the run "
            "goes on from file 2.");
        EXPECT_EQ(fake.messageBoxes[0].caption, "Warning");
        EXPECT_TRUE(fake.openedDocuments.empty());

        // Space made: started again, the run goes on from b; a is not
        // written a second time (as a_1.mp3), and the bar counts it done.
        Media("b.flv", "duration 00:00:10.00\n");
        fake.desktop.calls.clear();
        ASSERT_TRUE(Convert(dlg));
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>(4, "Done"));
        EXPECT_EQ(Outputs().size(), 5u);
        EXPECT_EQ(OutFolder(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
        ASSERT_FALSE(fake.desktop.calls.empty());
        EXPECT_EQ(fake.desktop.calls.front(), "progress 5/25");
        EXPECT_EQ(fake.messageBoxes.back().text, "Task completed! Open the output folder now?");

        // A run after that converts every row again.
        ASSERT_TRUE(Convert(dlg));
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>(4, "Renamed"));
        EXPECT_EQ(Outputs().size(), 9u);
    });
}

// After a stop at a full disk, the queue may change before the next start:
// removed rows above the one that failed move it up, a removed failed row
// gives its place to the next, rows below change nothing, and Clear starts
// afresh. Each file is converted once all the same.
TEST_F(Conversion, RemoveAndClearAfterAFullDiskKeepTheResumeInStep) {
    struct Case {
        const char* name;
        std::set<int> removed;  // rows selected for Remove; none: Clear, then add again
        std::vector<std::string> converted;  // by the next start, in order
    } cases[] = {
        {"a row above", {0}, {"b", "c", "d"}},
        {"the row that failed", {1}, {"c", "d"}},
        {"a row below", {3}, {"b", "c"}},
        {"above and the row that failed", {0, 1}, {"c", "d"}},
        {"the row that failed and every one after", {1, 2, 3}, {}},
        {"Clear", {}, {"a", "b", "c", "d"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(root / "out");
        fs::create_directory(root / "out");
        const std::vector<std::string> files = {
            Clip("a.flv", "00:00:05.00"),
            Media("b.flv", "duration 00:00:10.00\nconvert: output full\n"
                           "convert: stderr Error writing trailer of b.mp3: No space left on device\\n\n"),
            Clip("c.flv", "00:00:05.00"), Clip("d.flv", "00:00:05.00")};
        Run([&](CConverterDialog& dlg) {
            ASSERT_TRUE(Add(dlg, files));
            ASSERT_TRUE(Convert(dlg));
            ASSERT_EQ(dlg.JobList.GetItemText(1, 2), "Failed");
            Media("b.flv", "duration 00:00:10.00\n");  // space made
            if (k.removed.empty()) {
                ASSERT_TRUE(fake.Click(dlg, IDC_CLEAR));
                ASSERT_TRUE(Add(dlg, files));
            } else {
                ASSERT_TRUE(fake.SelectRows(dlg, IDC_JOBLIST, k.removed));
                ASSERT_TRUE(fake.Click(dlg, IDC_REMOVE));
            }
            fs::remove_all(root / "log");
            fs::create_directory(root / "log");
            fake.messageBoxes.clear();
            ASSERT_TRUE(Convert(dlg));
            std::vector<std::string> converted;
            for (const auto& r : Runs()) {
                if (IsProbe(r)) continue;
                const std::string& in = *(std::find(r.begin(), r.end(), "-i") + 1);
                const std::string name = in.substr(in.find_last_of("/\\") + 1);
                converted.push_back(name.substr(0, name.size() - 4));
            }
            EXPECT_EQ(converted, k.converted);
            EXPECT_EQ(fake.messageBoxes.size(), 1u);  // the run's end, whatever it did
        });
        // No file twice: no numbered name beside the first (Clear starts
        // afresh, as the user asked).
        for (const auto& name : OutFolder()) {
            if (!k.removed.empty()) {
                EXPECT_EQ(name.find('_'), std::string::npos) << name;
            }
        }
    }
}

// An MP3 that holds less sound than its source lasts is kept, and its row
// says so (with the name it was written under, when renamed); the demuxer's
// words that the source is cut off alone, with the whole sound written,
// neither fail the row nor cost its MP3.
TEST_F(Conversion, AnMp3ShortOfItsSourceIsKeptAndItsRowSaysHowMuchItHolds) {
    testutil::WriteFile(Out("short.mp3"), "earlier");
    const std::vector<std::string> files = {
        Media("short.flv", "duration 00:00:20.00\nconvert: reach 00:00:08.00\n"),
        Media("cut.flv",
              "duration 00:00:20.00\nconvert: reach 00:00:08.00\n"
              "convert: stderr [flv @ 0x1] Packet corrupt (stream = 0, dts = 8000).\\n\n"),
        Media("tail.flv",
              "duration 00:00:20.00\n"
              "convert: stderr [flv @ 0x1] Packet corrupt (stream = 0, dts = 19990).\\n\n")};
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        ASSERT_TRUE(Convert(dlg));
        EXPECT_EQ(Column(dlg.JobList, 2),
                  (std::vector<std::string>{"Incomplete", "Incomplete", "Done"}));
        EXPECT_EQ(
            fake.ListGetItemNote(dlg, IDC_JOBLIST, 0),
            "The MP3 holds less sound than the source lasts: 0:08 of 0:20. Written as short_1.mp3");
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 1),
                  "The source file is cut off: the MP3 holds 0:08 of 0:20");
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 2), "");
    });
    for (const char* mp3 : {"short_1.mp3", "cut.mp3", "tail.mp3"})
        EXPECT_TRUE(testutil::Exists(Out(mp3))) << mp3;
    EXPECT_EQ(fake.messageBoxes.back().text,
              "Task completed, but 2 of 3 files are incomplete! Open the output folder now?");
}

TEST_F(Conversion, AnEncoderThatCannotStartFailsItsRowAndTheRunGoesOn) {
    const std::string a = Clip("a.flv", "00:00:10.00");
    const std::string b = Clip("b.flv", "00:00:20.00");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a, b}));
        TakeTheEncoderAway(dlg);
        ASSERT_TRUE(Convert(dlg));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Failed", "Failed"}));
        EXPECT_EQ(dlg.m_btnStart.GetWindowText(), "Start &Converting");
        EXPECT_TRUE(dlg.m_btnAdd.IsWindowEnabled());
    });
}
