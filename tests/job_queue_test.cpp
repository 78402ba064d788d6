// Adding, removing and clearing files, and probing each one, with the fake
// encoder standing in for the real one.

#include <filesystem>
#include <set>
#include <thread>

#include "tests/job_fixture.h"

using JobQueue = JobFixture;

TEST_F(JobQueue, ReadableFileBecomesAReadyRow) {
    const std::string clip = Clip("talk.flv", "00:03:25.50");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {clip}));
        EXPECT_EQ(Column(dlg.JobStore, 0), std::vector<std::string>{clip});
        EXPECT_EQ(Column(dlg.JobStore, 1), std::vector<std::string>{"205"});
        EXPECT_EQ(Column(dlg.JobList, 0), std::vector<std::string>{"talk.flv"});
        EXPECT_EQ(Column(dlg.JobList, 1), std::vector<std::string>{root / testutil::Sep("in/")});
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>{"Ready"});
        EXPECT_TRUE(fake.messageBoxes.empty());
        EXPECT_EQ(fake.openFileFilters, std::vector<std::string>{
                                            "Flv files(*.flv;*.f4v)|*.flv;*.f4v|Mp4 files(*.mp4;"
                                            "*.m4v)|*.mp4;*.m4v|All files(*.*)|*.*||"});
    });
}

// Every byte of a chosen path is part of it: blanks at either end of a name
// or of a folder's name are kept.
#ifndef _WIN32
// A name may begin or end with a blank on Linux (Windows allows neither).
TEST_F(JobQueue, PathsAreTakenExactlyAsChosen) {
    std::filesystem::create_directory(root / testutil::Sep("in/Talks "));
    const std::vector<std::string> files = {Clip("talk.flv ", "00:00:05.00"),
                                            Clip(" lead.flv", "00:00:06.00"),
                                            Clip("Talks /inner.flv", "00:00:07.00")};
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        EXPECT_TRUE(fake.messageBoxes.empty());
        EXPECT_EQ(Column(dlg.JobStore, 0), files);
        EXPECT_EQ(Column(dlg.JobList, 0),
                  (std::vector<std::string>{"talk.flv ", " lead.flv", "inner.flv"}));
        EXPECT_EQ(dlg.JobList.GetItemText(2, 1), root / testutil::Sep("in/Talks /"));
    });
}
#endif

TEST_F(JobQueue, FilesThatCannotBeMeasuredAreDroppedAndTheRestKeepTheirOrder) {
    const std::vector<std::string> files = {
        Clip("a.flv", "00:00:10.00"),
        Media("text.flv", "this is no media"),          // no duration at all
        Clip("one.mp4", "00:00:01.00"),                 // exactly one second: kept
        Clip("short.m4v", "00:00:00.05"),               // under one second: one second
        root / testutil::Sep("in/missing.flv"),                        // gone before it was measured
        Clip("long.f4v", "123:04:05.00"),               // a hundred hours and more
        Media("late.flv", "banner 6000\nduration 00:01:40.00\n"),  // after a long header
    };
    testutil::WriteFile(root / testutil::Sep("in/text.flv"), "this is no media");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        EXPECT_EQ(Column(dlg.JobList, 0),
                  (std::vector<std::string>{"a.flv", "one.mp4", "short.m4v", "long.f4v", "late.flv"}));
        EXPECT_EQ(Column(dlg.JobStore, 1), (std::vector<std::string>{"10", "1", "1", "443045", "100"}));
        EXPECT_EQ(Column(dlg.JobStore, 0),
                  (std::vector<std::string>{files[0], files[2], files[3], files[5], files[6]}));
        EXPECT_EQ(MessageTexts(),
                  (std::vector<std::string>{"Failed to load: " + files[1], "Failed to load: " + files[4]}));
        for (const auto& m : fake.messageBoxes) {
            EXPECT_EQ(m.caption, "Warning");
            EXPECT_EQ(m.type, fw::MB_ICONINFORMATION);
        }
    });
}

TEST_F(JobQueue, WithoutTheEncoderEveryFileFailsInOrderAndTheListsStayAsTheyWere) {
    const std::string kept = Clip("kept.flv", "00:00:05.00");
    const std::vector<std::string> files = {Clip("x.flv", "00:00:05.00"), Clip("y.flv", "00:00:06.00"),
                                            Clip("z.flv", "00:00:07.00")};
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {kept}));
        TakeTheEncoderAway(dlg);
        ASSERT_TRUE(Add(dlg, files));
        EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Failed to load: " + files[0],
                                                            "Failed to load: " + files[1],
                                                            "Failed to load: " + files[2]}));
        EXPECT_EQ(Column(dlg.JobStore, 0), std::vector<std::string>{kept});
        EXPECT_EQ(Column(dlg.JobList, 0), std::vector<std::string>{"kept.flv"});
    });
}

