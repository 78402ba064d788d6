// ConversionReport: what each kind of line of a conversion's error output
// tells (its end, the output's and the source's failures, its reports).
#include "engine/conversion_report.h"

#include <utility>

#include "engine/encoder_figures.h"
#include "os/files.h"

namespace engine {

using figures::AddDigit;
using figures::IsDigit;
using lines::IsClosingSummary;
using lines::IsRunningReport;
using lines::StartsWith;
using lines::WithoutLogPrefix;

namespace {

// The encoder's words that its output failed, as the line without any
// "[out#0/mp3 @ ...] " prefix of later versions starts: writing a packet,
// the header or the end of the file, closing it, a file left with nothing
// in it. What follows is the file's name and the system's reason. Nothing
// when the line says no such thing.
std::optional<std::string> OutputErrorOfLine(std::string_view line) {
    if (line.empty() || os::IsBlank(line.front())) return std::nullopt;
    const std::optional<std::string_view> unprefixed = WithoutLogPrefix(line);
    if (!unprefixed) return std::nullopt;
    const std::string_view words = *unprefixed;
    for (const std::string_view failure :
         {"Error writing trailer", "Error closing file", "av_interleaved_write_frame(): ",
          "Could not write header for output file", "Nothing was written into output file",
          "Error submitting a packet to the muxer", "Error muxing a packet"}) {
        if (StartsWith(words, failure)) return os::Trim(words);
    }
    // A warning with advice after it that does not fit this program's use.
    constexpr std::string_view kEmpty = "Output file is empty, nothing was encoded";
    if (StartsWith(words, kEmpty)) return std::string(kEmpty);
    return std::nullopt;
}

// The demuxer's words that the source ends early, from the two demuxers of
// this program's files: the MP4 one's that a sample its index lists lies
// past the file's end ("[mov,mp4,... @ 0x...] stream 1, offset 0x30dc7:
// partial file", "root atom offset 0x...: partial file" in a fragmented
// file), and a packet either of them found cut short ("[flv @ 0x...] Packet
// corrupt (stream = 0, dts = 15282)."), which they flag only when the file
// ends inside it. The encoder converts what is there, ends with status 0
// and its closing summary, and its MP3 lacks the rest. The words without
// the prefix; nothing for any other line.
std::optional<std::string> SourceErrorOfLine(std::string_view line) {
    const bool mp4 = StartsWith(line, "[mov,mp4,m4a,3gp,3g2,mj2 @ ");
    if (!mp4 && !StartsWith(line, "[flv @ ") && !StartsWith(line, "[live_flv @ "))
        return std::nullopt;
    const std::optional<std::string_view> unprefixed = WithoutLogPrefix(line);
    if (!unprefixed) return std::nullopt;
    std::string words = os::Trim(*unprefixed);
    constexpr std::string_view kPartial = ": partial file";
    const bool partial = mp4 && words.size() > kPartial.size() &&
                         std::string_view(words).substr(words.size() - kPartial.size()) == kPartial;
    if (!partial && !StartsWith(words, "Packet corrupt (")) return std::nullopt;
    return words;
}

// The figure of a running report line's "size=": "size=     469kB time=..."
// (later versions: "469KiB"); nothing for "N/A" or any other line.
std::optional<std::int64_t> ReportedSizeOfLine(std::string_view line) {
    if (!IsRunningReport(line)) return std::nullopt;
    const std::size_t at = line.find("size=");
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + 5;
    while (i < line.size() && os::IsBlank(line[i])) ++i;
    std::int64_t kilobytes = 0;
    const std::size_t first = i;
    while (i < line.size() && IsDigit(line[i])) AddDigit(kilobytes, line[i++]);
    if (i == first) return std::nullopt;
    const std::string_view unit = line.substr(i);
    if (!StartsWith(unit, "kB") && !StartsWith(unit, "KiB")) return std::nullopt;
    return kilobytes;
}

// The time of a running report line ("size=  469kB time=00:00:30.04
// bitrate=..."); nothing for "time=N/A" or any other line.
std::optional<std::int64_t> ReachedMsOfLine(std::string_view line) {
    if (!IsRunningReport(line)) return std::nullopt;
    const std::size_t at = line.find(" time=");
    if (at == std::string_view::npos) return std::nullopt;
    return MillisecondsOf(line.substr(at + 6));
}

}  // namespace

void ConversionReport::Clear() {
    m_log.Clear();
    m_finished = false;
    m_finalReport = false;
    m_reportAtCr = false;
    m_outputError.clear();
    m_sourceError.clear();
    m_reportedKilobytes.reset();
    m_reachedMs.reset();
}

void ConversionReport::Append(std::string_view chunk) {
    m_log.Append(chunk, [this](std::string_view line, char end) { EndLine(line, end); });
}

void ConversionReport::EndLine(std::string_view line, char end) {
    // Running reports end at CR; the last one, printed once the output's
    // end is written, at LF, which a Windows program's text-mode error
    // output writes as CR LF.
    if (IsRunningReport(line)) {
        m_finalReport = end == '\n';
        m_reportAtCr = end == '\r';
    } else {
        if (end == '\n' && line.empty() && m_reportAtCr) m_finalReport = true;
        m_reportAtCr = false;
    }
    if (IsClosingSummary(line)) m_finished = true;
    if (m_outputError.empty()) {
        if (auto error = OutputErrorOfLine(line)) m_outputError = std::move(*error);
    }
    if (m_sourceError.empty()) {
        if (auto error = SourceErrorOfLine(line)) m_sourceError = std::move(*error);
    }
    if (const auto kilobytes = ReportedSizeOfLine(line)) m_reportedKilobytes = kilobytes;
    if (const auto ms = ReachedMsOfLine(line)) m_reachedMs = ms;
}

bool ConversionReport::Finished() const {
    return m_finished || m_finalReport || IsClosingSummary(m_log.OpenLine());
}

std::string ConversionReport::OutputError() const {
    if (m_outputError.empty()) {
        if (auto error = OutputErrorOfLine(m_log.OpenLine())) return *error;
    }
    return m_outputError;
}

std::string ConversionReport::SourceError() const {
    if (m_sourceError.empty()) {
        if (auto error = SourceErrorOfLine(m_log.OpenLine())) return *error;
    }
    return m_sourceError;
}

std::optional<std::int64_t> ConversionReport::ReportedKilobytes() const {
    if (const auto kilobytes = ReportedSizeOfLine(m_log.OpenLine())) return kilobytes;
    return m_reportedKilobytes;
}

std::optional<std::int64_t> ConversionReport::ReachedMilliseconds() const {
    if (const auto ms = ReachedMsOfLine(m_log.OpenLine())) return ms;
    return m_reachedMs;
}

}  // namespace engine
