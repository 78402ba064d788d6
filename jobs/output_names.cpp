// Output names: the MP3's name beside the input's, the exists rule's
// choice, the working name the encoder writes under.
#include "jobs/output_names.h"

#include "jobs/output_format.h"
#include "os/files.h"

namespace jobs {

SplitPath SplitAtLastSeparator(const std::string& path) {
    // The cut falls one past the separator, so the folder keeps it; a result of -1, for no
    // separator, makes the cut 0 and leaves the folder empty.
    const auto k = os::FindLastSeparator(path);
    const auto cut = static_cast<std::size_t>(k + 1);
    return {path.substr(0, cut), path.substr(cut)};
}

std::string BaseNameOf(const std::string& inputPath) {
    const std::string name = SplitAtLastSeparator(inputPath).name;
    // Four characters is the length of a dot and a three-letter extension, and what they are is
    // not checked: "clip.flv" gives "clip", and ".flv" gives an empty base.
    return name.size() <= 4 ? std::string() : name.substr(0, name.size() - 4);
}

std::string OutputPath(const std::string& outputDir, const std::string& base, int n) {
    std::string path = outputDir;
    path.append(base);
    if (n > 0) path.append("_").append(std::to_string(n));
    path.append(kMp3.extension);
    return path;
}

OutputDecision DecideOutput(const std::string& outputDir, const std::string& base, ExistsRule rule,
                            const std::function<bool(const std::string&)>& occupied) {
    using Action = OutputDecision::Action;
    const std::string plain = OutputPath(outputDir, base);
    // The plain name is tried first under every rule, so the rule matters only once that name is
    // taken.
    if (!occupied(plain)) return {Action::Write, plain};
    switch (rule) {
        case ExistsRule::AutoRename: {
            for (int n = 1; n <= kMaxRenameNumber; ++n) {
                std::string numbered = OutputPath(outputDir, base, n);
                // The lowest free number wins: with "a.mp3" and "a_1.mp3" taken, the result is
                // "a_2.mp3". Nothing is created here, so the name is not reserved.
                if (!occupied(numbered)) return {Action::WriteRenamed, std::move(numbered)};
            }
            break;
        }
        case ExistsRule::Overwrite:
            // Nothing is removed here; the action tells the caller that something stands at this
            // path.
            return {Action::Replace, plain};
        case ExistsRule::Skip:
            break;
    }
    return {Action::Skip, std::string()};
}

std::string OutputFolderFromText(const std::string& text) {
    return os::WithTrailingSeparator(text);
}

}  // namespace jobs