TEST_F(JobQueue, WithoutAnEncoderCopyTheUserIsToldOnceWhy) {
    std::filesystem::remove(root / testutil::Sep("prog/ra3Zidoz2.dll"));  // no encoder shipped
    const std::vector<std::string> files = {Clip("x.flv", "00:00:05.00"), Clip("y.flv", "00:00:06.00")};
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        // The system's own words for a missing file end the message.
        const std::string start =
            "The encoder could not be prepared: " + root / testutil::Sep("prog/ra3Zidoz2.dll") + ": ";
        ASSERT_EQ(MessageTexts().size(), 1u);
        EXPECT_EQ(MessageTexts()[0].rfind(start, 0), 0u) << MessageTexts()[0];
#ifndef _WIN32
        EXPECT_EQ(MessageTexts()[0], start + "No such file or directory");
#endif
        EXPECT_EQ(fake.messageBoxes.at(0).caption, "Warning");
        EXPECT_EQ(dlg.JobStore.GetItemCount(), 0);
        EXPECT_TRUE(fake.Control(dlg, IDC_ADD).enabled);
        EXPECT_TRUE(fake.Control(dlg, IDC_START).enabled);
    });
}

TEST_F(JobQueue, ThousandsOfFilesThatCannotStartDoNotDeepenTheStack) {
    // An encoder copy that the system refuses to run.
    testutil::WriteFile(root / "not-a-program", "not a program\n");
    ShipEncoder(root / "not-a-program");
    std::vector<std::string> files;
    for (int i = 0; i < 3000; ++i) files.push_back(root / testutil::Sep("in/f" + std::to_string(i) + ".flv"));
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        EXPECT_EQ(fake.messageBoxes.size(), 3000u);
        EXPECT_EQ(fake.messageBoxes.back().text, "Failed to load: " + files.back());
        EXPECT_EQ(dlg.JobStore.GetItemCount(), 0);
    });
}

// Duplicates are the paths the file system takes for one name: byte for
// byte on POSIX, where "A.flv" is another file; in any letter case on
// Windows, where it is the same one.
TEST_F(JobQueue, DuplicatesAreRefusedAsTheFileSystemComparesNames) {
    const std::string a = Clip("a.flv", "00:00:05.00");
    const std::string c = Clip("c.flv", "00:00:06.00");
#ifdef _WIN32
    const std::string upper = root / "in\\A.FLV";
    const bool sameFile = true;
#else
    const std::string upper = Clip("A.flv", "00:00:07.00");
    const bool sameFile = false;
#endif
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a}));
        // Already queued, twice in one selection, and the same name in
        // another letter case.
        ASSERT_TRUE(Add(dlg, {a, c, c, upper}));
        std::vector<std::string> rows = {"a.flv", "c.flv"};
        if (!sameFile) rows.push_back("A.flv");
        EXPECT_EQ(Column(dlg.JobList, 0), rows);
        ASSERT_EQ(fake.messageBoxes.size(), sameFile ? 3u : 2u);
        EXPECT_EQ(fake.messageBoxes[0].text, "The file:\r\n" + a + "\r\nhas already been added!");
        EXPECT_EQ(fake.messageBoxes[1].text, "The file:\r\n" + c + "\r\nhas already been added!");
        if (sameFile) {
            EXPECT_EQ(fake.messageBoxes[2].text,
                      "The file:\r\n" + upper + "\r\nhas already been added!");
        }
        EXPECT_EQ(fake.messageBoxes[0].caption, "Warning");
        EXPECT_EQ(fake.messageBoxes[0].type, fw::MB_OK);  // no icon

        // Only duplicates: messages, then the window as before.
        fake.messageBoxes.clear();
        ASSERT_TRUE(Add(dlg, {a, c}));
        EXPECT_EQ(fake.messageBoxes.size(), 2u);
        EXPECT_EQ(dlg.JobList.GetItemCount(), static_cast<int>(rows.size()));
        EXPECT_EQ(dlg.JobStore.GetItemCount(), static_cast<int>(rows.size()));
        EXPECT_TRUE(dlg.m_btnAdd.IsWindowEnabled());
    });
}

