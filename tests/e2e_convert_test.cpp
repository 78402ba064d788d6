// Converting with the real encoder through the dialog: generated clips of
// every kind become MP3 files that decode, last as long as the clips' audio
// and carry the chosen settings; a clip without sound, an output folder
// removed meanwhile and an empty result fail their rows; a cut-off source
// keeps its sound and says how much.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jobs/mp3_stream.h"
#include "tests/real_encoder_fixture.h"
#include "tests/real_media.h"

namespace fs = std::filesystem;
using namespace realmedia;

// The dialog with the real encoder shipped beside it (one fixture for the
// suite's two files).
using RealConversion = RealEncoderFixture;

TEST_F(RealConversion, ClipsOfEveryKindBecomeGoodMp3Files) {
    const std::vector<std::string> names = {"clip one.flv", "quote \"x\" $y.f4v", "Ünï ñame.mp4",
                                            "it's.m4v"};
    std::vector<std::string> files;
    for (const auto& n : names) {
        files.push_back(root / ("in/" + n));
        ASSERT_TRUE(testutil::GenerateClip(files.back(), "5.5")) << n;
    }
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, files));
        ASSERT_EQ(dlg.JobList.GetItemCount(), 4);
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");

        // First with the encoder's defaults, then 64 kbit/s, 22050 Hz, mono.
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(2)));
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>(4, "Done"));
        ASSERT_TRUE(fake.Click(dlg, IDC_DEFAULTSETTINGS));
        dlg.m_cmbBitrate.SetCurSel(7);    // "64"
        dlg.m_cmbFrequency.SetCurSel(5);  // "22050"
        ASSERT_TRUE(fake.Click(dlg, IDC_MONO));
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(2)));
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>(4, "Renamed"));
        int lower = 0, upper = 0;
        fake.ProgressGetRange(dlg, IDC_PROGRESS, lower, upper);
        EXPECT_EQ(upper, 20);
        EXPECT_EQ(fake.ProgressGetPos(dlg, IDC_PROGRESS), 20);
    });
    for (const auto& n : names) {
        const std::string base = n.substr(0, n.size() - 4);
        for (const auto& [out, settings] :
             {std::pair{base + ".mp3", false}, std::pair{base + "_1.mp3", true}}) {
            SCOPED_TRACE(out);
            const std::string path = root / ("out/" + out);
            ASSERT_TRUE(testutil::Exists(path));
            EXPECT_TRUE(Decodes(path));
            auto facts = Probe(path);
            ASSERT_FALSE(facts["duration"].empty());
            EXPECT_NEAR(std::stod(facts["duration"]), 5.5, 0.1);
            if (settings) {
                EXPECT_EQ(facts["sample_rate"], "22050");
                EXPECT_EQ(facts["channels"], "1");
                EXPECT_EQ(facts["bit_rate"], "64000");
            } else {
                EXPECT_EQ(facts["sample_rate"], "44100");  // as the clip has it
            }
        }
    }
}

TEST_F(RealConversion, AClipWithoutSoundFailsAndLeavesNothing) {
    const std::string silent = root / "in/video only.flv";
    const std::string good = root / "in/good.flv";
    ASSERT_TRUE(testutil::GenerateClip(silent, "5.5", false));
    ASSERT_TRUE(testutil::GenerateClip(good, "5.5"));
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {silent, good}));
        ASSERT_EQ(dlg.JobList.GetItemCount(), 2);  // it has a length, so it is queued
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Failed", "Done"}));
        // The encoder's own words say why.
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 0),
                  "Output file #0 does not contain any stream");
    });
    EXPECT_EQ(fake.messageBoxes.back().text,
              "Task completed, but 1 of 2 files failed! Open the output folder now?");
    EXPECT_FALSE(testutil::Exists(root / "out/video only.mp3"));
    EXPECT_TRUE(Decodes(root / "out/good.mp3"));
}

