// A fake desktop for dialog tests: the fake backend with its own program
// folder (holding the shipped encoder), documents, home, temporary and
// configuration folders, all inside one temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fw/fake/fake_backend.h"
#include "tests/test_util.h"
#include "ui/converter_dialog.h"

class DialogFixture : public ::testing::Test {
protected:
    DialogFixture() {
        for (const char* sub : {"prog", "docs", "home", "tmp", "cfg"}) {
            std::filesystem::create_directory(root / sub);
        }
        fake.programFile = root / testutil::Sep("prog/tandrel");
        fake.documentsFolder = root / "docs";
        fake.homeFolder = root / "home";
        fake.tempFolder = root / "tmp";
        fake.runtimeFolder = "";  // none: the private fallback goes to tmp
        fake.localDataFolder = "";  // none: the copy goes to the documents folder
        fake.configFolder = root / "cfg";
    }

    std::string ProgDir() const { return root / testutil::Sep("prog/"); }
    std::string CopyInDocs() const { return root / testutil::Sep("docs/ra3Zidoz2.dll"); }
    // Where the copy goes when the documents folder cannot take it.
    std::string PrivateCopy() const {
        return root / testutil::Sep("tmp/tarnwick-" + os::CurrentUserTag() + "/ra3Zidoz2.dll");
    }
    std::string Ini() const { return root / testutil::Sep("prog/option.ini"); }
    void ShipEncoder(const std::string& program = FAKE_ENCODER_PATH) {
        testutil::ShipEncoder(root / "prog", program);
    }

    // Runs the main dialog as the application's main window; `script` plays
    // the user while it is open. Returns how the dialog ended.
    int Run(const std::function<void(CConverterDialog&)>& script) {
        CConverterDialog dlg;
        app.m_pMainWnd = &dlg;  // engine events go to the main window
        fake.PushModalScript([&](fw::CDialog&) { script(dlg); });
        const int result = dlg.DoModal();
        app.m_pMainWnd = nullptr;
        return result;
    }

    testutil::TempDir root;
    fw::fake::FakeBackend fake;
    fw::CWinApp app;
};
