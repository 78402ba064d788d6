// Working files: made fresh and held, given their name in one step (or
// refused a taken one), and what is left of them cleared only when no one
// holds it.
#include "os/working_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "os/files.h"
#include "tests/test_util.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kPrefix[] = ".tarnwick-";
constexpr const char kSuffix[] = ".part";

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes through a second opening of the file, as the encoder does.
void WriteAsAnotherOpener(const std::string& path, const std::string& data) {
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    out << data;
}

}  // namespace

TEST(WorkingFile, IsGivenItsNameOnlyWhenPublishedAndReplacesInOneStep) {
    testutil::TempDir dir;
    struct Case {
        const char* what;
        const char* before;  // what stands at the final name; nullptr: nothing
        bool replace;
        bool published;
        std::string after;  // what the final name holds then
    } cases[] = {
        {"a free name", nullptr, false, true, "new"},
        {"a taken name, not to be replaced", "old", false, false, "old"},
        {"a taken name, replaced", "old", true, true, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir / "song.mp3";
        fs::remove(target);
        if (c.before) testutil::WriteFile(target, c.before);
        os::WorkingFile file;
        std::string reason;
        ASSERT_TRUE(file.Create(dir.path(), kPrefix, kSuffix, reason)) << reason;
        const std::string name = file.Path().substr(dir.path().size() + 1);
        EXPECT_TRUE(os::IsWorkingName(name, kPrefix, kSuffix)) << name;
        WriteAsAnotherOpener(file.Path(), "new");
        // Until then the name holds what it held.
        EXPECT_EQ(testutil::Exists(target), c.before != nullptr);
        if (c.before) {
            EXPECT_EQ(testutil::ReadFile(target), c.before);
        }

        EXPECT_EQ(file.Publish(target, c.replace, reason), c.published) << reason;
        EXPECT_EQ(testutil::ReadFile(target), c.after);
        EXPECT_EQ(file.IsHeld(), !c.published);
        if (!c.published) {
            EXPECT_FALSE(reason.empty());
            file.Discard();
        }
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

TEST(WorkingFile, ClearingTakesOnlyLeftOverWorkingFilesThatNoOneHolds) {
    testutil::TempDir dir;
    os::WorkingFile held;
    std::string reason;
    ASSERT_TRUE(held.Create(dir.path(), kPrefix, kSuffix, reason)) << reason;
    WriteAsAnotherOpener(held.Path(), "being written");
    const std::string heldName = held.Path().substr(dir.path().size() + 1);
    // A working file whose program was ended: nothing holds it.
    testutil::WriteFile(dir / ".tarnwick-left.part", "cut off");
    testutil::WriteFile(dir / "song.mp3", "an MP3");
    testutil::WriteFile(dir / "notes.part", "someone else's");
    testutil::WriteFile(dir / ".tarnwick-.part", "no letters between");
    fs::create_directory(dir / ".tarnwick-folder.part");
#ifndef _WIN32
    testutil::WriteFile(dir / "target", "pointed at");
    fs::create_symlink(dir / "target", dir / ".tarnwick-link.part");
#endif

    EXPECT_EQ(os::ClearLeftWorkingFiles(dir.path(), kPrefix, kSuffix), 1);
    std::vector<std::string> expected = {".tarnwick-.part", ".tarnwick-folder.part", heldName,
                                         "notes.part", "song.mp3"};
#ifndef _WIN32
    expected.push_back(".tarnwick-link.part");
    expected.push_back("target");
#endif
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path()), expected);
    EXPECT_EQ(testutil::ReadFile(held.Path()), "being written");

    // Once let go, the held one is left over too.
    held.Discard();
    EXPECT_FALSE(testutil::Exists(dir / heldName));
}

TEST(WorkingFile, FolderStandsAtTellsAFolderFromEverythingElse) {
    testutil::TempDir dir;
    fs::create_directory(dir / "folder");
    testutil::WriteFile(dir / "file", "x");
    EXPECT_TRUE(os::FolderStandsAt(dir / "folder"));
    EXPECT_FALSE(os::FolderStandsAt(dir / "file"));
    EXPECT_FALSE(os::FolderStandsAt(dir / "nothing"));
#ifndef _WIN32
    fs::create_symlink(dir / "folder", dir / "link");
    EXPECT_FALSE(os::FolderStandsAt(dir / "link"));  // a link is replaced, not followed
#endif
}
