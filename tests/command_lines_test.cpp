// The encoder's command lines, what measuring a file tells them, and the
// check of an MP3 made by copying a source's sound. Tables of cases.
#include "jobs/command_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "engine/command_line.h"
#include "jobs/mp3_stream.h"

namespace {

jobs::SourceFacts Facts(const char* codec, int rate, int channels, int kbits, int streams = 1,
                        std::optional<std::vector<std::string>> keys = std::vector<std::string>{},
                        std::optional<engine::SourcePicture> cover = std::nullopt) {
    jobs::SourceFacts facts;
    facts.soundStreams = streams;
    facts.sound = {codec, rate, channels, kbits};
    facts.tagKeys = std::move(keys);
    facts.cover = std::move(cover);
    return facts;
}

// Tag names that, dropped one by one, make a command line this long.
std::vector<std::string> NamesOfLength(std::size_t names, std::size_t length) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < names; ++i) keys.push_back(std::to_string(i) + std::string(length, 'k'));
    return keys;
}

}  // namespace

// Copied only when the source's one sound stream is MP3 of a known rate,
// mono or stereo, and either the encoder's defaults are wanted or the
// settings are exactly the source's; encoded otherwise.
TEST(CommandLines, TheSourcesMp3SoundIsCopiedWhereTheSettingsAllow) {
    using W = jobs::SoundWay;
    const jobs::AudioSettings defaults;
    const auto own = [](const char* kbits, const char* rate, bool mono) {
        return jobs::AudioSettings{false, kbits, rate, mono};
    };
    const struct {
        const char* what;
        jobs::SourceFacts facts;
        jobs::AudioSettings audio;
        W way;
    } cases[] = {
        {"MP3, defaults", Facts("mp3", 22050, 1, 64), defaults, W::Copy},
        {"MP3 stereo, defaults", Facts("mp3", 44100, 2, 128), defaults, W::Copy},
        {"MP3, the very same settings", Facts("mp3", 22050, 1, 64), own("64", "22050", true),
         W::Copy},
        {"MP3 stereo, the very same settings", Facts("mp3", 44100, 2, 128),
         own("128", "44100", false), W::Copy},
        {"another bitrate", Facts("mp3", 22050, 1, 64), own("128", "22050", true), W::Encode},
        {"another rate", Facts("mp3", 22050, 1, 64), own("64", "44100", true), W::Encode},
        {"stereo asked of mono", Facts("mp3", 22050, 1, 64), own("64", "22050", false), W::Encode},
        {"mono asked of stereo", Facts("mp3", 44100, 2, 128), own("128", "44100", true), W::Encode},
        {"no bitrate told", Facts("mp3", 44100, 2, 0), own("128", "44100", false), W::Encode},
        {"no bitrate told, defaults", Facts("mp3", 44100, 2, 0), defaults, W::Copy},
        {"AAC", Facts("aac", 44100, 2, 128), defaults, W::Encode},
        {"AAC, its own settings", Facts("aac", 44100, 2, 128), own("128", "44100", false),
         W::Encode},
        {"MP2", Facts("mp2", 48000, 2, 192), defaults, W::Encode},
        {"no channels told (free format)", Facts("mp3", 44100, 0, 0), defaults, W::Encode},
        {"no rate told", Facts("mp3", 0, 2, 128), defaults, W::Encode},
        {"two sound streams", Facts("mp3", 44100, 2, 128, 2), defaults, W::Encode},
        {"no sound stream", Facts("", 0, 0, 0, 0), defaults, W::Encode},
        {"nothing measured", jobs::SourceFacts{}, defaults, W::Encode},
    };
    for (const auto& c : cases) EXPECT_EQ(jobs::WayFor(c.facts, c.audio), c.way) << c.what;
}

