// Reading durations and progress figures out of the encoder's error output.
#include "engine/encoder_output.h"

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

TEST(FindProgressFigure, Table) {
    struct Case {
        std::string chunk;
        bool event;
        int seconds;
    } cases[] = {
        {"size=  256kB time=00:02:08.83 bitrate= 128.0kbits/s", true, 128},  // today's form
        {"size=  256kB time=83.45 bitrate=", true, 83},                      // seconds form
        {"time=N/A bitrate=N/A speed=N/A 1.0x", false, 0},
        {"time=00:00:10.00 ... time=00:00:20.00", true, 10},  // only the first counts
        {"size=  256kB time=00:02:08", false, 0},             // no "." after it in this chunk
        {"no figure here. at all", false, 0},
        {"time=12 bitrate=1.5", true, 12},  // no "." of its own: ends at the next one
        {"time=01:00:00.00", true, 3600},
        {"time=123:00:01.50", true, 442801},
        {"time=-00:00:00.02 bitrate", true, 0},
        {"tim", false, 0},
        // Figures beyond 64 bits in any place end at the bar's limits
        // (found by fuzzing: hours * 3600 overflowed).
        {"time=99999999999999999999:00:00.00", true, INT_MAX},
        {"time=00:99999999999999999999:00.00", true, INT_MAX},
        {"time=00:00:99999999999999999999.00", true, INT_MAX},
        {"time=-99999999999999999999:00:00.00", true, INT_MIN},
    };
    for (const Case& c : cases) {
        std::string buffer = c.chunk;
        const char* figure = FindProgressFigure(buffer.data());
        EXPECT_EQ(figure != nullptr, c.event) << c.chunk;
        if (figure != nullptr && c.event) {
            EXPECT_EQ(ProgressSeconds(figure), c.seconds) << c.chunk;
        }
    }
}

TEST(AtoiLike, FollowsTheCLibrary) {
    EXPECT_EQ(AtoiLike("75"), 75);
    EXPECT_EQ(AtoiLike(""), 0);
    EXPECT_EQ(AtoiLike("  \t-12abc"), -12);
    EXPECT_EQ(AtoiLike("+7"), 7);
    EXPECT_EQ(AtoiLike("x5"), 0);
    EXPECT_EQ(AtoiLike("99999999999999999999999"), INT_MAX);
    EXPECT_EQ(AtoiLike("-99999999999999999999999"), INT_MIN);
}

TEST(ProbeText, LinesInChunksOfAnySizeInBoundedMemory) {
    const std::string line = "  Duration: 00:03:25.50, start: 0.000000, bitrate: 128 kb/s\n";
    for (std::size_t header : {0u, 1900u, 2047u, 100000u}) {
        for (std::size_t chunk : {1u, 7u, 256u}) {
            // A long header line (kept only in part) before the duration line.
            std::string all = std::string(header, 'h') + "\n" + line + std::string(3000, 't');
            ProbeText text;
            for (std::size_t pos = 0; pos < all.size(); pos += chunk)
                text.Append(all.substr(pos, chunk));
            EXPECT_EQ(text.Duration(), 205) << header << "/" << chunk;
            EXPECT_EQ(text.LastMessage().size(), ProbeText::kMaxLine);  // the open tail, cut
        }
    }
    ProbeText none;
    for (int i = 0; i < 100; ++i) none.Append(std::string(255, 'x'));
    EXPECT_EQ(none.Duration(), 0);
    none.Clear();
    EXPECT_EQ(none.LastMessage(), "");
}

TEST(ProbeText, TheLastMessageSaysWhyAConversionFailed) {
    struct Case {
        std::string output;
        std::string message;
    } cases[] = {
        {"Input #0, flv, from 'a.flv':\n  Duration: 00:00:03.00\nOutput file #0 does not contain "
         "any stream\n",
         "Output file #0 does not contain any stream"},
        {"/in/x.flv: No such file or directory\n", "/in/x.flv: No such file or directory"},
        // Progress lines (ending in CR) and a closing summary line are passed over.
        {"Error writing trailer: No space left on device\nsize=  10kB time=00:00:01.00 "
         "bitrate=1.0\r"
         "Conversion failed!\n",
         "Error writing trailer: No space left on device"},
        {"size=  10kB time=00:00:01.00 bitrate=1.0\r\n\n", ""},
        {"no line end", "no line end"},
    };
    for (const Case& c : cases) {
        ProbeText text;
        text.Append(c.output);
        EXPECT_EQ(text.LastMessage(), c.message) << c.output;
    }
}

