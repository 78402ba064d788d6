// Start-up and shutdown of the main dialog through the fake backend.
#include <filesystem>

#include "app/converter_app.h"
#include "os/profile.h"
#include "startup/startup.h"
#include "tests/dialog_fixture.h"
#include "ui/converter_dialog.h"

using testutil::Exists;
using testutil::ReadFile;

namespace {

// Runs the encoder copy as a program; true when it ran (the fake encoder
// refuses a missing input with exit status 1).
bool CopyRuns(const std::string& copy) {
    return testutil::RunProgram(copy, {"-i", testutil::Sep("/nonexistent/input")}) == 1;
}

// The default output folder as the program makes it here: in the home
// folder, or on Windows at the root of drive C:, which a test must not
// remove or count on being absent.
#ifdef _WIN32
constexpr bool kDefaultOutsideTheTest = true;
#else
constexpr bool kDefaultOutsideTheTest = false;
#endif

}  // namespace

using DialogLifecycle = DialogFixture;

TEST_F(DialogLifecycle, CopyExistsWhileOpenAndIsGoneAfterwards) {
    ShipEncoder();
    testutil::WriteFile(CopyInDocs(), "stale copy of an earlier run");
    bool ran = false;
    {
        CConverterApp converterApp;
        fake.PushModalScript([&](fw::CDialog& d) {
            ran = true;
            auto& dlg = static_cast<CConverterDialog&>(d);
            EXPECT_EQ(fw::AfxGetMainWnd(), &dlg);
            EXPECT_EQ(dlg.ProgramDir, ProgDir());
            EXPECT_EQ(dlg.EngineSourcePath, ProgDir() + "ra3Zidoz2.dll");
            EXPECT_EQ(dlg.EngineWorkPath, CopyInDocs());
            EXPECT_EQ(ReadFile(CopyInDocs()), ReadFile(FAKE_ENCODER_PATH));
#ifndef _WIN32
            EXPECT_EQ(testutil::FileMode(CopyInDocs()), 0700u);
#endif
            EXPECT_TRUE(CopyRuns(CopyInDocs()));
            dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);  // Enter
            EXPECT_TRUE(dlg.IsEnding());
        });
        EXPECT_FALSE(converterApp.InitInstance());
        EXPECT_EQ(fw::AfxGetMainWnd(), nullptr);
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(fake.modalTemplates, std::vector<int>{102});
    EXPECT_FALSE(Exists(CopyInDocs()));
    EXPECT_EQ(os::GetPrivateProfileString("General", "OutputFolder", "", Ini()),
              startup::DefaultOutputDir(root / "home"));
    EXPECT_TRUE(fake.messageBoxes.empty());
}

TEST_F(DialogLifecycle, FirstValues) {
    ShipEncoder();
    CConverterDialog dlg;
    EXPECT_FALSE(dlg.m_converting);
    EXPECT_EQ(dlg.m_currentRow, 0);
}

