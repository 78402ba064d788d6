// Working paths, the encoder unpacking and the settings file helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "startup/startup.h"
#include "fw/backend.h"
#include "fw/fake/fake_backend.h"
#include "tests/test_util.h"

using testutil::TempDir;

#ifndef _WIN32
TEST(WorkingPaths, ProgramDirEngineAndSettingsPaths) {
    struct Case {
        const char* exe;
        const char* dir;
    } cases[] = {
        {"/opt/tools/conv/tandrel", "/opt/tools/conv/"},
        {"/tandrel", "/"},
        {"/home/ann/my apps/tandrel", "/home/ann/my apps/"},
        {"tandrel", "/"},  // no separator at all: nothing kept, then one appended
    };
    for (const Case& c : cases) {
        const std::string dir = startup::ProgramDirOf(c.exe);
        EXPECT_EQ(dir, c.dir) << c.exe;
        EXPECT_EQ(dir + startup::kEngineFileName, std::string(c.dir) + "ra3Zidoz2.dll");
        EXPECT_EQ(startup::SettingsPathOf(dir, true, "/cfg"), std::string(c.dir) + "option.ini");
    }
}

// Folders joined with names, with or without a separator at their end.
TEST(WorkingPaths, FolderJoins) {
    struct Case {
        std::string joined, expected;
    } cases[] = {
        {startup::SettingsPathOf("/usr/lib/tarnwick/", false, "/home/u/.config"),
         "/home/u/.config/tarnwick/option.ini"},  // the program folder is not writable
        {startup::SettingsPathOf("/usr/lib/tarnwick/", false, "/home/u/.config/"),
         "/home/u/.config/tarnwick/option.ini"},
        {startup::DefaultOutputDir("/home/u"), "/home/u/Mp3 Output/"},
        {startup::DefaultOutputDir("/home/u/"), "/home/u/Mp3 Output/"},
        {startup::EngineWorkPathOf(std::string("/home/u/Documents"), "/tmp"),
         "/home/u/Documents/ra3Zidoz2.dll"},
        {startup::EngineWorkPathOf(std::nullopt, "/var/tmp/"), "/var/tmp/ra3Zidoz2.dll"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.joined, c.expected);
}
#endif

TEST(Unscramble, KnownBytes) {
    const int in[] = {0x00, 0x01, 0x13, 0xFF};
    const int out[] = {0x00, 0x1B, 0x01, 0xE5};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(UnscrambleByte(in[i]) & 0xFF, out[i]);
}

TEST(Unscramble, UndoesShippingScrambleForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(UnscrambleByte((b * 19) & 0xFF) & 0xFF, b) << b;
    }
}

namespace {

// A program folder with the shipped encoder, and the folders a copy may go to.
class EngineCopyTest : public ::testing::Test {
protected:
    EngineCopyTest() {
        for (const char* sub : {"prog", "docs", "tmp", "run"}) {
            std::filesystem::create_directory(dir / sub);
            std::filesystem::permissions(dir / sub, std::filesystem::perms::owner_all);
        }
        for (int round = 0; round < 5000; ++round) {
            for (int b = 0; b < 256; ++b) program.push_back(static_cast<char>(b));
        }
        testutil::WriteFile(Source(), testutil::Scramble(program));
    }
    std::string Source() const { return dir / "prog" + testutil::kSeparator + "ra3Zidoz2.dll"; }
    startup::EngineFolders Folders() const { return {dir / "docs", std::nullopt, dir / "tmp"}; }
    std::string Private() const {
        return dir / "tmp" + testutil::kSeparator + "tarnwick-" + os::CurrentUserTag();
    }

    // A program planted where a copy may go: when run, it leaves a mark.
    void Plant(const std::string& path) {
        testutil::WriteFile(path, "#!/bin/sh\ntouch '" + Mark() + "'\n");
        std::filesystem::permissions(path, std::filesystem::perms::all);
    }
    std::string Mark() const { return dir / "planted-program-ran"; }

