// The Windows one-string command line built from an argument vector, by
// the C runtime's own splitting rules in reverse.
#include "engine/command_line.h"

namespace engine {

std::string QuoteWindowsArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"&^%|<>") == std::string::npos) {
        return argument;
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Before the closing quote they are doubled too; elsewhere they stay.
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string WindowsCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty()) line.push_back(' ');
        line += QuoteWindowsArgument(a);
    }
    return line;
}

}  // namespace engine