// The output folder is removed while its file is written: the encoder
// writes on into the deleted file and ends with status 0 after its
// summary, but no MP3 is there, so the row fails and says why.
TEST_F(RealConversion, AnOutputFolderRemovedWhileItsFileIsWrittenFailsTheRow) {
    // (MP4 with AAC sound: encoded, which takes long enough to be caught.)
    const std::string clip = root / "in/long.mp4";
    ASSERT_TRUE(testutil::GenerateClip(clip, "600"));
    const std::string out = root / "out";
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {clip}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, out);
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        // Removed once the encoder has begun to write.
        ASSERT_TRUE(fake.PumpUntil(
            [&] { return dlg.JobList.GetItemText(0, 2).find('%') != std::string::npos; },
            std::chrono::minutes(1)));
        fs::remove_all(out);
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(2)));
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>{"Failed"});
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 0),
                  out +
                      "/long.mp3: the converted file is not there (was it, or its folder, moved or "
                      "removed meanwhile?)");
    });
    ASSERT_FALSE(fake.messageBoxes.empty());
    EXPECT_EQ(fake.messageBoxes.back().text,
              "The file could not be converted! Point at its row to see why.");
}

// A file whose sound stream holds no sound: the encoder ends with status 0
// after its summary and leaves a few bytes of MP3 headers, but says the
// output is empty; the row fails with those words and the file goes.
TEST_F(RealConversion, AnEmptyResultFailsTheRow) {
    const std::string empty = root / "in/empty sound.flv";
    const std::string good = root / "in/good.flv";
    ASSERT_TRUE(testutil::GenerateClipWithEmptySound(empty, "4"));
    ASSERT_TRUE(testutil::GenerateClip(good, "3"));
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {empty, good}));
        ASSERT_EQ(dlg.JobList.GetItemCount(), 2);  // it has a length, so it is queued
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Failed", "Done"}));
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 0),
                  "Output file is empty, nothing was encoded");
    });
    EXPECT_FALSE(testutil::Exists(root / "out/empty sound.mp3"));
    EXPECT_TRUE(Decodes(root / "out/good.mp3"));
}