// The closing summary, in the real output of every encoder build the
// program has met (probes and failed conversions have none), read whole and
// in chunks that cut it anywhere; a text that merely names it does not count.
TEST(ProbeText, AFinishedConversionIsKnownByItsClosingSummaryInEveryBuild) {
    int converted = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(ENCODER_OUTPUT_CORPUS))) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ffmpeg-", 0) != 0) continue;
        const std::string output = testutil::ReadFile(entry.path().string());
        ASSERT_FALSE(output.empty()) << name;
        // The corpus names say what each run was: a conversion that went
        // through, or a probe or a failed one. A probe that writes the
        // source's metadata text ends as a conversion does, with nothing
        // encoded.
        const bool finished = (name.find("-convert-") != std::string::npos &&
                               name.find("truncated") == std::string::npos) ||
                              name.find("-metadata-text-") != std::string::npos;
        // ...and whether the encoder said its output failed or was empty.
        const bool outputFailed = name.find("-full-disk-") != std::string::npos ||
                                  name.find("-empty-") != std::string::npos;
        // ...and whether the source was cut off (the encoder finishes all the
        // same, with what was there).
        const bool sourceCut = name.find("-cut-off-source") != std::string::npos;
        converted += finished ? 1 : 0;
        for (const std::size_t chunk :
             {output.size(), std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
            ProbeText text;
            for (std::size_t at = 0; at < output.size(); at += chunk)
                text.Append(output.substr(at, chunk));
            EXPECT_EQ(text.Finished(), finished) << name << " in chunks of " << chunk;
            EXPECT_EQ(!text.OutputError().empty(), outputFailed)
                << name << " in chunks of " << chunk << ": " << text.OutputError();
            EXPECT_EQ(!text.SourceError().empty(), sourceCut)
                << name << " in chunks of " << chunk << ": " << text.SourceError();
            // A finished conversion reports the size of what it wrote.
            if (finished) {
                EXPECT_TRUE(text.ReportedKilobytes().has_value()) << name;
            }
        }
    }
    EXPECT_GE(converted, 5);  // the conversions of five builds
    for (const char* line : {"    title           : video:0kB audio:48kB muxing overhead: 1%\n",
                             "Press [q] to stop, video:0kB audio:48kB muxing overhead: 1%\n"}) {
        ProbeText named;
        named.Append(line);
        EXPECT_FALSE(named.Finished()) << line;
    }
    ProbeText later;
    later.Append(
        "[out#0/mp3 @ 0x5581] video:0KiB audio:48KiB subtitle:0KiB other streams:0KiB "
        "global headers:0KiB muxing overhead: 1.772735%\n");
    EXPECT_TRUE(later.Finished()) << "the summary of later versions";
}

// Below its "info" log level, with -stats, the encoder prints no summary:
// its last running report, which ends at a line feed where the others end
// at a carriage return, says it finished. The Windows encoder's error
// output is in text mode, so that line feed comes as CR LF. Read whole and
// cut anywhere, even between the two.
TEST(ProbeText, BelowTheInfoLevelTheLastReportSaysTheConversionFinished) {
    const std::string running =
        "size=       0kB time=00:00:01.00 bitrate=   0.0kbits/s speed=  2x    \r"
        "size=      12kB time=00:00:02.00 bitrate=  48.1kbits/s speed=  2x    \r";
    const std::string last =
        "size=      24kB time=00:00:03.03 bitrate=  65.4kbits/s speed=47.8x    ";
    const struct {
        const char* what;
        std::string text;
        bool finished;
    } cases[] = {
        {"the last report at LF", running + last + "\n", true},
        {"the last report at CR LF", running + last + "\r\n", true},
        {"a warning after the last report", running + last + "\n[mp3 @ 0x1] a warning\n", true},
        {"running reports only (ended from outside)", running, false},
        {"a warning at the end of a running report", running + "[mp3 @ 0x1] late\r\n", false},
        {"an empty line after a message", "Some message\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {c.text.size(), std::size_t{1}, std::size_t{3}}) {
            ProbeText text;
            for (std::size_t at = 0; at < c.text.size(); at += chunk)
                text.Append(c.text.substr(at, chunk));
            EXPECT_EQ(text.Finished(), c.finished) << c.what << " in chunks of " << chunk;
        }
    }
}

