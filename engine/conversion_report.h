// What a conversion's error output tells: whether the encoder finished
// writing its output, its words that the output could not be written or
// closed or that the source is cut off, how far it got (the time its last
// running report reached, the output's size there), and, as every run's
// log does, its last message and the input's duration. Read as the output
// arrives, in chunks of any size, in bounded memory. Pure, no threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/encoder_log.h"

namespace engine {

class ConversionReport {
public:
    void Clear();
    void Append(std::string_view chunk);

    // Each counting the line still open at the end of the output.
    // The last message line: why the run failed, when it did.
    std::string LastMessage() const { return m_log.LastMessage(); }
    // The source's duration as the conversion's encoder read it (see
    // EncoderLog).
    std::optional<std::int64_t> DurationMilliseconds() const {
        return m_log.DurationMilliseconds();
    }
    bool DurationEstimated() const { return m_log.DurationEstimated(); }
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
    // How much sound the output holds, in milliseconds: the time of the
    // last running report line that has one. The encoder prints one more
    // after the file's end is written, so after a finished conversion it
    // is the output's length. Nothing before any such line.
    std::optional<std::int64_t> ReachedMilliseconds() const;

private:
    void EndLine(std::string_view line, char end);
    EncoderLog m_log;
    bool m_finished = false;
    bool m_finalReport = false;  // the last running report line ended at LF
    bool m_reportAtCr = false;   // a running report line just ended at CR
    std::string m_outputError;
    std::string m_sourceError;
    std::optional<std::int64_t> m_reportedKilobytes;
    std::optional<std::int64_t> m_reachedMs;
};

}  // namespace engine