// Bad input around start-up: the window opens in every case, nothing is
// reported, and the output folder comes out as expected.
TEST_F(DialogLifecycle, BadInputStillOpensTheWindow) {
    struct Case {
        const char* name;
        const char* dll;  // "ok", "none", "empty", "folder"
        bool documentsFail;
        const char* ini;  // nullptr: no file
        std::string expectedOutputDir;
        bool defaultCreated;
    };
    const std::string def = startup::DefaultOutputDir(root / "home");
    const Case cases[] = {
        {"no encoder file", "none", false, nullptr, def, true},
        {"empty encoder file", "empty", false, "", def, true},
        {"encoder file is a folder", "folder", false, "[General]\nOutputFolder=\n", def, true},
        {"documents folder fails", "ok", true, "[General]\nOutputFolder=   \n", def, true},
        {"blank value, CRLF", "ok", false, "[General]\r\nOutputFolder= \t \r\n", def, true},
        {"no section", "ok", false, "[Other]\nOutputFolder=/x/\n", def, true},
        {"stored value", "ok", false, "; mine\n[General]\r\nOutputFolder=  /srv/m  \r\n", "/srv/m",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root / "prog");
        if (!kDefaultOutsideTheTest) std::filesystem::remove_all(def);
        std::filesystem::remove(CopyInDocs());
        std::filesystem::remove(PrivateCopy());
        std::filesystem::create_directory(root / "prog");
        const std::string dll = root / testutil::Sep("prog/ra3Zidoz2.dll");
        if (std::string(c.dll) == "ok") ShipEncoder();
        if (std::string(c.dll) == "empty") testutil::WriteFile(dll, "");
        if (std::string(c.dll) == "folder") std::filesystem::create_directory(dll);
        if (c.ini) testutil::WriteFile(Ini(), c.ini);
        fake.documentsFolderFails = c.documentsFail;
        const std::string copy = c.documentsFail ? PrivateCopy() : CopyInDocs();

        bool opened = false;
        {
            CConverterDialog dlg;
            fake.PushModalScript([&](fw::CDialog&) {
                opened = true;
                EXPECT_EQ(dlg.EngineWorkPath, copy);
                const bool copyExpected = std::string(c.dll) == "ok" || std::string(c.dll) == "empty";
                EXPECT_EQ(Exists(copy), copyExpected);
                if (std::string(c.dll) == "ok") {
                    EXPECT_TRUE(CopyRuns(copy));
                }
                EXPECT_EQ(dlg.OutputDir, c.expectedOutputDir);
                if (!kDefaultOutsideTheTest) {
                    EXPECT_EQ(std::filesystem::is_directory(def), c.defaultCreated);
                }
            });
            dlg.DoModal();
        }
        EXPECT_TRUE(opened);
        EXPECT_TRUE(fake.messageBoxes.empty());
        EXPECT_FALSE(Exists(copy));
        EXPECT_EQ(os::GetPrivateProfileString("General", "OutputFolder", "", Ini()),
                  c.expectedOutputDir);
        if (c.ini && std::string(c.ini).find("; mine") == 0) {
            EXPECT_EQ(ReadFile(Ini()).substr(0, 7), "; mine\n");  // the rest of the file is kept
        }
    }
}

TEST_F(DialogLifecycle, FolderTypedButNeverUsedIsNotStored) {
    ShipEncoder();
    testutil::WriteFile(Ini(), "[General]\nOutputFolder=/srv/before/\n");
    {
        CConverterDialog dlg;
        fake.PushModalScript([&](fw::CDialog&) { EXPECT_EQ(dlg.OutputDir, "/srv/before/"); });
        dlg.DoModal();
    }
    EXPECT_EQ(os::GetPrivateProfileString("General", "OutputFolder", "", Ini()), "/srv/before/");
}

// The stored folder is never lost: a long one is read and shown whole and
// written back whole; a settings file made read-only is left as it is.
TEST_F(DialogLifecycle, StoredFolderIsKeptWhole) {
    ShipEncoder();
    std::string longFolder = root / "home";
#ifdef _WIN32
    const std::size_t longSize = 240;  // within the classic path limit
#else
    const std::size_t longSize = 400;
#endif
    while (longFolder.size() < longSize) longFolder += testutil::kSeparator + std::string(30, 'd');
    std::filesystem::create_directories(longFolder);
    longFolder += testutil::kSeparator;
    struct Case {
        const char* name;
        std::string stored;
        unsigned mode;
    } cases[] = {
        {"a long folder", longFolder, 0644},
        {"value longer than any path", std::string(5000, 'x'), 0644},
        {"read-only settings file", "/srv/music/", 0444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "; mine\n[General]\nOutputFolder=" + c.stored + "\n";
        std::filesystem::remove(Ini());
        testutil::WriteFile(Ini(), text);
        std::filesystem::permissions(Ini(), static_cast<std::filesystem::perms>(c.mode));
        {
            CConverterDialog dlg;
            fake.PushModalScript([&](fw::CDialog&) {
                EXPECT_EQ(dlg.OutputDir, c.stored);
                EXPECT_EQ(dlg.m_editOutputDir.GetWindowText(), c.stored);
            });
            dlg.DoModal();
        }
        EXPECT_EQ(ReadFile(Ini()), text);
        EXPECT_EQ((testutil::FileMode(Ini()) & 0222u) != 0, (c.mode & 0222u) != 0);  // read-only kept
#ifndef _WIN32
        EXPECT_EQ(testutil::FileMode(Ini()), c.mode);
#endif
        EXPECT_TRUE(fake.messageBoxes.empty());
    }
}
