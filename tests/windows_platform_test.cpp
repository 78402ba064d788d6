// What only the Windows build does: its paths, its special folders, and its
// encoder copy, held by an open handle that shares reading alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.h"
#include "fw/backend.h"
#include "fw/fake/fake_backend.h"
#include "fw/files.h"
#include "tests/test_util.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

TEST(WindowsPaths, ProgramFolderSettingsAndDefaultOutput) {
    struct Case {
        std::string joined, expected;
    } cases[] = {
        {app::ProgramDirOf("C:\\Program Files\\Tarnwick\\tandrel.exe"), "C:\\Program Files\\Tarnwick\\"},
        {app::ProgramDirOf("C:\\tandrel.exe"), "C:\\"},
        {app::SettingsPathOf("C:\\Tools\\", true, "C:\\Users\\ann\\AppData\\Roaming"),
         "C:\\Tools\\option.ini"},
        // Program Files is not writable: the user's roaming application data.
        {app::SettingsPathOf("C:\\Program Files\\Tarnwick\\", false, "C:\\Users\\ann\\AppData\\Roaming"),
         "C:\\Users\\ann\\AppData\\Roaming\\Tarnwick\\option.ini"},
        {app::DefaultOutputDir("C:\\Users\\ann"), "C:\\Mp3 Output\\"},
        {app::EngineWorkPathOf(std::string("C:\\Users\\ann\\Documents"), "C:\\Temp"),
         "C:\\Users\\ann\\Documents\\ra3Zidoz2.dll"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.joined, c.expected);
}

TEST(WindowsFolders, TheSystemsOwnFolders) {
    fw::fake::FakeBackend backend;  // with nothing set: the real lookups
    const std::string program = fw::GetProgramFilePath();
    EXPECT_EQ(program.substr(program.size() - 4), ".exe") << program;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(program)));
    const auto documents = fw::GetDocumentsFolder();
    ASSERT_TRUE(documents.has_value());
    EXPECT_TRUE(fw::IsDirectory(*documents)) << *documents;
    EXPECT_TRUE(fw::IsWritableDirectory(fw::GetTempFolder())) << fw::GetTempFolder();
    EXPECT_TRUE(fw::IsDirectory(fw::GetConfigFolder())) << fw::GetConfigFolder();
    EXPECT_FALSE(fw::GetRuntimeFolder().has_value());
    EXPECT_FALSE(fw::IsWritableDirectory(Join(fw::GetTempFolder(), "no-such-folder-here")));
}

class WindowsEngineCopy : public ::testing::Test {
protected:
    WindowsEngineCopy() {
        for (const char* sub : {"prog", "docs", "tmp"}) std::filesystem::create_directory(dir / sub);
        for (int b = 0; b < 256 * 64; ++b) program.push_back(static_cast<char>(b & 0xFF));
        testutil::WriteFile(Source(), testutil::Scramble(program));
    }
    std::string Source() const { return Join(dir / "prog", "ra3Zidoz2.dll"); }
    app::EngineFolders Folders() const { return {dir / "docs", std::nullopt, dir / "tmp"}; }
    std::string DocsCopy() const { return Join(dir / "docs", "ra3Zidoz2.dll"); }

    testutil::TempDir dir;
    std::string program;
};

// The first instance takes the documents folder; while it runs nobody can
// delete or change its copy, and later instances make their own elsewhere.
// An exit removes only the exiting instance's copy.
TEST_F(WindowsEngineCopy, EachInstanceHoldsItsOwnCopy) {
    ASSERT_TRUE(fw::IsPrivateFolder(dir / "docs")) << "a folder of the user's own temporary folder";
    testutil::WriteFile(DocsCopy(), "left by a program that was killed");
    fw::HeldProgramFile first;
    const app::EnginePlacement p1 = app::PrepareEngine(Source(), Folders(), first);
    ASSERT_EQ(p1.problem, "");
    EXPECT_EQ(p1.path, DocsCopy());
    EXPECT_EQ(testutil::ReadFile(DocsCopy()), program);  // the stale file was replaced
    EXPECT_FALSE(fw::DeleteFile(DocsCopy()));             // held: cannot be removed
    {
        fw::HeldProgramFile second;
        const app::EnginePlacement p2 = app::PrepareEngine(Source(), Folders(), second);
        ASSERT_EQ(p2.problem, "");
        EXPECT_NE(p2.path, DocsCopy());
        EXPECT_EQ(p2.path.rfind(dir / "tmp", 0), 0u) << p2.path;
        EXPECT_EQ(testutil::ReadFile(p2.path), program);
        second.Release();
        EXPECT_FALSE(testutil::Exists(p2.path));
        if (!p2.freshFolder.empty()) fw::RemoveEmptyFolder(p2.freshFolder);
    }
    EXPECT_EQ(testutil::ReadFile(DocsCopy()), program);  // the second one's exit left it alone
    first.Release();
    EXPECT_FALSE(testutil::Exists(DocsCopy()));
}

TEST_F(WindowsEngineCopy, AFolderInThePlaceOfTheCopyIsLeftAndAnotherPlaceUsed) {
    std::filesystem::create_directory(DocsCopy());
    fw::HeldProgramFile copy;
    const app::EnginePlacement p = app::PrepareEngine(Source(), Folders(), copy);
    ASSERT_EQ(p.problem, "");
    EXPECT_NE(p.path, DocsCopy());
    EXPECT_TRUE(fw::IsDirectory(DocsCopy()));
}

// Settings files: a read-only one is left as it is; any other is replaced whole.
TEST(WindowsSettings, ReadOnlySettingsAreLeftAsTheyAre) {
    testutil::TempDir dir;
    const std::string ini = dir / "option.ini";
    ASSERT_TRUE(app::WriteOutputFolder(ini, "D:\\Music\\"));
    EXPECT_EQ(app::ReadOutputFolder(ini), "D:\\Music\\");
    std::filesystem::permissions(ini, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    EXPECT_FALSE(app::WriteOutputFolder(ini, "E:\\Other\\"));
    EXPECT_EQ(app::ReadOutputFolder(ini), "D:\\Music\\");
}

}  // namespace
