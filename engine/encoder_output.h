// Reading the encoder's standard error: the duration, sound and cover of a
// probed input and the progress figures of a conversion. Pure functions, no threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The duration in a whole text: that of its last "Duration: " line (the
// encoder reports its input's after the input's name), 0 when it has none.
int ParseDuration(std::string_view text);

// Milliseconds of a time as the encoder prints it: "00:02:08.83" (hours of
// any number of digits) or "128.83" (older versions' running reports),
// fraction optional, up to the first character that is no part of it;
// nothing for "N/A", a negative time or text that is no such figure.
std::optional<std::int64_t> MillisecondsOf(std::string_view figure);

// The encoder's error output, read line by line as it arrives in chunks of
// any size (lines end at CR or LF), in bounded memory. It keeps what the
// program needs: the duration from the last "Duration: " line (a probe), and
// the last message line (why a run failed): a line that is neither indented
// detail, nor a running report line, nor one of the encoder's headings.
class ProbeText {
public:
    // Longest line kept whole; the rest of a longer line is dropped.
    static constexpr std::size_t kMaxLine = 1024;
    void Clear();
    void Append(std::string_view chunk);
    // Counting the line still open at the end of the output.
    int Duration() const;
    std::string LastMessage() const;
    // The encoder printed its last running report, which ends at a line
    // feed where the others end at a carriage return, or its closing
    // summary ("video:0kB audio:... muxing overhead: ..."; not below its
    // "info" log level): it does either only once it has finished writing
    // its output, so a conversion ended from outside never has them,
    // whatever its exit status.
    bool Finished() const;
    // The encoder's own words that its output could not be written or
    // closed, or that it holds nothing ("Error writing trailer of ...: No
    // space left on device", "Output file is empty, nothing was encoded"):
    // the first such line, empty when there is none. It prints them and may
    // still end with status 0, its closing summary included.
    std::string OutputError() const;
    // The demuxer's words that the source is cut off: its data ends before
    // a sample its index lists ("stream 1, offset 0x30dc7: partial file")
    // or inside a packet ("Packet corrupt (stream = 0, dts = 15282)."), the
    // first such line, empty when there is none. The encoder converts what
    // is there and ends with status 0 all the same.
    std::string SourceError() const;
    // The output's size in whole kB from its last running report line
    // ("size=     469kB time=..."), which the encoder prints once more after
    // the file's end is written; nothing before any.
    std::optional<std::int64_t> ReportedKilobytes() const;
    // The source's duration in milliseconds (to the hundredth of a second
    // the encoder prints), from the same line as Duration(); nothing when
    // there is none or it is no figure ("N/A").
    std::optional<std::int64_t> DurationMilliseconds() const;
    // How much sound the output holds, in milliseconds: the time of the
    // last running report line that has one. The encoder prints one more
    // after the file's end is written, so after a finished conversion it
    // is the output's length. Nothing before any such line.
    std::optional<std::int64_t> ReachedMilliseconds() const;
    // The encoder said the duration is only a guess from the bitrate
    // ("Estimating duration from bitrate, this may be inaccurate").
    bool DurationEstimated() const;
    // The first input's sound streams: how many, and the first one's facts.
    int SoundStreams() const { return m_soundStreams; }
    std::optional<SourceSound> Sound() const { return m_sound; }
    // The first input's first attached picture (its cover), when the
    // streams were listed in order: a stream line that breaks the order
    // (a tag's name can hold a line end and words that look like one) and
    // nothing is told.
    std::optional<SourcePicture> Cover() const;

private:
    void EndLine();
    // What the stream lines told: none seen yet.
    void ForgetStreams();
    // The line just ended, which is (or not) the encoder's duration line.
    void ReadInputReport(bool durationLine);
    std::string m_line;
    std::optional<int> m_duration;
    std::string m_lastMessage;
    bool m_finished = false;
    bool m_finalReport = false;  // the last running report line ended at LF
    bool m_reportAtCr = false;   // a running report line just ended at CR
    std::string m_outputError;
    std::string m_sourceError;
    std::optional<std::int64_t> m_reportedKilobytes;
    std::optional<std::int64_t> m_durationMs;
    std::optional<std::int64_t> m_reachedMs;
    bool m_durationEstimated = false;
    // Where in the encoder's report the lines are.
    enum class Section { None, Input, Other };
    Section m_section = Section::None;
    int m_inputs = 0;
    bool m_durationSeen = false;
    int m_soundStreams = 0;
    std::optional<SourceSound> m_sound;
    int m_streamsListed = 0;     // stream lines after the duration, in order
    bool m_streamsInOrder = true;
    std::optional<SourcePicture> m_cover;
};

}  // namespace engine
