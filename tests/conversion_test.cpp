// The conversion run (the exists rule, the audio settings reaching the
// encoder, progress, failures, Stop), with the fake encoder standing in for
// the real one.
#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "jobs/output_names.h"
#include "os/profile.h"
#include "os/working_file.h"
#include "tests/job_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Conversion : public JobFixture {
protected:
    Conversion() {
        fs::create_directory(root / "out");
        fs::create_directory(root / "log");
    }

    std::string Out(const std::string& name) const { return root / testutil::Sep("out/" + name); }
    const testutil::ScopedEnv m_log{"FAKE_ENCODER_LOG", root / "log"};

    // Points the output box at the "out" folder and starts; waits for the end.
    bool Convert(CConverterDialog& dlg) {
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        if (!fake.Click(dlg, IDC_START)) return false;
        return WaitRunEnd(dlg);
    }
    bool WaitRunEnd(CConverterDialog& dlg) {
        return fake.PumpUntil([&] { return !dlg.m_converting; }, 20s);
    }
    // A probe writes the source's metadata text; a conversion, an MP3.
    static bool IsProbe(const std::vector<std::string>& run) {
        return std::find(run.begin(), run.end(), "ffmetadata") != run.end();
    }
    // Argument vectors of every encoder run (probes included), in order.
    std::vector<std::vector<std::string>> Runs() const {
        std::vector<std::vector<std::string>> runs;
        for (int n = 1;; ++n) {
            const std::string path = root / testutil::Sep("log/" + std::to_string(n) + ".args");
            if (!testutil::Exists(path)) break;
            std::vector<std::string> args;
            std::string all = testutil::ReadFile(path), arg;
            for (char c : all) {
                if (c == '\0') {
                    args.push_back(arg);
                    arg.clear();
                } else {
                    arg.push_back(c);
                }
            }
            runs.push_back(args);
        }
        return runs;
    }
    // Output paths of the conversion runs (the probes name none): working
    // names in the output folder, each run its own.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> out;
        for (const auto& r : Runs()) {
            if (!IsProbe(r)) out.push_back(r.back());
        }
        return out;
    }
    // Each conversion's sound, in order: "input: copy", or encoded and how
    // ("input: libmp3lame", "input: libmp3lame 64k 22050 1").
    std::vector<std::string> SoundWays() const {
        std::vector<std::string> ways;
        for (const auto& r : Runs()) {
            if (IsProbe(r)) continue;
            const std::size_t i = std::find(r.begin(), r.end(), "-i") - r.begin();  // then input, options
            std::string way = r[i + 3];
            if (way != "copy" && r[i + 4] == "-ab") {
                way += " " + r[i + 5] + " " + r[i + 7] + " " + r[i + 9];
            }
            ways.push_back(r[i + 1].substr(r[i + 1].find_last_of("/\\") + 1) + ": " + way);
        }
        return ways;
    }
    // The names in the output folder, sorted.
    std::vector<std::string> OutFolder() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root / "out")) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every conversion wrote under a working name of its own in the output
    // folder, and none of them is left there.
    void ExpectWorkingNamesOnly() const {
        const std::vector<std::string> outputs = Outputs();
        for (const auto& o : outputs) {
            const std::string name = o.substr(o.find_last_of("/\\") + 1);
            EXPECT_EQ(o, Out(name));
            EXPECT_TRUE(os::IsWorkingName(name, jobs::kWorkingPrefix, jobs::kWorkingSuffix)) << o;
            EXPECT_EQ(std::count(outputs.begin(), outputs.end(), o), 1) << o;
        }
        for (const auto& name : OutFolder()) {
            EXPECT_FALSE(os::IsWorkingName(name, jobs::kWorkingPrefix, jobs::kWorkingSuffix))
                << name << " is left";
        }
    }
};

}  // namespace