// The encoder's words that its output failed, as FFmpeg 5.1 prints them
// (fftools: muxing, the file's header and end, closing it, an empty
// result) and later versions with their "[out#0/mp3 @ ...]" prefix; the
// first counts. Metadata and file names that hold the same words do not.
TEST(ProbeText, TheEncodersWordsThatItsOutputFailedAreKept) {
    const struct {
        std::string output;
        std::string error;
    } cases[] = {
        {"size=  64kB time=00:00:04.52 bitrate=116.0kbits/s\r"
         "Error writing trailer of /o/a.mp3: No space left on device\n"
         "video:0kB audio:71kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: "
         "unknown\nError closing file /o/a.mp3: No space left on device\n",
         "Error writing trailer of /o/a.mp3: No space left on device"},
        {"av_interleaved_write_frame(): No space left on device\n    Last message repeated 4 "
         "times\n",
         "av_interleaved_write_frame(): No space left on device"},
        {"Error closing file /o/a.mp3: Input/output error\n",
         "Error closing file /o/a.mp3: Input/output error"},
        {"Could not write header for output file #0 (incorrect codec parameters ?): Invalid "
         "argument\n",
         "Could not write header for output file #0 (incorrect codec parameters ?): Invalid "
         "argument"},
        {"Nothing was written into output file 0 (/o/a.mp3), because at least one of its streams "
         "received no packets.\n",
         "Nothing was written into output file 0 (/o/a.mp3), because at least one of its streams "
         "received no packets."},
        {"Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if "
         "used)\n",
         "Output file is empty, nothing was encoded"},
        {"[out#0/mp3 @ 0x55d1] Error writing trailer: No space left on device\n",
         "Error writing trailer: No space left on device"},
        {"no line end: Error closing file /o/a.mp3: x", ""},
        {"Error closing file /o/a.mp3: open at the end",
         "Error closing file /o/a.mp3: open at the end"},
        // Not the encoder's own words.
        {"    title           : Error writing trailer of x: No space left on device\n", ""},
        {"Input #0, flv, from '/in/Output file is empty, nothing was encoded.flv':\n", ""},
        {"[mp3 @ 0x1] Estimating duration from bitrate, this may be inaccurate\n", ""},
    };
    for (const auto& c : cases) {
        ProbeText text;
        text.Append(c.output);
        EXPECT_EQ(text.OutputError(), c.error) << c.output;
        text.Clear();
        EXPECT_EQ(text.OutputError(), "");
    }
}

