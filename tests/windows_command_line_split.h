// Our own reverse of the rules by which a Windows program's runtime
// (CommandLineToArgvW) splits its one-string command line into arguments.
// Used to check the quoting both ways: the fuzz target runs lines through it
// on any platform, and on Windows a test holds it against the system's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testutil {

inline std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    // The program's name: up to the next quote when it starts with one, else
    // up to a blank; backslashes and quotes mean nothing special in it.
    std::string program;
    if (i < n && line[i] == '"') {
        for (++i; i < n && line[i] != '"'; ++i) program.push_back(line[i]);
        if (i < n) ++i;
    } else {
        for (; i < n && !blank(line[i]); ++i) program.push_back(line[i]);
    }
    args.push_back(program);
    for (;;) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            if (line[i] == '\\') {
                // 2n backslashes and a quote: n of them, and the quote opens
                // or closes; 2n+1: n of them and a quote taken as it is;
                // backslashes before anything else stay as they are.
                std::size_t count = 0;
                for (; i < n && line[i] == '\\'; ++i) ++count;
                if (i < n && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
            } else if (line[i] == '"') {
                // Inside quotes, two quotes in a row are one quote taken as it is.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg.push_back('"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(line[i++]);
            }
        }
        args.push_back(arg);
    }
    return args;
}

}  // namespace testutil
