// EncoderLog: the encoder's error output cut into lines, and what every
// report reads of them alike (the last message, the input's duration).
#include "engine/encoder_log.h"

#include <climits>

#include "engine/encoder_figures.h"
#include "os/files.h"

namespace engine {

using figures::kDuration;
using figures::kDurationLength;

namespace lines {

bool StartsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

std::optional<std::string_view> WithoutLogPrefix(std::string_view line) {
    if (!StartsWith(line, "[")) return line;
    const std::size_t close = line.find("] ");
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(close + 2);
}

bool IsClosingSummary(std::string_view whole) {
    const std::optional<std::string_view> words = WithoutLogPrefix(whole);
    if (!words) return false;
    const std::string_view line = *words;
    return StartsWith(line, "video:") && line.find(" audio:") != std::string_view::npos &&
           line.find("muxing overhead") != std::string_view::npos;
}

bool IsRunningReport(std::string_view line) {
    return StartsWith(line, "size=") || StartsWith(line, "frame=");
}

}  // namespace lines

using lines::IsClosingSummary;
using lines::StartsWith;
using lines::WithoutLogPrefix;

namespace {

// A line that can say what went wrong: not blank, not indented (the
// encoder indents the details of its banner, inputs and outputs), not one of
// its running report ("size= ... time= ...") or closing summary, and none of
// the headings it prints on every run.
bool IsMessage(std::string_view line) {
    if (line.empty() || os::IsBlank(line.front()) || IsClosingSummary(line)) return false;
    if (lines::IsRunningReport(line) || (line.find("time=") != std::string_view::npos &&
                                         line.find("bitrate=") != std::string_view::npos)) {
        return false;
    }
    for (const std::string_view heading :
         {"ffmpeg version", "Input #", "Output #", "Stream mapping:", "Press [q]",
          // only repeats that the line before it said why
          "Conversion failed!"}) {
        if (StartsWith(line, heading)) return false;
    }
    return true;
}

// The precise figure of a line that DurationOfLine takes for the encoder's
// own "Duration: " line; nothing for "N/A".
std::optional<std::int64_t> DurationMsOfLine(std::string_view line) {
    const std::size_t at = line.find(kDuration);
    const std::optional<std::int64_t> ms = MillisecondsOf(line.substr(at + kDurationLength));
    // Hours beyond any real file: no figure (as DurationOfLine has it).
    if (!ms || *ms / 1000 > INT_MAX) return std::nullopt;
    return ms;
}

bool IsEstimateWarning(std::string_view line) {
    const std::optional<std::string_view> words = WithoutLogPrefix(line);
    return words && StartsWith(*words, "Estimating duration from bitrate");
}

}  // namespace

void EncoderLog::Clear() {
    m_line.clear();
    m_duration.reset();
    m_durationMs.reset();
    m_durationEstimated = false;
    m_lastMessage.clear();
}

void EncoderLog::EndLine() {
    if (const std::optional<int> seconds = DurationOfLine(m_line)) {
        m_duration = seconds;
        m_durationMs = DurationMsOfLine(m_line);
    }
    if (IsMessage(m_line)) m_lastMessage = os::Trim(m_line);
    if (IsEstimateWarning(m_line)) m_durationEstimated = true;
}

int EncoderLog::Duration() const {
    if (const auto open = DurationOfLine(m_line)) return *open;
    return m_duration.value_or(0);
}

std::optional<std::int64_t> EncoderLog::DurationMilliseconds() const {
    if (DurationOfLine(m_line)) return DurationMsOfLine(m_line);
    return m_durationMs;
}

bool EncoderLog::DurationEstimated() const {
    return m_durationEstimated || IsEstimateWarning(m_line);
}

std::string EncoderLog::LastMessage() const {
    if (IsMessage(m_line)) return os::Trim(m_line);
    return m_lastMessage;
}

}  // namespace engine
