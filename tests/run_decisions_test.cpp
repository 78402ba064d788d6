// What a conversion run decides with no window: a row's status from the
// encoder's result, why a row failed, the next row, the run's counts and the
// message they call for. Tables of cases.
#include "jobs/run_decisions.h"

#include <gtest/gtest.h>

#include "os/files.h"

namespace {

ChildExit Ended(int code) {
    ChildExit e;
    e.started = e.ended = true;
    e.exitCode = code;
    return e;
}

ChildExit Killed(const std::string& by) {
    ChildExit e = Ended(0);
    e.signaled = true;
    e.signal = 9;
    e.endedBy = by;
    return e;
}

}  // namespace

// A row succeeds only when the encoder finished its file and the file is
// there, whole; otherwise the reason is the most telling one at hand.
TEST(RunDecisions, ARowSucceedsOnlyWhenTheEncoderFinishedItsFileAndItIsThere) {
    ChildExit running;
    running.started = true;
    const std::string path = "out/a.mp3";
    const std::string trailer = "Error writing trailer of out/a.mp3: No space left on device";
    const std::string empty = "Output file is empty, nothing was encoded";
    const struct {
        const char* what;
        ChildExit exit;
        bool finished;
        std::string lastMessage;
        std::string outputError;
        std::optional<std::int64_t> reportedKb;
        std::optional<std::uint64_t> size;
        std::optional<std::string> reason;  // nothing: it succeeded
        bool itsOwn;
        bool outOfSpace;
    } cases[] = {
        {"status 0, its summary, a file", Ended(0), true, "", "", 4, 4096, std::nullopt, true,
         false},
        {"a file within the report's rounding", Ended(0), true, "", "", 469, 469 * 1024 + 511,
         std::nullopt, true, false},
        {"no size reported", Ended(0), true, "", "", std::nullopt, 4096, std::nullopt, true, false},
        // The encoder said its output failed, whatever its status.
        {"a full disk at the file's end, status 0", Ended(0), true, trailer, trailer, 64, 65536,
         trailer, true, true},
        {"a full disk while writing, status 1", Ended(1), true,
         "Error closing file out/a.mp3: No space left on device",
         "av_interleaved_write_frame(): No space left on device", 64, 65536,
         "av_interleaved_write_frame(): No space left on device", true, true},
        {"a quota used up", Ended(0), true, "", "Error closing file out/a.mp3: Disk quota exceeded",
         8, 8192, "Error closing file out/a.mp3: Disk quota exceeded", true, true},
        {"another write error", Ended(0), true, "",
         "Error writing trailer of out/a.mp3: Input/output error", 8, 8192,
         "Error writing trailer of out/a.mp3: Input/output error", true, false},
        {"an empty result", Ended(0), true, empty, empty, 0, 330, empty, true, false},
        // Killed: whatever it said last is not why.
        {"killed", Killed("signal 9"), false, "Press [q] to stop", "", 4, 4096,
         "The encoder was ended by signal 9", true, false},
        {"crashed", Killed("exception 0xC0000005"), true, "", "", 4, 4096,
         "The encoder was ended by exception 0xC0000005", true, false},
        {"never ended", running, false, "", "", std::nullopt, 4096, "The encoder did not end", true,
         false},
        {"status 1 with a message", Ended(1), false, "Invalid data found when processing input", "",
         std::nullopt, std::nullopt, "Invalid data found when processing input", true, false},
        {"status 1 without one", Ended(1), true, "", "", 4, 4096,
         "The encoder ended with exit code 1", true, false},
        // Status 0 without the closing summary: ended from outside.
        {"status 0, no summary", Ended(0), false,
         "Guessed Channel Layout for Input Stream #0.0 : mono", "", 4, 4096,
         "The encoder ended before the end of the file", true, false},
        // The file is not there (its folder went while it was written).
        {"no file", Ended(0), true, "", "", 4, std::nullopt,
         "out/a.mp3: the converted file is not there (was it, or its folder, moved or removed "
         "meanwhile?)",
         true, false},
        {"an empty file", Ended(0), true, "", "", 0, 0, "out/a.mp3: the encoder wrote nothing",
         true, false},
        // Another file stands there: not the size the encoder wrote.
        {"a smaller file", Ended(0), true, "", "", 469, 100 * 1024,
         "out/a.mp3: the file there is not the one the encoder wrote (it wrote 469 kB, the file "
         "has "
         "100 kB)",
         false, false},
        {"a larger file", Ended(0), true, "", "", 4, 9000,
         "out/a.mp3: the file there is not the one the encoder wrote (it wrote 4 kB, the file has "
         "8 "
         "kB)",
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        jobs::RowResult result;
        result.exit = c.exit;
        result.finished = c.finished;
        result.lastMessage = c.lastMessage;
        result.outputError = c.outputError;
        result.reportedKilobytes = c.reportedKb;
        result.outputSize = c.size;
        result.outputPath = path;
        const std::optional<jobs::RowFailure> failure = jobs::FailureOf(result);
        ASSERT_EQ(failure.has_value(), c.reason.has_value());
        if (!failure) continue;
        EXPECT_EQ(failure->reason, *c.reason);
        EXPECT_EQ(failure->outputIsItsOwn, c.itsOwn);
        EXPECT_EQ(failure->fullDiskWords, c.outOfSpace);
    }
}

// A source the demuxer calls cut off, or whose sound ends before its
// duration, is converted as far as it goes: never a failure (its MP3 is all
// the sound there is), but a row that says how much its MP3 holds once that
// falls short of the duration by more than the margin. A failed output or a
// failure status says more and comes first.
TEST(RunDecisions, AnMp3ShortOfItsSourceIsKeptAndSaysHowMuchItHolds) {
    const std::string partial = "stream 1, offset 0x30dc7: partial file";
    const std::string corrupt = "Packet corrupt (stream = 0, dts = 15282).";
    const std::string trailer = "Error writing trailer of out/a.mp3: Invalid argument";
    const std::int64_t margin = jobs::kSoundMarginMs;
    const struct {
        const char* what;
        ChildExit exit;
        std::string outputError;
        std::string sourceError;
        std::optional<std::int64_t> source, reached;
        bool estimated;
        std::optional<std::string> failure;  // the reason, when it fails
        std::optional<std::string> note;     // the shortfall, when it is one
    } cases[] = {
        {"whole", Ended(0), "", "", 30030, 30030, false, std::nullopt, std::nullopt},
        {"whole, its last frame rounded", Ended(0), "", "", 30030, 29970, false, std::nullopt,
         std::nullopt},
        {"longer than the duration", Ended(0), "", "", 30030, 30100, false, std::nullopt,
         std::nullopt},
        {"just within the margin", Ended(0), "", "", 30000, 30000 - margin, false, std::nullopt,
         std::nullopt},
        {"just past the margin", Ended(0), "", "", 30000, 30000 - margin - 10, false, std::nullopt,
         "The MP3 holds less sound than the source lasts: 0:29 of 0:30"},
        {"short within one second", Ended(0), "", "", 30900, 30200, false, std::nullopt,
         "The MP3 holds less sound than the source lasts: 0:30.2 of 0:30.9"},
        {"cut in half, no words", Ended(0), "", "", 30030, 15310, false, std::nullopt,
         "The MP3 holds less sound than the source lasts: 0:15 of 0:30"},
        {"cut in half, the MP4 demuxer's words", Ended(0), "", partial, 60060, 14700, false,
         std::nullopt, "The source file is cut off: the MP3 holds 0:14 of 1:00"},
        {"its last 50 bytes cut off, the sound whole", Ended(0), "", corrupt, 30030, 30060, false,
         std::nullopt, std::nullopt},
        {"an hour's file, cut", Ended(0), "", corrupt, 3725500, 61000, false, std::nullopt,
         "The source file is cut off: the MP3 holds 1:01 of 1:02:05"},
        {"a duration guessed from the bitrate", Ended(0), "", "", 30000, 12000, true, std::nullopt,
         std::nullopt},
        {"no duration told", Ended(0), "", "", std::nullopt, 12000, false, std::nullopt,
         std::nullopt},
        {"no time reached told", Ended(0), "", "", 30000, std::nullopt, false, std::nullopt,
         std::nullopt},
        {"its output failed too", Ended(0), trailer, partial, 30000, 15000, false, trailer,
         std::nullopt},
        {"status 1", Ended(1), "", partial, 30000, 15000, false, "Conversion failed", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        jobs::RowResult result;
        result.exit = c.exit;
        result.finished = true;
        result.lastMessage = c.failure && c.outputError.empty() ? *c.failure : c.outputError;
        result.outputError = c.outputError;
        result.sourceError = c.sourceError;
        result.reportedKilobytes = 220;
        result.outputSize = 220 * 1024;
        result.outputPath = "out/a.mp3";
        result.sourceMilliseconds = c.source;
        result.reachedMilliseconds = c.reached;
        result.durationEstimated = c.estimated;
        const std::optional<jobs::RowFailure> failure = jobs::FailureOf(result);
        ASSERT_EQ(failure.has_value(), c.failure.has_value());
        if (failure) {
            EXPECT_EQ(failure->reason, *c.failure);
            continue;
        }
        EXPECT_EQ(jobs::ShortfallOf(result), c.note);
        // A source file that ends inside its data (its demuxer silent) says
        // the same as the demuxer's words.
        result.sourceCutOff = true;
        if (c.note) {
            EXPECT_EQ(
                jobs::ShortfallOf(result)->rfind("The source file is cut off: the MP3 holds ", 0),
                0u);
        }
    }
    EXPECT_EQ(jobs::ClockText(0), "0:00");
    EXPECT_EQ(jobs::ClockText(59999), "0:59");
    EXPECT_EQ(jobs::ClockText(3600000 * 101LL + 1000), "101:00:01");
    EXPECT_EQ(jobs::ClockText(12345, true), "0:12.3");
}

// The run stops at a full disk only where the disk is full: the system's
// words say so, or the encoder could not write its output and next to no
// space is left once that output is gone (the Windows encoder's words for a
// full disk under Wine are "Invalid argument"). Any other failure fails its
// row alone, however little space is left; a disk that gives no figure
// counts as none.
TEST(RunDecisions, OnlyAFullDiskStopsTheRun) {
    const std::string invalid = "Error writing trailer of T:\\a.mp3: Invalid argument";
    const std::string full = "Error writing trailer of a.mp3: No space left on device";
    const std::string quota = "Error closing file a.mp3: Disk quota exceeded";
    const std::string empty = "Output file is empty, nothing was encoded";
    const std::string noStream = "Output file #0 does not contain any stream";
    const std::optional<std::uint64_t> none;
    const struct {
        const char* what;
        ChildExit exit;
        std::string outputError;
        std::string lastMessage;
        std::optional<std::uint64_t> freeSpace;
        bool stops;
    } cases[] = {
        {"the words, no figure", Ended(0), full, "", none, true},
        {"the words, space left once its output went", Ended(0), full, "", std::uint64_t{1} << 40,
         true},
        {"a used-up quota", Ended(1), quota, quota, std::uint64_t{1} << 40, true},
        {"the words as its last message, status 1", Ended(1), "", "a.mp3: No space left on device",
         none, true},
        {"other write words, nothing left", Ended(0), invalid, "", 0, true},
        {"other write words, just under the margin", Ended(0), invalid, "", jobs::kFullDisk - 1,
         true},
        {"other write words, space enough", Ended(0), invalid, "", jobs::kFullDisk, false},
        {"other write words, no figure", Ended(0), invalid, "", none, false},
        {"no sound track, status 1, nothing left", Ended(1), "", noStream, 4096, false},
        {"no sound track, status 1, no message, nothing left", Ended(1), "", "", 0, false},
        {"an empty result, nothing left", Ended(0), empty, empty, 0, false},
        {"killed, nothing left", Killed("signal 9"), "", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        jobs::RowResult result;
        result.exit = c.exit;
        result.finished = true;
        result.outputError = c.outputError;
        result.lastMessage = c.lastMessage;
        result.outputSize = 65536;
        result.reportedKilobytes = 64;
        result.outputPath = "a.mp3";
        const auto failure = jobs::FailureOf(result);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(jobs::StopsTheRun(*failure, c.freeSpace), c.stops);
    }
    // A conversion that went through is no failure, however full the disk.
    jobs::RowResult fine;
    fine.exit = Ended(0);
    fine.finished = true;
    fine.outputSize = 4096;
    fine.reportedKilobytes = 4;
    EXPECT_FALSE(jobs::FailureOf(fine).has_value());
}

// What the system tells of a disk becomes the figure the run judges: a
// disk with nothing left at all is 0 free (and full), one that counts
// nothing gives no figure (and never stops a run by itself); a name the
// MP3 could not be given, for want of room, is a full disk too.
TEST(RunDecisions, ADiskWithNothingLeftIsFull) {
    const struct {
        std::uint64_t available, total;
        std::optional<std::uint64_t> figure;
    } disks[] = {
        {0, 0, std::nullopt}, {0, 64ull << 30, 0}, {1, 1, 1}, {5ull << 40, 8ull << 40, 5ull << 40}};
    for (const auto& d : disks) {
        EXPECT_EQ(os::FreeSpaceFigure(d.available, d.total), d.figure)
            << d.available << " of " << d.total;
    }
    jobs::RowFailure written;
    written.writeFailed = true;
    EXPECT_TRUE(jobs::StopsTheRun(written, os::FreeSpaceFigure(0, 64ull << 30)));
    EXPECT_FALSE(jobs::StopsTheRun(written, os::FreeSpaceFigure(0, 0)));
    const jobs::RowFailure unnamed = jobs::PublishFailure("a.mp3: No space left on device");
    EXPECT_TRUE(unnamed.fullDiskWords && unnamed.writeFailed && unnamed.outputIsItsOwn);
    EXPECT_FALSE(jobs::PublishFailure("a.mp3: File exists").fullDiskWords);
}

TEST(RunDecisions, AFinishedRowsStatusFollowsItsOutcome) {
    using O = JobOutcome;
    EXPECT_STREQ(jobs::FinalStatus(true, O::Converted), "Done");
    EXPECT_STREQ(jobs::FinalStatus(true, O::Renamed), "Renamed");
    EXPECT_STREQ(jobs::FinalStatus(true, O::Overwritten), "Overwritten");
    for (O o : {O::Converted, O::Renamed, O::Overwritten})
        EXPECT_STREQ(jobs::FinalStatus(false, o), "Failed");
}

TEST(RunDecisions, TheNextRowIsTheOneBelowUntilTheLast) {
    EXPECT_EQ(jobs::NextRow(0, 3), 1);
    EXPECT_EQ(jobs::NextRow(1, 3), 2);
    EXPECT_EQ(jobs::NextRow(2, 3), std::nullopt);
    EXPECT_EQ(jobs::NextRow(0, 1), std::nullopt);
    EXPECT_EQ(jobs::NextRow(5, 3), std::nullopt);  // rows removed meanwhile
}

TEST(RunDecisions, TheCountsCallForTheirEndMessage) {
    using Kind = jobs::EndMessage::Kind;
    const struct {
        std::vector<std::string> statuses;
        bool lastSkipped;
        int converted;
        Kind kind;
        const char* text;
        bool beforeUnlocking;
    } cases[] = {
        {{"Done", "Renamed", "Overwritten"},
         false,
         3,
         Kind::AskOpenFolder,
         "Task completed! Open the output folder now?",
         false},
        {{"Done", "Skipped"}, true, 1, Kind::Notice, "All Flv files have been converted!", true},
        {{"Skipped"}, true, 0, Kind::Notice, "All Flv files have been converted!", true},
        {{"Skipped", "Done"},
         false,
         1,
         Kind::AskOpenFolder,
         "Task completed! Open the output folder now?",
         false},
        {{"Done", "Failed", "Done"},
         false,
         2,
         Kind::AskOpenFolder,
         "Task completed, but 1 of 3 files failed! Open the output folder now?",
         false},
        // A failure is never reported as success, even with the last row skipped.
        {{"Failed", "Skipped"},
         true,
         0,
         Kind::AskOpenFolder,
         "Task completed, but 1 of 2 files failed! Open the output folder now?",
         false},
        {{"Failed"},
         false,
         0,
         Kind::Notice,
         "The file could not be converted! Point at its row to see why.",
         false},
        {{"Failed", "Failed"},
         false,
         0,
         Kind::Notice,
         "None of the 2 files could be converted! Point at a row to see why.",
         false},
        // A row whose MP3 fell short is never reported as success either,
        // and its MP3 is there to open.
        {{"Done", "Incomplete"},
         false,
         1,
         Kind::AskOpenFolder,
         "Task completed, but 1 of 2 files is incomplete! Open the output folder now?",
         false},
        {{"Incomplete", "Incomplete", "Skipped"},
         true,
         0,
         Kind::AskOpenFolder,
         "Task completed, but 2 of 3 files are incomplete! Open the output folder now?",
         false},
        {{"Incomplete", "Failed", "Done", "Incomplete"},
         false,
         1,
         Kind::AskOpenFolder,
         "Task completed, but 1 of 4 files failed and 2 are incomplete! Open the output folder "
         "now?",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.statuses));
        const jobs::RunCounts counts = jobs::CountRun(c.statuses);
        EXPECT_EQ(counts.rows, static_cast<int>(c.statuses.size()));
        EXPECT_EQ(counts.Converted(), c.converted);
        const jobs::EndMessage end = jobs::EndMessageFor(counts, c.lastSkipped);
        EXPECT_EQ(end.kind, c.kind);
        EXPECT_EQ(end.text, c.text);
        EXPECT_EQ(end.caption,
                  c.kind == Kind::Notice && !c.beforeUnlocking ? "Warning" : "Confirm");
        EXPECT_EQ(end.beforeUnlocking, c.beforeUnlocking);
    }
}

// A run stopped at a full disk names what became of every row, the untried
// ones included, and offers no folder as if all went well.
TEST(RunDecisions, ARunStoppedAtAFullDiskSaysWhatWasLeft) {
    const jobs::EndMessage end =
        jobs::OutOfSpaceMessage(jobs::CountRun({"Done", "Skipped", "Failed"}), 200);
    EXPECT_EQ(end.kind, jobs::EndMessage::Kind::Notice);
    EXPECT_EQ(end.caption, "Warning");
    EXPECT_FALSE(end.beforeUnlocking);
    EXPECT_EQ(
        end.text,
        "The disk of the output folder is full, so the run stopped at file 3 of 200!\r\n"
        "1 converted, 1 failed, 197 not tried.\r\n"
        "Free some space there, or choose another output folder, and start again: the run goes "
        "on from file 3.");
    EXPECT_NE(jobs::OutOfSpaceMessage(jobs::CountRun({"Incomplete", "Done", "Failed"}), 3)
                  .text.find("1 converted, 1 incomplete, 1 failed, 0 not tried."),
              std::string::npos);
}
