// The runner's parts that are the same on every platform: its state, the
// pace of Stop, worker threads, and what the last run left to be read.
#include <chrono>
#include <system_error>

#include "engine/child_process.h"

std::atomic<int> g_childRunning{0};

namespace {

std::atomic<int> g_stopPacePercent{100};

}  // namespace

CChildProcess::CChildProcess() { g_childRunning.store(0); }

CChildProcess::~CChildProcess() {
    // Nothing to end on an idle runner, so no need for Stop's pauses then.
    if (!IsIdle()) Stop();
}

void CChildProcess::SetStopPacePercentForTesting(int percent) { g_stopPacePercent.store(percent); }

void CChildProcess::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms * g_stopPacePercent.load() / 100));
}

bool CChildProcess::IsIdle() const {
    return !(m_hProcess != kNoHandle || m_hJob != kNoHandle || m_hStopEvent != kNoHandle || m_hStdinWrite != kNoHandle ||
             m_hStdoutRead != kNoHandle || m_hStderrRead != kNoHandle || m_hWatchThread.joinable() ||
             m_hStdoutThread.joinable() || m_hStderrThread.joinable());
}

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
    return m_probeText.Duration();
}

std::string CChildProcess::LastMessage() const {
    std::lock_guard lock(m_mutex);
    return m_probeText.LastMessage();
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
