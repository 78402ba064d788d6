// Output names: where a converted file goes and what it is called. Pure
// functions.
#pragma once

#include <functional>
#include <string>

namespace jobs {

// A path split at its last separator: the folder keeps the separator; with
// no separator the name is the whole path and the folder is empty.
struct SplitPath {
    std::string folder;
    std::string name;
};
SplitPath SplitAtLastSeparator(const std::string& path);

// The output file's base name: the input's name after its last separator,
// without its last four characters (empty when it has four or fewer).
std::string BaseNameOf(const std::string& inputPath);
// outputDir + base + the format's extension, and with n > 0:
// outputDir + base + "_n" + the extension.
std::string OutputPath(const std::string& outputDir, const std::string& base, int n = 0);

// What to do when a file's output name is taken by anything (a file, a
// folder, a link, even one that points nowhere), as the user chose.
enum class ExistsRule { AutoRename, Overwrite, Skip };

// Where a file's output goes: the plain name when it is free; else, by the
// rule, the first free numbered name, the plain name after removing what
// stands there, or nowhere (skipped). `occupied` says whether a name is taken.
// Numbers go up to kMaxRenameNumber: where every one of them is taken (or a
// file system answers "taken" for any name) the file is skipped rather
// than searched for without end.
inline constexpr int kMaxRenameNumber = 1'000'000;
struct OutputDecision {
    enum class Action { Write, WriteRenamed, Replace, Skip };
    Action action;
    std::string path;  // empty when skipped
};
OutputDecision DecideOutput(const std::string& outputDir, const std::string& base, ExistsRule rule,
                            const std::function<bool(const std::string&)>& occupied);

// The name an MP3 is written under in the output folder until it is judged
// whole: hidden on POSIX (a leading dot), and with an ending no player or
// file manager takes for a finished MP3. Such a file that a program ended
// from outside left behind is cleared when a run next writes to the folder.
inline constexpr const char kWorkingPrefix[] = ".tarnwick-";
inline constexpr const char kWorkingSuffix[] = ".part";

// The output folder a run uses for the text of the output-folder box: the
// text with a separator at its end (an empty box names the root folder).
std::string OutputFolderFromText(const std::string& text);

}  // namespace jobs
