// Progress figures: durations read back, the bar's values, percentages.
#include "jobs/progress.h"

#include <algorithm>
#include <climits>

#include "engine/encoder_figures.h"

namespace jobs {

int DurationOf(const std::string& text) {
    return engine::AtoiLike(text.c_str());
}

int BarValue(std::int64_t seconds, std::int64_t totalSeconds) {
    constexpr std::int64_t kMax = INT32_MAX;
    if (seconds <= 0) return 0;
    // A total of 3,000,000,000 gives the divisor 1 + 1 = 2, so 1,000,000,000 seconds done become
    // 500,000,000.
    if (totalSeconds > kMax) {
        // The smallest whole divisor that brings the total within the bar.
        seconds /= totalSeconds / kMax + 1;
    }
    return static_cast<int>(seconds < kMax ? seconds : kMax);
}

int PercentOf(int seconds, int duration) {
    const std::int64_t percent = std::int64_t{seconds} * 100 / (duration < 1 ? 1 : duration);
    // Seconds may far exceed the duration: 2,000,000,000 over 1 is past the 32-bit range and is
    // held at its top.
    return static_cast<int>(std::clamp<std::int64_t>(percent, INT32_MIN, INT32_MAX));
}

}  // namespace jobs