// The words of the MP4 and Flash video demuxers that the source ends early
// (before a sample the index lists, inside a packet): the first, without
// the log prefix. The same words from another demuxer, which may flag a
// packet for other reasons, or inside metadata or a file name, do not count.
TEST(ProbeText, TheDemuxersWordsThatTheSourceIsCutOffAreKept) {
    const struct {
        std::string output;
        std::string error;
    } cases[] = {
        {"size=       1kB time=00:00:00.00 bitrate=N/A speed=   0x    \r"
         "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55fbe3297900] stream 1, offset 0x30dc7: partial file\n"
         "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55fbe3297900] stream 1, offset 0x40000: partial file\n"
         "size=     220kB time=00:00:14.00 bitrate= 128.8kbits/s speed= 175x    \n",
         "stream 1, offset 0x30dc7: partial file"},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0000000000c81b80] root atom offset 0x1f00: partial file\r\n",
         "root atom offset 0x1f00: partial file"},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x1] stream 1, offset 0x30dc7: partial file",
         "stream 1, offset 0x30dc7: partial file"},  // the line still open at the end
        {"size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A    \r"
         "[flv @ 0x55a7245fa900] Packet corrupt (stream = 0, dts = 15282).\n",
         "Packet corrupt (stream = 0, dts = 15282)."},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x1] Packet corrupt (stream = 1, dts = 60416).\r\n",
         "Packet corrupt (stream = 1, dts = 60416)."},
        {"[mpegts @ 0x1] Packet corrupt (stream = 0, dts = 900).\n", ""},
        {"[flv @ 0x1] stream 1, offset 0x30dc7: partial file\n", ""},
        {"Packet corrupt (stream = 0, dts = 15282).\n", ""},
        {"    title           : stream 1, offset 0x30dc7: partial file\n", ""},
        {"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/in/x: partial file.mp4':\n", ""},
        {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x1] : partial file is not a word of it\n", ""},
    };
    for (const auto& c : cases) {
        ProbeText text;
        text.Append(c.output);
        EXPECT_EQ(text.SourceError(), c.error) << c.output;
        EXPECT_EQ(text.OutputError(), "") << c.output;
        text.Clear();
        EXPECT_EQ(text.SourceError(), "");
    }
}

// How much sound a conversion's output holds against its source's
// duration, in the real output of every build: a whole file's MP3 reaches
// its duration to within the last frame's rounding, a cut-off source's
// falls short; a probe tells the duration alone. Read whole and in chunks.
TEST(ProbeText, TheSoundReachedAndTheDurationInEveryBuild) {
    int whole = 0, cut = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(ENCODER_OUTPUT_CORPUS))) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ffmpeg-", 0) != 0) continue;
        const std::string output = testutil::ReadFile(entry.path().string());
        const bool convert = name.find("-convert-") != std::string::npos &&
                             name.find("truncated") == std::string::npos;
        const bool sourceCut = name.find("-cut-off-source") != std::string::npos;
        const bool goodOutput = name.find("-full-disk-") == std::string::npos &&
                                name.find("-empty-") == std::string::npos;
        for (const std::size_t chunk : {output.size(), std::size_t{1}, std::size_t{64}}) {
            ProbeText text;
            for (std::size_t at = 0; at < output.size(); at += chunk)
                text.Append(output.substr(at, chunk));
            SCOPED_TRACE(name + " in chunks of " + std::to_string(chunk));
            if (text.Duration() > 0) {
                ASSERT_TRUE(text.DurationMilliseconds().has_value());
                EXPECT_NEAR(static_cast<double>(*text.DurationMilliseconds()),
                            text.Duration() * 1000.0, 1000);
            }
            EXPECT_FALSE(text.DurationEstimated());
            if (!convert) {
                EXPECT_EQ(text.ReachedMilliseconds(), std::nullopt);
                continue;
            }
            ASSERT_TRUE(text.DurationMilliseconds() && text.ReachedMilliseconds());
            if (!goodOutput) continue;
            const std::int64_t shortBy = *text.DurationMilliseconds() - *text.ReachedMilliseconds();
            if (sourceCut) {
                EXPECT_GT(shortBy, 10'000);
            } else {
                EXPECT_LE(shortBy, 20);  // the MP3's last frame, rounded
            }
            (sourceCut ? cut : whole) += chunk == output.size();
        }
    }
    EXPECT_GE(whole, 5);
    EXPECT_GE(cut, 4);
}

