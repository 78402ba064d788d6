// The runner's parts that are the same on every platform: its state, the
// pace of Stop, worker threads, and what the last run left to be read.
#include "engine/child_process.h"

#include <chrono>
#include <system_error>

#include "engine/encoder_figures.h"

std::atomic<int> g_childRunning{0};

namespace {

std::atomic<int> g_stopPacePercent{100};
std::atomic<int> g_readPauseMs{0};

// A reader on a loaded machine, for tests: a pause before each read.
void PauseBeforeRead() {
    if (const int ms = g_readPauseMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

CChildProcess::CChildProcess() {
    g_childRunning.store(0);
}

CChildProcess::~CChildProcess() {
    // Nothing to end on an idle runner, so no need for Stop's pauses then.
    if (!IsIdle()) Stop();
}

void CChildProcess::SetStopPacePercentForTesting(int percent) {
    g_stopPacePercent.store(percent);
}

void CChildProcess::SetReadPauseForTesting(int ms) { g_readPauseMs.store(ms); }

void CChildProcess::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms * g_stopPacePercent.load() / 100));
}

bool CChildProcess::IsIdle() const {
    return !(m_hProcess != kNoHandle || m_hJob != kNoHandle || m_hStopEvent != kNoHandle ||
             m_hStdinWrite != kNoHandle || m_hStdoutRead != kNoHandle ||
             m_hStderrRead != kNoHandle || m_hWatchThread.joinable() ||
             m_hStdoutThread.joinable() || m_hStderrThread.joinable());
}

namespace engine {

std::size_t ReadUntilBytes(const std::function<bool(std::size_t& got)>& readOnce) {
    for (;;) {
        std::size_t got = 0;
        if (!readOnce(got)) return 0;
        if (got > 0) return got;
    }
}

}  // namespace engine

void CChildProcess::MarkReaderDone(bool& done) {
    {
        std::lock_guard lock(m_mutex);
        done = true;
    }
    m_changed.notify_all();
}

ChildExit CChildProcess::LastExit() const {
    std::lock_guard lock(m_mutex);
    return m_lastExit;
}

int CChildProcess::ProbeDuration() const {
    std::lock_guard lock(m_mutex);
    return m_probeReport.Duration();
}

std::string CChildProcess::LastMessage() const {
    std::lock_guard lock(m_mutex);
    return m_probeMode.load() ? m_probeReport.LastMessage() : m_conversionReport.LastMessage();
}

engine::TagNames CChildProcess::TagNameOutput() const {
    std::lock_guard lock(m_mutex);
    return m_tagNames;
}

engine::ProbeReport CChildProcess::ProbeOutput() const {
    std::lock_guard lock(m_mutex);
    return m_probeReport;
}

engine::ConversionReport CChildProcess::ConversionOutput() const {
    std::lock_guard lock(m_mutex);
    return m_conversionReport;
}

void CChildProcess::OnStarted(const char*) {}
void CChildProcess::OnStdoutText(const char*) {}
void CChildProcess::OnProgressText(const char*) {}
void CChildProcess::OnTerminated() {}

