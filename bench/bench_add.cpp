// Adding many files at once: how long the window is held by adding 100,
// 1,000 and 10,000 files (the duplicate rule checked for each), before any
// of them is measured; with the window backend of the system (Qt offscreen
// on Linux, the Win32 one under Wine) and the in-memory one. The files are
// named, not read: the time is the window's own (and the first probe's
// start). Each line ends with the time per file as a multiple of that with
// a tenth as many files: 1 or less while adding is linear.
//
//   bin/bench_add
//   WINEPREFIX=build-win/wineprefix xvfb-run -a wine build-win/bin/bench_add.exe
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>
#include <map>

#include "app/converter_app.h"
#include "fw/fake/fake_backend.h"
#include "os/folders.h"
#include "ui/converter_dialog.h"
#ifndef _WIN32
#include "bench/bench_util.h"
#include "fw/qt/qt_backend.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::string g_root;
#ifdef _WIN32
constexpr char kSep = '\\';
constexpr const char* kProgram = "tandrel.exe";
#else
constexpr char kSep = '/';
constexpr const char* kProgram = "tandrel";
#endif

std::string In(const std::string& sub) {
    return g_root + kSep + sub;
}

// Everything the window keeps goes to the bench's own folder.
class BenchFolders : public os::SpecialFolders {
public:
    std::string ProgramFilePath() override { return In("prog") + kSep + kProgram; }
    std::optional<std::string> DocumentsFolder() override { return In("docs"); }
    std::string ConfigFolder() override { return In("cfg"); }
    std::optional<std::string> LocalDataFolder() override { return In("local"); }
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
        if (!m_engineProblem.empty()) std::printf("no encoder: %s\n", m_engineProblem.c_str());
        PostMessage(fw::WM_CLOSE, 0, 0);
        return r;
    }

private:
    std::vector<std::string> m_files;
};

std::vector<std::string> Names(int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.push_back(In("in") + kSep + "clip " + std::to_string(i) + ".flv");
    return files;
}

void Measure(const char* backend) {
    double before = 0;
    for (const int count : {100, 1000, 10000}) {
        AddingDialog dlg(Names(count));
        dlg.DoModal();
        const double perFile = dlg.seconds / count;
        std::printf("%-5s backend: %5d files added in %8.3f s (%d queued; %.1f us per file", backend, count,
                    dlg.seconds, dlg.queued, perFile * 1e6);
        if (before > 0) std::printf("; %.2fx the time per file of a tenth as many", perFile / before);
        std::printf(")\n");
        std::fflush(stdout);
        before = perFile;
    }
}

void MeasureWithoutWindow() {
    fw::fake::FakeBackend fake;
    fake.programFile = In("prog") + kSep + kProgram;
    fake.documentsFolder = In("docs");
    fake.homeFolder = g_root;
    Measure("fake");
}

}  // namespace

#ifdef _WIN32
// The system's headers after the code above, whose framework names
// (PostMessage, WM_CLOSE) they would take as macros.
#include "fw/win32/win32_backend.h"
#include "os/win32_api.h"

int main() {
    // A folder of the bench's own, with the shipped encoder file (the
    // window reads it as it opens) copied from beside this program.
    wchar_t self[32768] = {};
    ::GetModuleFileNameW(nullptr, self, 32768);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tarnwick-bench-add-" + std::to_string(::GetCurrentProcessId()));
    std::error_code stale;  // (left by a run that was ended; process ids come again under Wine)
    std::filesystem::remove_all(root, stale);
    for (const char* sub : {"prog", "docs", "in", "cfg", "local"}) std::filesystem::create_directories(root / sub);
    std::filesystem::copy_file(std::filesystem::path(self).parent_path() / "ra3Zidoz2.dll",
                               root / "prog" / "ra3Zidoz2.dll");
    g_root = root.string();
    BenchFolders folders;
    os::SetSpecialFolders(&folders);
    {
        fw::win32::Win32Backend backend(::GetModuleHandleW(nullptr), kTarnwick);
        Measure("Win32");
    }
    MeasureWithoutWindow();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
#else
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_root = bench::MakeRoot();
    for (const char* sub : {"cfg", "local"}) std::filesystem::create_directories(In(sub));
    BenchFolders folders;
    os::SetSpecialFolders(&folders);
    {
        fw::qt::QtBackend backend(argc, argv, kTarnwick);
        Measure("Qt");
    }
    MeasureWithoutWindow();
    std::system(("rm -rf '" + g_root + "'").c_str());
    return 0;
}
#endif

