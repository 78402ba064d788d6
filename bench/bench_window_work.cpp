// The window's own work per file under Wine: 1,000 clips measured and then
// converted through the Win32 window (each run the encoder run the window
// starts, the reading of its output, the row's update, the next file's
// start), against a bare loop that starts the same encoder the same way
// (the same runner, the same command lines, one run after another, nothing
// else). Stop's pauses are left out of both, so what remains is the
// encoder's own time plus each side's work. Prints, for probing and for
// converting, the time per file of the first and the last tenth through the
// window and of the bare loop, and the ratios: last tenth to first tenth
// (does the work grow with the queue?) and window to bare loop.
//
//   bench/windows_window_work.sh BUILD-WIN-FOLDER
//   (makes the clips and runs bin/bench_window_work.exe FOLDER under Wine)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/converter_app.h"
#include "engine/child_process.h"
#include "jobs/command_lines.h"
#include "os/folders.h"
#include "res/scrambling.h"
#include "ui/converter_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

fs::path g_root;

class BenchFolders : public os::SpecialFolders {
public:
    std::string ProgramFilePath() override { return (g_root / "prog" / "tandrel.exe").string(); }
    std::optional<std::string> DocumentsFolder() override { return (g_root / "docs").string(); }
    std::string ConfigFolder() override { return (g_root / "cfg").string(); }
    std::optional<std::string> LocalDataFolder() override { return (g_root / "local").string(); }
    std::string HomeFolder() override { return (g_root / "home").string(); }
};

// A runner that says when its child has ended.
class WaitingRunner : public CChildProcess {
public:
    void WaitForEnd() {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [this] { return m_done; });
        m_done = false;
    }

protected:
    void OnTerminated() override {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_ended.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
};

// The encoder unscrambled from the shipped file, as start-up does.
fs::path Unscrambled(const fs::path& shipped, const fs::path& to) {
    std::ifstream in(shipped, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    for (char c; in.get(c);) out.put(static_cast<char>(res::UnscrambledByte(static_cast<unsigned char>(c))));
    return to;
}

// Adds the files once its window is up, notes when each is measured, then
// converts them all and notes when each row is done.
class ProbingDialog : public CConverterDialog {
public:
    explicit ProbingDialog(std::vector<std::string> files) : m_files(std::move(files)) {}
    std::vector<Clock::time_point> measured;   // [0]: the add; then one per file
    std::vector<Clock::time_point> converted;  // [0]: the start; then one per row
    Clock::time_point added;

protected:
    bool OnInitDialog() override {
        const bool r = CConverterDialog::OnInitDialog();
        measured.push_back(Clock::now());
        AddFiles(m_files, false);
        added = Clock::now();
        return r;
    }
    fw::LRESULT OnMessage(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam) override {
        const bool wasConverting = m_converting;
        const fw::LRESULT r = CConverterDialog::OnMessage(message, wParam, lParam);
        const int files = static_cast<int>(m_files.size());
        const int rows = JobList.GetItemCount();
        while (static_cast<int>(measured.size()) <= rows) measured.push_back(Clock::now());
        if (wasConverting || m_converting) {
            const int done = m_converting ? m_currentRow : files;
            while (static_cast<int>(converted.size()) <= done) converted.push_back(Clock::now());
        }
        if (rows == files && !m_started && m_btnStart.IsWindowEnabled()) {
            m_started = true;
            converted.push_back(Clock::now());
            OnStartStop();
        } else if (m_started && !m_converting && !m_closing) {
            m_closing = true;
            PostMessage(fw::WM_CLOSE, 0, 0);
        }
        return r;
    }

private:
    std::vector<std::string> m_files;
    bool m_started = false;
    bool m_closing = false;
};

}  // namespace

// The system's headers after the code above, whose framework names
// (PostMessage, WM_CLOSE) they would take as macros.
#include "fw/win32/win32_backend.h"
#include "os/win32_api.h"