TEST_F(JobQueue, CancellingTheFileDialogChangesNothing) {
    Run([&](CConverterDialog& dlg) {
        bool lockedWhileOpen = true;
        fake.onOpenFileDialog = [&] { lockedWhileOpen = !dlg.m_btnStart.IsWindowEnabled(); };
        ASSERT_TRUE(fake.Click(dlg, IDC_ADD));  // no answer queued: cancel
        EXPECT_FALSE(lockedWhileOpen);
        EXPECT_TRUE(dlg.m_btnStart.IsWindowEnabled());
        EXPECT_TRUE(dlg.m_btnAdd.IsWindowEnabled());
        EXPECT_EQ(dlg.JobStore.GetItemCount(), 0);
        EXPECT_EQ(fake.openFileFilters.size(), 1u);
    });
}

// Removing, clearing and a file dropped for failing to load keep the two
// lists in step, and the duplicate rule with them: what left the queue may
// be added again, what stays is refused.
TEST_F(JobQueue, RemoveAndClearKeepTheTwoListsInStep) {
    std::vector<std::string> files;
    for (const char* n : {"0.flv", "1.flv", "2.flv", "3.flv", "4.flv"}) {
        files.push_back(Clip(n, "00:00:0" + std::string(1, n[0] + 1) + ".00"));
    }
    const std::string bad = Media("bad.flv", "exit 1\n");
    const auto refused = [&] {
        std::vector<std::string> paths;
        for (const auto& box : fake.messageBoxes) {
            if (box.text.find("has already been added") != std::string::npos) {
                paths.push_back(box.text.substr(11, box.text.find("\r\nhas") - 11));
            }
        }
        fake.messageBoxes.clear();
        return paths;
    };
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        ASSERT_TRUE(fake.Click(dlg, IDC_REMOVE));  // nothing selected: nothing happens
        EXPECT_EQ(dlg.JobList.GetItemCount(), 5);
        ASSERT_TRUE(fake.SelectRows(dlg, IDC_JOBLIST, {0, 2, 4}));
        ASSERT_TRUE(fake.Click(dlg, IDC_REMOVE));
        EXPECT_EQ(Column(dlg.JobList, 0), (std::vector<std::string>{"1.flv", "3.flv"}));
        EXPECT_EQ(Column(dlg.JobStore, 0), (std::vector<std::string>{files[1], files[3]}));
        EXPECT_EQ(Column(dlg.JobStore, 1), (std::vector<std::string>{"2", "4"}));
        // The removed ones come back; the kept ones are refused. A file that
        // failed to load left the queue too.
        ASSERT_TRUE(Add(dlg, {files[0], files[1], bad}));
        EXPECT_EQ(refused(), std::vector<std::string>{files[1]});
        ASSERT_TRUE(Add(dlg, {bad, files[3]}));
        EXPECT_EQ(refused(), std::vector<std::string>{files[3]});
        EXPECT_EQ(Column(dlg.JobStore, 0), (std::vector<std::string>{files[1], files[3], files[0]}));
        ASSERT_TRUE(fake.Click(dlg, IDC_CLEAR));
        EXPECT_EQ(dlg.JobList.GetItemCount(), 0);
        EXPECT_EQ(dlg.JobStore.GetItemCount(), 0);
        ASSERT_TRUE(fake.Click(dlg, IDC_CLEAR));  // on empty lists too
        ASSERT_TRUE(Add(dlg, files));
        EXPECT_EQ(refused(), std::vector<std::string>{});
        EXPECT_EQ(dlg.JobList.GetItemCount(), 5);
    });
}

TEST_F(JobQueue, ControlsDuringAndAfterProbing) {
    const std::string slow = Media("slow.flv", "sleep 300\nduration 00:00:09.00\n");
    for (bool defaults : {true, false}) {
        SCOPED_TRACE(defaults ? "default settings ticked" : "unticked");
        Run([&](CConverterDialog& dlg) {
            if (!defaults) {
                ASSERT_TRUE(fake.Click(dlg, IDC_DEFAULTSETTINGS));
            }
            fake.openFileAnswers.push_back(std::vector<std::string>{slow});
            ASSERT_TRUE(fake.Click(dlg, IDC_ADD));
            // The file is pending: nothing that changes the queue can be used.
            EXPECT_EQ(dlg.JobList.GetItemCount(), 0);
            for (int id : {IDC_START, IDC_ADD, IDC_REMOVE, IDC_CLEAR, IDC_EXIT, IDC_BITRATE,
                           IDC_MONO, IDC_DEFAULTSETTINGS, IDC_OUTPUTDIR}) {
                EXPECT_FALSE(fake.Control(dlg, id).enabled) << id;
            }
            EXPECT_TRUE(fake.Control(dlg, IDC_MOREDOWNLOADS).enabled);
            ASSERT_TRUE(WaitIdle(dlg));
            EXPECT_EQ(dlg.JobList.GetItemCount(), 1);
            for (int id : {IDC_BITRATE, IDC_FREQUENCY, IDC_MONO, IDC_STEREO}) {
                EXPECT_EQ(fake.Control(dlg, id).enabled, !defaults) << id;
            }
        });
    }
}

