// The window the dialog benchmarks drive: the dialog on the fake backend,
// its program, documents and home folders in the bench's root, as the
// application object's main window.
#pragma once

#include <string>

#include "fw/fake/fake_backend.h"
#include "ui/converter_dialog.h"

namespace bench {

// The fake backend with its folders set before anything reads them.
struct FakeWithFolders {
    explicit FakeWithFolders(const std::string& root) {
        fake.programFile = root + "/prog/tandrel";
        fake.documentsFolder = root + "/docs";
        fake.homeFolder = root;
    }
    fw::fake::FakeBackend fake;
};

struct DialogHost : FakeWithFolders {
    explicit DialogHost(const std::string& root) : FakeWithFolders(root) { app.m_pMainWnd = &dlg; }
    fw::CWinApp app;
    CConverterDialog dlg;
};

}  // namespace bench
