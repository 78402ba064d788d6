#include "jobs/run_decisions.h"

#include <algorithm>

namespace jobs {

namespace {

// A failure at a full disk: the system's words for it (or a used-up
// quota), which the encoder passes on after the file's name, or next to no
// space left there (the Windows encoder's words for a full disk are not
// always those: under Wine they are "Invalid argument").
bool OutOfSpace(const std::string& words, std::optional<std::uint64_t> freeSpace) {
    return words.find("No space left on device") != std::string::npos ||
           words.find("Disk quota exceeded") != std::string::npos || (freeSpace && *freeSpace < kFullDisk);
}

// How far the size of the file at the output path may stray from the
// encoder's last report, which gives whole kB (rounded).
constexpr std::int64_t kReportSlack = 1024;

}  // namespace

std::optional<RowFailure> FailureOf(const RowResult& r) {
    const ChildExit& exit = r.exit;
    if (!exit.ended || exit.signaled) {
        return RowFailure{exit.signaled ? "The encoder was ended by " + exit.endedBy
                                        : std::string("The encoder did not end"),
                          true, false};
    }
    if (!r.outputError.empty()) {
        return RowFailure{r.outputError, true, OutOfSpace(r.outputError, r.freeSpace)};
    }
    if (exit.exitCode != 0) {
        return RowFailure{!r.lastMessage.empty()
                              ? r.lastMessage
                              : "The encoder ended with exit code " + std::to_string(exit.exitCode),
                          true, OutOfSpace(r.lastMessage, r.freeSpace)};
    }
    if (!r.sourceError.empty()) {
        return RowFailure{"The source file is cut off, its sound ends early: " + r.sourceError, true, false};
    }
    if (!r.finished) return RowFailure{"The encoder ended before the end of the file", true, false};
    if (!r.outputSize) {
        return RowFailure{r.outputPath +
                              ": the converted file is not there (was it, or its folder, moved or "
                              "removed meanwhile?)",
                          true, false};
    }
    if (*r.outputSize == 0) return RowFailure{r.outputPath + ": the encoder wrote nothing", true, false};
    if (r.reportedKilobytes) {
        const auto size = static_cast<std::int64_t>(
            std::min<std::uint64_t>(*r.outputSize, std::uint64_t{1} << 62));
        const std::int64_t reported = std::min<std::int64_t>(*r.reportedKilobytes, std::int64_t{1} << 50);
        if (size < reported * 1024 - kReportSlack || size > reported * 1024 + kReportSlack) {
            return RowFailure{r.outputPath + ": the file there is not the one the encoder wrote (it wrote " +
                                  std::to_string(reported) + " kB, the file has " +
                                  std::to_string(size / 1024) + " kB)",
                              false, false};
        }
    }
    return std::nullopt;
}

const char* FinalStatus(bool succeeded, JobOutcome outcome) {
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
    if (row < 0 || row + 1 >= rows) return std::nullopt;
    return row + 1;
}

RunCounts CountRun(const std::vector<std::string>& statuses) {
    RunCounts counts;
    counts.rows = static_cast<int>(statuses.size());
    for (const std::string& status : statuses) {
        if (status == kStatusFailed) ++counts.failed;
        if (status == kStatusSkipped) ++counts.skipped;
    }
    return counts;
}

EndMessage OutOfSpaceMessage(const RunCounts& tried, int rows) {
    const int notTried = rows - tried.rows;
    std::string text = "The disk of the output folder is full, so the run stopped at file " +
                       std::to_string(tried.rows) + " of " + std::to_string(rows) + "!\r\n";
    text += std::to_string(tried.Converted()) + " converted, " + std::to_string(tried.failed) +
            " failed, " + std::to_string(notTried) + " not tried.\r\n";
    text += "Free some space there, or choose another output folder, and start again.";
    return {EndMessage::Kind::Notice, text, "Warning", false};
}

EndMessage EndMessageFor(const RunCounts& counts, bool lastRowSkipped) {
    using Kind = EndMessage::Kind;
    const bool allWell = counts.failed == 0;
    if (allWell && lastRowSkipped) {
        return {Kind::Notice, "All Flv files have been converted!", "Confirm", true};
    }
    if (counts.failed == counts.rows) {
        return {Kind::Notice,
                counts.rows == 1
                    ? std::string("The file could not be converted! Point at its row to see why.")
                    : "None of the " + std::to_string(counts.rows) +
                          " files could be converted! Point at a row to see why.",
                "Warning", false};
    }
    return {Kind::AskOpenFolder,
            allWell
                ? std::string("Task completed! Open the output folder now?")
                : "Task completed, but " + std::to_string(counts.failed) + " of " +
                      std::to_string(counts.rows) + " files failed! Open the output folder now?",
            "Confirm", false};
}

}  // namespace jobs
