// The sound as it was, with the real encoder through the dialog: a source's
// MP3 sound copied as it is, other sound encoded, a copy that would make
// no valid MP3 encoded instead, and only the player tags and the cover
// going along.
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
