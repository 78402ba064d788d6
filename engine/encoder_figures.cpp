// The encoder's figures, read from its text: a duration line, a progress
// figure, a time to the millisecond, digits that saturate rather than
// overflow.
#include "engine/encoder_figures.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "os/files.h"

namespace engine {

namespace figures {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void AddDigit(std::int64_t& value, char digit) {
    if (value < kDigitsCap) value = value * 10 + (digit - '0');
}

}  // namespace figures

using figures::AddDigit;
using figures::IsDigit;
using figures::kDigitsCap;
using figures::kDuration;
using figures::kDurationLength;

namespace {

int Clamp(std::int64_t v) {
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

// Reads 0 or more digits into value (saturating); returns the end.
const char* Digits(const char* p, std::int64_t& value) {
    value = 0;
    while (IsDigit(*p)) AddDigit(value, *p++);
    return p;
}

}  // namespace

int AtoiLike(const char* text) {
    const char* p = text;
    while (os::IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t value = 0;
    Digits(p, value);
    return Clamp(negative ? -value : value);
}

const char* FindProgressFigure(char* chunk) {
    char* match = std::strstr(chunk, "time=");
    if (match == nullptr) return nullptr;
    char* dot = std::strchr(match, '.');
    if (dot == nullptr) return nullptr;
    char* figure = match + 5;
    const char* first = figure[0] == '-' ? figure + 1 : figure;
    if (!IsDigit(*first)) return nullptr;
    *dot = '\0';
    return figure;
}

int ProgressSeconds(const char* figure) {
    const char* p = figure;
    while (os::IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t h = 0, m = 0, s = 0;
    const char* q = Digits(p, h);
    if (q != p && *q == ':') {
        const char* r = Digits(q + 1, m);
        if (r != q + 1 && *r == ':') {
            const char* t = Digits(r + 1, s);
            if (t != r + 1) {
                const std::int64_t total = h * 3600 + m * 60 + s;
                return Clamp(negative ? -total : total);
            }
        }
    }
    return AtoiLike(figure);
}

std::optional<int> DurationOfLine(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && os::IsBlank(line[i])) ++i;
    line.remove_prefix(i);
    if (line.substr(0, kDurationLength) != kDuration) return std::nullopt;
    line.remove_prefix(kDurationLength);
    std::size_t digits = 0;
    std::int64_t hours = 0;
    while (digits < line.size() && IsDigit(line[digits])) AddDigit(hours, line[digits++]);
    const std::string_view rest = line.substr(digits);
    if (digits == 0 || rest.size() < 6 || rest[0] != ':' || !IsDigit(rest[1]) ||
        !IsDigit(rest[2]) || rest[3] != ':' || !IsDigit(rest[4]) || !IsDigit(rest[5])) {
        return 0;
    }
    const int minutes = (rest[1] - '0') * 10 + (rest[2] - '0');
    const int seconds = (rest[4] - '0') * 10 + (rest[5] - '0');
    const std::int64_t total = hours * 3600 + minutes * 60 + seconds;
    // A duration the encoder told is never "none": under a second counts
    // as one (a clip of a few hundredths of a second is a file too).
    return total > INT_MAX ? 0 : std::max(1, static_cast<int>(total));
}

std::optional<std::int64_t> MillisecondsOf(std::string_view figure) {
    // Up to three fields of digits (hours, minutes, seconds) separated by
    // ":", then an optional fraction; each field saturates, so no figure
    // overflows.
    std::int64_t fields[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    for (;;) {
        const std::size_t first = i;
        std::int64_t value = 0;
        while (i < figure.size() && IsDigit(figure[i])) AddDigit(value, figure[i++]);
        if (i == first) return std::nullopt;
        fields[count++] = value;
        if (count == 3 || i >= figure.size() || figure[i] != ':') break;
        ++i;
    }
    std::int64_t seconds = 0;
    for (int f = 0; f < count; ++f) seconds = std::min(seconds * 60 + fields[f], kDigitsCap);
    std::int64_t ms = seconds * 1000;
    if (i < figure.size() && figure[i] == '.') {
        ++i;
        std::int64_t scale = 100;
        for (; i < figure.size() && IsDigit(figure[i]); ++i) {
            ms += (figure[i] - '0') * scale;
            scale /= 10;
        }
    }
    return ms;
}

}  // namespace engine