// The exists rule, under each choice, against everything that can stand at
// an output name: an earlier file (and a numbered one), a file this run
// wrote, a folder, and a link that points nowhere (never written through).
// A renamed row tells the name it was written under (its tool tip).
TEST_F(Conversion, TheExistsRule) {
    fs::create_directories(root / testutil::Sep("in/a"));
    fs::create_directories(root / testutil::Sep("in/b"));
    const std::vector<std::string> queue = {
        Media("talk.flv", "duration 00:01:00.00\nconvert: askoverwrite\n"),
        Media("a/song.flv", "duration 00:00:10.00\n"),
        Media("b/song.flv", "duration 00:00:20.00\n"), Clip("folder.flv", "00:00:05.00"),
        Clip("link.flv", "00:00:05.00")};
    struct Case {
        int rule;
        std::vector<std::string> statuses;
        std::vector<std::string> outputs;
        std::vector<std::string> notes;  // of the rows that did not fail
    } cases[] = {
        {IDC_AUTORENAME,
         {"Renamed", "Done", "Renamed", "Renamed", "Renamed"},
         {"talk_2.mp3", "song.mp3", "song_1.mp3", "folder_1.mp3", "link_1.mp3"},
         {"Written as talk_2.mp3", "", "Written as song_1.mp3", "Written as folder_1.mp3",
          "Written as link_1.mp3"}},
        {IDC_OVERWRITE,
         {"Overwritten", "Done", "Overwritten", "Failed", "Overwritten"},
         {"talk.mp3", "song.mp3", "song.mp3", "link.mp3"},
         {"", "", "", ""}},
        {IDC_SKIP,
         {"Skipped", "Done", "Skipped", "Skipped", "Skipped"},
         {"song.mp3"},
         {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        fs::remove_all(root / "out");
        fs::create_directory(root / "out");
        fs::remove_all(root / "log");
        fs::create_directory(root / "log");
        testutil::WriteFile(Out("talk.mp3"), "old");
        testutil::WriteFile(Out("talk_1.mp3"), "old one");
        fs::create_directory(Out("folder.mp3"));
        std::error_code noLinks;
        fs::create_symlink(root / "elsewhere.mp3", Out("link.mp3"), noLinks);
        // Where the system makes no links (Wine), a file takes its place.
        if (noLinks) testutil::WriteFile(Out("link.mp3"), "in the link's place");
        Run([&](CConverterDialog& dlg) {
            ASSERT_TRUE(Add(dlg, queue));
            ASSERT_TRUE(fake.Click(dlg, c.rule));
            ASSERT_TRUE(Convert(dlg));
            EXPECT_EQ(Column(dlg.JobList, 2), c.statuses);
            std::vector<std::string> notes;
            for (int row = 0; row < dlg.JobList.GetItemCount(); ++row) {
                if (c.statuses[static_cast<std::size_t>(row)] != "Failed") {
                    notes.push_back(fake.ListGetItemNote(dlg, IDC_JOBLIST, row));
                }
            }
            EXPECT_EQ(notes, c.notes);
        });
        std::vector<std::string> expected;
        for (const auto& o : c.outputs) expected.push_back(Out(o));
        EXPECT_EQ(Outputs().size(), expected.size());  // a skipped row runs no encoder
        ExpectWorkingNamesOnly();
        for (const auto& o : expected) {
            EXPECT_NE(testutil::ReadFile(o).find("fake mp3"), std::string::npos) << o;
        }
        if (c.rule == IDC_SKIP) {
            EXPECT_EQ(testutil::ReadFile(Out("talk.mp3")), "old");
        }
        EXPECT_EQ(testutil::ReadFile(Out("talk_1.mp3")), "old one");
        EXPECT_TRUE(os::IsDirectory(Out("folder.mp3")));
        EXPECT_FALSE(testutil::Exists(root / "elsewhere.mp3"));
    }
}

// The tag names a probe told are dropped one by one only when the probe
// ended well: one that failed may have stopped short of some, and then every
// tag goes.
TEST_F(Conversion, TagNamesCountOnlyFromAProbeThatEndedWell) {
    const std::string whole = Media("whole.flv", "duration 00:00:05.00\ntag title=T\ntag junk=x\n");
    const std::string failed =
        Media("failed.flv",
              "duration 00:00:05.00\ntag title=T\ntag junk=x\nprobe: metadatanow\nprobe: exit 1\n");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {whole, failed}));
        ASSERT_TRUE(Convert(dlg));
    });
    std::vector<std::vector<std::string>> conversions;
    for (const auto& r : Runs()) {
        if (!IsProbe(r)) conversions.push_back(r);
    }
    ASSERT_EQ(conversions.size(), 2u);
    const auto has = [](const std::vector<std::string>& run, const char* arg) {
        return std::find(run.begin(), run.end(), arg) != run.end();
    };
    EXPECT_TRUE(has(conversions[0], "junk=") && has(conversions[0], "encoder="));
    EXPECT_FALSE(has(conversions[0], "-map_metadata"));
    EXPECT_TRUE(has(conversions[1], "-map_metadata"));
    EXPECT_FALSE(has(conversions[1], "junk="));
}

