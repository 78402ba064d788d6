// What a conversion's error output tells: its last message, whether it
// finished, the encoder's words that its output failed or its source is cut
// off, the duration and the time it reached, the size of its last report.
#include "engine/conversion_report.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/probe_report.h"
#include "tests/test_util.h"

using namespace engine;

TEST(ConversionReport, TheLastMessageSaysWhyAConversionFailed) {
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
        ConversionReport text;
        text.Append(c.output);
        EXPECT_EQ(text.LastMessage(), c.message) << c.output;
    }
}

// The closing summary, in the real output of every encoder build the
// program has met (probes and failed conversions have none), read whole and
// in chunks that cut it anywhere; a text that merely names it does not count.
TEST(ConversionReport, AFinishedConversionIsKnownByItsClosingSummaryInEveryBuild) {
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
            ConversionReport text;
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
        ConversionReport named;
        named.Append(line);
        EXPECT_FALSE(named.Finished()) << line;
    }
    ConversionReport later;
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
TEST(ConversionReport, BelowTheInfoLevelTheLastReportSaysTheConversionFinished) {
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
            ConversionReport text;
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
TEST(ConversionReport, TheEncodersWordsThatItsOutputFailedAreKept) {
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
        ConversionReport text;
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
TEST(ConversionReport, TheDemuxersWordsThatTheSourceIsCutOffAreKept) {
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
        ConversionReport text;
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
TEST(ConversionReport, TheSoundReachedAndTheDurationInEveryBuild) {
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
            ConversionReport text;
            ProbeReport probe;
            for (std::size_t at = 0; at < output.size(); at += chunk) {
                text.Append(output.substr(at, chunk));
                probe.Append(output.substr(at, chunk));
            }
            SCOPED_TRACE(name + " in chunks of " + std::to_string(chunk));
            if (probe.Duration() > 0) {
                ASSERT_TRUE(probe.DurationMilliseconds().has_value());
                EXPECT_NEAR(static_cast<double>(*probe.DurationMilliseconds()),
                            probe.Duration() * 1000.0, 1000);
            }
            EXPECT_EQ(text.DurationMilliseconds(), probe.DurationMilliseconds());
            EXPECT_FALSE(text.DurationEstimated() || probe.DurationEstimated());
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

// The duration and the time reached to the hundredth, in every form the
// encoder prints them, and the lines that hold such words without being
// the encoder's own figures.
TEST(ConversionReport, TheDurationAndTheTimeReachedAreReadToTheHundredth) {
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
        ConversionReport text;
        text.Append(c.output);
        EXPECT_EQ(text.DurationMilliseconds(), c.duration) << c.output;
        EXPECT_EQ(text.ReachedMilliseconds(), c.reached) << c.output;
        EXPECT_EQ(text.DurationEstimated(), c.estimated) << c.output;
        text.Clear();
        EXPECT_FALSE(text.DurationMilliseconds() || text.ReachedMilliseconds() ||
                     text.DurationEstimated());
    }
}

// The size in the last running report line, which the encoder prints once
// more after it wrote the file's end.
TEST(ConversionReport, TheSizeOfTheLastReportIsKept) {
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
        ConversionReport text;
        text.Append(c.output);
        EXPECT_EQ(text.ReportedKilobytes(), c.kilobytes) << c.output;
    }
    // A figure past 64 bits stays large; it never wraps round to a small one.
    ConversionReport huge;
    huge.Append("size=  99999999999999999999999kB time=1\n");
    EXPECT_GE(huge.ReportedKilobytes().value_or(0), std::int64_t{1'000'000'000'000});
}
