// The time a run has left: runs simulated with files of known costs (a
// fixed cost per file and a speed per second of sound, copied files apart
// from encoded ones, a little noise), and the estimate after a tenth of the
// files against the time the rest really took; and the words for it.
#include "jobs/time_left.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using jobs::CostKind;
using jobs::FileAhead;

// A small fixed pseudo-random sequence, the same on every run.
class Numbers {
public:
    double Next() {  // in [0, 1)
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(m_state >> 11) / 9007199254740992.0;
    }
    double Between(double low, double high) { return low + (high - low) * Next(); }

private:
    std::uint64_t m_state = 42;
};

// How long a file of each kind takes on the machine simulated.
struct Speed {
    double fixedMs;     // the encoder's start, the program's steps
    double timesRealTime;  // seconds of sound per second of work
};

struct SimulatedFile {
    FileAhead file;
    std::int64_t wallMs;
};

std::int64_t WallOf(const FileAhead& f, const Speed& speed, Numbers& noise) {
    const double ms = speed.fixedMs + static_cast<double>(f.soundMs) / speed.timesRealTime;
    return static_cast<std::int64_t>(ms * noise.Between(0.95, 1.05));
}

}  // namespace

TEST(TimeLeft, AfterATenthOfTheRunTheEstimateIsWithinFifteenPercent) {
    const Speed encode{700, 25}, copy{450, 150};
    struct Case {
        const char* what;
        int files;
        double shortestS, longestS;
        double copiedShare;       // of the files, chosen at random
        double firstFileSlower;   // the first file takes this many times longer
    } cases[] = {
        {"many short files", 1000, 2, 8, 0, 1},
        {"few long ones", 10, 600, 3600, 0, 1},
        {"a mix of copied and encoded rows", 200, 20, 600, 0.5, 1},
        {"mostly copied, of every length", 100, 1, 1800, 0.8, 1},
        {"a slow first file", 100, 60, 300, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Numbers numbers;
        std::vector<SimulatedFile> run;
        for (int i = 0; i < c.files; ++i) {
            FileAhead f;
            f.kind = numbers.Next() < c.copiedShare ? CostKind::Copied : CostKind::Encoded;
            f.soundMs = static_cast<std::int64_t>(numbers.Between(c.shortestS, c.longestS) * 1000);
            std::int64_t wall = WallOf(f, f.kind == CostKind::Copied ? copy : encode, numbers);
            if (i == 0) wall = static_cast<std::int64_t>(static_cast<double>(wall) * c.firstFileSlower);
            run.push_back({f, wall});
        }
        const std::size_t tenth = (run.size() + 9) / 10;
        jobs::TimeLeftEstimate estimate;
        EXPECT_FALSE(estimate.MillisecondsLeft(std::vector<FileAhead>{run[0].file}, 0).has_value())
            << "a figure with nothing to base it on";
        for (std::size_t i = 0; i < tenth; ++i) {
            estimate.FileDone(run[i].file.kind, run[i].file.soundMs, run[i].wallMs);
        }
        std::vector<FileAhead> ahead;
        double rest = 0;
        for (std::size_t i = tenth; i < run.size(); ++i) {
            ahead.push_back(run[i].file);
            rest += static_cast<double>(run[i].wallMs);
        }
        const std::optional<std::int64_t> left = estimate.MillisecondsLeft(ahead, 0);
        ASSERT_TRUE(left.has_value());
        EXPECT_LE(std::abs(static_cast<double>(*left) - rest) / rest, 0.15)
            << "estimated " << *left / 1000 << " s, took " << rest / 1000 << " s";
    }
}

// The file under way counts with what is left of it, never below nothing.
TEST(TimeLeft, TheFileUnderWayCountsWhatIsLeftOfIt) {
    jobs::TimeLeftEstimate estimate(0);
    estimate.FileDone(CostKind::Encoded, 10'000, 1'000);
    estimate.FileDone(CostKind::Encoded, 30'000, 3'000);
    const std::vector<FileAhead> ahead = {{CostKind::Encoded, 20'000}, {CostKind::Encoded, 20'000}};
    EXPECT_EQ(estimate.MillisecondsLeft(ahead, 0), 4'000);
    EXPECT_EQ(estimate.MillisecondsLeft(ahead, 500), 3'500);
    EXPECT_EQ(estimate.MillisecondsLeft(ahead, 60'000), 2'000);
    // A copied file ahead, with no copied file done yet: as an encoded one.
    EXPECT_EQ(estimate.MillisecondsLeft(std::vector<FileAhead>{{CostKind::Copied, 20'000}}, 0), 2'000);
    // Past any real run: said as such, never wrapped round.
    EXPECT_GT(estimate.MillisecondsLeft(std::vector<FileAhead>{{CostKind::Encoded, INT64_MAX / 2}}, 0).value_or(0),
              std::int64_t{99} * 3'600'000);
}

TEST(TimeLeft, TheTimeIsSaidAsPeopleSayIt) {
    const struct {
        std::int64_t ms;
        const char* words;
    } cases[] = {
        {0, "less than a minute left"},
        {59'999, "less than a minute left"},
        {60'000, "about a minute left"},
        {89'999, "about a minute left"},
        {90'000, "about 2 minutes left"},
        {12 * 60'000 + 10'000, "about 12 minutes left"},
        {89 * 60'000, "about 89 minutes left"},
        {90 * 60'000, "about 2 hours left"},
        {5 * 3'600'000 + 1'000'000, "about 5 hours left"},
        {INT64_MAX, "more than 99 hours left"},
    };
    for (const auto& c : cases) EXPECT_EQ(jobs::TimeLeftWords(c.ms), c.words) << c.ms;
    EXPECT_EQ(jobs::RunProgressWords(37, 12 * 60'000), "37 % \u2014 about 12 minutes left");
    EXPECT_EQ(jobs::RunProgressWords(3, std::nullopt), "3 %");
    EXPECT_EQ(jobs::RunProgressWords(140, std::nullopt), "100 %");
}
