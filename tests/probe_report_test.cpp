// What a probe's error output tells: the duration, the lines it is read
// from in bounded memory, the first input's sound and cover.
#include "engine/probe_report.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/test_util.h"

using namespace engine;

TEST(ParseDuration, Table) {
    struct Case {
        std::string text;
        int seconds;
    } cases[] = {
        {"  Duration: 00:03:25.50, start: 0.000000", 205},
        {"Duration: 01:00:00.00", 3600},
        {"Duration: 00:00:00.80", 1},  // under a second: one, not "none"
        {"Duration: 00:00:00.05, start: 0.000000", 1},
        {"Duration: 00:00:00.00", 1},  // told, however short
        {"Duration: 00:00:01.00", 1},
        {"Duration: 123:04:05.00, start", 443045},  // 100 hours or more
        {"no such line at all", 0},
        {"Duration: N/A, start: 0.000000, bitrate: N/A", 0},
        {"Duration: 00:0x:25.00", 0},                           // garbled
        {"Duration: 00:03", 0},                                 // cut short
        {"Duration:00:03:25.00", 0},                            // the blank belongs to the marker
        {"Duration: 00:01:00.00\nDuration: 00:02:00.00", 120},  // the last counts
        // Only the encoder's own line: not a file name, not a metadata value.
        {"Input #0, flv, from '/in/Duration: 99:00:00.00.flv':\n  Duration: 00:00:20.03, start",
         20},
        {"Input #0, flv, from '/in/Duration: 00:00:00.00.flv':\n  Duration: 00:00:20.03, start",
         20},
        {"Input #0, flv, from '/in/a\n  Duration: 99:00:00.00.flv':\n  Duration: 00:00:05.00, st",
         5},
        {"  Metadata:\n    title           : Duration: 99:00:00.00\n"
         "                    : Duration: 98:00:00.00\n  Duration: 00:00:07.00, start",
         7},
        {"Input #0, flv, from 'Duration: 01:00:00.00.flv':\n", 0},
        {"Duration: 99999999999:00:00.00", 0},  // beyond 32 bits of seconds
        // Hours beyond what 64 bits hold once multiplied (found by fuzzing).
        {"  Duration: 99999999999999999999:00:00.00, start", 0},
        {"  Duration: 9223372036854775807999:59:59.99, start", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDuration(c.text), c.seconds) << c.text;
}

TEST(ProbeReport, LinesInChunksOfAnySizeInBoundedMemory) {
    const std::string line = "  Duration: 00:03:25.50, start: 0.000000, bitrate: 128 kb/s\n";
    for (std::size_t header : {0u, 1900u, 2047u, 100000u}) {
        for (std::size_t chunk : {1u, 7u, 256u}) {
            // A long header line (kept only in part) before the duration line.
            std::string all = std::string(header, 'h') + "\n" + line + std::string(3000, 't');
            ProbeReport text;
            for (std::size_t pos = 0; pos < all.size(); pos += chunk)
                text.Append(all.substr(pos, chunk));
            EXPECT_EQ(text.Duration(), 205) << header << "/" << chunk;
            EXPECT_EQ(text.LastMessage().size(), ProbeReport::kMaxLine);  // the open tail, cut
        }
    }
    ProbeReport none;
    for (int i = 0; i < 100; ++i) none.Append(std::string(255, 'x'));
    EXPECT_EQ(none.Duration(), 0);
    none.Clear();
    EXPECT_EQ(none.LastMessage(), "");
}

// The probe's report of the first input: its first sound stream's facts,
// how many sound streams it has, and its cover (its first attached
// picture), in real output of several builds (their tags full of the
// encoder's own words) and in made lines.
TEST(ProbeReport, TheFirstInputsSoundAndCoverAreRead) {
    const auto corpus = [](const char* name) {
        return testutil::ReadFile(std::string(ENCODER_OUTPUT_CORPUS) + "/" + name);
    };
    const struct {
        const char* what;
        std::string output;
        int streams;
        SourceSound sound;
        int coverStream;  // -1: no cover
        const char* coverCodec;
    } cases[] = {
        {"an MP4 with a video, a JPEG cover and tags",
         corpus("ffmpeg-5.1-probe-metadata-text-empty-cover-mp4.txt"),
         1,
         {"aac", 44100, 1, 69},
         2, "mjpeg"},
        {"an MP4 with tags, chapters and three streams (5.1)",
         corpus("ffmpeg-5.1-probe-tagged-mp4.txt"),
         1,
         {"aac", 44100, 1, 69},
         -1, ""},
        {"a Flash video (Windows 5.1.9, blank lines between)",
         corpus("ffmpeg-win-5.1.9-probe-tagged-flv.txt"),
         1,
         {"mp3", 44100, 2, 128},
         -1, ""},
        {"a Flash video of the Flash era",
         "Input #0, flv, from 'era.flv':\n  Metadata:\n    duration        : 120\n    width        "
         "   : 64\n"
         "    framerate       : 10\n  Duration: 00:02:00.05, start: 0.000000, bitrate: 102 kb/s\n"
         "  Stream #0:0: Audio: mp3, 22050 Hz, mono, fltp, 64 kb/s\n"
         "  Stream #0:1: Video: flv1, yuv420p, 64x48, 200 kb/s, 10 fps, 10 tbr, 1k tbn\n",
         1,
         {"mp3", 22050, 1, 64},
         -1, ""},
        {"later builds name the decoder; two sound streams, 5.1",
         "Input #0, matroska,webm, from 'x.mkv':\n  Duration: 00:00:03.50, start: 0.000000, "
         "bitrate: 9 kb/s\n"
         "  Stream #0:0: Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s\n"
         "  Stream #0:1(eng): Audio: mp3 (mp3float), 44100 Hz, 2 channels, fltp, 128 kb/s "
         "(default)\n",
         2,
         {"ac3", 48000, 0, 448},
         -1, ""},
        {"no sound",
         "Input #0, flv, from 'v.flv':\n  Duration: 00:00:03.50, start: 0.000000, bitrate: 9 kb/s\n"
         "  Stream #0:0: Video: flv1, yuv420p, 64x48, 200 kb/s, 10 fps\n",
         0,
         {},
         -1, ""},
        // What follows the first input's report is not its: an output's
        // streams and tags, a second input's.
        {"an output after it",
         "Input #0, flv, from 'a.flv':\n  Duration: 00:00:01.00, start: 0\n  Stream #0:0: Audio: "
         "aac (LC), 44100 Hz, "
         "stereo, fltp, 128 kb/s\nOutput #0, mp3, to 'a.mp3':\n  Metadata:\n    TSSE            : "
         "Lavf\n"
         "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp\nInput #1, flv, from 'b.flv':\n  "
         "Metadata:\n"
         "    title           : b\n  Stream #1:0: Audio: mp3, 8000 Hz, mono, fltp, 8 kb/s\n",
         1,
         {"aac", 44100, 2, 128},
         -1, ""},
        // A file's name that holds line ends and a report's words (the
        // encoder shows it in the "Input #0" line) is no stream.
        {"a report's words in the file's name and a tag's",
         "Input #0, flv, from 'x\n  Metadata:\n    fake            : x\n  Duration: 00:00:01.00\n"
         "  Stream #0:9: Audio: mp3, 8000 Hz, mono, fltp, 8 kb/s.flv':\n  Metadata:\n"
         "    a: b            : x: y\n    a name of twenty chars: v: w\n"
         "  Duration: 00:00:01.00\n  Stream #0:0: Audio: aac (LC), 44100 Hz, stereo, fltp, 128 "
         "kb/s\n",
         1,
         {"aac", 44100, 2, 128},
         -1, ""},
        // Pictures: the first attached one, by its stream's number; a
        // video's own stream is none. A stream line out of order (a stream
        // tag's name holding a line end and a stream's words) and none is
        // told.
        {"two pictures after a video",
         "Input #0, mov, from 'p.m4v':\n  Duration: 00:00:01.00\n"
         "  Stream #0:0[0x1](und): Video: h264, yuv420p, 64x48, 25 fps (default)\n"
         "  Stream #0:1[0x2](und): Audio: aac (LC), 44100 Hz, stereo, fltp, 128 kb/s\n"
         "  Stream #0:2[0x0]: Video: png, rgba(pc), 300x300, 90k tbn (attached pic)\n"
         "  Stream #0:3[0x0]: Video: mjpeg (Baseline), yuvj420p(pc), 600x600 (attached pic)\n",
         1,
         {"aac", 44100, 2, 128},
         2, "png"},
        {"a stream's line made by a tag's name",
         "Input #0, mov, from 'p.m4v':\n  Duration: 00:00:01.00\n"
         "  Stream #0:0[0x1](und): Audio: aac (LC), 44100 Hz, stereo, fltp, 128 kb/s\n"
         "    Metadata:\n      x\n  Stream #0:1: Video: png, rgb24, 1x1 (attached pic)\n"
         "  Stream #0:1[0x2](und): Video: h264, yuv420p, 64x48, 25 fps (default)\n",
         1,
         {"aac", 44100, 2, 128},
         -1, ""},
        {"figures past 32 bits",
         "Input #0, flv, from 'a.flv':\n  Duration: N/A\n  Stream #0:0: Audio: mp3, 99999999999999 "
         "Hz, stereo, fltp, 99999999999 kb/s\n",
         1,
         {"mp3", 0, 2, 0},
         -1, ""},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {c.output.size(), std::size_t{1}, std::size_t{5}}) {
            SCOPED_TRACE(std::string(c.what) + " in chunks of " + std::to_string(chunk));
            ProbeReport text;
            for (std::size_t at = 0; at < c.output.size(); at += chunk)
                text.Append(c.output.substr(at, chunk));
            text.Append("\n");
            EXPECT_EQ(text.SoundStreams(), c.streams);
            EXPECT_EQ(text.Sound().value_or(SourceSound{}), c.sound);
            EXPECT_EQ(text.Cover().value_or(SourcePicture{-1, ""}),
                      (SourcePicture{c.coverStream, c.coverCodec}));
            text.Clear();
            EXPECT_EQ(text.Cover(), std::nullopt);
        }
    }
}