namespace {

// Mean milliseconds per file over files [from, to) of the steps in `at`.
double PerFile(const std::vector<Clock::time_point>& at, std::size_t from, std::size_t to) {
    return Ms(at[to] - at[from]) / static_cast<double>(to - from);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window_work.exe CLIP-FOLDER\n");
        return 2;
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::u8path(argv[1]))) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    if (files.size() < 10) return 1;
    const std::size_t tenth = files.size() / 10;

    wchar_t self[32768] = {};
    ::GetModuleFileNameW(nullptr, self, 32768);
    g_root = fs::temp_directory_path() / ("tarnwick-bench-work-" + std::to_string(::GetCurrentProcessId()));
    std::error_code stale;  // (left by a run that was ended; process ids come again under Wine)
    std::filesystem::remove_all(g_root, stale);
    for (const char* sub : {"prog", "docs", "cfg", "local", "bare", "home"}) fs::create_directories(g_root / sub);
    const fs::path shipped = fs::path(self).parent_path() / "ra3Zidoz2.dll";
    fs::copy_file(shipped, g_root / "prog" / "ra3Zidoz2.dll");
    const std::string encoder = Unscrambled(shipped, g_root / "bare" / "encoder.exe").string();
    CChildProcess::SetStopPacePercentForTesting(0);

    // The bare loop: every probe, then every conversion, as the window
    // runs them (the conversion's way from what the probe told).
    std::vector<Clock::time_point> bareProbes = {Clock::now()}, bareConversions;
    {
        WaitingRunner runner;
        std::vector<jobs::SourceFacts> facts;
        for (const std::string& file : files) {
            const jobs::CommandLine probe = jobs::ProbeCommand(encoder, file);
            runner.m_probeMode = true;
            if (runner.Start(probe.argv, probe.text, false)) runner.WaitForEnd();
            facts.push_back(jobs::FactsOf(runner.ProbeOutput(), runner.TagNameOutput(),
                                          runner.LastExit().exitCode == 0));
            runner.Stop();
            bareProbes.push_back(Clock::now());
        }
        bareConversions.push_back(Clock::now());
        const jobs::AudioSettings defaults;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string out = (g_root / "bare" / (std::to_string(i) + ".mp3")).string();
            const jobs::CommandLine convert = jobs::ConvertCommand(encoder, files[i], out, defaults, facts[i],
                                                                   jobs::WayFor(facts[i], defaults));
            runner.m_probeMode = false;
            if (runner.Start(convert.argv, convert.text, false)) runner.WaitForEnd();
            runner.Stop();
            bareConversions.push_back(Clock::now());
        }
    }

    // Through the window; the question at the end of the run is answered No.
    BenchFolders folders;
    os::SetSpecialFolders(&folders);
    std::vector<Clock::time_point> probes, conversions;
    double addMs = 0;
    {
        fw::win32::Win32Backend backend(::GetModuleHandleW(nullptr), kTarnwick);
        fw::CWinApp app;  // the runner's events go to the main window
        ProbingDialog dlg(files);
        app.m_pMainWnd = &dlg;
        std::atomic<bool> done{false};
        std::thread answering([&] {
            while (!done) {
                ::HWND box = nullptr;
                while ((box = ::FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
                    DWORD pid = 0;
                    ::GetWindowThreadProcessId(box, &pid);
                    // (A box has an owner, the window none.)
                    if (pid == ::GetCurrentProcessId() && ::GetWindow(box, GW_OWNER) != nullptr &&
                        ::IsWindowVisible(box)) {
                        ::PostMessageW(box, WM_COMMAND, IDNO, 0);
                        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        dlg.DoModal();
        done = true;
        answering.join();
        app.m_pMainWnd = nullptr;
        probes = dlg.measured;
        conversions = dlg.converted;
        addMs = Ms(dlg.added - probes[0]);
    }
    const std::size_t n = files.size();
    if (probes.size() < n + 1 || conversions.size() < n + 1) {
        std::printf("the window measured %zu and converted %zu of %zu files\n", probes.size() - 1,
                    conversions.size() - 1, n);
        return 1;
    }
    std::printf("%zu files; the add held the window %.1f ms\n", n, addMs);
    // Over the first `m` files: the last conversion's end waits for the
    // question at the end of the run, which is no file's work.
    const auto report = [&](const char* what, const std::vector<Clock::time_point>& window,
                            const std::vector<Clock::time_point>& bare, std::size_t m) {
        const double bareMean = PerFile(bare, 0, m);
        const double first = PerFile(window, 1, 1 + tenth);
        const double last = PerFile(window, m - tenth, m);
        const double all = PerFile(window, 1, m);
        std::printf("%s (%zu files):\n", what, m);
        std::printf("  bare loop:                %7.1f ms per file (first tenth %.1f, last tenth %.1f)\n",
                    bareMean, PerFile(bare, 0, tenth), PerFile(bare, m - tenth, m));
        std::printf("  window:                   %7.1f ms per file (first tenth %.1f, last tenth %.1f)\n", all,
                    first, last);
        std::printf("  last tenth / first tenth: %7.2fx\n", last / first);
        std::printf("  window / bare loop:       %7.2fx (all files), %.2fx (last tenth)\n", all / bareMean,
                    last / bareMean);
    };
    report("probing", probes, bareProbes, n);
    report("converting", conversions, bareConversions, n - 1);
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
    return 0;
}