// Files cut off as interrupted downloads leave them. The encoder converts
// all there is and ends with status 0 after its summary; what it wrote is
// all the sound there is, so it stays. A Flash video short of its last 50
// bytes loses no sound (the demuxer's "Packet corrupt" notwithstanding):
// Done, its MP3 the whole file's. Cut in half (inside a sound packet, in
// silence elsewhere) or a faststart MP4 cut in half ("partial file"): the
// row says how much its MP3 holds, and the MP3 holds that. A whole file
// whose sound track is shorter than its pictures reads the same: true, and
// nothing is lost.
TEST_F(RealConversion, ACutOffSourceKeepsItsSoundAndSaysHowMuch) {
    const std::string made = root / "in/made.mp4";
    ASSERT_TRUE(testutil::GenerateClip(made, "20"));
    // Index first, as files made for the web are.
    const std::string whole = root / "in/whole.mp4";
    {
        const testutil::ScopedEnv from("CLIP_FROM", made);
        const testutil::ScopedEnv to("CLIP_TO", whole);
        EXPECT_EQ(Capture("'" REAL_ENCODER_PATH "' -nostdin -v error -i \"$CLIP_FROM\" -c copy "
                          "-movflags +faststart \"$CLIP_TO\" 2>&1; echo \"exit=$?\""),
                  "exit=0\n");
    }
    const std::string cutMp4 = root / "in/cut off.mp4";
    fs::copy_file(whole, cutMp4);
    fs::resize_file(cutMp4, fs::file_size(whole) / 2);
    const std::string halfFlv = root / "in/half in sound.flv";
    ASSERT_TRUE(testutil::GenerateClip(halfFlv, "20"));
    ASSERT_TRUE(testutil::CutFlvInsidePacket(halfFlv, testutil::kFlvSound));
    const std::string halfway = root / "in/halfway.flv";
    ASSERT_TRUE(testutil::GenerateClip(halfway, "20"));
    ASSERT_TRUE(testutil::CutFlvInsidePacket(halfway, testutil::kFlvPicture));
    const std::string nearlyWhole = root / "in/nearly whole.flv";
    ASSERT_TRUE(testutil::GenerateClip(nearlyWhole, "20"));
    // A whole file whose sound track is half as long as its pictures.
    const std::string shortSound = root / "in/short sound.mp4";
    {
        const testutil::ScopedEnv to("CLIP_TO", shortSound);
        EXPECT_EQ(
            Capture(
                "'" REAL_ENCODER_PATH "' -nostdin -v error -f lavfi -i sine=duration=10 -f lavfi "
                "-i testsrc=size=64x48:rate=10:duration=20 -c:v libx264 -pix_fmt yuv420p -c:a aac "
                "-f mp4 \"$CLIP_TO\" 2>&1; echo \"exit=$?\""),
            "exit=0\n");
    }
    const std::string wholeFlvCopy = root / "whole copy.flv";
    fs::copy_file(nearlyWhole, wholeFlvCopy);
    fs::resize_file(nearlyWhole, fs::file_size(nearlyWhole) - 50);
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {cutMp4, halfFlv, halfway, nearlyWhole, whole, shortSound}));
        ASSERT_EQ(dlg.JobList.GetItemCount(), 6);  // each tells its whole length
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2),
                  (std::vector<std::string>{"Incomplete", "Incomplete", "Incomplete", "Done",
                                            "Done", "Incomplete"}));
        // The MP4 demuxer's words (cut inside a sample or before one), the
        // Flash video one's, and the Flash video's own end where its
        // demuxer says nothing.
        const std::string mp4 = fake.ListGetItemNote(dlg, IDC_JOBLIST, 0);
        EXPECT_EQ(mp4.rfind("The source file is cut off: the MP3 holds 0:", 0), 0u) << mp4;
        EXPECT_EQ(mp4.substr(mp4.size() - 8), " of 0:20") << mp4;
        const std::string sound = fake.ListGetItemNote(dlg, IDC_JOBLIST, 1);
        EXPECT_EQ(sound.rfind("The source file is cut off: the MP3 holds 0:", 0), 0u) << sound;
        const std::string silent = fake.ListGetItemNote(dlg, IDC_JOBLIST, 2);
        EXPECT_EQ(silent.rfind("The source file is cut off: the MP3 holds 0:", 0), 0u) << silent;
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 3), "");
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 5),
                  "The MP3 holds less sound than the source lasts: 0:10 of 0:20");
        // What the note says the MP3 holds, it holds.
        for (const auto& [row, file] : {std::pair{0, "cut off.mp3"}, std::pair{2, "halfway.mp3"}}) {
            const std::string note = fake.ListGetItemNote(dlg, IDC_JOBLIST, row);
            const int held = std::stoi(note.substr(note.find("holds 0:") + 8, 2));
            const double seconds = SecondsOf(root / (std::string("out/") + file));
            EXPECT_GE(seconds, held) << file;
            EXPECT_LT(seconds, held + 1) << file;
            EXPECT_GT(seconds, 5) << file;
            EXPECT_LT(seconds, 15) << file;
        }
    });
    ASSERT_FALSE(fake.messageBoxes.empty());
    EXPECT_EQ(fake.messageBoxes.back().text,
              "Task completed, but 4 of 6 files are incomplete! Open the output folder now?");
    for (const char* mp3 : {"cut off.mp3", "half in sound.mp3", "halfway.mp3", "nearly whole.mp3",
                            "whole.mp3", "short sound.mp3"}) {
        EXPECT_TRUE(Decodes(root / (std::string("out/") + mp3))) << mp3;
    }
    // Short of its last 50 bytes, the whole sound: as long as the whole
    // file's MP3, to the frame.
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {wholeFlvCopy}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
    });
    EXPECT_NEAR(SecondsOf(root / "out/nearly whole.mp3"), SecondsOf(root / "out/whole copy.mp3"),
                0.03);
}

// A clip of a twentieth of a second: its duration rounds to no whole second,
// yet it is a file the encoder can tell the length of, so it is queued (as
// one second) and converted.
TEST_F(RealConversion, AClipOfUnderASecondIsConverted) {
    const std::string clip = root / "in/blink.mp4";
    ASSERT_TRUE(testutil::GenerateClip(clip, "0.05"));
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {clip}));
        ASSERT_EQ(dlg.JobList.GetItemCount(), 1) << "refused";
        EXPECT_EQ(dlg.JobStore.GetItemText(0, 1), "1");
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2), std::vector<std::string>{"Done"});
    });
    EXPECT_TRUE(Decodes(root / "out/blink.mp3"));
}