    testutil::TempDir dir;
    std::string program;
};

[[maybe_unused]] bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

TEST_F(EngineCopyTest, CopyIsExactOwnerOnlyAndGoneOnRelease) {
    os::HeldProgramFile copy;
    const startup::EnginePlacement p = startup::PrepareEngine(Source(), Folders(), copy);
    EXPECT_EQ(p.problem, "");
    EXPECT_EQ(p.path, dir / "docs" + testutil::kSeparator + "ra3Zidoz2.dll");
    EXPECT_EQ(p.freshFolder, "");
    EXPECT_TRUE(copy.IsHeld());
    EXPECT_EQ(testutil::ReadFile(p.path), program);
#ifndef _WIN32
    EXPECT_EQ(testutil::FileMode(p.path), 0700u);
#endif
    copy.Release();
    EXPECT_FALSE(testutil::Exists(p.path));
    copy.Release();  // twice is harmless
}

TEST_F(EngineCopyTest, KnownBytesAndEmptySource) {
    for (const auto& [scrambled, plain] : {std::pair<std::string, std::string>{
                                               std::string("\x00\x01\x13\xFF", 4),
                                               std::string("\x00\x1B\x01\xE5", 4)},
                                           {"", ""}}) {
        testutil::WriteFile(Source(), scrambled);
        os::HeldProgramFile copy;
        const startup::EnginePlacement p = startup::PrepareEngine(Source(), Folders(), copy);
        ASSERT_TRUE(copy.IsHeld()) << p.problem;
        EXPECT_TRUE(testutil::Exists(p.path));
        EXPECT_EQ(testutil::ReadFile(p.path), plain);
    }
}

#ifndef _WIN32
// Where the copy goes when the documents folder cannot take it: never to a
// place someone else could have prepared, and never running what is there.
TEST_F(EngineCopyTest, UnusableDocumentsFolderFallsBackToAPrivateFolder) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> documents;
        std::string expectedFolder;
    };
    const std::string docs = dir / "docs";
    const Case cases[] = {
        {"no documents folder", [] {}, std::nullopt, Private()},
        {"documents is a file", [&] { testutil::WriteFile(dir / "docfile", "x"); }, dir / "docfile",
         Private()},
        {"documents open to everyone", [&] { ::chmod(docs.c_str(), 0777); }, docs, Private()},
        {"a folder stands at the copy's name",
         [&] { ::mkdir((docs + "/ra3Zidoz2.dll").c_str(), 0700); }, docs, Private()},
        // Root writes into a read-only folder all the same; the case then
        // ends like the normal one.
        {"documents not writable", [&] { ::chmod(docs.c_str(), 0555); }, docs,
         root ? docs : Private()},
        {"planted program in the shared temporary folder",
         [&] { Plant(dir / "tmp/ra3Zidoz2.dll"); }, std::nullopt, Private()},
        // Run from the documents folder: the shipped file stays as it is,
        // also when the documents folder reaches it under another name.
        {"documents folder is the program folder", [] {}, dir / "prog", Private()},
        {"documents folder is a link to the program folder",
         [&] { ::symlink((dir / "prog").c_str(), (dir / "proglink").c_str()); }, dir / "proglink",
         Private()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        os::HeldProgramFile copy;
        startup::EngineFolders folders = Folders();
        folders.documents = c.documents;
        const startup::EnginePlacement p = startup::PrepareEngine(Source(), folders, copy);
        EXPECT_EQ(p.problem, "");
        EXPECT_EQ(p.path, c.expectedFolder + "/ra3Zidoz2.dll");
        EXPECT_EQ(testutil::ReadFile(p.path), program);
        EXPECT_EQ(testutil::FileMode(c.expectedFolder) & 022, 0u);  // nobody else may write there
        EXPECT_EQ(testutil::ReadFile(Source()), testutil::Scramble(program));
        copy.Release();
        ::chmod(docs.c_str(), 0700);
        std::filesystem::remove_all(docs + "/ra3Zidoz2.dll");
    }
    EXPECT_FALSE(testutil::Exists(Mark()));
}

