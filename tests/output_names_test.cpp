// Output names, encoder command lines and progress figures: pure functions.
#include "jobs/output_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "jobs/command_lines.h"
#include "jobs/input_kinds.h"
#include "jobs/progress.h"
#include "tests/test_util.h"

TEST(OutputNames, BaseNamesAndPaths) {
    struct Case {
        const char* input;
        const char* output;
    } cases[] = {
        {"/clips/talk.flv", "/music/talk.mp3"},
        {"/clips/movie.mpeg", "/music/movie..mp3"},  // only four characters are cut
        {"/clips/.flv", "/music/.mp3"},
        {"/clips/abc", "/music/.mp3"},
        {"/talk.f4v", "/music/talk.mp3"},  // a file in the root folder
        {"/clips/Ünï.m4v", "/music/Ünï.mp3"},
    };
    using testutil::Sep;  // the paths in the platform's separators
    for (const Case& c : cases) {
        EXPECT_EQ(jobs::OutputPath(Sep("/music/"), jobs::BaseNameOf(Sep(c.input))), Sep(c.output))
            << c.input;
    }
    EXPECT_EQ(jobs::OutputPath(Sep("/music/"), "talk", 2), Sep("/music/talk_2.mp3"));
    EXPECT_EQ(jobs::OutputFolderFromText(""), Sep("/"));
    EXPECT_EQ(jobs::OutputFolderFromText(Sep("/srv/out")), Sep("/srv/out/"));
    EXPECT_EQ(jobs::OutputFolderFromText(Sep("/srv/out/")), Sep("/srv/out/"));
}

TEST(ProgressFigures, BarValuesAndPercentagesAtTheLimits) {
    constexpr std::int64_t kMax = INT32_MAX;
    struct Case {
        std::int64_t seconds, total;
        int bar;
    } cases[] = {
        {0, 150, 0},
        {100, 150, 100},
        {150, 150, 150},
        {-5, 150, 0},
        {kMax, kMax, INT32_MAX},
        // Past 32 bits the figures are divided alike: the middle stays the middle.
        {kMax, 2 * kMax, INT32_MAX / 3},
        {2 * kMax, 2 * kMax, 2 * (INT32_MAX / 3)},
        {INT64_MAX / 2, INT64_MAX, static_cast<int>((INT64_MAX / 2) / (INT64_MAX / kMax + 1))},
    };
    for (const Case& c : cases) {
        const int bar = jobs::BarValue(c.seconds, c.total);
        EXPECT_EQ(bar, c.bar) << c.seconds << " of " << c.total;
        EXPECT_LE(bar, jobs::BarValue(c.total, c.total));
    }
    EXPECT_EQ(jobs::PercentOf(INT32_MAX, INT32_MAX), 100);
    EXPECT_EQ(jobs::PercentOf(INT32_MAX, 1), INT32_MAX);  // far beyond: the largest figure
    EXPECT_EQ(jobs::PercentOf(7, 0), 700);                // never a division by zero
}

// The exists rule on its own: what stands at the names is a set here.
TEST(OutputNames, TheExistsRuleDecidesWhereTheOutputGoes) {
    using Action = jobs::OutputDecision::Action;
    using jobs::ExistsRule;
    const std::string dir = testutil::Sep("/music/");
    const auto at = [&](const std::string& name) { return dir + name; };
    struct Case {
        const char* name;
        std::set<std::string> taken;
        ExistsRule rule;
        Action action;
        std::string path;
    } cases[] = {
        {"free name, any rule", {}, ExistsRule::Skip, Action::Write, at("talk.mp3")},
        {"taken: the first free number",
         {at("talk.mp3"), at("talk_1.mp3"), at("talk_3.mp3")},
         ExistsRule::AutoRename,
         Action::WriteRenamed,
         at("talk_2.mp3")},
        {"taken: replaced",
         {at("talk.mp3")},
         ExistsRule::Overwrite,
         Action::Replace,
         at("talk.mp3")},
        {"taken: skipped", {at("talk.mp3")}, ExistsRule::Skip, Action::Skip, ""},
        {"only a numbered one taken",
         {at("talk_1.mp3")},
         ExistsRule::Skip,
         Action::Write,
         at("talk.mp3")},
    };
    for (const Case& c : cases) {
        const jobs::OutputDecision d = jobs::DecideOutput(
            dir, "talk", c.rule, [&](const std::string& p) { return c.taken.count(p) != 0; });
        EXPECT_EQ(d.action, c.action) << c.name;
        EXPECT_EQ(d.path, c.path) << c.name;
    }
}

// A folder, or a file system, where every name is taken: the numbers stop
// at their limit and the file is skipped, with nothing removed (before, the
// search went on until its number overflowed).
TEST(DecideOutput, EveryNameTakenEndsInASkipNotAnEndlessSearch) {
    const std::string dir = testutil::Sep("/music/");
    std::vector<std::string> asked;
    const jobs::OutputDecision d =
        jobs::DecideOutput(dir, "talk", jobs::ExistsRule::AutoRename, [&](const std::string& p) {
            asked.push_back(p);
            return true;
        });
    EXPECT_EQ(d.action, jobs::OutputDecision::Action::Skip);
    EXPECT_EQ(d.path, "");
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(jobs::kMaxRenameNumber) + 1);
    EXPECT_EQ(asked.back(), dir + "talk_" + std::to_string(jobs::kMaxRenameNumber) + ".mp3");
}
