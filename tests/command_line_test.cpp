// The Windows command line built from an argument vector: each argument must
// come back whole when the child's runtime splits the line again.
#include "engine/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/windows_command_line_split.h"

#ifdef _WIN32
#include "os/win32_api.h"

#include <shellapi.h>
#endif

namespace {

struct QuoteCase {
    const char* argument;
    const char* quoted;
};

TEST(WindowsCommandLine, EachArgumentIsQuotedOnlyAsMuchAsTheRulesNeed) {
    const QuoteCase cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\Mp3 Output\\", "\"C:\\Mp3 Output\\\\\""},   // trailing backslash doubled inside quotes
        {"C:\\dir\\file.flv", "C:\\dir\\file.flv"},       // backslashes alone stay as they are
        {"back\\\\\"quote", "\"back\\\\\\\\\\\"quote\""},  // backslashes before a quote doubled, plus one
        {"R&B", "\"R&B\""},
        {"50%", "\"50%\""},
        {"a^b", "\"a^b\""},
        {"Grüße 漢字.flv", "\"Grüße 漢字.flv\""},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(engine::QuoteWindowsArgument(c.argument), c.quoted) << "argument: " << c.argument;
    }
    EXPECT_EQ(engine::WindowsCommandLine({"C:\\x\\ra3Zidoz2.dll", "-i", "a b.flv", "out.mp3"}),
              "C:\\x\\ra3Zidoz2.dll -i \"a b.flv\" out.mp3");
}

const std::vector<std::string> kAwkwardArguments = {"C:\\Program Files\\Tarnwick\\ra3Zidoz2.dll",
                                                    "-i",
                                                    "",
                                                    "a \"quoted\" name",
                                                    "ends in backslash\\",
                                                    "two\\\\",
                                                    "\\\\server\\share\\x.flv",
                                                    "R&B ^ 100% | <x>",
                                                    "Grüße 漢字.flv",
                                                    "-ab",
                                                    "128k",
                                                    "\t",
                                                    "\\\"",
                                                    "\"\"",
                                                    "a\\\\\"b"};

// The rules run backwards (our own splitter, which the fuzz target uses on
// any platform) give back exactly the arguments that went in.
TEST(WindowsCommandLine, SplitBackByTheRulesIntoTheSameArguments) {
    EXPECT_EQ(testutil::SplitWindowsCommandLine(engine::WindowsCommandLine(kAwkwardArguments)),
              kAwkwardArguments);
}

#ifdef _WIN32
// Our splitter agrees with the system's on lines of every shape, also those
// our quoting never makes.
TEST(WindowsCommandLine, OurSplitterAgreesWithTheSystems) {
    const char* lines[] = {
        "prog a b",
        "\"C:\\Program Files\\x.exe\" -i \"a b\"",
        "prog \"\"",
        "prog a\\\\b",
        "prog \"a\\\"b\"",
        "prog a\\\\\"b c\"",
        "prog \\\\\\\"",
        "prog \ta\t\tb\t",
        "prog \"unclosed quote",
        "prog \"a\"\"b\"",
        "prog \"\"\"\"",
        "prog x\"y z\"w",
        "\"prog\"rest a",
        "prog \"ends in\\\\\"",
        "prog ü\"漢 字\"",
    };
    for (const char* line : lines) {
        int count = 0;
        wchar_t** split = ::CommandLineToArgvW(os::win32::Widen(line).c_str(), &count);
        ASSERT_NE(split, nullptr);
        std::vector<std::string> system;
        for (int i = 0; i < count; ++i) system.push_back(os::win32::Narrow(split[i]));
        ::LocalFree(split);
        EXPECT_EQ(testutil::SplitWindowsCommandLine(line), system) << line;
    }
}

// The system's own splitter gives back exactly the arguments that went in.
TEST(WindowsCommandLine, TheSystemSplitsTheLineBackIntoTheSameArguments) {
    const std::vector<std::string>& argv = kAwkwardArguments;
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(os::win32::Widen(engine::WindowsCommandLine(argv)).c_str(),
                                           &count);
    ASSERT_NE(split, nullptr);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(os::win32::Narrow(split[i]));
    ::LocalFree(split);
    EXPECT_EQ(back, argv);
}
#endif

}  // namespace
