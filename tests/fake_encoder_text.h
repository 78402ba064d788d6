// What the fake encoder writes, the same on every platform: its texts on
// its standard streams (cut into writes of a chosen size, with gaps), the
// escapes of its directives, its banner and time figures, its output file,
// the metadata text of a probe, and the log of its arguments.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fake {

extern std::size_t g_chunk;  // 0: one write per text
extern int g_gapMs;          // the pause between two writes

// Writes `text` to the standard stream `fd`, cut and paced as set.
void Emit(int fd, const std::string& text);
// A directive's TEXT with its escapes (\n \r \t \0 \\ \xHH) undone.
std::string Unescape(const std::string& s);
// N bytes of banner text, ending at a line end.
std::string Banner(std::size_t n);
// A progress figure of FORM ("hms", "sec", "na") for these seconds.
std::string TimeFigure(const std::string& form, double seconds);
// Seconds of a time as "duration" and "reach" take it ("00:01:40.00"); 0
// for anything else.
double Seconds(const std::string& time);
// Writes the output file as "output HOW" asks, holding `seconds` of sound
// when it is MP3 frames.
void WriteOutput(const std::string& path, const std::string& how, double seconds);
// A tag as the encoder's metadata text writes it: "=", ";", "#", "\" and a
// line feed in its name or value after a "\" (the name ends at the first
// "=" of "NAME=VALUE").
std::string MetadataLine(const std::string& tag);
// The metadata text of these lines on standard output.
void EmitMetadataText(const std::vector<std::string>& lines);
// The argument vector into a new file of the folder FAKE_ENCODER_LOG names.
void LogArguments(const std::vector<std::string>& args);

}  // namespace fake
