// ProbeText: the encoder's error output read line by line as it comes, and
// what each kind of line tells (its messages, the output's and the
// source's failures, its reports, its input's duration, sound and tags).
#include "engine/encoder_output.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/encoder_figures.h"
#include "os/files.h"

namespace engine {

using figures::AddDigit;
using figures::IsDigit;
using figures::kDuration;
using figures::kDurationLength;

void ProbeText::Clear() {
    m_line.clear();
    m_duration.reset();
    m_lastMessage.clear();
    m_finished = false;
    m_finalReport = false;
    m_reportAtCr = false;
    m_outputError.clear();
    m_sourceError.clear();
    m_reportedKilobytes.reset();
    m_durationMs.reset();
    m_reachedMs.reset();
    m_durationEstimated = false;
    m_section = Section::None;
    m_inputs = 0;
    m_durationSeen = false;
    ForgetStreams();
}

void ProbeText::ForgetStreams() {
    m_soundStreams = 0;
    m_sound.reset();
    m_streamsListed = 0;
    m_streamsInOrder = true;
    m_cover.reset();
}

void ProbeText::Append(std::string_view chunk) {
    for (const char c : chunk) {
        if (c == '\n' || c == '\r') {
            // Running reports end at CR; the last one, printed once the
            // output's end is written, at LF, which a Windows program's
            // text-mode error output writes as CR LF.
            if (m_line.rfind("size=", 0) == 0 || m_line.rfind("frame=", 0) == 0) {
                m_finalReport = c == '\n';
                m_reportAtCr = c == '\r';
            } else {
                if (c == '\n' && m_line.empty() && m_reportAtCr) m_finalReport = true;
                m_reportAtCr = false;
            }
            EndLine();
        } else {
            m_reportAtCr = false;
            if (m_line.size() < kMaxLine) m_line.push_back(c);
        }
    }
}

namespace {

bool StartsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

// The closing summary of a finished conversion, as every version prints it
// at the start of a line ("video:0kB audio:48kB ... muxing overhead: 1.7%",
// later versions behind an "[out#0/mp3 @ ...] " prefix). Metadata, which a
// file could fill with the same words, is always indented.
// A line without the "[out#0/mp3 @ ...] " prefix later versions give some
// lines; nothing for a "[" that opens no such prefix.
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

// A line that can say what went wrong: not blank, not indented (the
// encoder indents the details of its banner, inputs and outputs), not one of
// its running report ("size= ... time= ...") or closing summary, and none of
// the headings it prints on every run.
bool IsMessage(std::string_view line) {
    if (line.empty() || os::IsBlank(line.front()) || IsClosingSummary(line)) return false;
    if (StartsWith(line, "size=") || StartsWith(line, "frame=") ||
        (line.find("time=") != std::string_view::npos &&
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
    if (!StartsWith(line, "size=") && !StartsWith(line, "frame=")) return std::nullopt;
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

// The precise figure of a line that DurationOfLine takes for the encoder's
// own "Duration: " line; nothing for "N/A".
std::optional<std::int64_t> DurationMsOfLine(std::string_view line) {
    const std::size_t at = line.find(kDuration);
    const std::optional<std::int64_t> ms = MillisecondsOf(line.substr(at + kDurationLength));
    // Hours beyond any real file: no figure (as DurationOfLine has it).
    if (!ms || *ms / 1000 > INT_MAX) return std::nullopt;
    return ms;
}

// The time of a running report line ("size=  469kB time=00:00:30.04
// bitrate=..."); nothing for "time=N/A" or any other line.
std::optional<std::int64_t> ReachedMsOfLine(std::string_view line) {
    if (!StartsWith(line, "size=") && !StartsWith(line, "frame=")) return std::nullopt;
    const std::size_t at = line.find(" time=");
    if (at == std::string_view::npos) return std::nullopt;
    return MillisecondsOf(line.substr(at + 6));
}

std::size_t Indentation(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    return i;
}

// The facts of a sound stream's line as the encoder prints it at an
// indentation of two: "  Stream #0:1[0x2](und): Audio: mp3 (mp4a /
// 0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s (default)"; nothing for
// any other line.
std::optional<SourceSound> SoundOfLine(std::string_view line) {
    if (Indentation(line) != 2 || !StartsWith(line.substr(2), "Stream #")) return std::nullopt;
    constexpr std::string_view kAudio = ": Audio: ";
    const std::size_t at = line.find(kAudio);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + kAudio.size());
    SourceSound sound;
    const std::size_t codecEnd = rest.find_first_of(" ,");
    sound.codec = std::string(rest.substr(0, codecEnd));
    // The fields after the codec, between commas.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        std::string_view field = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
        std::int64_t value = 0;
        std::size_t digits = 0;
        while (digits < field.size() && IsDigit(field[digits])) AddDigit(value, field[digits++]);
        const std::string_view unit = field.substr(digits);
        const int figure = value > INT_MAX ? 0 : static_cast<int>(value);
        if (digits > 0 && StartsWith(unit, " Hz")) sound.sampleRate = figure;
        if (digits > 0 && StartsWith(unit, " kb/s")) sound.kilobits = figure;
        if (field == "mono" || field == "1 channels") sound.channels = 1;
        if (field == "stereo" || field == "2 channels") sound.channels = 2;
    }
    return sound;
}

// The N of a stream line ("  Stream #0:N[0x1](und): ..."): the stream's
// number in the first input.
std::optional<int> StreamNumberOfLine(std::string_view line) {
    constexpr std::string_view kStream = "  Stream #0:";
    if (!StartsWith(line, kStream)) return std::nullopt;
    std::int64_t number = 0;
    std::size_t digits = 0;
    for (const char c : line.substr(kStream.size())) {
        if (!IsDigit(c) || digits == 9) break;
        AddDigit(number, c);
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<int>(number);
}

std::optional<SourcePicture> PictureOfLine(std::string_view line) {
    constexpr std::string_view kVideo = ": Video: ";
    constexpr std::string_view kAttached = " (attached pic)";
    const std::optional<int> number = StreamNumberOfLine(line);
    const std::size_t at = line.find(kVideo);
    if (!number || at == std::string_view::npos || line.size() < kAttached.size() ||
        line.substr(line.size() - kAttached.size()) != kAttached) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(at + kVideo.size());
    return SourcePicture{*number, std::string(rest.substr(0, rest.find_first_of(" ,")))};
}

bool IsEstimateWarning(std::string_view line) {
    const std::optional<std::string_view> words = WithoutLogPrefix(line);
    return words && StartsWith(*words, "Estimating duration from bitrate");
}

}  // namespace

void ProbeText::EndLine() {
    const std::optional<int> seconds = DurationOfLine(m_line);
    if (seconds) {
        m_duration = seconds;
        m_durationMs = DurationMsOfLine(m_line);
    }
    if (IsMessage(m_line)) m_lastMessage = os::Trim(m_line);
    if (IsClosingSummary(m_line)) m_finished = true;
    if (m_outputError.empty()) {
        if (auto error = OutputErrorOfLine(m_line)) m_outputError = std::move(*error);
    }
    if (m_sourceError.empty()) {
        if (auto error = SourceErrorOfLine(m_line)) m_sourceError = std::move(*error);
    }
    if (const auto kilobytes = ReportedSizeOfLine(m_line)) m_reportedKilobytes = kilobytes;
    if (const auto ms = ReachedMsOfLine(m_line)) m_reachedMs = ms;
    if (IsEstimateWarning(m_line)) m_durationEstimated = true;
    ReadInputReport(seconds.has_value());
    m_line.clear();
}

bool ProbeText::Finished() const {
    return m_finished || m_finalReport || IsClosingSummary(m_line);
}

std::string ProbeText::OutputError() const {
    if (m_outputError.empty()) {
        if (auto error = OutputErrorOfLine(m_line)) return *error;
    }
    return m_outputError;
}

std::string ProbeText::SourceError() const {
    if (m_sourceError.empty()) {
        if (auto error = SourceErrorOfLine(m_line)) return *error;
    }
    return m_sourceError;
}

std::optional<std::int64_t> ProbeText::ReportedKilobytes() const {
    if (const auto kilobytes = ReportedSizeOfLine(m_line)) return kilobytes;
    return m_reportedKilobytes;
}

// The first input's report: "Input #0, ..." at the line's start, its own
// tags under "  Metadata:", then its duration and its streams, each at an
// indentation of two ("  Stream #0:N..."); its end is the next line at the
// line's start ("Output #0, ...", "Stream mapping:", a message).
void ProbeText::ReadInputReport(bool durationLine) {
    const std::string_view line = m_line;
    const std::size_t indent = Indentation(line);
    if (indent == 0 && !line.empty()) {
        const bool input = StartsWith(line, "Input #");
        m_inputs += input ? 1 : 0;
        m_section = input && m_inputs == 1 ? Section::Input : Section::Other;
        return;
    }
    if (m_section != Section::Input || indent != 2) return;
    // Streams count only after the duration: a file's name, shown in the
    // "Input #0" line, may hold line ends and any words before them.
    if (durationLine) {
        m_durationSeen = true;
        ForgetStreams();
    }
    if (!m_durationSeen) return;
    if (const auto number = StreamNumberOfLine(line)) {
        if (*number != m_streamsListed++) m_streamsInOrder = false;
        if (auto picture = PictureOfLine(line); picture && !m_cover) m_cover = std::move(picture);
    }
    if (const auto sound = SoundOfLine(line)) {
        if (++m_soundStreams == 1) m_sound = sound;
    }
}

std::optional<SourcePicture> ProbeText::Cover() const {
    if (!m_streamsInOrder) return std::nullopt;
    return m_cover;
}

std::optional<std::int64_t> ProbeText::DurationMilliseconds() const {
    if (DurationOfLine(m_line)) return DurationMsOfLine(m_line);
    return m_durationMs;
}

std::optional<std::int64_t> ProbeText::ReachedMilliseconds() const {
    if (const auto ms = ReachedMsOfLine(m_line)) return ms;
    return m_reachedMs;
}

bool ProbeText::DurationEstimated() const {
    return m_durationEstimated || IsEstimateWarning(m_line);
}

int ProbeText::Duration() const {
    if (const auto open = DurationOfLine(m_line)) return *open;
    return m_duration.value_or(0);
}

std::string ProbeText::LastMessage() const {
    if (IsMessage(m_line)) return os::Trim(m_line);
    return m_lastMessage;
}

}  // namespace engine
