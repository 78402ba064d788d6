// The encoder's error output read line by line as it arrives, in chunks of
// any size (lines end at CR or LF), in bounded memory, and what every run's
// report reads of it alike: the last message line (why a run failed) and
// the input's duration, to the second and to the hundredth, and whether the
// encoder only guessed it. What a probe and a conversion each tell beyond
// that is read from the same lines by their own reports (probe_report.h,
// conversion_report.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class EncoderLog {
public:
    // Longest line kept whole; the rest of a longer line is dropped.
    static constexpr std::size_t kMaxLine = 1024;

    void Clear();
    // Reads a chunk: `lineEnded(line, end)` is called for each line that
    // ends in it, after the log's own reading of the line; `end` is the
    // character that ended it ('\r' or '\n').
    template <class LineEnded>
    void Append(std::string_view chunk, LineEnded&& lineEnded) {
        for (const char c : chunk) {
            if (c == '\n' || c == '\r') {
                EndLine();
                lineEnded(std::string_view(m_line), c);
                m_line.clear();
            } else if (m_line.size() < kMaxLine) {
                m_line.push_back(c);
            }
        }
    }
    // The line still open at the end of what was read so far.
    std::string_view OpenLine() const { return m_line; }

    // Each counting the line still open.
    // The duration from the last "Duration: " line, 0 when there is none.
    int Duration() const;
    // The same to the hundredth of a second the encoder prints; nothing when
    // there is none or it is no figure ("N/A").
    std::optional<std::int64_t> DurationMilliseconds() const;
    // The encoder said the duration is only a guess from the bitrate
    // ("Estimating duration from bitrate, this may be inaccurate").
    bool DurationEstimated() const;
    // The last message line: a line that is neither indented detail, nor a
    // running report line, nor one of the encoder's headings.
    std::string LastMessage() const;

private:
    void EndLine();
    std::string m_line;
    std::optional<int> m_duration;
    std::optional<std::int64_t> m_durationMs;
    bool m_durationEstimated = false;
    std::string m_lastMessage;
};

// Kinds of lines that more than one reader of the log tells apart.
namespace lines {

bool StartsWith(std::string_view line, std::string_view prefix);
// A line without the "[out#0/mp3 @ ...] " prefix later versions give some
// lines; nothing for a "[" that opens no such prefix.
std::optional<std::string_view> WithoutLogPrefix(std::string_view line);
// The closing summary of a finished conversion, as every version prints it
// at the start of a line ("video:0kB audio:48kB ... muxing overhead: 1.7%",
// later versions behind an "[out#0/mp3 @ ...] " prefix). Metadata, which a
// file could fill with the same words, is always indented.
bool IsClosingSummary(std::string_view line);
// A running report line: "size= ... time= ..." (with video, "frame= ...").
bool IsRunningReport(std::string_view line);

}  // namespace lines

}  // namespace engine
