#include "jobs/command_lines.h"

#include "fw/files.h"
#include "jobs/output_format.h"

namespace jobs {

namespace {

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

}  // namespace

// The argument vector takes each file in the form the system's file calls
// take it (a long Windows path in its extended-length form); the one-string
// form, which is shown, keeps the path as the user knows it.
CommandLine ProbeCommand(const std::string& enginePath, const std::string& inputPath) {
    return {{enginePath, "-i", fw::SystemPathForm(inputPath)},
            Quoted(enginePath) + " -i " + Quoted(inputPath)};
}

CommandLine ConvertCommand(const std::string& enginePath, const std::string& inputPath,
                           const std::string& outputPath, const AudioSettings& audio) {
    CommandLine cmd;
    cmd.argv = {enginePath, "-i", fw::SystemPathForm(inputPath), "-acodec", kMp3.codec};
    cmd.text = Quoted(enginePath) + " -i " + Quoted(inputPath) + " -acodec " + kMp3.codec + " ";
    if (!audio.useDefaults) {
        const std::string channels = audio.mono ? "1" : "2";
        cmd.argv.insert(cmd.argv.end(),
                        {"-ab", audio.bitrate + "k", "-ar", audio.sampleRate, "-ac", channels});
        cmd.text += "-ab " + audio.bitrate + "k -ar " + audio.sampleRate + " -ac " + channels + " ";
    }
    cmd.argv.push_back(fw::SystemPathForm(outputPath));
    cmd.text += Quoted(outputPath);
    return cmd;
}

}  // namespace jobs
