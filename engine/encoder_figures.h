// What the readers of the encoder's text share: the marker of its duration
// line and digits read so that no figure overflows (see encoder_figures.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::figures {

inline constexpr char kDuration[] = "Duration: ";
inline constexpr std::size_t kDurationLength = sizeof kDuration - 1;

// Where a figure's digits stop counting: far beyond any 32-bit result, and
// small enough that hours * 3600 + minutes * 60 + seconds cannot overflow
// even when all three are this large.
inline constexpr std::int64_t kDigitsCap = 1'000'000'000'000;

bool IsDigit(char c);
// Appends a digit to `value`, which stays at kDigitsCap and beyond once there.
void AddDigit(std::int64_t& value, char digit);

}  // namespace engine::figures
