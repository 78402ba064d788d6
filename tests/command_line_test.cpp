// The Windows command line built from an argument vector: each argument must
// come back whole when the child's runtime splits the line again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/command_line.h"

#ifdef _WIN32
#include "fw/win32/win32_api.h"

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

#ifdef _WIN32
// The system's own splitter gives back exactly the arguments that went in.
TEST(WindowsCommandLine, TheSystemSplitsTheLineBackIntoTheSameArguments) {
    const std::vector<std::string> argv = {
        "C:\\Program Files\\Tarnwick\\ra3Zidoz2.dll", "-i", "", "a \"quoted\" name",
        "ends in backslash\\", "two\\\\", "\\\\server\\share\\x.flv", "R&B ^ 100% | <x>",
        "Grüße 漢字.flv", "-ab", "128k"};
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(fw::win32::Widen(engine::WindowsCommandLine(argv)).c_str(),
                                           &count);
    ASSERT_NE(split, nullptr);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(fw::win32::Narrow(split[i]));
    ::LocalFree(split);
    EXPECT_EQ(back, argv);
}
#endif

}  // namespace