TEST_F(JobQueue, ClosingDuringProbingEndsItAtOnceWithoutMessages) {
    const std::string pidfile = root / "probe.pid";
    const std::vector<std::string> files = {
        Media("a.flv", "pidfile " + pidfile + "\nsleep 5000\nduration 00:00:09.00\n"),
        Clip("b.flv", "00:00:05.00"), Clip("c.flv", "00:00:05.00")};
    int pid = -1;
    Run([&](CConverterDialog& dlg) {
        fake.openFileAnswers.push_back(files);
        ASSERT_TRUE(fake.Click(dlg, IDC_ADD));
        for (int i = 0; i < 200 && pid <= 0; ++i) {
            const std::string text = testutil::ReadFile(pidfile);
            if (!text.empty() && text.back() == '\n') pid = std::stoi(text);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fake.ClickCloseBox(dlg);  // allowed: no conversion runs
        EXPECT_TRUE(dlg.IsEnding());
    });
    EXPECT_TRUE(fake.messageBoxes.empty());
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(testutil::ProcessAlive(pid));  // the probe child was ended with the window
    EXPECT_FALSE(testutil::Exists(CopyInDocs()));
}

TEST_F(JobQueue, AnEndArrivingAfterTheWindowStartedClosingIsIgnored) {
    const std::vector<std::string> files = {Clip("a.flv", "00:00:09.00"), Clip("b.flv", "00:00:05.00")};
    Run([&](CConverterDialog& dlg) {
        fake.holdPosted = true;
        fake.openFileAnswers.push_back(files);
        ASSERT_TRUE(fake.Click(dlg, IDC_ADD));
        ASSERT_TRUE(WaitForQueuedEvent(ENGINE_FINISHED));  // the child has ended
        fake.ClickCloseBox(dlg);
        fake.holdPosted = false;
        fake.DeliverPending();  // its ENGINE_FINISHED now changes nothing
        EXPECT_EQ(dlg.JobList.GetItemCount(), 0);
    });
    EXPECT_TRUE(fake.messageBoxes.empty());
}

TEST_F(JobQueue, AProbeThatNeverEndsIsGivenUpAndTheNextIsMeasured) {
    const std::string stuck = Media("stuck.flv", "probe: hang\n");
    const std::string good = Clip("good.flv", "00:00:07.00");
    Run([&](CConverterDialog& dlg) {
        fake.openFileAnswers.push_back(std::vector<std::string>{stuck, good});
        ASSERT_TRUE(fake.Click(dlg, IDC_ADD));
        // The stuck file's probe runs, with its time limit.
        const fw::UINT timer = dlg.m_probeTimer;
        ASSERT_NE(timer, 0u);
        EXPECT_EQ(fake.timers.at({dlg.GetSafeHwnd(), timer}), 30000u);
        fake.DeliverPending();
        EXPECT_FALSE(dlg.m_btnStart.IsWindowEnabled());
        // The time runs out: that file is reported, the next one measured.
        ASSERT_TRUE(fake.FireTimer(dlg, timer));
        ASSERT_TRUE(WaitIdle(dlg));
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Failed to load: " + stuck});
        EXPECT_EQ(Column(dlg.JobStore, 0), std::vector<std::string>{good});
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>{"Ready"});
        EXPECT_TRUE(fake.timers.empty());  // no time limit left running
        EXPECT_TRUE(dlg.m_btnAdd.IsWindowEnabled());
    });
}