// The figures themselves: every form the encoder prints a time in, and
// the lines that hold such words without being the encoder's own figures.
TEST(ProbeText, TimesAreReadToTheHundredthOfASecond) {
    const struct {
        const char* figure;
        std::optional<std::int64_t> ms;
    } figures[] = {
        {"00:00:30.03", 30030},
        {"01:02:05.5", 3725500},
        {"128.83", 128830},
        {"0.05", 50},
        {"02:08", 128000},
        {"100:00:00.00", 360000000},
        {"00:00:01.999 bitrate", 1999},
        {"N/A", std::nullopt},
        {"-00:00:00.02", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : figures) EXPECT_EQ(engine::MillisecondsOf(f.figure), f.ms) << f.figure;
    // Saturating, never wrapping.
    EXPECT_GT(engine::MillisecondsOf("99999999999999999999999:00:00.00").value_or(0), 0);

    const struct {
        std::string output;
        std::optional<std::int64_t> duration, reached;
        bool estimated;
    } cases[] = {
        {"  Duration: 00:00:30.03, start: 0.000000, bitrate: 199 kb/s\n"
         "size=     100kB time=00:00:10.00 bitrate=\rsize=     469kB time=00:00:30.01 "
         "bitrate=128\n",
         30030, 30010, false},
        // A last report without a time keeps the one before.
        {"  Duration: 00:00:05.00, start: 0\nsize=  12kB time=00:00:04.96 bitrate=1\r"
         "size=  80kB time=N/A bitrate=N/A\n",
         5000, 4960, false},
        {"frame=   10 fps=0.0 q=-0.0 size=      12kB time=00:00:01.00 bitrate=98.3kbits/s\r",
         std::nullopt, 1000, false},
        {"size=     469kB time=128.83 bitrate=128\n", std::nullopt, 128830, false},  // older builds
        {"  Duration: N/A, start: 0.000000, bitrate: N/A\n", std::nullopt, std::nullopt, false},
        {"[mp3 @ 0x55d] Estimating duration from bitrate, this may be inaccurate\n"
         "  Duration: 00:03:00.05, start: 0.025057, bitrate: 128 kb/s\n",
         180050, std::nullopt, true},
        // Metadata and names that hold the same words.
        {"    comment         : size= 1kB time=00:09:00.00 bitrate=1\n"
         "Input #0, flv, from 'time=00:00:09.00.flv':\n"
         "    title           : Duration: 00:09:00.00\n"
         "    title           : Estimating duration from bitrate\n",
         std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        ProbeText text;
        text.Append(c.output);
        EXPECT_EQ(text.DurationMilliseconds(), c.duration) << c.output;
        EXPECT_EQ(text.ReachedMilliseconds(), c.reached) << c.output;
        EXPECT_EQ(text.DurationEstimated(), c.estimated) << c.output;
        text.Clear();
        EXPECT_FALSE(text.DurationMilliseconds() || text.ReachedMilliseconds() ||
                     text.DurationEstimated());
    }
}

// The probe's report of the first input: its first sound stream's facts,
// how many sound streams it has, and its cover (its first attached
// picture), in real output of several builds (their tags full of the
// encoder's own words) and in made lines.
TEST(ProbeText, TheFirstInputsSoundAndCoverAreRead) {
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
            ProbeText text;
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

// The size in the last running report line, which the encoder prints once
// more after it wrote the file's end.
TEST(ProbeText, TheSizeOfTheLastReportIsKept) {
    const struct {
        std::string output;
        std::optional<std::int64_t> kilobytes;
    } cases[] = {
        {"size=       1kB time=00:00:00.00 bitrate=N/A\rsize=     469kB time=00:00:30.01 "
         "bitrate=128\n",
         469},
        {"frame=    1 fps=0.0 q=-0.0 size=      12kB time=00:00:01.00 bitrate=98.3kbits/s\r", 12},
        {"size=N/A time=00:00:01.00 bitrate=N/A\n", std::nullopt},
        {"[out#0/mp3 @ 0x1] video:0KiB audio:48KiB\nsize=      48KiB time=00:00:03.00 "
         "bitrate=128\n",
         48},
        {"  size=  12kB\n", std::nullopt},  // indented: not a report line
        {"Input #0, flv, from 'size=9kB.flv':\n", std::nullopt},
    };
    for (const auto& c : cases) {
        ProbeText text;
        text.Append(c.output);
        EXPECT_EQ(text.ReportedKilobytes(), c.kilobytes) << c.output;
    }
    // A figure past 64 bits stays large; it never wraps round to a small one.
    ProbeText huge;
    huge.Append("size=  99999999999999999999999kB time=1\n");
    EXPECT_GE(huge.ReportedKilobytes().value_or(0), std::int64_t{1'000'000'000'000});
}
