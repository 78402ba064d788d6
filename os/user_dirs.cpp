// Reading the desktop's user-dirs.dirs for the documents folder.
#include "os/user_dirs.h"

#include <optional>

#include "os/files.h"

namespace os {

namespace {

constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
constexpr std::string_view kHome = "$HOME";

// The folder one line names, when it is a documents line of a known form.
std::optional<std::string> FolderOfLine(std::string_view line, const std::string& home) {
    std::string text = Trim(line);
    if (text.rfind(kKey, 0) != 0) return std::nullopt;
    std::string_view rest = std::string_view(text).substr(kKey.size());
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    rest.remove_prefix(1);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);

    // In quotes, the value runs to the line's last quote: the desktop's tool
    // writes a quote in a folder's name as it is. Backslashes escape the
    // next byte there.
    const bool quoted = !rest.empty() && rest.front() == '"';
    if (quoted) {
        rest.remove_prefix(1);
        if (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
    }
    std::string prefix;
    if (rest.substr(0, kHome.size()) == kHome) {
        const std::string_view after = rest.substr(kHome.size());
        // "$HOMEDIR/x" names another variable.
        if (!after.empty() && after.front() != '/') return std::nullopt;
        prefix = home;
        rest = after;
    }
    std::string folder = prefix;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (quoted && rest[i] == '\\' && i + 1 < rest.size()) ++i;
        folder.push_back(rest[i]);
    }
    if (folder.find('\0') != std::string::npos) return std::nullopt;  // names no file
    return folder;
}

}  // namespace

std::string DocumentsFromUserDirs(std::string_view text, const std::string& home) {
    std::string found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        auto folder = FolderOfLine(text.substr(pos, nl - pos), home);
        if (folder) found = std::move(*folder);
        pos = nl + 1;
    }
    return found;
}

}  // namespace os
