// What a conversion run decides: a row's failure and status, the next row,
// the counts and the end message.
#include "jobs/run_decisions.h"

#include <algorithm>
#include <cstdio>

namespace jobs {

namespace {

// The system's words for a full disk or a used-up quota, which the encoder
// passes on after the file's name. (The Windows encoder's are not always
// those: under Wine a full disk is "Invalid argument".)
bool FullDiskWords(const std::string& words) {
    // The words are searched for anywhere in the text, because the file's name comes before them.
    return words.find("No space left on device") != std::string::npos ||
           words.find("Disk quota exceeded") != std::string::npos;
}

bool StartsWith(const std::string& text, const char* prefix) {
    // With a start position of 0, rfind can match only at the very beginning, so a long text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

// Words about the output that say it holds nothing, not that it could not
// be written.
bool EmptyResultWords(const std::string& words) {
    return StartsWith(words, "Output file is empty") ||
           StartsWith(words, "Nothing was written into output file");
}

// How far the size of the file at the output path may stray from the
// encoder's last report, which gives whole kB (rounded).
constexpr std::int64_t kReportSlack = 1024;

}  // namespace

// The checks run from the most telling cause to the least, and the first that applies gives the
// reason. Their order also sets the flags that StopsTheRun reads later, so moving one can change
// whether the whole run stops.
std::optional<RowFailure> FailureOf(const RowResult& r) {
    const ChildExit& exit = r.exit;
    // This comes first because the exit code and the last message say nothing reliable about an
    // encoder that was killed or never ended.
    if (!exit.ended || exit.signaled) {
        return RowFailure{.reason = exit.signaled ? "The encoder was ended by " + exit.endedBy
                                                  : std::string("The encoder did not end")};
    }
    // Words about the output count even when the exit code is 0, and win over the last message
    // when it is not. An empty result leaves writeFailed false, so little free space alone cannot
    // turn it into a full disk.
    if (!r.outputError.empty()) {
        return RowFailure{.reason = r.outputError,
                          .fullDiskWords = FullDiskWords(r.outputError),
                          .writeFailed = !EmptyResultWords(r.outputError)};
    }
    // writeFailed stays false here, so such a row can stop the run only through the system's own
    // full-disk words in the last message.
    if (exit.exitCode != 0) {
        return RowFailure{.reason = !r.lastMessage.empty() ? r.lastMessage
                                                           : "The encoder ended with exit code " +
                                                                 std::to_string(exit.exitCode),
                          .fullDiskWords = FullDiskWords(r.lastMessage)};
    }
    if (!r.finished) return RowFailure{.reason = "The encoder ended before the end of the file"};
    // No size means no regular file was found at the path, which is a different case from a size
    // of 0 below.
    if (!r.outputSize) {
        return RowFailure{.reason = r.outputPath +
                                    ": the converted file is not there (was it, or its folder, "
                                    "moved or removed meanwhile?)"};
    }
    if (*r.outputSize == 0)
        return RowFailure{.reason = r.outputPath + ": the encoder wrote nothing"};
    if (r.reportedKilobytes) {
        // Both figures are capped so the arithmetic cannot overflow: the report's cap of 2^50 kB
        // becomes 2^60 bytes, well within 64 bits. A size capped at 2^62 still lies far above
        // that, so a mismatch is still seen.
        const auto size = static_cast<std::int64_t>(
            std::min<std::uint64_t>(*r.outputSize, std::uint64_t{1} << 62));
        const std::int64_t reported =
            std::min<std::int64_t>(*r.reportedKilobytes, std::int64_t{1} << 50);
        // Both ends of the range are accepted: a report of 500 kB is 512000 bytes, so sizes from
        // 510976 to 513024 pass.
        if (size < reported * 1024 - kReportSlack || size > reported * 1024 + kReportSlack) {
            // The flag marks the file as not this row's output, so that it is not treated as
            // something to go with the failed row.
            return RowFailure{.reason = r.outputPath +
                                        ": the file there is not the one the encoder wrote (it "
                                        "wrote " +
                                        std::to_string(reported) + " kB, the file has " +
                                        std::to_string(size / 1024) + " kB)",
                              .outputIsItsOwn = false};
        }
    }
    return std::nullopt;
}

RowFailure PublishFailure(const std::string& systemWords) {
    return RowFailure{
        .reason = systemWords, .fullDiskWords = FullDiskWords(systemWords), .writeFailed = true};
}

bool StopsTheRun(const RowFailure& failure, std::optional<std::uint64_t> freeSpace) {
    // The system's words are enough by themselves. A write failure also needs a measured free
    // space below the limit, so an unknown figure never stops the run.
    return failure.fullDiskWords || (failure.writeFailed && freeSpace && *freeSpace < kFullDisk);
}

// Figures are cut, not rounded: 62350 ms gives "1:02", or "1:02.3" with tenths. Hours appear only
// from 3600 seconds on, and a negative time shows as "0:00".
std::string ClockText(std::int64_t ms, bool tenths) {
    if (ms < 0) ms = 0;
    const std::int64_t seconds = ms / 1000;
    char text[64];
    if (seconds >= 3600) {
        std::snprintf(
            text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    std::string result = text;
    if (tenths) result += "." + std::to_string(ms / 100 % 10);
    return result;
}

std::optional<std::string> ShortfallOf(const RowResult& r) {
    // All of this must be known before a row is called short; a guessed duration could put a whole
    // MP3 under suspicion.
    if (!r.sourceMilliseconds || !r.reachedMilliseconds || r.durationEstimated) return std::nullopt;
    const std::int64_t whole = *r.sourceMilliseconds;
    const std::int64_t held = std::max<std::int64_t>(0, *r.reachedMilliseconds);
    // A gap of exactly kSoundMarginMs still counts as whole, and so does an MP3 longer than its
    // source.
    if (held >= whole || whole - held <= kSoundMarginMs) return std::nullopt;
    // Tenths are added when both times read alike in whole seconds: 30100 of 30700 ms would be
    // "0:30 of 0:30" and becomes "0:30.1 of 0:30.7". The gap is over half a second here, so the
    // tenths always differ.
    const bool tenths = ClockText(held) == ClockText(whole);
    // Why, when the source shows it (the demuxer's words, or a file that
    // ends inside its data); otherwise only what is known for sure.
    if (r.sourceCutOff || !r.sourceError.empty()) {
        return "The source file is cut off: the MP3 holds " + ClockText(held, tenths) + " of " +
               ClockText(whole, tenths);
    }
    return "The MP3 holds less sound than the source lasts: " + ClockText(held, tenths) + " of " +
           ClockText(whole, tenths);
}

const char* FinalStatus(bool succeeded, JobOutcome outcome) {
    // A failure overrides how the output was named. Every result is a constant text with static
    // lifetime, so the caller need not free or copy it.
    if (!succeeded) return kStatusFailed;
    switch (outcome) {
        case JobOutcome::Renamed:
            return "Renamed";
        case JobOutcome::Overwritten:
            return "Overwritten";
        case JobOutcome::Converted:
        default:
            return "Done";
    }
}

std::optional<int> NextRow(int row, int rows) {
    // Rows count from 0, so of 3 rows the last is row 2 and has no next. A negative row gives
    // nothing too, rather than starting at row 0.
    if (row < 0 || row + 1 >= rows) return std::nullopt;
    return row + 1;
}

RunCounts CountRun(const std::vector<std::string>& statuses) {
    RunCounts counts;
    counts.rows = static_cast<int>(statuses.size());
    for (const std::string& status : statuses) {
        // Only these three statuses are counted. Any other text ends up in Converted(), which is
        // what remains after subtraction, so the list must hold finished rows only.
        if (status == kStatusFailed) ++counts.failed;
        if (status == kStatusSkipped) ++counts.skipped;
        if (status == kStatusIncomplete) ++counts.incomplete;
    }
    return counts;
}

EndMessage OutOfSpaceMessage(const RunCounts& tried, int rows) {
    // The counts cover the rows up to and including the one that failed, so their number is also
    // that row's number for the user: 4 tried of 10 means stopped at file 4, with 6 not tried.
    const int notTried = rows - tried.rows;
    std::string text = "The disk of the output folder is full, so the run stopped at file " +
                       std::to_string(tried.rows) + " of " + std::to_string(rows) + "!\r\n";
    text += std::to_string(tried.Converted()) + " converted, ";
    if (tried.incomplete > 0) text += std::to_string(tried.incomplete) + " incomplete, ";
    text +=
        std::to_string(tried.failed) + " failed, " + std::to_string(notTried) + " not tried.\r\n";
    text +=
        "Free some space there, or choose another output folder, and start again: the run goes on "
        "from file " +
        std::to_string(tried.rows) + ".";
    return {EndMessage::Kind::Notice, text, "Warning", false};
}

EndMessage EndMessageFor(const RunCounts& counts, bool lastRowSkipped) {
    using Kind = EndMessage::Kind;
    const bool allWell = counts.failed == 0 && counts.incomplete == 0;
    // This is tested before the all-failed case, and only the last row's skip matters: a skip
    // earlier in an otherwise good run leads to the folder question below.
    if (allWell && lastRowSkipped) {
        return {Kind::Notice, "All Flv files have been converted!", "Confirm", true};
    }
    // When every row failed none can be incomplete, so this message needs no second count.
    if (counts.failed == counts.rows) {
        return {Kind::Notice,
                counts.rows == 1
                    ? std::string("The file could not be converted! Point at its row to see why.")
                    : "None of the " + std::to_string(counts.rows) +
                          " files could be converted! Point at a row to see why.",
                "Warning", false};
    }
    if (allWell)
        return {Kind::AskOpenFolder, "Task completed! Open the output folder now?", "Confirm",
                false};
    // The trailing space lets "failed" follow directly, as in "1 of 3 files failed and 2 are
    // incomplete".
    const std::string of = " of " + std::to_string(counts.rows) + " files ";
    const auto incomplete = [](int n) {
        return std::to_string(n) + (n == 1 ? " is incomplete" : " are incomplete");
    };
    std::string what;
    if (counts.failed > 0) {
        what = std::to_string(counts.failed) + of + "failed";
        if (counts.incomplete > 0) what += " and " + incomplete(counts.incomplete);
    } else {
        // The trailing space is cut off because the words added here begin with their own.
        what = std::to_string(counts.incomplete) + of.substr(0, of.size() - 1) +
               (counts.incomplete == 1 ? " is incomplete" : " are incomplete");
    }
    return {Kind::AskOpenFolder, "Task completed, but " + what + "! Open the output folder now?",
            "Confirm", false};
}

}  // namespace jobs
