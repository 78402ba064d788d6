// The kinds of file the converter takes, by extension: one list for the
// name test, the messages and everything that picks files.
#pragma once

#include <string>
#include <string_view>

namespace jobs {

// Lower case; a name matches in any case.
inline constexpr std::string_view kMediaExtensions[] = {".flv", ".f4v", ".mp4", ".m4v"};

// True when the name ends in one of the extensions the converter takes.
bool IsMediaFileName(std::string_view path);

// The accepted extensions as the messages name them: ".flv, .f4v, .mp4, .m4v".
std::string MediaExtensionList();

}  // namespace jobs
