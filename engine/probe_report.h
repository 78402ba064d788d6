// What measuring a file tells, from the probe's error output: the first
// input's duration (to the second and to the hundredth, and whether the
// encoder only guessed it), its sound streams and the first one's facts,
// and its cover picture; and, as every run's log does, its last message.
// Read as the output arrives, in chunks of any size, in bounded memory.
// The source's own tags come on standard output (tag_names.h). Pure, no
// threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/encoder_log.h"

namespace engine {

// The source's sound, as the encoder's line for its first sound stream
// tells it ("  Stream #0:0: Audio: mp3, 22050 Hz, mono, fltp, 64 kb/s").
struct SourceSound {
    std::string codec;   // the codec's name: "mp3", "aac", ...
    int sampleRate = 0;  // Hz; 0 when not told
    int channels = 0;    // 1 (mono), 2 (stereo); 0 for any other layout
    int kilobits = 0;    // kbit/s; 0 when not told
    bool operator==(const SourceSound&) const = default;
};

// A picture the source carries as a stream of its own (an attached picture,
// "  Stream #0:2[0x0]: Video: mjpeg (Baseline), ..., 600x600 (attached pic)"):
// its stream's number in the file and its codec's name ("mjpeg", "png").
struct SourcePicture {
    int stream = 0;
    std::string codec;
    bool operator==(const SourcePicture&) const = default;
};

class ProbeReport {
public:
    static constexpr std::size_t kMaxLine = EncoderLog::kMaxLine;
    void Clear();
    void Append(std::string_view chunk);

    // Each counting the line still open at the end of the output (see
    // EncoderLog).
    int Duration() const { return m_log.Duration(); }
    std::optional<std::int64_t> DurationMilliseconds() const {
        return m_log.DurationMilliseconds();
    }
    bool DurationEstimated() const { return m_log.DurationEstimated(); }
    std::string LastMessage() const { return m_log.LastMessage(); }
    // The first input's sound streams: how many, and the first one's facts.
    int SoundStreams() const { return m_soundStreams; }
    std::optional<SourceSound> Sound() const { return m_sound; }
    // The first input's first attached picture (its cover), when the
    // streams were listed in order: a stream line that breaks the order
    // (a tag's name can hold a line end and words that look like one) and
    // nothing is told.
    std::optional<SourcePicture> Cover() const;

private:
    // The line just ended, as part of the first input's report (or not).
    void ReadInputReport(std::string_view line);
    // What the stream lines told: none seen yet.
    void ForgetStreams();
    EncoderLog m_log;
    // Where in the encoder's report the lines are.
    enum class Section { None, Input, Other };
    Section m_section = Section::None;
    int m_inputs = 0;
    bool m_durationSeen = false;
    int m_soundStreams = 0;
    std::optional<SourceSound> m_sound;
    int m_streamsListed = 0;  // stream lines after the duration, in order
    bool m_streamsInOrder = true;
    std::optional<SourcePicture> m_cover;
};

// The duration a whole probe's text reports: that of its last "Duration: "
// line (the encoder reports its input's after the input's name), 0 when it
// has none.
int ParseDuration(std::string_view text);

}  // namespace engine
