// The encoder's figures: progress figures, atoi's reading, times to the
// millisecond.
#include "engine/encoder_figures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

using namespace engine;

TEST(FindProgressFigure, Table) {
    struct Case {
        std::string chunk;
        bool event;
        int seconds;
    } cases[] = {
        {"size=  256kB time=00:02:08.83 bitrate= 128.0kbits/s", true, 128},  // today's form
        {"size=  256kB time=83.45 bitrate=", true, 83},                      // seconds form
        {"time=N/A bitrate=N/A speed=N/A 1.0x", false, 0},
        {"time=00:00:10.00 ... time=00:00:20.00", true, 10},  // only the first counts
        {"size=  256kB time=00:02:08", false, 0},             // no "." after it in this chunk
        {"no figure here. at all", false, 0},
        {"time=12 bitrate=1.5", true, 12},  // no "." of its own: ends at the next one
        {"time=01:00:00.00", true, 3600},
        {"time=123:00:01.50", true, 442801},
        {"time=-00:00:00.02 bitrate", true, 0},
        {"tim", false, 0},
        // Figures beyond 64 bits in any place end at the bar's limits
        // (found by fuzzing: hours * 3600 overflowed).
        {"time=99999999999999999999:00:00.00", true, INT_MAX},
        {"time=00:99999999999999999999:00.00", true, INT_MAX},
        {"time=00:00:99999999999999999999.00", true, INT_MAX},
        {"time=-99999999999999999999:00:00.00", true, INT_MIN},
    };
    for (const Case& c : cases) {
        std::string buffer = c.chunk;
        const char* figure = FindProgressFigure(buffer.data());
        EXPECT_EQ(figure != nullptr, c.event) << c.chunk;
        if (figure != nullptr && c.event) {
            EXPECT_EQ(ProgressSeconds(figure), c.seconds) << c.chunk;
        }
    }
}

TEST(AtoiLike, FollowsTheCLibrary) {
    EXPECT_EQ(AtoiLike("75"), 75);
    EXPECT_EQ(AtoiLike(""), 0);
    EXPECT_EQ(AtoiLike("  \t-12abc"), -12);
    EXPECT_EQ(AtoiLike("+7"), 7);
    EXPECT_EQ(AtoiLike("x5"), 0);
    EXPECT_EQ(AtoiLike("99999999999999999999999"), INT_MAX);
    EXPECT_EQ(AtoiLike("-99999999999999999999999"), INT_MIN);
}

// Every form the encoder prints a time in.
TEST(MillisecondsOf, TimesAreReadToTheHundredthOfASecond) {
    const struct {
        const char* figure;
        std::optional<std::int64_t> ms;
    } figures[] = {
        {"00:00:30.03", 30030},
        {"01:02:05.5", 3725500},
        {"128.83", 128830},
        {"0.05", 50},
        {"02:08", 128000},
        {"100:00:00.00", 360000000},
        {"00:00:01.999 bitrate", 1999},
        {"N/A", std::nullopt},
        {"-00:00:00.02", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : figures) EXPECT_EQ(engine::MillisecondsOf(f.figure), f.ms) << f.figure;
    // Saturating, never wrapping.
    EXPECT_GT(engine::MillisecondsOf("99999999999999999999999:00:00.00").value_or(0), 0);
}
