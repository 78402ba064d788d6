// The time a run has left, estimated from the wall-clock time its finished
// files took, and said as people say it. Pure, no clock of its own: the
// caller gives the times.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace jobs {

// How a file's sound goes into its MP3, for the estimate: copied files take
// a fraction of the time encoded ones take.
enum class CostKind { Encoded, Copied };

// What a file ahead of the estimate is: its kind and its sound's length.
struct FileAhead {
    CostKind kind = CostKind::Encoded;
    std::int64_t soundMs = 0;
};

// Each file's time is modelled as a fixed cost (the pause between files,
// the encoder's start, reading the file's head) plus a time per second of
// sound, for encoded and copied files apart, fitted by least squares to
// the files done so far. Where the files done are all of about one length,
// the fixed cost cannot be told apart: the usual one is taken for it.
class TimeLeftEstimate {
public:
    // The usual fixed cost of a file on a desktop machine: the encoder's
    // start and its reading of the file's head, the program's own steps.
    static constexpr std::int64_t kUsualFixedMs = 250;
    explicit TimeLeftEstimate(std::int64_t usualFixedMs = kUsualFixedMs)
        : m_usualFixedMs(usualFixedMs) {}

    // A file finished (converted, failed, copied) after `wallMs` of
    // wall-clock time.
    void FileDone(CostKind kind, std::int64_t soundMs, std::int64_t wallMs);
    // The time the files ahead will take; `currentWallMs` of the first of
    // them has passed already. Nothing before any file is done.
    std::optional<std::int64_t> MillisecondsLeft(std::span<const FileAhead> ahead,
                                                 std::int64_t currentWallMs) const;
    bool HasBasis() const { return m_kinds[0].files + m_kinds[1].files > 0; }

private:
    struct Sums {
        double files = 0, sound = 0, wall = 0, soundSquared = 0, soundWall = 0;
    };
    // The fixed cost and the time per millisecond of sound of a kind; the
    // other kind's where this one has no file done yet.
    struct Model {
        double fixedMs = 0, perSoundMs = 0;
    };
    std::optional<Model> ModelOf(CostKind kind) const;
    std::int64_t m_usualFixedMs;
    Sums m_kinds[2];
};

// "about 12 minutes left", "about a minute left", "less than a minute
// left", "about 2 hours left".
std::string TimeLeftWords(std::int64_t milliseconds);

// What the caption, the taskbar and the progress bar's description say
// during a run: "37 % — about 12 minutes left", or "37 %" while there is
// nothing to base an estimate on.
std::string RunProgressWords(int percent, std::optional<std::int64_t> millisecondsLeft);

}  // namespace jobs
