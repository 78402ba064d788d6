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
// The encoder did its job, but the MP3 holds less sound than the source
// lasts (a source cut off, or a sound track shorter than the pictures).
// The MP3 stays: it is all the sound there is.
inline constexpr const char kStatusIncomplete[] = "Incomplete";

// What is known of a row's conversion once its encoder has ended.
struct RowResult {
    ChildExit exit;
    bool finished = false;    // it printed its closing summary
    std::string lastMessage;  // the last line that can say what went wrong
    std::string outputError;  // its words that the output failed (see ConversionReport)
    std::string sourceError;  // its words that the source is cut off (see ConversionReport)
    bool sourceCutOff = false;  // the source file ends inside its data (see FlvEndCheck)
    std::optional<std::int64_t> reportedKilobytes;  // the output's size in its last report
    std::optional<std::uint64_t> outputSize;        // the regular file at the output path
    std::string outputPath;
    std::optional<std::int64_t> sourceMilliseconds;   // the source's duration, as measuring told it
    std::optional<std::int64_t> reachedMilliseconds;  // the sound its MP3 holds
    bool durationEstimated = false;                   // that duration is a guess
};

// Why a row failed.
struct RowFailure {
    std::string reason;  // in words for the user
    // Whatever stands at the output path came from this row's encoder (and
    // goes with the failed row); false when it is some other file.
    bool outputIsItsOwn = true;
    // The encoder passed on the system's words for a full disk or a
    // used-up quota.
    bool fullDiskWords = false;
    // The encoder said it could not write or close its output (not that
    // the output is empty: that is the source's doing).
    bool writeFailed = false;
};

// A whole MP3 that could not be given its final name, or whose data the
// system could not put on the disk: a write failure, with the system's
// words (which may be those of a full disk).
RowFailure PublishFailure(const std::string& systemWords);

// Less space than this left on the output's disk is a full disk: too little
// for a minute of sound at the highest bitrate.
inline constexpr std::uint64_t kFullDisk = 3 * 1024 * 1024;

// Whether a failed row means the output's disk is full, so that every
// later row would fail alike and the run stops: the system's words say so,
// or the encoder could not write its output and less than kFullDisk is
// left there. `freeSpace` is measured once the failed row's own output is
// gone (a disk it alone filled is not full for the next file); nothing
// where the system gives no figure. Any other failure fails its row only,
// however little space is left.
bool StopsTheRun(const RowFailure& failure, std::optional<std::uint64_t> freeSpace);

// How much less sound than its source an MP3 may hold and still be whole.
// The sound of whole files' MP3s, counted in their own frames, falls short
// of their container's duration by at most 71 ms (the last frame's
// rounding; measured on clips of every codec and on Flash and MP4 video of
// 0.05 s to 10 min, encoded and copied), and a sound track a video
// frame or two shorter than its pictures is whole too.
inline constexpr std::int64_t kSoundMarginMs = 500;

// A row whose encoder did its job (no failure): the note saying how much
// of the source's sound its MP3 holds, when that falls short of the
// source's duration by more than kSoundMarginMs; nothing when it is whole
// or that cannot be told (no figures, or a duration the encoder only
// guessed from the bitrate).
std::optional<std::string> ShortfallOf(const RowResult& result);

// A time for the user: "0:15", "1:02:03"; tenths where whole seconds would
// show two different times as one ("0:29.9" beside "0:30.4").
std::string ClockText(std::int64_t milliseconds, bool tenths = false);

// Did the encoder do its job, and if not, why not. It did when it ended by
// itself with status 0 after its closing summary (it wrote the whole file),
// said nothing of a failed or empty output, and the output path holds a
// regular file of some size, of the size the encoder reported. The reason
// is the most telling one at hand: how the encoder was ended when killed
// or crashed (whatever it said last is not why), its words about the
// output, its last message when its status says it failed, that it ended
// before the end of the file (status 0 without its closing summary: ended
// from outside), its exit status, then what is wrong with the file. A
// source the demuxer calls cut off is no failure: the encoder converted all
// there is of it (see ShortfallOf).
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
    int incomplete = 0;
    // The rows whose MP3 holds all of their sound.
    int Converted() const { return rows - failed - skipped - incomplete; }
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
// run's rows (that one failed), naming what became of them and how to go
// on: a new start resumes at that row.
EndMessage OutOfSpaceMessage(const RunCounts& tried, int rows);

// Which message the counts call for. A run that failed nowhere, fell short
// nowhere, and whose last row was skipped ends as it always has, before the
// controls unlock; a run where every row failed says so and offers no
// folder; any other asks whether to open the output folder, naming the
// failed and the incomplete rows. Neither is ever reported as success.
EndMessage EndMessageFor(const RunCounts& counts, bool lastRowSkipped);

}  // namespace jobs