TEST_F(Conversion, AudioSettingsReachTheEncoder) {
    const std::string clip = Clip("talk.flv", "00:00:30.00");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {clip}));
        ASSERT_TRUE(Convert(dlg));  // "Default settings" ticked
        ASSERT_TRUE(fake.Click(dlg, IDC_DEFAULTSETTINGS));
        ASSERT_TRUE(Convert(dlg));  // 128k, 22050 Hz, stereo as shown
        ASSERT_TRUE(fake.Click(dlg, IDC_MONO));
        dlg.m_cmbBitrate.SetCurSel(17);
        dlg.m_cmbFrequency.SetCurSel(0);
        ASSERT_TRUE(Convert(dlg));
    });
    std::vector<std::vector<std::string>> conversions;
    for (const auto& r : Runs()) {
        if (!IsProbe(r)) conversions.emplace_back(r.begin() + 1, r.end() - 1);  // the options
    }
    const std::string in = root / testutil::Sep("in/talk.flv");
    // (The clip's one tag, its encoder's name, is no player's: it is dropped.)
    const std::vector<std::string> tags = {"-id3v2_version", "3", "-metadata", "encoder=",
                                           "-f",             "mp3", "-y"};
    const auto with = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {"-loglevel", "warning", "-stats"});
        options.insert(options.end(), tags.begin(), tags.end());
        return options;
    };
    EXPECT_EQ(
        conversions,
        (std::vector<std::vector<std::string>>{
            with({"-i", in, "-acodec", "libmp3lame"}),
            with({"-i", in, "-acodec", "libmp3lame", "-ab", "128k", "-ar", "22050", "-ac", "2"}),
            with({"-i", in, "-acodec", "libmp3lame", "-ab", "350k", "-ar", "6000", "-ac", "1"})}));
    ExpectWorkingNamesOnly();
    EXPECT_EQ(OutFolder(), (std::vector<std::string>{"talk.mp3", "talk_1.mp3", "talk_2.mp3"}));
}

// A source whose sound is MP3 has it copied as it is with "Default
// settings" and with settings that are exactly its own, encoded with any
// other; a copy that makes no valid MP3 (here: bytes that are no MP3
// frames) is encoded instead, under the same name, and the row is Done.
TEST_F(Conversion, Mp3SoundIsCopiedWhereTheSettingsAllowAndABadCopyIsEncoded) {
    const std::string era = Media(
        "era.flv",
        "sound mp3, 22050 Hz, mono, fltp, 64 kb/s\nduration 00:00:30.00\nconvert: output mp3\n");
    const std::string junk =
        Media("junk.flv", "sound mp3, 22050 Hz, mono, fltp, 64 kb/s\nduration 00:00:30.00\n");
    // A copy the encoder gives up on ("Invalid audio stream. Exactly one
    // MP3 audio stream is required.", as for a stream it took for MP3).
    const std::string refused = Media("refused.flv",
                                      "sound mp3, 22050 Hz, mono, fltp, 64 kb/s\n"
                                      "duration 00:00:30.00\ncopy: output full\n"
                                      "copy: stderr Invalid audio stream.\\n\ncopy: exit 1\n");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {refused}));
        ASSERT_TRUE(Convert(dlg));
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>{"Done"});
        fake.Click(dlg, IDC_CLEAR);
    });
    ASSERT_EQ(Outputs().size(), 2u);
    ExpectWorkingNamesOnly();
    EXPECT_EQ(OutFolder(), std::vector<std::string>{"refused.mp3"});
    fs::remove_all(root / "log");
    fs::create_directory(root / "log");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {era, junk}));
        ASSERT_TRUE(Convert(dlg));  // "Default settings" ticked
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Done", "Done"}));
        ASSERT_TRUE(fake.Click(dlg, IDC_DEFAULTSETTINGS));
        ASSERT_TRUE(fake.Click(dlg, IDC_MONO));
        dlg.m_cmbBitrate.SetCurSel(7);    // 64
        dlg.m_cmbFrequency.SetCurSel(5);  // 22050: the source's own
        ASSERT_TRUE(Convert(dlg));
        dlg.m_cmbFrequency.SetCurSel(8);  // 44100
        ASSERT_TRUE(Convert(dlg));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Renamed", "Renamed"}));
    });
    EXPECT_EQ(SoundWays(), (std::vector<std::string>{
                        "era.flv: copy", "junk.flv: copy", "junk.flv: libmp3lame", "era.flv: copy",
                        "junk.flv: copy", "junk.flv: libmp3lame 64k 22050 1",
                        "era.flv: libmp3lame 64k 44100 1", "junk.flv: libmp3lame 64k 44100 1"}));
    // The copy that was refused and its encoding gave one MP3 of each name.
    ExpectWorkingNamesOnly();
    EXPECT_EQ(OutFolder(), (std::vector<std::string>{"era.mp3", "era_1.mp3", "era_2.mp3", "junk.mp3",
                                                     "junk_1.mp3", "junk_2.mp3", "refused.mp3"}));
    EXPECT_EQ(testutil::ReadFile(Out("era.mp3")).substr(0, 4), std::string("\xFF\xFB\x90\x40", 4));
    EXPECT_NE(testutil::ReadFile(Out("junk.mp3")).find("fake mp3"), std::string::npos);  // encoded
}

