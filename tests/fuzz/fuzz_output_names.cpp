// Output names for any input name: what the output-folder box holds, a
// path from the open-file dialog, the command line or a drop, and the names
// already taken in the output folder. The input is lines: the box's text,
// the input path, then the taken names.
//
// Checked: the output always lies in the output folder and ends in ".mp3";
// a media file's base name is its name without the extension; the decision
// follows the exists rule (a free plain name is written; else the first
// free numbered name, the plain name replaced, or nothing); no number
// overflows, whatever number is asked for.
#include <climits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/input_kinds.h"
#include "jobs/output_format.h"
#include "jobs/output_names.h"
#include "os/files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

void CheckInFolder(const std::string& path, const std::string& dir) {
    fuzz::Require(jobs::SplitAtLastSeparator(path).folder == dir,
                  "the output lies in the output folder");
    fuzz::Require(EndsWith(path, jobs::kMp3.extension), "the output is an MP3 file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = fuzz::Pieces(input, '\n', 256);
    lines.resize(std::max<std::size_t>(lines.size(), 2));
    const std::string dir = jobs::OutputFolderFromText(lines[0]);
    const std::string& inputPath = lines[1];
    fuzz::Require(os::FindLastSeparator(dir) == static_cast<std::ptrdiff_t>(dir.size()) - 1,
                  "the output folder ends in a separator");

    const std::string base = jobs::BaseNameOf(inputPath);
    fuzz::Require(os::FindLastSeparator(base) < 0, "a base name holds no separator");
    if (jobs::IsMediaFileName(inputPath)) {
        const std::string name = jobs::SplitAtLastSeparator(inputPath).name;
        fuzz::Require(base + name.substr(name.size() - 4) == name,
                      "a media file's base name is its name less the extension");
    }

    fuzz::Cuts cuts(input);
    const int asked[] = {0, 1, -1, INT_MAX, INT_MIN, static_cast<int>(cuts.Next(1u << 30))};
    for (const int n : asked) CheckInFolder(jobs::OutputPath(dir, base, n), dir);

    std::set<std::string> taken;
    for (std::size_t i = 2; i < lines.size(); ++i) taken.insert(dir + lines[i]);
    const auto occupied = [&](const std::string& path) { return taken.count(path) != 0; };
    const jobs::ExistsRule rules[] = {jobs::ExistsRule::AutoRename, jobs::ExistsRule::Overwrite,
                                      jobs::ExistsRule::Skip};
    const jobs::ExistsRule rule = rules[cuts.Next(3) - 1];
    const jobs::OutputDecision d = jobs::DecideOutput(dir, base, rule, occupied);
    const std::string plain = jobs::OutputPath(dir, base);
    using Action = jobs::OutputDecision::Action;
    switch (d.action) {
        case Action::Write:
            fuzz::Require(d.path == plain && !occupied(plain), "a free plain name is written");
            break;
        case Action::WriteRenamed: {
            fuzz::Require(rule == jobs::ExistsRule::AutoRename && occupied(plain),
                          "renamed only by the rule, when taken");
            fuzz::Require(!occupied(d.path), "the new name is free");
            int n = 1;
            while (jobs::OutputPath(dir, base, n) != d.path) {
                fuzz::Require(
                    n <= static_cast<int>(taken.size()) && occupied(jobs::OutputPath(dir, base, n)),
                    "the first free number is taken");
                ++n;
            }
            break;
        }
        case Action::Replace:
            fuzz::Require(rule == jobs::ExistsRule::Overwrite && occupied(plain) && d.path == plain,
                          "replaced only by the rule, when taken");
            break;
        case Action::Skip:
            fuzz::Require(rule == jobs::ExistsRule::Skip && occupied(plain) && d.path.empty(),
                          "skipped only by the rule, when taken");
            break;
    }
    if (!d.path.empty()) CheckInFolder(d.path, dir);
    return 0;
}
