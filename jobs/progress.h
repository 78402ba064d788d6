// Progress figures of a run: durations, the bar's values, a row's
// percentage. Pure functions.
#pragma once

#include <cstdint>
#include <string>

namespace jobs {

// Reads a duration text as atoi does.
int DurationOf(const std::string& text);

// The progress bar holds 32-bit values. A run's seconds fit it as they are
// while its total does; a longer run is scaled down to the bar's largest
// value (all figures divided alike), so the bar still fills in step with the
// media done.
int BarValue(std::int64_t seconds, std::int64_t totalSeconds);

// A row's percentage: seconds done of its duration (at least 1 s), exact
// for any 32-bit figures.
int PercentOf(int seconds, int duration);

}  // namespace jobs
