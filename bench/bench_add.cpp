// Adding many files at once: how long the window is held by adding 100,
// 1,000 and 10,000 files (the duplicate rule checked for each), before any
// of them is measured; with the Qt backend (offscreen) and the in-memory
// one. The files are named, not read: the time is the window's own.
//
//   bin/bench_add
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "fw/fake/fake_backend.h"
#include "fw/qt/qt_backend.h"
#include "ui/converter_dialog.h"

using bench::Clock;
using bench::Seconds;

namespace {

std::string g_root;

class BenchFolders : public fw::SpecialFolders {
public:
    std::string ProgramFilePath() override { return g_root + "/prog/tandrel"; }
    std::optional<std::string> DocumentsFolder() override { return g_root + "/docs"; }
};

// Adds its files once its window is up, times that, and closes.
class AddingDialog : public CConverterDialog {
public:
    explicit AddingDialog(std::vector<std::string> files) : m_files(std::move(files)) {}
    double seconds = -1;
    int queued = 0;

protected:
    bool OnInitDialog() override {
        const bool r = CConverterDialog::OnInitDialog();
        CChildProcess::SetStopPacePercentForTesting(0);  // the first probe's start is not the add's
        const auto t0 = Clock::now();
        AddFiles(m_files, false);
        seconds = Seconds(t0, Clock::now());
        queued = JobStore.GetItemCount();
        PostMessage(fw::WM_CLOSE, 0, 0);
        return r;
    }

private:
    std::vector<std::string> m_files;
};

std::vector<std::string> Names(int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i)
        files.push_back(g_root + "/in/clip " + std::to_string(i) + ".flv");
    return files;
}

void Measure(const char* backend) {
    for (const int count : {100, 1000, 10000}) {
        AddingDialog dlg(Names(count));
        dlg.DoModal();
        std::printf("%-5s backend: %5d files added in %8.3f s (%d queued; %.1f us per file)\n",
                    backend, count, dlg.seconds, dlg.queued, dlg.seconds * 1e6 / count);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_root = bench::MakeRoot();
    {
        fw::qt::QtBackend backend(argc, argv);
        BenchFolders folders;
        fw::SetSpecialFolders(&folders);
        Measure("Qt");
    }
    {
        fw::fake::FakeBackend fake;
        fake.programFile = g_root + "/prog/tandrel";
        fake.documentsFolder = g_root + "/docs";
        fake.homeFolder = g_root;
        Measure("fake");
    }
    std::system(("rm -rf '" + g_root + "'").c_str());
    return 0;
}
