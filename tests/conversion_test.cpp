// The conversion run's output: the exists rule, the tags and the audio
// settings reaching the encoder, the sound copied or encoded by what
// measuring told of each file, and rows that are skipped.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/conversion_fixture.h"

namespace fs = std::filesystem;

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