// What measuring told of a file stays with its row: after rows above it
// are removed, and after the queue is cleared and filled again, each row's
// sound is copied or encoded as its own source asks.
TEST_F(Conversion, WhatMeasuringToldOfAFileStaysWithItsRow) {
    const std::string mp3 = "sound mp3, 22050 Hz, mono, fltp, 64 kb/s\nduration 00:00:30.00\n"
                            "convert: output mp3\n";
    const std::string era = Media("era.flv", mp3);
    const std::string talk = Clip("talk.flv", "00:00:30.00");  // AAC sound
    const std::string song = Media("song.flv", mp3);
    const std::string news = Clip("news.flv", "00:00:30.00");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {era, talk, song, news}));
        ASSERT_TRUE(fake.SelectRows(dlg, IDC_JOBLIST, {0, 2}));
        ASSERT_TRUE(fake.Click(dlg, IDC_REMOVE));
        ASSERT_TRUE(Add(dlg, {era}));
        ASSERT_TRUE(Convert(dlg));
        ASSERT_TRUE(fake.Click(dlg, IDC_CLEAR));
        ASSERT_TRUE(Add(dlg, {news, song}));
        ASSERT_TRUE(Convert(dlg));
    });
    EXPECT_EQ(SoundWays(), (std::vector<std::string>{"talk.flv: libmp3lame", "news.flv: libmp3lame",
                                                     "era.flv: copy", "news.flv: libmp3lame",
                                                     "song.flv: copy"}));
}

TEST_F(Conversion, SkippedRows) {
    const std::string a = Clip("a.flv", "00:00:10.00");
    const std::string b = Clip("b.flv", "00:00:20.00");
    const std::string c = Clip("c.flv", "00:00:30.00");
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        std::vector<std::string> statuses;
        const char* notice;
    } cases[] = {
        {"middle",
         {"b.mp3"},
         {"Done", "Skipped", "Done"},
         "Task completed! Open the output folder now?"},
        {"last", {"c.mp3"}, {"Done", "Done", "Skipped"}, "All Flv files have been converted!"},
        {"every",
         {"a.mp3", "b.mp3", "c.mp3"},
         {"Skipped", "Skipped", "Skipped"},
         "All Flv files have been converted!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(root / "out");
        fs::create_directory(root / "out");
        for (const auto& e : k.existing) testutil::WriteFile(Out(e), "kept");
        Run([&](CConverterDialog& dlg) {
            ASSERT_TRUE(Add(dlg, {a, b, c}));
            const std::size_t conversionsBefore = Outputs().size();
            ASSERT_TRUE(fake.Click(dlg, IDC_SKIP));
            fake.messageBoxes.clear();
            bool unlockedAtNotice = true;
            fake.onMessageBox = [&](const fw::fake::MessageBoxRecord&) {
                unlockedAtNotice = dlg.m_btnAdd.IsWindowEnabled();
            };
            ASSERT_TRUE(Convert(dlg));
            fake.onMessageBox = nullptr;
            EXPECT_EQ(Column(dlg.JobList, 2), k.statuses);
            ASSERT_EQ(fake.messageBoxes.size(), 1u);
            EXPECT_EQ(fake.messageBoxes[0].text, k.notice);
            EXPECT_EQ(fake.messageBoxes[0].caption, "Confirm");
            const bool skippedLast = k.statuses.back() == "Skipped";
            // The notice after a skipped last row comes before the unlocking.
            EXPECT_EQ(unlockedAtNotice, !skippedLast);
            EXPECT_EQ(fake.messageBoxes[0].type,
                      skippedLast ? fw::MB_ICONINFORMATION : fw::MB_YESNO | fw::MB_ICONINFORMATION);
            EXPECT_EQ(Outputs().size() - conversionsBefore, 3 - k.existing.size());
            EXPECT_EQ(fake.ProgressGetPos(dlg, IDC_PROGRESS), 60);
            EXPECT_EQ(dlg.m_btnStart.GetWindowText(), "Start &Converting");
            EXPECT_TRUE(dlg.m_btnAdd.IsWindowEnabled());
        });
        for (const auto& e : k.existing) EXPECT_EQ(testutil::ReadFile(Out(e)), "kept");
    }
}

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

