// The encoder's Windows command line, built from arguments that hold any
// bytes (file names from the user, with every character Windows allows and
// some it does not). The input is the argument vector, NUL between
// arguments; the first is the program.
//
// Checked: split again by the runtime's rules, the line gives back exactly
// the arguments; an argument that needs no quotes is passed as it is; and
// no character that means something to a shell (& ^ % | < >) stands outside
// quotes where no argument holds a quote of its own.
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_line.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/windows_command_line_split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> argv = fuzz::Pieces(input, '\0', input.size() + 1);
    // The program is a file: never empty, no quote in its name, no
    // separator at its end.
    const std::string& program = argv.front();
    if (program.empty() || program.find('"') != std::string::npos || program.back() == '\\') {
        argv.insert(argv.begin(), "C:\\Program Files\\Tarnwick\\ra3Zidoz2.dll");
    }

    const std::string line = engine::WindowsCommandLine(argv);
    fuzz::Require(testutil::SplitWindowsCommandLine(line) == argv,
                  "the line splits back into the arguments");

    bool anyQuote = false;
    for (const std::string& a : argv) {
        const std::string quoted = engine::QuoteWindowsArgument(a);
        if (!a.empty() && a.find_first_of(" \t\n\v\"&^%|<>") == std::string::npos) {
            fuzz::Require(quoted == a, "a plain argument is passed as it is");
        }
        anyQuote = anyQuote || a.find('"') != std::string::npos;
    }
    if (!anyQuote) {
        bool inQuotes = false;
        for (const char c : line) {
            if (c == '"') inQuotes = !inQuotes;
            fuzz::Require(inQuotes || std::string_view("&^%|<>").find(c) == std::string_view::npos,
                          "shell characters stand inside quotes");
        }
    }
    return 0;
}
