// How much sound a row's MP3 holds, told from the MP3 itself, and why it
// falls short, told from the source itself, with the real encoder: a Flash
// video whose timestamps start again, one whose sound starts late, Flash
// videos cut at several points in sound and in picture packets, and a
// source whose tag names carry the encoder's own words.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/real_encoder_fixture.h"

namespace fs = std::filesystem;

namespace {

class RealLength : public RealEncoderFixture {
protected:
    // A 10 s Flash video of pictures and MP3 sound at `frequency` Hz.
    bool Half(const std::string& path, int frequency) {
        return Encode({"-f", "lavfi", "-i", "sine=f=" + std::to_string(frequency) + ":d=10", "-f",
                       "lavfi", "-i", "testsrc=size=64x48:rate=10:d=10", "-c:v", "flv1", "-c:a",
                       "libmp3lame", "-ar", "22050", path});
    }
};

}  // namespace

// The encoder's clock is the last timestamp it wrote, not the sound it
// wrote: two 10 s halves whose timestamps start again at 0 (files joined,
// a recorder that reconnected) hold 20 s of sound, and the row is Done;
// sound that starts 2 s after the pictures is 18 s of 20, and the row says
// so without naming a cause it cannot know.
TEST_F(RealLength, TheSoundHeldIsMeasuredInTheMp3) {
    const std::string first = root / "first.flv", second = root / "second.flv";
    ASSERT_TRUE(Half(first, 440));
    ASSERT_TRUE(Half(second, 880));
    // The second half's tags after the first's, its header left out; the
    // metadata tells the whole length.
    const std::string joined = root / "in/joined.flv";
    fs::create_directories(root / "in");
    testutil::WriteFile(joined, testutil::ReadFile(first) + testutil::ReadFile(second).substr(13));
    ASSERT_TRUE(testutil::SetFlvMetadataDuration(joined, 20.1));

    const std::string late = root / "in/late sound.flv";
    ASSERT_TRUE(Encode({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:d=20", "-itsoffset", "2",
                        "-f", "lavfi", "-i", "sine=d=18", "-map", "0:v", "-map", "1:a", "-c:v",
                        "flv1", "-c:a", "libmp3lame", late}));

    std::vector<std::string> statuses, notes;
    Convert({joined, late}, statuses, notes);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Done", "Incomplete"}));
    EXPECT_EQ(notes[0], "");
    EXPECT_EQ(notes[1], "The MP3 holds less sound than the source lasts: 0:18 of 0:20");
}

// A Flash video cut off, as an interrupted download leaves it, wherever the
// cut falls (inside a sound packet, which the demuxer notices, or inside a
// picture packet, which it passes over in silence): the row reads
// Incomplete and says the source is cut off. One short of only the last
// size field holds all its sound and is Done.
TEST_F(RealLength, AFlashVideoCutAnywhereIsToldAsCutOff) {
    struct Cut {
        const char* name;
        int kind;
        double at;
    } cuts[] = {
        {"sound at a quarter", testutil::kFlvSound, 0.25},
        {"sound at the middle", testutil::kFlvSound, 0.5},
        {"sound at three quarters", testutil::kFlvSound, 0.75},
        {"picture at a quarter", testutil::kFlvPicture, 0.25},
        {"picture at the middle", testutil::kFlvPicture, 0.5},
        {"picture at three quarters", testutil::kFlvPicture, 0.75},
    };
    fs::create_directories(root / "in");
    std::vector<std::string> files;
    for (const Cut& c : cuts) {
        files.push_back(root / ("in/" + std::string(c.name) + ".flv"));
        ASSERT_TRUE(testutil::GenerateClip(files.back(), "20"));
        ASSERT_TRUE(testutil::CutFlvInsidePacket(files.back(), c.kind, c.at)) << c.name;
    }
    const std::string lastField = root / "in/last size field.flv";
    ASSERT_TRUE(testutil::GenerateClip(lastField, "20"));
    fs::resize_file(lastField, fs::file_size(lastField) - 2);
    files.push_back(lastField);

    std::vector<std::string> statuses, notes;
    Convert(files, statuses, notes);
    ASSERT_EQ(statuses.size(), files.size());
    for (std::size_t i = 0; i < std::size(cuts); ++i) {
        SCOPED_TRACE(cuts[i].name);
        EXPECT_EQ(statuses[i], "Incomplete");
        EXPECT_EQ(notes[i].rfind("The source file is cut off: the MP3 holds 0:", 0), 0u)
            << notes[i];
    }
    EXPECT_EQ(statuses.back(), "Done");
}

// Tag names are the file's, not the encoder's: a name that holds a line
// break and the encoder's words for a full disk neither fails the row nor
// stops the run.
TEST_F(RealLength, ATagNameThatSpeaksAsTheEncoderIsNotItsWords) {
    const std::string talk = root / "in/talk.flv";
    const std::string next = root / "in/next.flv";
    fs::create_directories(root / "in");
    ASSERT_TRUE(Encode({"-f", "lavfi", "-i", "sine=d=5", "-metadata",
                        "x\nError writing trailer of y: No space left on device\nStream mapping:=v",
                        "-c:a", "libmp3lame", talk}));
    ASSERT_TRUE(testutil::GenerateClip(next, "3"));
    std::vector<std::string> statuses, notes;
    Convert({talk, next}, statuses, notes);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Done", "Done"}));
    EXPECT_TRUE(testutil::Exists(root / "out/talk.mp3"));
}