TEST_F(Conversion, StopDuringTheSecondOfThreeAndStartAgain) {
    const std::string a = Clip("a.flv", "00:00:10.00");
    const std::string b = Media("b.flv",
                                "duration 00:00:20.00\nconvert: output full\n"
                                "convert: progress sec 5 1 1\nconvert: hang\n");
    const std::string c = Clip("c.flv", "00:00:30.00");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a, b, c}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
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
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Renamed", "Done", "Done"}));
    });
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
        EXPECT_EQ(Outputs().size(), 1u);

        // During a later run, figures and ends of an earlier run change nothing.
        testutil::WriteFile(a, "#fake-encoder\nduration 00:00:10.00\nconvert: hang\n");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        const std::uint32_t old = dlg.m_runner.CurrentRun() - 1;
        dlg.PostMessage(WM_ENGINE_EVENT, MakeEngineWParam(ENGINE_PROGRESS, old), 9);
        dlg.PostMessage(WM_ENGINE_EVENT, MakeEngineWParam(ENGINE_FINISHED, old), 0);
        fake.DeliverPending();
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"40%", "Ready"}));
        EXPECT_EQ(dlg.m_currentRow, 0);
        EXPECT_TRUE(dlg.m_converting);
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
    });
}

TEST_F(Conversion, ASecondInstanceStartingAndEndingNeverBreaksTheFirst) {
    const std::string clip = Clip("a.flv", "00:00:05.00");
    const std::string encoder = testutil::ReadFile(FAKE_ENCODER_PATH);
    Run([&](CConverterDialog& dlg) {
        ASSERT_EQ(dlg.EngineWorkPath, CopyInDocs());
        {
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
    testutil::WriteFile(root / testutil::Sep("out/a-file"), "x");
    Run([&](CConverterDialog& dlg) {
        const std::string before = dlg.OutputDir;
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(Add(dlg, {a}));
        for (const std::string& box : {root / "missing", root / testutil::Sep("out/a-file")}) {
            fake.TypeText(dlg, IDC_OUTPUTDIR, box);
            ASSERT_TRUE(fake.Click(dlg, IDC_START));
        }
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
        EXPECT_EQ(dlg.OutputDir, before);
    });
}

TEST_F(Conversion, ClosingIsRefusedDuringARunWhichGoesOn) {
    const std::string a = Media("a.flv", "duration 00:00:10.00\nconvert: sleep 300\n");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        fake.ClickCloseBox(dlg);
        EXPECT_FALSE(dlg.IsEnding());
        ASSERT_TRUE(WaitRunEnd(dlg));
        EXPECT_EQ(dlg.JobList.GetItemText(0, 2), "Done");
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
        fake.PushModalScript([&](fw::CDialog& about) {
            EXPECT_TRUE(WaitRunEnd(dlg));  // events are handled inside the box's own loop
            fake.PressEscape(about);
        });
        ASSERT_TRUE(fake.ChooseSystemMenu(dlg, IDM_ABOUTBOX));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Done", "Done"}));
    });
}
