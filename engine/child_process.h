// The child process runner: runs one console program with its standard
// streams on pipes, reads its output on two worker threads, notices its end
// on a third, and reports through four virtual callbacks.
//
// Threads: Start, Stop and OnStarted run on the owner's (user-interface)
// thread; OnStdoutText, OnProgressText and OnTerminated on the worker threads.
// Callbacks must never wait for the owner's thread: Stop waits for them.
// No callback of a run is made after Stop has returned.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/probe_report.h"
#include "engine/tag_names.h"

// The platform's handles, held as opaque values: a descriptor or a process
// id on POSIX, a HANDLE on Windows. kNoHandle when none is held.
using PlatformHandle = std::intptr_t;
constexpr PlatformHandle kNoHandle = -1;

// 1 while a child started by Start is considered running and its readers may
// go on reading. Process-wide: at most one runner runs a child at a time.
extern std::atomic<int> g_childRunning;

// How the last child of a runner ended.
namespace engine {

// One read from a pipe whose successful read may carry no bytes, as a
// Windows pipe does when its writer wrote nothing: that is not the end of
// the output, so `readOnce` is asked again until bytes come. `readOnce`
// returns false once the pipe is broken or the read failed, which is the
// end. The byte count, or 0 at the end.
std::size_t ReadUntilBytes(const std::function<bool(std::size_t& got)>& readOnce);

}  // namespace engine

struct ChildExit {
    bool started = false;   // Start created the process
    bool ended = false;     // it ended (by itself or by Stop)
    bool signaled = false;  // ended by a signal
    int exitCode = 0;       // its exit status, when not signaled
    int signal = 0;         // the signal that ended it, when signaled
    // How it was ended, when signaled, in words: "signal 11" (POSIX),
    // "exception 0xC0000005" (Windows).
    std::string endedBy;
    std::string error;  // why Start could not create it, when it could not
};

class CChildProcess {
public:
    CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    // Stops whatever run the runner still holds.
    virtual ~CChildProcess();

    // Runs the program argv[0] with the arguments argv (no shell is
    // involved, so every byte reaches the program as it is). commandLine is
    // the one-string form shown to people and handed to OnStarted. The runner
    // must be stopped when this is called, and m_probeMode set for this run.
    // Returns false when the process could not be created.
    bool Start(const std::vector<std::string>& argv, const std::string& commandLine,
               bool showWindow);

    // Ends the child (and anything it started) and all threads of the run,
    // and closes every descriptor. Callable in any state, any number of
    // times; never returns in less than 700 ms.
    void Stop();

    // Creates the process with the given standard output, input and error;
    // returns its handle, or kNoHandle (with the reason in `error`) when it
    // could not be created.
    PlatformHandle CreateChild(const std::vector<std::string>& argv, PlatformHandle hStdout,
                               PlatformHandle hStdin, PlatformHandle hStderr, bool showWindow,
                               std::string& error);

    // Thread bodies; each returns 0.
    int ReadStdout(PlatformHandle pipe);
    int ReadStderr(PlatformHandle pipe);
    int WatchExit();

    // Number of the current run: every Start begins a new one.
    std::uint32_t CurrentRun() const { return m_run.load(); }
    // How the last child ended; meaningful after its end was reported and
    // until the next Start.
    ChildExit LastExit() const;
    // True when the runner holds nothing of a run (owner's thread only).
    bool IsIdle() const;
    // The duration the last probe's error output reported (see
    // engine::ProbeReport), 0 when none.
    int ProbeDuration() const;
    // The last message line of the last run's error output (not a progress
    // line): why it failed, when it did.
    std::string LastMessage() const;
    // What the last probe's error output told of its source (see
    // engine::ProbeReport): its duration, its sound and its cover.
    engine::ProbeReport ProbeOutput() const;
    // What the last conversion's error output told (see
    // engine::ConversionReport): what it said of its output, its source,
    // its length and the time it reached.
    engine::ConversionReport ConversionOutput() const;
    // The last run's standard output read as the encoder's metadata text
    // (see engine::TagNames): the names of its source's own tags.
    engine::TagNames TagNameOutput() const;

    // Sleeps `ms` milliseconds at the pace Stop keeps (see below).
    static void Pause(int ms);
    // Speeds up Stop's pauses in tests that run many cycles (100 = normal).
    static void SetStopPacePercentForTesting(int percent);
    // Makes the readers pause `ms` before each read, as on a loaded machine
    // (0 = no pause).
    static void SetReadPauseForTesting(int ms);

    std::atomic<bool> m_probeMode{false};

protected:
    virtual void OnStarted(const char* commandLine);
    virtual void OnStdoutText(const char* text);
    virtual void OnProgressText(const char* figure);
    virtual void OnTerminated();

private:
    // Size of one read of the child's output.
    static constexpr std::size_t kReadChunk = 256;

    // Platform parts (child_process_linux.cpp, child_process_win32.cpp).
    // Makes the three pipes of a run (the runner's and the child's ends);
    // false when the system would not.
    bool OpenPipes();
    // Makes what tells the readers and the watcher that Stop was called.
    bool OpenStopEvent();
    // Ends the child and whatever it started, at once.
    void KillChild();
    // Wakes whatever waits on the stop event (the readers on POSIX).
    void RaiseStopEvent();
    // One read of at most kReadChunk bytes into buffer (NUL-terminated): the
    // byte count, 0 at the end of the output or on stop, -1 on a read error.
    std::ptrdiff_t ReadChunk(PlatformHandle pipe, char* buffer);

    void SignalStop();
    void MarkReaderDone(bool& done);
    void CloseHandle(PlatformHandle& handle);
    // Starts a worker thread; false when the system would not.
    static bool StartThread(std::thread& thread, std::function<void()> body);
    static void JoinThread(std::thread& thread);
    void Reap();

    // Guards the reports, m_tagNames, m_lastExit, the readers' done flags, m_stopRequested
    // and m_reaped.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // What the run's error output tells, read by the report of its mode.
    engine::ProbeReport m_probeReport;
    engine::ConversionReport m_conversionReport;
    engine::TagNames m_tagNames;
    ChildExit m_lastExit;
    bool m_stdoutDone = false;
    bool m_stderrDone = false;
    bool m_stopRequested = false;
    bool m_reaped = false;  // the exit watcher has collected the child

    // Handles; kNoHandle when not held. Only the owner's thread opens and
    // closes them, and never while a worker thread could use them.
    PlatformHandle m_hStopEvent = kNoHandle;   // signalled once Stop was called
    PlatformHandle m_hStopSignal = kNoHandle;  // what signals it (POSIX: the pipe's write end;
                                               // Windows: unused, the event is set directly)
    PlatformHandle m_hChildStdin = kNoHandle;  // the child's ends, closed once the child holds them
    PlatformHandle m_hChildStdout = kNoHandle;
    PlatformHandle m_hChildStderr = kNoHandle;
    PlatformHandle m_hStdinWrite = kNoHandle;  // the runner's ends; nothing is written to stdin
    PlatformHandle m_hStdoutRead = kNoHandle;
    PlatformHandle m_hStderrRead = kNoHandle;
    std::thread m_hStdoutThread;
    std::thread m_hStderrThread;
    std::thread m_hWatchThread;
    PlatformHandle m_hProcess = kNoHandle;  // the child, until Stop has collected it
    // Windows: the job object that holds the child and everything it starts,
    // and ends them all when it is closed (even when this program is killed).
    PlatformHandle m_hJob = kNoHandle;
    std::atomic<std::uint32_t> m_run{0};
};