// Every way a folder can fail to be private, for the two questions asked of
// it: may the copy go into this folder (the documents folder), and may this
// name be used as the program's own folder (taken as it stands, links not
// followed). As root, the test gives folders to a real other user.
TEST(PrivateFolders, EveryWayAFolderFailsToBePrivate) {
    TempDir dir;
    const bool root = ::geteuid() == 0;
    const std::string mine = dir / "mine";
    ::mkdir(mine.c_str(), 0700);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // makes the path
        bool isPrivate;                                // IsPrivateFolder
        bool usable;                                   // UsePrivateFolder
    } cases[] = {
        {"missing: made for us alone", [](const std::string&) {}, false, true},
        {"ours, 0700", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, true, true},
        {"ours, others may read",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0755);
             ::chmod(p.c_str(), 0755);
         },
         true, false},
        {"writable by the group",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0770);
         },
         false, false},
        {"writable by others",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0703);
         },
         false, false},
        {"a link to a private folder of ours",
         [&](const std::string& p) { ::symlink(mine.c_str(), p.c_str()); }, true, false},
        {"a file", [](const std::string& p) { testutil::WriteFile(p, "x"); }, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "f" + std::to_string(n++);
        const std::string path = dir / name;
        c.make(path);
        EXPECT_EQ(os::IsPrivateFolder(path), c.isPrivate);
        std::string reason;
        const auto used = os::UsePrivateFolder(dir.path(), name, reason);
        EXPECT_EQ(used.has_value(), c.usable) << reason;
        if (used) {
            EXPECT_EQ(testutil::FileMode(*used) & 077, 0u);
        }
    }
    if (root) {
        // Someone else's folder, closed as tight as ours.
        const std::string theirs = dir / "theirs";
        ::mkdir(theirs.c_str(), 0700);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(os::IsPrivateFolder(theirs));
        std::string reason;
        EXPECT_FALSE(os::UsePrivateFolder(dir.path(), "theirs", reason).has_value());
    }
}

TEST_F(EngineCopyTest, RuntimeFolderIsPreferredWhenPrivate) {
    startup::EngineFolders folders = Folders();
    folders.documents = std::nullopt;
    folders.runtime = dir / "run";
    os::HeldProgramFile copy;
    const std::string tag = "tarnwick-" + std::to_string(::geteuid());
    EXPECT_EQ(startup::PrepareEngine(Source(), folders, copy).path, dir / ("run/" + tag + "/ra3Zidoz2.dll"));
    copy.Release();
    ::chmod((dir / "run").c_str(), 0777);  // open to others: not used
    EXPECT_EQ(startup::PrepareEngine(Source(), folders, copy).path, Private() + "/ra3Zidoz2.dll");
}

