// The encoder's figures, read from its text: a duration line, a progress
// figure, a time to the millisecond, digits that saturate rather than
// overflow. Pure functions, shared by the reports of its output
// (probe_report.h, conversion_report.h) and by the runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// Reads text as the C library's atoi does: leading white space, an optional
// sign, decimal digits up to the first other character; 0 without digits.
int AtoiLike(const char* text);

// One chunk of error output of a conversion: the text of its progress figure,
// or nullptr. The figure follows the chunk's first "time=" and ends at the
// first "." after it in the same chunk, which is overwritten with a NUL. A
// figure that does not start with a digit (after an optional "-"), such as
// "N/A", yields nothing.
const char* FindProgressFigure(char* chunk);

// Whole seconds of a progress figure: "00:02:08" (hours, minutes, seconds)
// gives 128, "83" gives 83.
int ProgressSeconds(const char* figure);

// The duration of one line of error output, when it is the encoder's own
// "Duration: " line (the line starts with it after its indentation): whole
// seconds (fraction dropped, at least 1: a file of under a second has a
// duration too; hours of any number of digits, then ":MM:SS"), 0 when the
// figure is garbled, "N/A" or beyond 32 bits. Nothing for any
// other line: a file name or a metadata value that merely holds the text
// "Duration: " is never read as one.
std::optional<int> DurationOfLine(std::string_view line);

// Milliseconds of a time as the encoder prints it: "00:02:08.83" (hours of
// any number of digits) or "128.83" (older versions' running reports),
// fraction optional, up to the first character that is no part of it;
// nothing for "N/A", a negative time or text that is no such figure.
std::optional<std::int64_t> MillisecondsOf(std::string_view figure);

// What the readers of the encoder's text share: the marker of its duration
// line and digits read so that no figure overflows.
namespace figures {

inline constexpr char kDuration[] = "Duration: ";
inline constexpr std::size_t kDurationLength = sizeof kDuration - 1;

// Where a figure's digits stop counting: far beyond any 32-bit result, and
// small enough that hours * 3600 + minutes * 60 + seconds cannot overflow
// even when all three are this large.
inline constexpr std::int64_t kDigitsCap = 1'000'000'000'000;

bool IsDigit(char c);
// Appends a digit to `value`, which stays at kDigitsCap and beyond once there.
void AddDigit(std::int64_t& value, char digit);

}  // namespace figures

}  // namespace engine