bool CChildProcess::StartThread(std::thread& thread, std::function<void()> body) {
    // Without a thread of its own the run cannot be followed; the system
    // says so with an exception, which goes no further than here.
    try {
        thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void CChildProcess::JoinThread(std::thread& thread) {
    if (thread.joinable()) thread.join();
}

bool CChildProcess::Start(const std::vector<std::string>& argv, const std::string& commandLine,
                          bool showWindow) {
    if (!OpenPipes()) return false;
    m_run.fetch_add(1);
    {
        std::lock_guard lock(m_mutex);
        m_lastExit = ChildExit{};
        m_stdoutDone = false;
        m_stderrDone = false;
        m_stopRequested = false;
        m_reaped = false;
    }
    g_childRunning.store(1);
    std::string error;
    m_hProcess =
        CreateChild(argv, m_hChildStdout, m_hChildStdin, m_hChildStderr, showWindow, error);

    // The child holds its own ends now; closing ours lets the readers see the
    // end of the output when the child (and whatever it started) is gone.
    CloseHandle(m_hChildStdin);
    CloseHandle(m_hChildStdout);
    CloseHandle(m_hChildStderr);
    if (m_hProcess == kNoHandle) {
        std::lock_guard lock(m_mutex);
        m_lastExit.error = error;
        return false;  // the runner's ends stay until the next Stop
    }
    {
        std::lock_guard lock(m_mutex);
        m_lastExit.started = true;
        m_probeReport.Clear();
        m_conversionReport.Clear();
        m_tagNames.Clear();
    }

    if (!OpenStopEvent() || !StartThread(m_hStdoutThread, [this] { ReadStdout(m_hStdoutRead); }) ||
        !StartThread(m_hStderrThread, [this] { ReadStderr(m_hStderrRead); }) ||
        !StartThread(m_hWatchThread, [this] { WatchExit(); })) {
        // Without its threads the run cannot be followed: end it at once.
        g_childRunning.store(0);
        SignalStop();
        {
            std::lock_guard lock(m_mutex);
            if (!m_reaped) KillChild();
        }
        JoinThread(m_hWatchThread);
        JoinThread(m_hStdoutThread);
        JoinThread(m_hStderrThread);
        Reap();
        return false;
    }
    OnStarted(commandLine.c_str());
    return true;
}

int CChildProcess::ReadStdout(PlatformHandle pipe) {
    char buffer[kReadChunk + 1];
    // A probe's output is the source's metadata text, which a long tag
    // value makes thousands of chunks long: the window hears of it once.
    bool told = false;
    while (g_childRunning.load() != 0) {
        PauseBeforeRead();
        // End of output, stop, or a read error: none of them is retried.
        const std::ptrdiff_t read = ReadChunk(pipe, buffer);
        if (read <= 0) break;
        {
            std::lock_guard lock(m_mutex);
            m_tagNames.Append(std::string_view(buffer, static_cast<std::size_t>(read)));
        }
        if (!told || !m_probeMode.load()) OnStdoutText(buffer);
        told = true;
    }
    MarkReaderDone(m_stdoutDone);
    return 0;
}

int CChildProcess::ReadStderr(PlatformHandle pipe) {
    char buffer[kReadChunk + 1];
    while (g_childRunning.load() != 0) {
        PauseBeforeRead();
        if (ReadChunk(pipe, buffer) <= 0) break;
        const bool probe = m_probeMode.load();
        {
            std::lock_guard lock(m_mutex);
            if (probe) {
                m_probeReport.Append(buffer);
            } else {
                m_conversionReport.Append(buffer);
            }
        }
        if (probe) continue;
        if (const char* figure = engine::FindProgressFigure(buffer)) OnProgressText(figure);
    }
    MarkReaderDone(m_stderrDone);
    return 0;
}

void CChildProcess::SignalStop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_changed.notify_all();
    RaiseStopEvent();
}

void CChildProcess::Stop() {
    g_childRunning.store(0);
    SignalStop();
    Pause(500);
    {
        std::lock_guard lock(m_mutex);
        // Not collected yet (running, or ended but not reaped), so it is
        // still ours to end.
        if (m_hProcess != kNoHandle && !m_reaped) KillChild();
    }
    JoinThread(m_hWatchThread);
    Reap();
    JoinThread(m_hStdoutThread);
    JoinThread(m_hStderrThread);
    CloseHandle(m_hChildStdin);
    CloseHandle(m_hChildStdout);
    CloseHandle(m_hChildStderr);
    Pause(100);
    CloseHandle(m_hStdinWrite);
    CloseHandle(m_hStdoutRead);
    CloseHandle(m_hStderrRead);
    Pause(100);
    CloseHandle(m_hStopEvent);
    CloseHandle(m_hStopSignal);
}