// Someone else prepared the private folder's name in the shared temporary
// folder: a fresh folder of our own is made instead, and what they put
// there never runs.
TEST_F(EngineCopyTest, APrivateFolderNameTakenBySomeoneElseIsNotUsed) {
    ::mkdir(Private().c_str(), 0777);
    ::chmod(Private().c_str(), 0777);
    Plant(Private() + "/ra3Zidoz2.dll");
    if (::geteuid() == 0) {
        // Running as root, the test can give them to a real other user.
        ASSERT_EQ(::chown(Private().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((Private() + "/ra3Zidoz2.dll").c_str(), 65534, 65534), 0);
        ::chmod(Private().c_str(), 0700);
    }
    startup::EngineFolders folders = Folders();
    folders.documents = std::nullopt;
    os::HeldProgramFile copy;
    const startup::EnginePlacement p = startup::PrepareEngine(Source(), folders, copy);
    ASSERT_EQ(p.problem, "");
    EXPECT_NE(p.freshFolder, "");
    EXPECT_EQ(p.path, p.freshFolder + "/ra3Zidoz2.dll");
    EXPECT_EQ(p.freshFolder.rfind(dir / "tmp/tarnwick-", 0), 0u);
    EXPECT_EQ(testutil::FileMode(p.freshFolder), 0700u);
    EXPECT_EQ(testutil::ReadFile(p.path), program);
    copy.Release();
    EXPECT_TRUE(os::RemoveEmptyFolder(p.freshFolder));
    EXPECT_FALSE(testutil::Exists(Mark()));
}

// Instances of one user: the first keeps the described place; a later one
// never replaces or removes a copy that a running one holds, but a copy
// nobody holds any more (or anything else at that name) is replaced.
TEST_F(EngineCopyTest, InstancesNeverTakeEachOthersCopy) {
    const std::string docsCopy = dir / "docs/ra3Zidoz2.dll";
    Plant(docsCopy);  // nobody holds it: replaced, never run
    os::HeldProgramFile first;
    ASSERT_EQ(startup::PrepareEngine(Source(), Folders(), first).path, docsCopy);
    EXPECT_EQ(testutil::ReadFile(docsCopy), program);
    const std::string firstCopy = dir / "first-copy-link";
    ASSERT_EQ(::link(docsCopy.c_str(), firstCopy.c_str()), 0);  // to recognise it later

    {
        os::HeldProgramFile second, third;
        const startup::EnginePlacement p2 = startup::PrepareEngine(Source(), Folders(), second);
        EXPECT_EQ(p2.path, Private() + "/ra3Zidoz2.dll");
        const startup::EnginePlacement p3 = startup::PrepareEngine(Source(), Folders(), third);
        EXPECT_NE(p3.freshFolder, "");
        EXPECT_EQ(testutil::ReadFile(p3.path), program);
        EXPECT_TRUE(SameFile(docsCopy, firstCopy));
        second.Release();
        third.Release();
        os::RemoveEmptyFolder(p3.freshFolder);
    }
    EXPECT_TRUE(SameFile(docsCopy, firstCopy));  // their exits left it alone
    first.Release();
    EXPECT_FALSE(testutil::Exists(docsCopy));

    // A link planted at the copy's name is replaced, and what it pointed to
    // is not touched.
    testutil::WriteFile(dir / "victim", "keep me");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), docsCopy.c_str()), 0);
    os::HeldProgramFile again;
    EXPECT_EQ(startup::PrepareEngine(Source(), Folders(), again).path, docsCopy);
    EXPECT_EQ(testutil::ReadFile(dir / "victim"), "keep me");
    EXPECT_FALSE(testutil::Exists(Mark()));
}

#endif

TEST_F(EngineCopyTest, UnreadableSourceIsAProblemAndLeavesNothing) {
    struct Case {
        const char* name;
        std::string source;
    } cases[] = {
        {"no source", dir / "prog" + testutil::kSeparator + "missing.dll"},
        {"source is a folder", dir / "prog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::HeldProgramFile copy;
        const startup::EnginePlacement p = startup::PrepareEngine(c.source, Folders(), copy);
        EXPECT_FALSE(copy.IsHeld());
        EXPECT_NE(p.problem.find(c.source), std::string::npos) << p.problem;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "docs"));
        EXPECT_FALSE(testutil::Exists(Private()));
    }
}

TEST(OutputFolderSetting, ReadTrimsAndWriteStores) {
    TempDir dir;
    const std::string ini = dir / "option.ini";
    EXPECT_EQ(startup::ReadOutputFolder(ini), "");  // no file
    testutil::WriteFile(ini, "[General]\r\nOutputFolder=  /srv/music/  \r\n");
    EXPECT_EQ(startup::ReadOutputFolder(ini), "/srv/music/");
    testutil::WriteFile(ini, "[General]\nOutputFolder=   \n");
    EXPECT_EQ(startup::ReadOutputFolder(ini), "");

    const std::string nested = dir / "cfg" + testutil::kSeparator + "tarnwick" + testutil::kSeparator + "option.ini";
    ASSERT_TRUE(startup::WriteOutputFolder(nested, "/out/"));
    EXPECT_EQ(startup::ReadOutputFolder(nested), "/out/");
}
