// The encoder's command lines: measuring a file and converting it. Pure
// functions.
#pragma once

#include <string>
#include <vector>

namespace jobs {

// An encoder run: the argument vector and its one-string form, each path in
// double quotes.
struct CommandLine {
    std::vector<std::string> argv;
    std::string text;
};
CommandLine ProbeCommand(const std::string& enginePath, const std::string& inputPath);

// The audio settings of a conversion. With useDefaults the encoder's own
// defaults apply and the other fields are not used.
struct AudioSettings {
    bool useDefaults = true;
    std::string bitrate;     // kbit/s, decimal text
    std::string sampleRate;  // Hz, decimal text
    bool mono = false;
};
CommandLine ConvertCommand(const std::string& enginePath, const std::string& inputPath,
                           const std::string& outputPath, const AudioSettings& audio);

}  // namespace jobs
