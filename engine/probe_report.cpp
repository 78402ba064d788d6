// ProbeReport: the first input's report in a probe's error output (its
// duration, its streams, its cover), line by line.
#include "engine/probe_report.h"

#include <climits>
#include <utility>

#include "engine/encoder_figures.h"

namespace engine {

using figures::AddDigit;
using figures::IsDigit;
using lines::StartsWith;

namespace {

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

}  // namespace

void ProbeReport::Clear() {
    m_log.Clear();
    m_section = Section::None;
    m_inputs = 0;
    m_durationSeen = false;
    ForgetStreams();
}

void ProbeReport::ForgetStreams() {
    m_soundStreams = 0;
    m_sound.reset();
    m_streamsListed = 0;
    m_streamsInOrder = true;
    m_cover.reset();
}

void ProbeReport::Append(std::string_view chunk) {
    m_log.Append(chunk, [this](std::string_view line, char) { ReadInputReport(line); });
}

// The first input's report: "Input #0, ..." at the line's start, its own
// tags under "  Metadata:", then its duration and its streams, each at an
// indentation of two ("  Stream #0:N..."); its end is the next line at the
// line's start ("Output #0, ...", "Stream mapping:", a message).
void ProbeReport::ReadInputReport(std::string_view line) {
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
    if (DurationOfLine(line)) {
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

std::optional<SourcePicture> ProbeReport::Cover() const {
    if (!m_streamsInOrder) return std::nullopt;
    return m_cover;
}

int ParseDuration(std::string_view text) {
    EncoderLog log;
    log.Append(text, [](std::string_view, char) {});
    return log.Duration();
}

}  // namespace engine
