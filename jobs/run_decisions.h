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

// What is known of a row's conversion once its encoder has ended.
struct RowResult {
    ChildExit exit;
    bool finished = false;    // it printed its closing summary
    std::string lastMessage;  // the last line that can say what went wrong
    std::string outputError;  // its words that the output failed (see ProbeText)
    std::string sourceError;  // its words that the source is cut off (see ProbeText)
    std::optional<std::int64_t> reportedKilobytes;  // the output's size in its last report
    std::optional<std::uint64_t> outputSize;        // the regular file at the output path
    std::string outputPath;
    // The space left on the output's disk when the encoder ended (before
    // its output goes), where the system says.
    std::optional<std::uint64_t> freeSpace;
};

// Why a row failed.
struct RowFailure {
    std::string reason;  // in words for the user
    // Whatever stands at the output path came from this row's encoder (and
    // goes with the failed row); false when it is some other file.
    bool outputIsItsOwn = true;
    // The output's disk is full (the encoder says so, or it failed with
    // less than kFullDisk left there): every later row would fail alike.
    bool outOfSpace = false;
};

// Less space than this left on the output's disk is a full disk: too little
// for a minute of sound at the highest bitrate.
inline constexpr std::uint64_t kFullDisk = 3 * 1024 * 1024;

// Did the encoder do its job, and if not, why not. It did when it ended by
// itself with status 0 after its closing summary (it wrote the whole file),
// said nothing of a failed or empty output, and the output path holds a
// regular file of some size, of the size the encoder reported. The reason
// is the most telling one at hand: how the encoder was ended when killed
// or crashed (whatever it said last is not why), its words about the
// output, its last message when its status says it failed, its words that
// the source was cut off (the MP3 lacks the rest), that it ended
// before the end of the file (status 0 without its closing summary: ended
// from outside), its exit status, then what is wrong with the file.
std::optional<RowFailure> FailureOf(const RowResult& result);

// A finished row's status: "Done", "Renamed" or "Overwritten" by how its
// output was named when the encoder succeeded, else "Failed".
const char* FinalStatus(bool succeeded, JobOutcome outcome);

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
// The message of a run that stopped at a full disk, after `tried` of the
// run's rows (that one failed), naming what became of them.
EndMessage OutOfSpaceMessage(const RunCounts& tried, int rows);

// Which message the counts call for. A run that failed nowhere but whose
// last row was skipped ends as it always has, before the controls unlock; a
// run where every row failed says so and offers no folder; any other asks
// whether to open the output folder, naming the failures. Failures are never
// reported as success.
EndMessage EndMessageFor(const RunCounts& counts, bool lastRowSkipped);

}  // namespace jobs
