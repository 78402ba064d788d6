// The desktop's user-dirs.dirs as anyone may have left it. The text is read
// as it is; then a documents folder taken from it is written on a line of
// its own the way the desktop's own tool (xdg-user-dirs-update) writes one:
// in double quotes, under "$HOME/" when inside the home folder, with a
// backslash before each \ $ and ` (but none before a double quote), and
// must be read back exactly.
#include <string>
#include <string_view>
#include <vector>

#include "os/user_dirs.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const std::string kHome = "/home/user";

const std::string_view kFolders[] = {
    "/home/user/Documents",
    "/home/user/My \"Docs\"",
    "/srv/$HOME/x",
    "/a\\b",
    "/home/user/`x`",
    "/home/users",
    "/home/user/ lead",
    "/trail ",
    "/home/user/\xE6\xBC\xA2\xE5\xAD\x97",
};

std::string Escaped(std::string_view path) {
    std::string out;
    for (const char c : path) {
        if (c == '\\' || c == '$' || c == '`') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string LineFor(const std::string& folder) {
    const std::string homePrefix = kHome + "/";
    if (folder.rfind(homePrefix, 0) == 0 && folder.size() > homePrefix.size()) {
        return "XDG_DOCUMENTS_DIR=\"$HOME/" + Escaped(folder.substr(homePrefix.size())) + "\"";
    }
    return "XDG_DOCUMENTS_DIR=\"" + Escaped(folder) + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string found = os::DocumentsFromUserDirs(text, kHome);
    fuzz::Require(found.find('\n') == std::string::npos, "a folder is one line");
    fuzz::Require(found.find('\0') == std::string::npos, "a folder holds no NUL");

    // A folder: one of the fixed ones, or a line of the text made absolute.
    const std::vector<std::string> lines = fuzz::Pieces(text, '\n', 32);
    fuzz::Cuts cuts(text);
    const std::size_t i = cuts.Next(std::size(kFolders) + lines.size()) - 1;
    std::string folder =
        i < std::size(kFolders) ? std::string(kFolders[i]) : "/" + lines[i - std::size(kFolders)];
    if (folder.find('\0') != std::string::npos) return 0;  // no file name holds one

    std::string withLine(text);
    if (!withLine.empty() && withLine.back() != '\n') withLine.push_back('\n');
    withLine += LineFor(folder) + "\n";
    fuzz::Context() = "folder " + fuzz::Shown(folder) + "\nread " +
                      fuzz::Shown(os::DocumentsFromUserDirs(withLine, kHome));
    fuzz::Require(os::DocumentsFromUserDirs(withLine, kHome) == folder,
                  "the folder the desktop wrote last is read back");
    return 0;
}
