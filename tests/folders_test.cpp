// The special folders and file helpers of the framework, with real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fw/backend.h"
#include "fw/fake/fake_backend.h"
#include "os/files.h"
#include "os/user_dirs.h"
#include "tests/test_util.h"

using testutil::TempDir;
namespace fs = std::filesystem;

TEST(FileHelpers, AnythingAtAPathOccupiesIt) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "file.mp3", "x");
    fs::create_directory(dir / "folder.mp3");
    EXPECT_TRUE(os::PathOccupied(dir / "file.mp3"));
    EXPECT_TRUE(os::PathOccupied(dir / "folder.mp3"));
    // A link that leads nowhere, where the system lets us make one (Wine
    // does not).
    std::error_code noLinks;
    fs::create_symlink(dir / "nowhere", dir / "dangling.mp3", noLinks);
    if (!noLinks) {
        EXPECT_TRUE(os::PathOccupied(dir / "dangling.mp3"));
    }
    EXPECT_FALSE(os::PathOccupied(dir / "none.mp3"));
    EXPECT_TRUE(os::IsDirectory(dir / "folder.mp3"));
    EXPECT_FALSE(os::IsDirectory(dir / "file.mp3"));
}

// The documents line of user-dirs.dirs, read as the desktop reads the file
// its own tool writes.
TEST(UserDirs, TheDocumentsLineAsTheDesktopReadsIt) {
    const std::string home = "/home/u";
    struct Case {
        const char* name;
        std::string text;
        std::string folder;
    } cases[] = {
        {"as the tool writes it",
         "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
         "/home/u/Documents"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/media/data/Papers\"\n", "/media/data/Papers"},
        {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/u"},
        {"none", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
        {"CRLF and blanks around =", "  XDG_DOCUMENTS_DIR = \"$HOME/Dokumente\"  \r\n",
         "/home/u/Dokumente"},
        {"unquoted, taken as it is", "XDG_DOCUMENTS_DIR=$HOME/a\\b\n", "/home/u/a\\b"},
        {"no line end", "XDG_DOCUMENTS_DIR=\"$HOME/\xE6\x96\x87\xE6\xA1\xA3\"",
         "/home/u/\xE6\x96\x87\xE6\xA1\xA3"},
        // Found by fuzzing: the tool's escapes were kept in the name, the
        // first of two lines counted where the desktop takes the last, and
        // a NUL cut the name short.
        {"escapes undone, a quote kept as the tool writes it",
         "XDG_DOCUMENTS_DIR=\"$HOME/My \"Docs\" \\$x \\`y\\` back\\\\slash\"\n",
         "/home/u/My \"Docs\" $x `y` back\\slash"},
        {"a name ending in a backslash", "XDG_DOCUMENTS_DIR=\"/srv/odd\\\\\"\n", "/srv/odd\\"},
        {"the last line counts",
         "XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Last\"\n", "/home/u/Last"},
        {"another variable is no home",
         "XDG_DOCUMENTS_DIR=\"$HOME/Good\"\nXDG_DOCUMENTS_DIR=\"$HOMEDIR/Docs\"\n", "/home/u/Good"},
        {"a NUL names no file",
         std::string("XDG_DOCUMENTS_DIR=\"$HOME/Good\"\nXDG_DOCUMENTS_DIR=\"$HOME/a\0b\"\n", 61),
         "/home/u/Good"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::DocumentsFromUserDirs(c.text, home), c.folder) << c.name;
    }
}

#ifndef _WIN32
// The documents folder as the desktop names it: XDG_DOCUMENTS_DIR, else the
// user-dirs.dirs file of the configuration folder, else ~/Documents; made
// when missing, nothing when it cannot be had.
TEST(SpecialFolders, DocumentsFolderFromTheUsersOwnFiles) {
    TempDir dir;
    const std::string home = dir / "home";
    struct Case {
        const char* name;
        std::string userDirs;  // "" = no file
        std::string env;       // XDG_DOCUMENTS_DIR, "" = unset
        std::string configHome;
        std::optional<std::string> expected;
        std::function<void()> arrange = [] {};
    } cases[] = {
        {"no file", "", "", "", home + "/Documents"},
        {"$HOME prefix, quoted",
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "", "",
         home + "/Docs"},
        {"absolute, with comments and blanks",
         "# written by xdg-user-dirs-update\n  XDG_DOCUMENTS_DIR=\"" + dir / "Papers" + "\"  \n",
         "", "", dir / "Papers"},
        {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/Plain\n", "", "", home + "/Plain"},
        {"relative value ignored", "XDG_DOCUMENTS_DIR=\"Docs\"\n", "", "", home + "/Documents"},
        {"the environment wins", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", dir / "FromEnv", "",
         dir / "FromEnv"},
        {"another configuration folder", "", "", dir / "cfg", home + "/Elsewhere",
         [&] {
             std::filesystem::create_directories(dir / "cfg");
             testutil::WriteFile(dir / "cfg/user-dirs.dirs",
                                 "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
         }},
        {"documents is a file", "", "", "", std::nullopt,
         [&] { testutil::WriteFile(home + "/Documents", "not a folder"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(home + "/.config");
        if (!c.userDirs.empty()) testutil::WriteFile(home + "/.config/user-dirs.dirs", c.userDirs);
        c.arrange();
        const testutil::ScopedEnv h("HOME", home);
        const auto d = c.env.empty() ? testutil::ScopedEnv("XDG_DOCUMENTS_DIR")
                                     : testutil::ScopedEnv("XDG_DOCUMENTS_DIR", c.env);
        const auto cfg = c.configHome.empty()
                             ? testutil::ScopedEnv("XDG_CONFIG_HOME")
                             : testutil::ScopedEnv("XDG_CONFIG_HOME", c.configHome);
        fw::fake::FakeBackend backend;  // with nothing set: the real lookups
        const auto found = os::GetDocumentsFolder();
        EXPECT_EQ(found, c.expected);
        if (found) {
            EXPECT_TRUE(std::filesystem::is_directory(*found));  // made when missing
        }
    }
}

TEST(SpecialFolders, ReadOnlyProgramFolderIsNotWritable) {
    TempDir dir;
    ::mkdir((dir / "prog").c_str(), 0755);
    EXPECT_TRUE(os::IsWritableDirectory(dir / "prog"));
    ::chmod((dir / "prog").c_str(), 0555);  // also for root, who could write there
    EXPECT_FALSE(os::IsWritableDirectory(dir / "prog"));
    EXPECT_FALSE(os::IsWritableDirectory(dir / "missing"));
}
#endif
