// The accepted input kinds, by extension, and how messages name them.
#include "jobs/input_kinds.h"

#include <algorithm>
#include <iterator>

namespace jobs {

// Matches a name's last four characters, ASCII letters lowered, against the table the message list
// is joined from; an extension of any other length would never match.
bool IsMediaFileName(std::string_view path) {
    // For a shorter name, size() - 4 would wrap around and substr would throw.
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

}  // namespace jobs
