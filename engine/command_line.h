// The one-string command line of Windows, built from an argument vector so
// that the child's C runtime (CommandLineToArgvW's rules) splits it back into
// exactly the same arguments. Pure functions, usable on every platform.
#pragma once

#include <string>
#include <vector>

namespace engine {

// One argument, quoted when it needs to be: empty, or holding a blank, a
// double quote, or one of & ^ % | < > (which mean nothing to the child but
// would to a shell reading the same line). Backslashes are doubled only
// where they come before a quote, as the rules require.
std::string QuoteWindowsArgument(const std::string& argument);

// The arguments quoted and joined by single blanks.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace engine
