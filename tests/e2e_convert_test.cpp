// Converting with the real encoder through the dialog: generated clips of
// every kind become MP3 files that decode, last as long as the clips' audio
// and carry the chosen settings.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "jobs/mp3_stream.h"
#include "tests/job_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string Ffprobe() {
    const std::string encoder = REAL_ENCODER_PATH;
    return encoder.substr(0, encoder.rfind('/') + 1) + "ffprobe";
}

// Runs a command (no shell sees a file name: they go through the
// environment) and returns what it printed.
std::string Capture(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The first audio stream's facts and the container's duration, as ffprobe
// tells them.
std::map<std::string, std::string> Probe(const std::string& file) {
    const testutil::ScopedEnv name("PROBED_FILE", file);
    const std::string text = Capture(
        "'" + Ffprobe() +
        "' -v error -select_streams a:0 -show_entries "
        "stream=sample_rate,channels,bit_rate:format=duration -of default=nw=1 \"$PROBED_FILE\"");
    std::map<std::string, std::string> facts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string line = text.substr(pos, nl - pos);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && !facts.count(line.substr(0, eq))) {
            facts[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return facts;
}

// True when the whole file decodes without a single error.
bool Decodes(const std::string& file) {
    const testutil::ScopedEnv name("DECODED_FILE", file);
    const std::string errors = Capture("'" REAL_ENCODER_PATH
                                       "' -nostdin -v error -i \"$DECODED_FILE\" -f null - 2>&1; "
                                       "echo \"exit=$?\"");
    return errors == "exit=0\n";
}

class RealConversion : public JobFixture {
protected:
    RealConversion() {
        ShipEncoder(REAL_ENCODER_PATH);
        fs::create_directory(root / "out");
    }
};

}  // namespace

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

namespace {

double SecondsOf(const std::string& file) {
    const std::string d = Probe(file)["duration"];
    return d.empty() ? -1 : std::stod(d);
}

}  // namespace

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

namespace {

// Runs the real encoder with these arguments (file names through the
// environment, as $IN and $OUT, never seen by a shell) and says whether it
// went through.
bool Make(const std::string& args, const std::string& in, const std::string& out) {
    const testutil::ScopedEnv input("IN", in);
    const testutil::ScopedEnv output("OUT", out);
    return Capture("'" REAL_ENCODER_PATH "' -nostdin -v error -y " + args +
                   " 2>&1; echo \"exit=$?\"") == "exit=0\n";
}

// The tags of an MP3 (name=value, sorted), and its streams' facts.
std::string Tags(const std::string& file) {
    const testutil::ScopedEnv name("PROBED_FILE", file);
    return Capture("'" + Ffprobe() +
                   "' -v error -show_entries format_tags -of default=nw=1 \"$PROBED_FILE\" | sort");
}
std::string Streams(const std::string& file) {
    const testutil::ScopedEnv name("PROBED_FILE", file);
    return Capture(
        "'" + Ffprobe() +
        "' -v error -show_entries stream=codec_name,width,height,sample_rate,channels,bit_rate:"
        "stream_disposition=attached_pic -of compact=nk=0 \"$PROBED_FILE\"");
}

bool ValidMp3(const std::string& file) {
    jobs::Mp3StreamCheck check;
    const std::string data = testutil::ReadFile(file);
    check.Feed(data.data(), data.size());
    return !data.empty() && check.Problem().empty();
}

}  // namespace

// The sound as it was. A Flash video's MP3 sound is copied: the MP3's audio
// frames are the source's own, byte for byte, at its 64 kbit/s (the
// encoder would halve it), with "Default settings" and with settings that
// are exactly the source's. Sound of another codec is encoded with the
// settings. A copy that would make no valid MP3 (junk in the sound
// packets, the sample rate changing midway) is encoded instead; the sound
// of the junk packets cannot be decoded, and its row says how much its MP3
// holds (about 0.7 s less than the source's 20). An MP4's
// player tags and its cover go along, and nothing else: none of the
// container's fields, not the source's encoder, no video frame.
TEST_F(RealConversion, Mp3SoundIsCopiedAsItIsAndOnlyPlayerTagsAndTheCoverGoAlong) {
    const std::string in = root / "in";
    const std::string era = in + "/era.flv";
    ASSERT_TRUE(Make(
        "-f lavfi -i sine=sample_rate=22050:duration=20 -f lavfi -i testsrc=size=64x48:rate=10:"
        "duration=20 -c:v flv -c:a libmp3lame -b:a 64k -ac 1 \"$OUT\"",
        "", era));
    const std::string aac = in + "/aac.flv";
    ASSERT_TRUE(Make(
        "-f lavfi -i sine=duration=5 -f lavfi -i testsrc=size=64x48:rate=10:duration=5 -c:v flv "
        "-c:a aac \"$OUT\"",
        "", aac));
    // An MP4 as phones and web sites make them: tags, the container's own
    // fields, a tool's name, a video and a cover picture.
    const std::string cover = in + "/cover.png";
    ASSERT_TRUE(Make("-f lavfi -i testsrc=size=80x80:rate=1 -frames:v 1 \"$OUT\"", "", cover));
    const std::string tagged = in + "/tagged.mp4";
    ASSERT_TRUE(Make(
        "-f lavfi -i sine=duration=5 -f lavfi -i testsrc=size=64x48:rate=10:duration=5 -i \"$IN\" "
        "-map 0:a -map 1:v -map 2:v -c:a aac -c:v:0 libx264 -pix_fmt yuv420p -c:v:1 copy "
        "-disposition:v:1 attached_pic -metadata title=\"A Title\" -metadata artist=\"Ärtist\" "
        "-metadata encoder=OldTool -fflags +bitexact -f mp4 \"$OUT\"",
        cover, tagged));
    ASSERT_NE(Tags(tagged).find("major_brand="), std::string::npos);
    // Junk in some of the sound packets, and a stream whose rate and
    // channels change midway.
    const std::string junk = in + "/junk.flv";
    {
        std::string data = testutil::ReadFile(era);
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(data[at]); };
        int packets = 0;
        for (std::size_t at = 13; at + 11 <= data.size();) {
            const std::size_t size = (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
            if (byte(at) == 8 && size > 20 && ++packets % 50 == 0)
                data.replace(at + 12, 8, 8, '\x55');
            at += 11 + size + 4;
        }
        testutil::WriteFile(junk, data);
    }
    const std::string twoRates = in + "/two rates.flv";
    {
        const std::string a = root / "a.mp3", b = root / "b.mp3";
        ASSERT_TRUE(
            Make("-f lavfi -i sine=sample_rate=44100:duration=3 -ac 2 -b:a 128k -write_xing 0 "
                 "-id3v2_version 0 \"$OUT\"",
                 "", a));
        ASSERT_TRUE(
            Make("-f lavfi -i sine=sample_rate=22050:duration=3 -ac 1 -b:a 64k -write_xing 0 "
                 "-id3v2_version 0 \"$OUT\"",
                 "", b));
        testutil::WriteFile(root / "ab.mp3", testutil::ReadFile(a) + testutil::ReadFile(b));
        ASSERT_TRUE(Make("-i \"$IN\" -c copy \"$OUT\"", root / "ab.mp3", twoRates));
    }
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {era, aac, tagged, junk, twoRates}));
        ASSERT_EQ(dlg.JobList.GetItemCount(), 5);
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));  // "Default settings" ticked
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2),
                  (std::vector<std::string>{"Done", "Done", "Done", "Incomplete", "Done"}));
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 3),
                  "The MP3 holds less sound than the source lasts: 0:19 of 0:20");
        // The source's own settings: copied again. Any other: encoded.
        ASSERT_TRUE(fake.Click(dlg, IDC_DEFAULTSETTINGS));
        ASSERT_TRUE(fake.Click(dlg, IDC_MONO));
        dlg.m_cmbBitrate.SetCurSel(7);    // 64
        dlg.m_cmbFrequency.SetCurSel(5);  // 22050
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2),
                  (std::vector<std::string>{"Renamed", "Renamed", "Renamed", "Incomplete", "Renamed"}));
    });
    const std::string frames = testutil::FlvSoundPayload(testutil::ReadFile(era));
    ASSERT_GT(frames.size(), 100'000u);
    for (const char* copied : {"out/era.mp3", "out/era_1.mp3"}) {
        SCOPED_TRACE(copied);
        const std::string mp3 = root / copied;
        EXPECT_TRUE(testutil::Mp3AudioFrames(testutil::ReadFile(mp3)) == frames)
            << "not the source's frames";
        EXPECT_TRUE(ValidMp3(mp3));
        EXPECT_TRUE(Decodes(mp3));
        auto facts = Probe(mp3);
        EXPECT_EQ(facts["bit_rate"], "64000");
        // Its length as players read it (from its Info frame): the
        // source's to within one frame (576 samples at 22050 Hz).
        EXPECT_NEAR(std::stod(facts["duration"]), SecondsOf(era), 576.0 / 22050);
    }
    // Encoded: the encoder's defaults (AAC at 44100 Hz, mono), then the settings.
    EXPECT_NE(Streams(root / "out/aac.mp3").find("sample_rate=44100|channels=1"),
              std::string::npos);
    EXPECT_NE(Streams(root / "out/aac_1.mp3").find("sample_rate=22050|channels=1|bit_rate=64000"),
              std::string::npos)
        << Streams(root / "out/aac_1.mp3");
    for (const char* fixed : {"out/junk.mp3", "out/two rates.mp3", "out/junk_1.mp3"}) {
        EXPECT_TRUE(ValidMp3(root / fixed)) << fixed;
        EXPECT_TRUE(Decodes(root / fixed)) << fixed;
    }
    // The player tags and the cover, nothing else: the converter's own name
    // (as every MP3 the encoder makes) is not the source's tool.
    for (const char* mp3 : {"out/tagged.mp3", "out/tagged_1.mp3"}) {
        SCOPED_TRACE(mp3);
        const std::string tags = Tags(root / mp3);
        const std::size_t own = tags.find("TAG:encoder=Lavf");
        ASSERT_NE(own, std::string::npos) << tags;
        EXPECT_EQ(tags.substr(0, own) + tags.substr(tags.find('\n', own) + 1),
                  "TAG:artist=Ärtist\nTAG:title=A Title\n");
        const std::string streams = Streams(root / mp3);
        EXPECT_NE(streams.find("stream|codec_name=png|width=80|height=80"), std::string::npos)
            << streams;
        EXPECT_NE(streams.find("attached_pic=1"), std::string::npos) << streams;
        EXPECT_EQ(streams.find("width=64"), std::string::npos)
            << "a video frame was taken: " << streams;
    }
    // ID3v2.3, which every player reads.
    const std::string tagged3 = testutil::ReadFile(root / "out/tagged.mp3");
    EXPECT_EQ(tagged3.substr(0, 4), std::string("ID3\x03", 4));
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