// Files named on the command line (the desktop's "Open with") are queued
// through the Add button's path once the window runs: only the four kinds,
// duplicates refused, each measured, unreadable ones reported.
TEST_F(JobQueue, FilesGivenAtStartAreQueuedLikeAddedOnes) {
    const std::string talk = Clip("talk.flv", "00:00:05.00");
#ifdef _WIN32
    const std::string odd = Clip("a b Ünï.mp4", "00:00:06.00");
#else
    const std::string odd = Clip("a b \"q\" Ünï.mp4", "00:00:06.00");
#endif
    const std::string upper = Clip("LOUD.M4V", "00:00:07.00");
    const std::string notes = root / testutil::Sep("in/notes.txt");
    testutil::WriteFile(notes, "not a video");
    const std::string missing = root / testutil::Sep("in/missing.flv");
    // A relative name is taken from the current folder (the test's own,
    // put back afterwards).
    struct CurrentFolder {
        explicit CurrentFolder(const std::string& folder) : old(std::filesystem::current_path()) {
            std::filesystem::current_path(std::filesystem::u8path(folder));
        }
        ~CurrentFolder() { std::filesystem::current_path(old); }
        std::filesystem::path old;
    } inFolder(root / "in");
    const std::string relative = "LOUD.M4V";
    const std::string oddName = odd.substr(odd.rfind(testutil::kSeparator) + 1);
    app.m_commandLineFiles = {talk, odd, notes, talk, missing, relative};
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(fake.PumpUntil(
            [&] {
                return !fw::HasPostedMessages() && dlg.m_btnStart.IsWindowEnabled() &&
                       dlg.JobList.GetItemCount() > 0;
            },
            std::chrono::seconds(20)));
        EXPECT_EQ(Column(dlg.JobList, 0), (std::vector<std::string>{"talk.flv", oddName, "LOUD.M4V"}));
        ASSERT_EQ(dlg.JobStore.GetItemCount(), 3);
        EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(dlg.JobStore.GetItemText(2, 0)),
                                                std::filesystem::u8path(upper)));
        EXPECT_EQ(MessageTexts(),
                  (std::vector<std::string>{
                      "The file:\r\n" + notes + "\r\nis not a Flash video or MP4 file (.flv, .f4v, .mp4, .m4v)!",
                      "The file:\r\n" + talk + "\r\nhas already been added!", "Failed to load: " + missing}));
    });
    app.m_commandLineFiles.clear();
}

// With no files given, nothing is queued and nothing is said.
TEST_F(JobQueue, NoFilesGivenAtStartChangesNothing) {
    Run([&](CConverterDialog& dlg) {
        EXPECT_FALSE(fw::HasPostedMessages());
        EXPECT_EQ(dlg.JobStore.GetItemCount(), 0);
        EXPECT_TRUE(fake.messageBoxes.empty());
    });
}

// Files and folders dropped on the window: files as given, the accepted
// files directly in each folder, everything else named in a message; a drop
// during a conversion is refused like the Add button.
TEST_F(JobQueue, DroppedFilesAndFoldersAreQueuedLikeAddedOnes) {
    namespace fs = std::filesystem;
    const std::string talk = Clip("talk.flv", "00:00:05.00");
    const std::string folder = root / testutil::Sep("in/folder");
    fs::create_directories(fs::u8path(folder + testutil::kSeparator + "sub"));
    const std::string a = Clip("folder/a.flv", "00:00:06.00");
    const std::string b = Clip("folder/b.MP4", "00:00:07.00");
    Clip("folder/sub/deeper.flv", "00:00:08.00");                           // not taken: one level only
    testutil::WriteFile(folder + testutil::kSeparator + "readme.txt", "x");  // left alone
    const std::string empty = root / testutil::Sep("in/empty");
    fs::create_directories(fs::u8path(empty));
    const std::string notes = root / testutil::Sep("in/notes.txt");
    testutil::WriteFile(notes, "not a video");
    const std::string missing = root / testutil::Sep("in/missing.flv");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(fake.Drop(dlg, {talk, folder, notes, talk, missing, empty}));
        ASSERT_TRUE(WaitIdle(dlg));
        EXPECT_EQ(Column(dlg.JobStore, 0), (std::vector<std::string>{talk, a, b}));
        EXPECT_EQ(MessageTexts(),
                  (std::vector<std::string>{
                      "The folder:\r\n" + empty + "\r\nholds no Flash video or MP4 file (.flv, .f4v, .mp4, .m4v)!",
                      "The file:\r\n" + notes + "\r\nis not a Flash video or MP4 file (.flv, .f4v, .mp4, .m4v)!",
                      "The file:\r\n" + talk + "\r\nhas already been added!", "Failed to load: " + missing}));

        // While a conversion runs, a drop changes nothing.
        fake.messageBoxes.clear();
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "in");
        const std::string slow = Media("slow.flv", "duration 00:00:09.00\nconvert: hang\n");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(dlg.m_converting);
        ASSERT_TRUE(fake.Drop(dlg, {slow}));
        EXPECT_EQ(dlg.JobStore.GetItemCount(), 3);
        EXPECT_TRUE(fake.messageBoxes.empty());
        ASSERT_TRUE(fake.Click(dlg, IDC_START));  // Stop
    });
}
