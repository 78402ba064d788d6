// The real Qt window in this process, for tests: one backend for the whole
// test program whose folders are a scratch folder, which records the
// addresses it is asked to open and answers the open-file dialog from a
// list; a helper that opens the main window and checks it once shown; and
// one that lets Qt run until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/converter_app.h"
#include "fw/qt/qt_backend.h"
#include "os/folders.h"
#include "tests/test_util.h"
#include "ui/converter_dialog.h"

namespace qttest {

inline testutil::TempDir* g_root = nullptr;

// The program, its documents, home and configuration in the scratch folder.
class TestFolders : public os::SpecialFolders {
public:
    std::string ProgramFilePath() override { return g_root->path() + "/tandrel"; }
    std::optional<std::string> DocumentsFolder() override {
        const std::string docs = g_root->path() + "/docs";
        std::filesystem::create_directories(docs);
        return docs;
    }
    std::string HomeFolder() override { return g_root->path(); }
    std::string ConfigFolder() override { return g_root->path(); }
};

class TestQtBackend : public fw::qt::QtBackend {
public:
    using QtBackend::QtBackend;
    // Addresses are recorded, not handed to a browser.
    bool OpenDocument(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    // The open-file dialog answers from a list (the dialog itself is Qt's).
    std::optional<std::vector<std::string>> GetOpenFileNames(fw::CWnd*,
                                                             const std::string&) override {
        ++fileDialogs;
        if (chosen.empty()) return std::nullopt;
        auto files = chosen.front();
        chosen.erase(chosen.begin());
        return files;
    }
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> chosen;
    int fileDialogs = 0;
};

// One Qt application for the whole test program.
inline TestQtBackend& Backend() {
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    static testutil::TempDir root;
    g_root = &root;
    // Never destroyed: Qt's own clean-up at exit must not outlive it.
    static TestQtBackend* backend = [] {
        static TestFolders folders;
        os::SetSpecialFolders(&folders);
        return new TestQtBackend(argc, argv, kTarnwick);
    }();
    return *backend;
}

// Opens the main window, runs `check` once it is shown, then closes it.
inline void WithWindow(const std::function<void(CConverterDialog&, QWidget&)>& check) {
    // The one backend outlives every test: each starts afresh.
    Backend().opened.clear();
    Backend().chosen.clear();
    Backend().fileDialogs = 0;
    CConverterDialog dlg;
    QTimer::singleShot(0, [&] {
        QWidget* window = fw::qt::QtBackend::WindowOf(dlg);
        if (window == nullptr) {
            ADD_FAILURE() << "no window";
        } else {
            check(dlg, *window);
        }
        dlg.EndDialog(fw::IDCANCEL);
    });
    dlg.DoModal();
}

// Lets Qt run until `done` holds or a generous limit passes.
inline bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace qttest
