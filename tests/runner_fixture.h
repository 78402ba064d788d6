// The runner's tests' fixture: a runner that records every callback with
// the thread-safe care a real owner must take, what the tests ask the
// system about processes, threads and handles, and scripts for the fake
// encoder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/child_process.h"
#include "tests/test_util.h"

#ifdef _WIN32
#include "os/win32_api.h"
// After the API, which brings the system's headers it needs.
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records every callback with the thread-safe care a real owner must take.
class Recorder : public CChildProcess {
public:
    ~Recorder() override {
        if (!IsIdle()) Stop();
    }

    struct Snapshot {
        int started = 0;
        int terminated = 0;
        std::string stdoutText;
        std::vector<std::string> chunks;
        std::vector<std::string> figures;
        int figuresBeforeEnd = -1;  // figures seen when OnTerminated came
        int durationAtEnd = -1;     // the probe's duration when OnTerminated came
    };
    std::atomic<int> progressDelayMs{0};

    Snapshot Get() {
        std::lock_guard lock(m_mu);
        return m_s;
    }

    // Start, for the tests that start hundreds of children while others
    // run: under Wine, the system now and then fails to create a process
    // then ("Internal error": the new process died while Wine set it up,
    // before any of it ran; never seen without load, nor on Linux). Such a
    // start is tried once more, and said; any other failure is the test's.
    bool StartUnderLoad(const std::vector<std::string>& argv) {
        if (Start(argv, "c", false)) return true;
#ifdef _WIN32
        const std::string wineFailure = os::win32::ErrorText(ERROR_INTERNAL_ERROR);
        const std::string error = LastExit().error;
        if (!LastExit().started && error.size() >= wineFailure.size() &&
            error.compare(error.size() - wineFailure.size(), std::string::npos, wineFailure) == 0) {
            std::fprintf(stderr, "the system could not create the process (%s); tried again\n",
                         error.c_str());
            Stop();  // the failed start's own ends go first
            return Start(argv, "c", false);
        }
#endif
        return false;
    }

    // Waits until pred(snapshot) holds; false on timeout.
    template <class Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(m_mu);
        return m_cv.wait_for(lock, timeout, [&] { return pred(m_s); });
    }

protected:
    void OnStarted(const char*) override {
        Update([](Snapshot& s) { ++s.started; });
    }
    void OnStdoutText(const char* text) override {
        Update([&](Snapshot& s) {
            s.stdoutText += text;
            s.chunks.push_back(text);
        });
    }
    void OnProgressText(const char* figure) override {
        // A slow owner: lets the child get far ahead of the reader.
        std::this_thread::sleep_for(std::chrono::milliseconds(progressDelayMs.load()));
        Update([&](Snapshot& s) { s.figures.push_back(figure); });
    }
    void OnTerminated() override {
        const int duration = ProbeDuration();
        Update([&](Snapshot& s) {
            ++s.terminated;
            s.figuresBeforeEnd = static_cast<int>(s.figures.size());
            s.durationAtEnd = duration;
        });
    }

private:
    template <class F>
    void Update(F f) {
        {
            std::lock_guard lock(m_mu);
            f(m_s);
        }
        m_cv.notify_all();
    }
    std::mutex m_mu;
    std::condition_variable m_cv;
    Snapshot m_s;
};

// ---- what the tests ask the system about processes, threads and handles

#ifdef _WIN32
// How a crash ends a child: with the access violation's exception code.
constexpr int kCrashValue = static_cast<int>(0xC0000005u);
constexpr const char* kCrashWords = "exception 0xC0000005";

// The handles this process holds; nothing where the system does not say
// (Wine's count is always 0).
inline std::optional<int> OpenDescriptors() {
    DWORD n = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &n) || n == 0) return std::nullopt;
    return static_cast<int>(n);
}

inline int Threads() {
    int n = 0;
    const HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL more = ::Thread32First(snap, &t); more; more = ::Thread32Next(snap, &t)) {
        if (t.th32OwnerProcessID == ::GetCurrentProcessId()) ++n;
    }
    ::CloseHandle(snap);
    return n;
}

// True once the process has ended (waiting a little for an end under way).
inline bool ProcessGone(pid_t pid) {
    const HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return true;
    const bool ended = ::WaitForSingleObject(h, 2000) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return ended;
}

// Processes started by `parent` that are still alive, waiting a little for
// their end to take effect.
inline int LiveMembersOfGroup(pid_t parent) {
    int live = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        live = 0;
        const HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W e{};
        e.dwSize = sizeof e;
        for (BOOL more = ::Process32FirstW(snap, &e); more; more = ::Process32NextW(snap, &e)) {
            if (e.th32ParentProcessID == static_cast<DWORD>(parent) &&
                !ProcessGone(e.th32ProcessID))
                ++live;
        }
        ::CloseHandle(snap);
        if (live == 0) break;
        std::this_thread::sleep_for(20ms);
    }
    return live;
}

// A handle whose every read fails: a folder opened as a file.
inline PlatformHandle OpenUnreadable(const std::string& folder) {
    const HANDLE h = ::CreateFileW(os::win32::Widen(folder).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<PlatformHandle>(h);
}
inline void CloseUnreadable(PlatformHandle h) {
    ::CloseHandle(reinterpret_cast<HANDLE>(h));
}
#else
constexpr int kCrashValue = SIGSEGV;
inline const std::string kCrashWords = "signal " + std::to_string(SIGSEGV);

inline int CountEntries(const char* folder) {
    int n = 0;
    if (DIR* d = ::opendir(folder)) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

inline std::optional<int> OpenDescriptors() {
    return CountEntries("/proc/self/fd");
}
inline int Threads() {
    return CountEntries("/proc/self/task");
}

inline bool ProcessGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Processes of a process group that are still alive (not zombies), waiting a
// little for signals to take effect.
inline int LiveMembersOfGroup(pid_t group) {
    int live = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        live = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            const std::string stat = testutil::ReadFile(e.path().string() + "/stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int ppid = 0, pgrp = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 &&
                pgrp == group && state != 'Z') {
                ++live;
            }
        }
        if (live == 0) break;
        std::this_thread::sleep_for(20ms);
    }
    return live;
}

// A descriptor whose every read fails: a folder.
inline PlatformHandle OpenUnreadable(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? kNoHandle : fd;
}
inline void CloseUnreadable(PlatformHandle h) {
    ::close(static_cast<int>(h));
}
#endif

// Handle counts compare only where the system tells them.
inline void ExpectDescriptors(std::optional<int> now, std::optional<int> expected) {
    if (now && expected) {
        EXPECT_EQ(*now, *expected);
    }
}

inline pid_t ReadPid(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        const std::string text = testutil::ReadFile(path);
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stoi(text));
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

class RunnerTest : public ::testing::Test {
protected:
    RunnerTest() { CChildProcess::SetStopPacePercentForTesting(0); }
    ~RunnerTest() override { CChildProcess::SetStopPacePercentForTesting(100); }

    // A fake encoder input with the given directives.
    std::string Script(const std::string& body, const std::string& name = "in.flv") {
        const std::string path = dir / name;
        testutil::WriteFile(path, "#fake-encoder\n" + body);
        return path;
    }
    static std::vector<std::string> Probe(const std::string& input) {
        return {FAKE_ENCODER_PATH, "-i", input};
    }
    static std::vector<std::string> Convert(const std::string& input, const std::string& output) {
        return {FAKE_ENCODER_PATH, "-i", input, "-acodec", "libmp3lame", output};
    }

    testutil::TempDir dir;
};
