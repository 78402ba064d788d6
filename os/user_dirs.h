// The desktop's file of user folders (user-dirs.dirs in the configuration
// folder): lines such as XDG_DOCUMENTS_DIR="$HOME/Documents", written for a
// shell to read. Pure function, usable on every platform.
#pragma once

#include <string>
#include <string_view>

namespace os {

// The documents folder the text names, read as the desktop reads it: the
// last XDG_DOCUMENTS_DIR line counts; its value is "$HOME/path", "$HOME" or
// an absolute path, in double quotes (the desktop's own tool writes it so,
// with a backslash before each \ $ and `) or without; "$HOME" is replaced
// by home. Empty when the text names none. A line in another form (a value
// starting "$HOMEx", or holding a NUL) is passed over.
std::string DocumentsFromUserDirs(std::string_view text, const std::string& home);

}  // namespace os
