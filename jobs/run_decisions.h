// What a conversion run decides, with no window: a row's final status from
// the encoder's result and how its output was named, why a row failed, the
// next row to take, and which message the run's counts call for at its end.
// Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/child_process.h"

// How the current file's output name was obtained.
enum class JobOutcome { Converted = 0, Renamed = 1, Overwritten = 2 };

namespace jobs {

// The statuses a finished row shows.
inline constexpr const char kStatusFailed[] = "Failed";
inline constexpr const char kStatusSkipped[] = "Skipped";

// Did the encoder do its job: it ended by itself with status 0 after its
// closing summary (`finished`: it wrote the whole file) and left a regular
// file of some size (outputSize: nothing when there is none).
bool RowSucceeded(const ChildExit& exit, bool finished, std::optional<std::uint64_t> outputSize);

// A finished row's status: "Done", "Renamed" or "Overwritten" by how its
// output was named when the encoder succeeded, else "Failed".
const char* FinalStatus(bool succeeded, JobOutcome outcome);

// Why a row's encoder failed, in words for the user: how it was ended when
// killed or crashed (whatever it said last is not why), else its last
// message when its status says it failed, else that it ended before the end
// of the file (status 0 without its closing summary: ended from outside),
// else its exit status, else that it wrote nothing.
std::string FailureReason(const ChildExit& exit, bool finished, const std::string& lastMessage,
                          const std::string& outputPath);

// The row to take after `row` of `rows`, nothing when that was the last.
std::optional<int> NextRow(int row, int rows);

// A run's counts, from the statuses its rows ended with.
struct RunCounts {
    int rows = 0;
    int failed = 0;
    int skipped = 0;
    int Converted() const { return rows - failed - skipped; }
};
RunCounts CountRun(const std::vector<std::string>& statuses);

// The message a run ends with.
struct EndMessage {
    enum class Kind {
        None,           // nothing to say
        Notice,         // a notice with an OK button
        AskOpenFolder,  // a question: open the output folder?
    };
    Kind kind = Kind::None;
    std::string text;
    std::string caption;
    bool beforeUnlocking = false;  // shown while the controls are still locked
};
// Which message the counts call for. A run that failed nowhere but whose
// last row was skipped ends as it always has, before the controls unlock; a
// run where every row failed says so and offers no folder; any other asks
// whether to open the output folder, naming the failures. Failures are never
// reported as success.
EndMessage EndMessageFor(const RunCounts& counts, bool lastRowSkipped);

}  // namespace jobs
