// What a conversion run decides with no window: a row's status from the
// encoder's result, why a row failed, the next row, the run's counts and the
// message they call for. Tables of cases.
#include "jobs/run_decisions.h"

#include <gtest/gtest.h>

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

TEST(RunDecisions, ARowSucceedsOnlyWhenTheEncoderFinishedItsFile) {
    ChildExit running;
    running.started = true;
    const struct {
        const char* what;
        ChildExit exit;
        bool finished;
        std::optional<std::uint64_t> size;
        bool succeeded;
    } cases[] = {
        {"status 0, its summary, a file", Ended(0), true, 4096, true},
        {"status 0, its summary, an empty file", Ended(0), true, 0, false},
        {"status 0, its summary, no file", Ended(0), true, std::nullopt, false},
        // Ended from outside with status 0: a cut-off file.
        {"status 0, no summary, a file", Ended(0), false, 4096, false},
        {"status 1, a file", Ended(1), true, 4096, false},
        {"killed, a file", Killed("signal 9"), true, 4096, false},
        {"never ended", running, false, 4096, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jobs::RowSucceeded(c.exit, c.finished, c.size), c.succeeded);
    }
}

TEST(RunDecisions, AFinishedRowsStatusFollowsItsOutcome) {
    using O = JobOutcome;
    EXPECT_STREQ(jobs::FinalStatus(true, O::Converted), "Done");
    EXPECT_STREQ(jobs::FinalStatus(true, O::Renamed), "Renamed");
    EXPECT_STREQ(jobs::FinalStatus(true, O::Overwritten), "Overwritten");
    for (O o : {O::Converted, O::Renamed, O::Overwritten})
        EXPECT_STREQ(jobs::FinalStatus(false, o), "Failed");
}

TEST(RunDecisions, TheReasonOfAFailureIsTheMostTellingOneAtHand) {
    const struct {
        ChildExit exit;
        bool finished;
        const char* lastMessage;
        const char* reason;
    } cases[] = {
        // Killed: whatever it said last is not why.
        {Killed("signal 9"), false, "Press [q] to stop", "The encoder was ended by signal 9"},
        {Killed("exception 0xC0000005"), false, "",
         "The encoder was ended by exception 0xC0000005"},
        {Ended(1), false, "Invalid data found when processing input",
         "Invalid data found when processing input"},
        {Ended(1), false, "", "The encoder ended with exit code 1"},
        // Status 0 without the closing summary: ended from outside.
        {Ended(0), false, "Guessed Channel Layout for Input Stream #0.0 : mono",
         "The encoder ended before the end of the file"},
        {Ended(0), true, "", "out/a.mp3: the encoder wrote nothing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jobs::FailureReason(c.exit, c.finished, c.lastMessage, "out/a.mp3"), c.reason);
    }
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
