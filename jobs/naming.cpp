/*
 * Turns paths and audio settings into encoder command lines, output names and progress figures,
 * with no state kept between calls. Each command is built twice side by side, as an argument
 * vector and as display text, so a change to one form has to be made in the other too. Output
 * names are joined from folder, base and number without adding a separator, which is why the
 * folder text goes through OutputFolderFromText first.
 */
#include "jobs/naming.h"

#include <algorithm>

#include "engine/encoder_output.h"
#include "fw/files.h"

namespace jobs {

bool IsMediaFileName(std::string_view path) {
    if (path.size() < 4) return false;
    std::string ext(path.substr(path.size() - 4));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return std::find(std::begin(kMediaExtensions), std::end(kMediaExtensions), ext) !=
           std::end(kMediaExtensions);
}

std::string MediaExtensionList() {
    std::string list;
    for (std::string_view ext : kMediaExtensions) {
        if (!list.empty()) list += ", ";
        list += ext;
    }
    return list;
}

SplitPath SplitAtLastSeparator(const std::string& path) {
    const auto k = fw::FindLastSeparator(path);
    // The cut falls just past the separator, so a k of -1 gives 0: an empty folder and the whole
    // path as the name.
    const auto cut = static_cast<std::size_t>(k + 1);
    return {path.substr(0, cut), path.substr(cut)};
}

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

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
    cmd.argv = {enginePath, "-i", fw::SystemPathForm(inputPath), "-acodec", "libmp3lame"};
    cmd.text = Quoted(enginePath) + " -i " + Quoted(inputPath) + " -acodec libmp3lame ";
    if (!audio.useDefaults) {
        const std::string channels = audio.mono ? "1" : "2";
        // These options stand after the input and before the output path because ffmpeg-style
        // command lines apply options to the next file named; after the output they would not
        // affect it.
        cmd.argv.insert(cmd.argv.end(), {"-ab", audio.bitrate + "k", "-ar", audio.sampleRate,
                                         "-ac", channels});
        cmd.text += "-ab " + audio.bitrate + "k -ar " + audio.sampleRate + " -ac " + channels + " ";
    }
    cmd.argv.push_back(fw::SystemPathForm(outputPath));
    cmd.text += Quoted(outputPath);
    return cmd;
}

std::string BaseNameOf(const std::string& inputPath) {
    const std::string name = SplitAtLastSeparator(inputPath).name;
    // "a.flv" gives "a", while ".flv" has nothing before its ending and gives an empty name.
    return name.size() <= 4 ? std::string() : name.substr(0, name.size() - 4);
}

std::string OutputPath(const std::string& outputDir, const std::string& base, int n) {
    std::string path = outputDir;
    path.append(base);
    if (n > 0) path.append("_").append(std::to_string(n));
    path.append(".mp3");
    return path;
}

std::string OutputFolderFromText(const std::string& text) { return fw::WithTrailingSeparator(text); }

int DurationOf(const std::string& text) { return engine::AtoiLike(text.c_str()); }

int BarValue(std::int64_t seconds, std::int64_t totalSeconds) {
    constexpr std::int64_t kMax = INT32_MAX;
    if (seconds <= 0) return 0;
    // For a total of 5,000,000,000 the divisor is 2 + 1 = 3, so the full bar is 1,666,666,666. The
    // caller must pass that same total with every value, or the figures would be scaled
    // differently.
    if (totalSeconds > kMax) {
        // The smallest whole divisor that brings the total within the bar.
        seconds /= totalSeconds / kMax + 1;
    }
    return static_cast<int>(seconds < kMax ? seconds : kMax);
}

int PercentOf(int seconds, int duration) {
    // Widened before multiplying: from 21,474,837 seconds on, the product with 100 no longer fits
    // 32 bits.
    const std::int64_t percent = std::int64_t{seconds} * 100 / (duration < 1 ? 1 : duration);
    return static_cast<int>(std::clamp<std::int64_t>(percent, INT32_MIN, INT32_MAX));
}

}  // namespace jobs