// The command lines: the sound encoded (with the encoder's defaults or the
// settings) or copied; ID3v2.3; every tag but a player's named empty, which
// drops it; all of them dropped where they could not be told one by one or
// a name holds "=". No stream map: the encoder's own takes the cover, and
// only the cover.
TEST(CommandLines, ConvertingCarriesThePlayerTagsAlone) {
    const jobs::AudioSettings defaults;
    const jobs::AudioSettings mono{false, "64", "44100", true};
    const std::vector<std::string> mp4Keys = {"major_brand", "minor_version", "compatible_brands",
                                              "title",       "ARTIST",        "encoder",
                                              "date",        "creation_time"};
    const struct {
        const char* what;
        jobs::AudioSettings audio;
        jobs::SourceFacts facts;
        jobs::SoundWay way;
        std::string text;
        std::vector<std::string> options;  // between the input and the output
    } cases[] = {
        {"defaults, no tags",
         defaults,
         Facts("aac", 44100, 2, 128),
         jobs::SoundWay::Encode,
         "\"/e/enc\" -i \"/in/a b.flv\" -acodec libmp3lame -id3v2_version 3 \"/out/a b.mp3\"",
         {"-acodec", "libmp3lame", "-id3v2_version", "3"}},
        {"settings, an MP4's tags",
         mono,
         Facts("aac", 44100, 2, 128, 1, mp4Keys),
         jobs::SoundWay::Encode,
         "\"/e/enc\" -i \"/in/a b.flv\" -acodec libmp3lame -ab 64k -ar 44100 -ac 1 -id3v2_version "
         "3 -metadata "
         "\"major_brand=\" -metadata \"minor_version=\" -metadata \"compatible_brands=\" -metadata "
         "\"encoder=\" "
         "-metadata \"creation_time=\" \"/out/a b.mp3\"",
         {"-acodec",
          "libmp3lame",
          "-ab",
          "64k",
          "-ar",
          "44100",
          "-ac",
          "1",
          "-id3v2_version",
          "3",
          "-metadata",
          "major_brand=",
          "-metadata",
          "minor_version=",
          "-metadata",
          "compatible_brands=",
          "-metadata",
          "encoder=",
          "-metadata",
          "creation_time="}},
        {"copied, a Flash video's metadata",
         defaults,
         Facts("mp3", 22050, 1, 64, 1,
               std::vector<std::string>{"duration", "width", "framerate", "encoder", "Title",
                                        "my key"}),
         jobs::SoundWay::Copy,
         "\"/e/enc\" -i \"/in/a b.flv\" -acodec copy -id3v2_version 3 -metadata \"duration=\" "
         "-metadata "
         "\"width=\" -metadata \"framerate=\" -metadata \"encoder=\" -metadata \"my key=\" "
         "\"/out/a b.mp3\"",
         {"-acodec", "copy", "-id3v2_version", "3", "-metadata", "duration=", "-metadata",
          "width=", "-metadata", "framerate=", "-metadata", "encoder=", "-metadata", "my key="}},
        {"tags not told one by one",
         defaults,
         Facts("mp3", 22050, 1, 64, 1, std::nullopt),
         jobs::SoundWay::Copy,
         "\"/e/enc\" -i \"/in/a b.flv\" -acodec copy -id3v2_version 3 -map_metadata -1 \"/out/a "
         "b.mp3\"",
         {"-acodec", "copy", "-id3v2_version", "3", "-map_metadata", "-1"}},
        // The cover: named with the one sound stream, as it is when JPEG or
        // PNG, and always as the front cover. With several sound streams
        // the encoder's own choice stays.
        {"a JPEG cover",
         defaults,
         Facts("aac", 44100, 2, 128, 1, std::vector<std::string>{"language"},
               engine::SourcePicture{2, "mjpeg"}),
         jobs::SoundWay::Encode,
         "\"/e/enc\" -i \"/in/a b.flv\" -acodec libmp3lame -map 0:a:0 -map 0:2? -c:v copy "
         "-metadata:s:v:0 \"comment=Cover (front)\" -id3v2_version 3 -metadata \"language=\" "
         "\"/out/a b.mp3\"",
         {"-acodec", "libmp3lame", "-map", "0:a:0", "-map", "0:2?", "-c:v", "copy",
          "-metadata:s:v:0", "comment=Cover (front)", "-id3v2_version", "3", "-metadata",
          "language="}},
        {"a BMP cover",
         defaults,
         Facts("mp3", 44100, 2, 128, 1, std::vector<std::string>{},
               engine::SourcePicture{0, "bmp"}),
         jobs::SoundWay::Copy,
         "\"/e/enc\" -i \"/in/a b.flv\" -acodec copy -map 0:a:0 -map 0:0? "
         "-metadata:s:v:0 \"comment=Cover (front)\" -id3v2_version 3 \"/out/a b.mp3\"",
         {"-acodec", "copy", "-map", "0:a:0", "-map", "0:0?", "-metadata:s:v:0",
          "comment=Cover (front)", "-id3v2_version", "3"}},
        {"a PNG cover, two sound streams",
         defaults,
         Facts("aac", 44100, 2, 128, 2, std::vector<std::string>{},
               engine::SourcePicture{3, "png"}),
         jobs::SoundWay::Encode,
         "\"/e/enc\" -i \"/in/a b.flv\" -acodec libmp3lame "
         "-metadata:s:v:0 \"comment=Cover (front)\" -id3v2_version 3 \"/out/a b.mp3\"",
         {"-acodec", "libmp3lame", "-metadata:s:v:0", "comment=Cover (front)", "-id3v2_version",
          "3"}},
        // Names dropped one by one only while the command line keeps within
        // its budget: 64 names of 1,000 bytes would pass what Windows takes.
        {"64 long names",
         defaults,
         Facts("aac", 44100, 2, 128, 1, NamesOfLength(64, 1000)),
         jobs::SoundWay::Encode,
         "\"/e/enc\" -i \"/in/a b.flv\" -acodec libmp3lame -id3v2_version 3 -map_metadata -1 "
         "\"/out/a b.mp3\"",
         {"-acodec", "libmp3lame", "-id3v2_version", "3", "-map_metadata", "-1"}},
        {"a tag's name with \"=\"",
         defaults,
         Facts("aac", 44100, 2, 128, 1, std::vector<std::string>{"title", "a=b"}),
         jobs::SoundWay::Encode,
         "\"/e/enc\" -i \"/in/a b.flv\" -acodec libmp3lame -id3v2_version 3 -map_metadata -1 "
         "\"/out/a b.mp3\"",
         {"-acodec", "libmp3lame", "-id3v2_version", "3", "-map_metadata", "-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cmd =
            jobs::ConvertCommand("/e/enc", "/in/a b.flv", "/out/a b.mp3", c.audio, c.facts, c.way);
        // Every conversion names the format, which its (working) output's
        // name does not tell, and replaces that output, made empty before.
        const std::string path = " \"/out/a b.mp3\"";
        ASSERT_EQ(c.text.substr(c.text.size() - path.size()), path);
        // And below the "info" log level it prints none of the tags, whose
        // names could read as its own words, while its reports still come.
        const std::string head = "\"/e/enc\" -i ";
        ASSERT_EQ(c.text.substr(0, head.size()), head);
        EXPECT_EQ(cmd.text, "\"/e/enc\" -loglevel warning -stats -i " +
                                c.text.substr(head.size(), c.text.size() - path.size() - head.size()) +
                                " -f mp3 -y" + path);
        std::vector<std::string> argv = {"/e/enc", "-loglevel", "warning", "-stats", "-i", "/in/a b.flv"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"-f", "mp3", "-y", "/out/a b.mp3"});
        EXPECT_EQ(cmd.argv, argv);
    }
    for (const char* tag :
         {"title", "artist", "album", "album_artist", "composer", "genre", "date", "year", "track",
          "disc", "comment", "copyright", "TITLE", "Album_Artist"}) {
        EXPECT_TRUE(jobs::IsPlayerTag(tag)) << tag;
    }
    for (const char* field :
         {"major_brand", "minor_version", "compatible_brands", "handler_name", "encoder",
          "duration", "width", "framerate", "creation_time", "titles", ""}) {
        EXPECT_FALSE(jobs::IsPlayerTag(field)) << field;
    }
    const auto probe = jobs::ProbeCommand("/e/enc", "/in/x.flv");
    EXPECT_EQ(probe.text, "\"/e/enc\" -i \"/in/x.flv\" -f ffmetadata -");
    EXPECT_EQ(probe.argv,
              (std::vector<std::string>{"/e/enc", "-i", "/in/x.flv", "-f", "ffmetadata", "-"}));
    // Just within the budget, the names go one by one; one byte more, all.
    for (const std::size_t extra : {0, 1}) {
        std::vector<std::string> names = {"k"};
        const auto line = [&] {
            return jobs::ConvertCommand("/e/enc", "/in/a.flv", "/out/a.mp3", jobs::AudioSettings{},
                                        Facts("aac", 44100, 2, 128, 1, names));
        };
        names[0] += std::string(jobs::kCommandLineBudget - engine::WindowsCommandLine(line().argv).size() + extra, 'k');
        const auto argv = line().argv;
        EXPECT_EQ(std::find(argv.begin(), argv.end(), "-map_metadata") != argv.end(), extra == 1);
    }
}

namespace {

// An MPEG-1 layer III frame header: 128 kbit/s, 44100 Hz, stereo (or mono).
std::string Frame(bool mono = false, unsigned char rateBits = 0x90, bool mpeg2 = false) {
    // 144 * 128000 / 44100 = 417 bytes; MPEG-2 at 64 kbit/s, 22050 Hz: 72 * 64000 / 22050 = 208.
    std::string frame(mpeg2 ? 208 : 417, '\x55');
    frame[0] = '\xFF';
    frame[1] = mpeg2 ? '\xF3' : '\xFB';
    frame[2] = static_cast<char>(mpeg2 ? 0x80 : rateBits);
    frame[3] = mono ? '\xC0' : '\x40';
    return frame;
}

std::string Id3v2(std::size_t body) {
    std::string tag = "ID3\x03";
    tag += std::string(2, '\0');
    tag += static_cast<char>((body >> 21) & 0x7F);
    tag += static_cast<char>((body >> 14) & 0x7F);
    tag += static_cast<char>((body >> 7) & 0x7F);
    tag += static_cast<char>(body & 0x7F);
    return tag + std::string(body, 'T');
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// A copy is kept only as an MP3 that players take: frames of one kind from
// its tag to its end; a change of rate or channels, a free-format frame,
// junk between frames or a cut last frame is none. Fed whole and in blocks
// that cut it anywhere.
TEST(Mp3StreamCheck, OnlyAnUnbrokenRunOfLikeFramesIsAValidMp3) {
    std::string freeFormat = Frame();
    freeFormat[2] = '\x00';  // bitrate index 0
    const struct {
        const char* what;
        std::string file;
        bool valid;
    } cases[] = {
        {"frames", Repeat(Frame(), 20), true},
        {"a tag, frames", Id3v2(300) + Repeat(Frame(), 20), true},
        {"a tag of 2 MB, frames", Id3v2(2'000'000) + Repeat(Frame(), 3), true},
        {"mono frames", Id3v2(10) + Repeat(Frame(true), 5), true},
        {"MPEG-2 frames", Repeat(Frame(false, 0, true), 5), true},
        {"frames, an ID3v1 tag", Repeat(Frame(), 5) + "TAG" + std::string(125, ' '), true},
        {"a padded frame among them",
         [] {
             std::string f = Frame();
             f[2] = '\x92';  // padding: one byte more
             return Repeat(Frame(), 3) + f + '\0' + Repeat(Frame(), 3);
         }(),
         true},
        {"nothing", "", false},
        {"a tag alone", Id3v2(100), false},
        {"junk", std::string(1000, 'x'), false},
        {"junk between frames", Repeat(Frame(), 5) + "junk" + Repeat(Frame(), 5), false},
        {"junk at the end", Repeat(Frame(), 5) + "junk", false},
        {"a cut last frame", Repeat(Frame(), 5) + Frame().substr(0, 100), false},
        {"stereo, then mono", Repeat(Frame(), 5) + Repeat(Frame(true), 5), false},
        {"44100 Hz, then 48000 Hz", Repeat(Frame(), 5) + Repeat(Frame(false, 0x94), 5), false},
        {"MPEG-1, then MPEG-2", Repeat(Frame(), 5) + Repeat(Frame(false, 0, true), 5), false},
        {"a free-format frame", Repeat(Frame(), 5) + freeFormat + Repeat(Frame(), 5), false},
        {"a frame with 128 bytes of junk after", Repeat(Frame(), 5) + std::string(128, 'j'), false},
    };
    for (const auto& c : cases) {
        for (const std::size_t block :
             {c.file.size(), std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            jobs::Mp3StreamCheck check;
            for (std::size_t at = 0; at < c.file.size(); at += std::max<std::size_t>(block, 1)) {
                const std::string piece = c.file.substr(at, std::max<std::size_t>(block, 1));
                check.Feed(piece.data(), piece.size());
            }
            EXPECT_EQ(check.Problem().empty(), c.valid)
                << c.what << " in blocks of " << block << ": " << check.Problem();
        }
    }
}
