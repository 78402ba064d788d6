#include "jobs/run_decisions.h"

namespace jobs {

bool RowSucceeded(const ChildExit& exit, bool finished, std::optional<std::uint64_t> outputSize) {
    return exit.ended && !exit.signaled && exit.exitCode == 0 && finished && outputSize &&
           *outputSize > 0;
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

std::string FailureReason(const ChildExit& exit, bool finished, const std::string& lastMessage,
                          const std::string& outputPath) {
    if (exit.signaled) return "The encoder was ended by " + exit.endedBy;
    if (exit.exitCode == 0 && !finished) return "The encoder ended before the end of the file";
    if (!lastMessage.empty()) return lastMessage;
    if (exit.exitCode != 0)
        return "The encoder ended with exit code " + std::to_string(exit.exitCode);
    return outputPath + ": the encoder wrote nothing";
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
