// The child process runner, driven by the scriptable fake encoder.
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

#include <tlhelp32.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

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
    void OnStarted(const char*) override { Update([](Snapshot& s) { ++s.started; }); }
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
std::optional<int> OpenDescriptors() {
    DWORD n = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &n) || n == 0) return std::nullopt;
    return static_cast<int>(n);
}

int Threads() {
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
bool ProcessGone(pid_t pid) {
    const HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return true;
    const bool ended = ::WaitForSingleObject(h, 2000) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return ended;
}

// Processes started by `parent` that are still alive, waiting a little for
// their end to take effect.
int LiveMembersOfGroup(pid_t parent) {
    int live = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        live = 0;
        const HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W e{};
        e.dwSize = sizeof e;
        for (BOOL more = ::Process32FirstW(snap, &e); more; more = ::Process32NextW(snap, &e)) {
            if (e.th32ParentProcessID == static_cast<DWORD>(parent) && !ProcessGone(e.th32ProcessID)) ++live;
        }
        ::CloseHandle(snap);
        if (live == 0) break;
        std::this_thread::sleep_for(20ms);
    }
    return live;
}

// A handle whose every read fails: a folder opened as a file.
PlatformHandle OpenUnreadable(const std::string& folder) {
    const HANDLE h = ::CreateFileW(os::win32::Widen(folder).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<PlatformHandle>(h);
}
void CloseUnreadable(PlatformHandle h) { ::CloseHandle(reinterpret_cast<HANDLE>(h)); }
#else
constexpr int kCrashValue = SIGSEGV;
const std::string kCrashWords = "signal " + std::to_string(SIGSEGV);

int CountEntries(const char* folder) {
    int n = 0;
    if (DIR* d = ::opendir(folder)) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

std::optional<int> OpenDescriptors() { return CountEntries("/proc/self/fd"); }
int Threads() { return CountEntries("/proc/self/task"); }

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Processes of a process group that are still alive (not zombies), waiting a
// little for signals to take effect.
int LiveMembersOfGroup(pid_t group) {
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
PlatformHandle OpenUnreadable(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? kNoHandle : fd;
}
void CloseUnreadable(PlatformHandle h) { ::close(static_cast<int>(h)); }
#endif

// Handle counts compare only where the system tells them.
void ExpectDescriptors(std::optional<int> now, std::optional<int> expected) {
    if (now && expected) {
        EXPECT_EQ(*now, *expected);
    }
}

pid_t ReadPid(const std::string& path) {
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

}  // namespace

TEST(RunnerPace, StopOnAnIdleRunnerTakes700msAndChangesNothing) {
    Recorder r;
    for (int i = 0; i < 2; ++i) {
        const auto start = Clock::now();
        r.Stop();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        EXPECT_GE(ms.count(), 700);  // how much longer it takes is measured in bench_runner
        EXPECT_TRUE(r.IsIdle());
        EXPECT_EQ(g_childRunning.load(), 0);
    }
    EXPECT_EQ(r.Get().started + r.Get().terminated, 0);
}

TEST_F(RunnerTest, MissingProgramFailsWithoutCallbacksAndStopReleasesTheRest) {
    Recorder r;
    const auto fdsBefore = OpenDescriptors();
    const int threadsBefore = Threads();
    EXPECT_FALSE(r.Start({dir / "no-such-program", "-i", "x"}, "\"no-such-program\" -i \"x\"", false));
    EXPECT_EQ(Threads(), threadsBefore);
    // The runner's own pipe ends wait for Stop.
    ExpectDescriptors(OpenDescriptors(), fdsBefore ? std::optional<int>(*fdsBefore + 3) : std::nullopt);
    EXPECT_EQ(r.LastExit().started, false);
    r.Stop();
    ExpectDescriptors(OpenDescriptors(), fdsBefore);
    EXPECT_TRUE(r.IsIdle());
    const auto s = r.Get();
    EXPECT_EQ(s.started + s.terminated + static_cast<int>(s.chunks.size()), 0);
}

// A child that ends by itself: its end is reported exactly once, with how
// it ended, and only once it has been collected (no zombie waits for the
// next Stop).
TEST_F(RunnerTest, AChildThatEndsByItselfIsReportedOnceWithHowItEnded) {
    struct Case {
        const char* ending;
        bool signaled;
        int value;  // exit status or signal
    } cases[] = {{"exit 3", false, 3}, {"exit 0", false, 0}, {"crash", true, kCrashValue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        Recorder r;
        const std::string pidfile = dir / "pid";
        std::filesystem::remove(pidfile);
        ASSERT_TRUE(r.Start(Convert(Script("pidfile " + pidfile + "\noutput none\n" + c.ending + "\n"),
                                    dir / "out.mp3"),
                            "cmd", false));
        ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 1; }));
        EXPECT_EQ(r.Get().started, 1);
        const ChildExit e = r.LastExit();
        EXPECT_TRUE(e.started && e.ended);
        EXPECT_EQ(e.signaled, c.signaled);
        EXPECT_EQ(c.signaled ? e.signal : e.exitCode, c.value);
        EXPECT_EQ(e.endedBy, c.signaled ? kCrashWords : "");
        const pid_t pid = ReadPid(pidfile);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(ProcessGone(pid));
        r.Stop();
        EXPECT_EQ(r.Get().terminated, 1);
    }
}

TEST_F(RunnerTest, StopKillsTheChildAndWhatItStartedWithoutReportingAnEnd) {
    Recorder r;
    const std::string pidfile = dir / "pid";
    ASSERT_TRUE(r.Start(Convert(Script("pidfile " + pidfile + "\nholder 60000\nhang\n"), dir / "o"),
                        "cmd", false));
    const pid_t pid = ReadPid(pidfile);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(ProcessGone(pid));
    r.Stop();
    EXPECT_TRUE(ProcessGone(pid));
    // The holder shares the child's process group (Windows: its job); killed with it.
    EXPECT_EQ(LiveMembersOfGroup(pid), 0);
    EXPECT_EQ(r.Get().terminated, 0);  // Stop has joined every thread of the run
    EXPECT_TRUE(r.IsIdle());
}

#ifdef _WIN32
// The child's three streams are pipes: it is started with no console, so
// no console host process is started for it (one for every file
// otherwise; under Wine one ended before it connected stays behind and
// holds what the child was given).
TEST_F(RunnerTest, TheChildRunsWithoutAConsoleHost) {
    Recorder r;
    const std::string pidfile = dir / "pid";
    ASSERT_TRUE(r.Start(Convert(Script("pidfile " + pidfile + "\nhang\n"), dir / "o"), "cmd", false));
    const pid_t pid = ReadPid(pidfile);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(300ms);  // a console host would be up by now
    std::vector<std::string> children;
    const HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = ::Process32FirstW(snap, &e); more; more = ::Process32NextW(snap, &e)) {
        if (e.th32ParentProcessID == static_cast<DWORD>(pid)) children.push_back(os::win32::Narrow(e.szExeFile));
    }
    ::CloseHandle(snap);
    EXPECT_EQ(children, std::vector<std::string>{});
    r.Stop();
}
#endif

TEST_F(RunnerTest, DestroyingTheOwnerKillsTheChild) {
    const std::string pidfile = dir / "pid";
    pid_t pid = -1;
    {
        Recorder r;
        ASSERT_TRUE(r.Start(Convert(Script("pidfile " + pidfile + "\nhang\n"), dir / "o"), "c", false));
        pid = ReadPid(pidfile);
        ASSERT_GT(pid, 0);
    }
    EXPECT_TRUE(ProcessGone(pid));
}

TEST_F(RunnerTest, OutputArrivesInChunksOfAtMost256AndStopsAtANul) {
    Recorder r;
    std::string long_text;
    for (int i = 0; i < 40; ++i) long_text += "line " + std::to_string(i) + " of the output\\n";
    // The pause keeps the NUL chunk apart from the text before it.
    ASSERT_TRUE(r.Start(Convert(Script("stdout " + long_text + "\nsleep 300\nstdout abc\\0def\n"),
                                dir / "o"),
                        "c", false));
    ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 1; }));
    r.Stop();
    const auto s = r.Get();
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += "line " + std::to_string(i) + " of the output\n";
    ASSERT_GE(s.chunks.size(), 4u);
    for (const auto& c : s.chunks) EXPECT_LE(c.size(), 256u);
    EXPECT_EQ(s.stdoutText, expected + "abc");
    EXPECT_EQ(s.chunks.back(), "abc");
}

TEST_F(RunnerTest, ChildSeesItsStandardInputOpenAndEmpty) {
    Recorder r;
    ASSERT_TRUE(r.Start(Convert(Script("stdin\n"), dir / "o"), "c", false));
    ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 1; }));
    r.Stop();
    EXPECT_EQ(r.Get().stdoutText, "stdin:open-empty\n");
}

TEST_F(RunnerTest, ArgumentsReachTheChildByteForByte) {
    const std::string log = dir / "log";
    std::filesystem::create_directory(log);
    const testutil::ScopedEnv logTo("FAKE_ENCODER_LOG", log);
    const std::vector<std::string> argv = {
        FAKE_ENCODER_PATH, "-i", dir / "a b \"q\" $HOME \\x 'y'\nnew line Ünïcødé.flv", "-acodec",
        "libmp3lame", dir / "out  $(rm -rf x).mp3"};
    Recorder r;
    ASSERT_TRUE(r.Start(argv, "shown", false));
    ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 1; }));
    r.Stop();
    const std::string logged = testutil::ReadFile(log + "/1.args");
    std::string expected;
    for (const auto& a : argv) expected += a + '\0';
    EXPECT_EQ(logged, expected);
}

TEST_F(RunnerTest, ProbeCollectsTheDurationAfterALongHeaderInSmallPieces) {
    for (const char* header : {"1900", "6000"}) {
        Recorder r;
        r.m_probeMode = true;
        ASSERT_TRUE(r.Start(Probe(Script(std::string("chunk 7\nbanner ") + header +
                                         "\nduration 00:03:25.50\nbanner 3000\nexit 1\n")),
                            "c", false));
        ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 1; }));
        r.Stop();
        EXPECT_EQ(r.Get().durationAtEnd, 205) << header;
    }
}

TEST_F(RunnerTest, LastProgressComesBeforeTheEnd) {
    Recorder r;
    r.m_probeMode = false;
    r.progressDelayMs = 5;
    // The figures come faster than the owner takes them; the last one comes
    // alone, right before the end.
    ASSERT_TRUE(r.Start(Convert(Script("progress hms 0 1 299\nsleep 30\nprogress hms 299 1 1\n"
                                       "output none\n"),
                                dir / "o.mp3"),
                        "c", false));
    ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 1; }));
    r.Stop();
    const auto s = r.Get();
    ASSERT_FALSE(s.figures.empty());
    // No figure came after the end was reported.
    EXPECT_EQ(s.figuresBeforeEnd, static_cast<int>(s.figures.size()));
}

TEST_F(RunnerTest, EveryRunKeepsItsOwnLastMessage) {
    Recorder r;
    r.m_probeMode = true;
    ASSERT_TRUE(r.Start(Probe(Script("duration 00:00:42.00\nstderr probe says\\n\n")), "c", false));
    ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 1; }));
    r.Stop();
    EXPECT_EQ(r.ProbeDuration(), 42);
    EXPECT_EQ(r.LastMessage(), "probe says");
    r.m_probeMode = false;
    ASSERT_TRUE(r.Start(Convert(Script("stderr disk is full\\n\nprogress sec 1 1 3\nexit 1\n", "b.flv"),
                                dir / "o"),
                        "c", false));
    ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 2; }));
    r.Stop();
    EXPECT_EQ(r.LastMessage(), "disk is full");
    EXPECT_FALSE(r.Get().figures.empty());  // progress is still reported
}

// However slowly the output is read, the end comes after its last line:
// a probe's duration (its last line) and a conversion's last report.
TEST_F(RunnerTest, ASlowReaderStillReportsTheLastLineBeforeTheEnd) {
    CChildProcess::SetReadPauseForTesting(1500);
    for (const bool probe : {true, false}) {
        SCOPED_TRACE(probe ? "probe" : "conversion");
        Recorder r;
        r.m_probeMode = probe;
        const std::string script = "stderr " + std::string(300, 'x') + "\\n\nstderr " +
                                   std::string(300, 'y') + "\\n\nduration 00:00:05.00\n";
        ASSERT_TRUE(r.Start(probe ? Probe(Script(script))
                                  : Convert(Script(script + "convert: reach 00:00:04.50\n"), dir / "o"),
                            "c", false));
        ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 1; }, 30s));
        if (probe) {
            EXPECT_EQ(r.Get().durationAtEnd, 5);
        }
        EXPECT_EQ(r.ConversionOutput().ReachedMilliseconds().value_or(-1), probe ? -1 : 4500);
        r.Stop();
    }
    CChildProcess::SetReadPauseForTesting(0);
}

TEST_F(RunnerTest, AGrandchildHoldingThePipesIsEndedWithTheChild) {
    Recorder r;
    r.m_probeMode = true;
    const auto start = Clock::now();
    ASSERT_TRUE(r.Start(Probe(Script("duration 00:00:05.00\nholder 20000\n")), "c", false));
    ASSERT_TRUE(r.WaitFor([](const auto& s) { return s.terminated == 1; }, 15s));
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(r.Get().durationAtEnd, 5);
    r.Stop();  // ends the grandchild too
}

TEST_F(RunnerTest, AReadErrorEndsAReaderInsteadOfSpinning) {
    Recorder r;
    const PlatformHandle folder = OpenUnreadable(dir.path());
    ASSERT_NE(folder, kNoHandle);
    g_childRunning = 1;
    const auto start = Clock::now();
    EXPECT_EQ(r.ReadStdout(folder), 0);  // reading a folder fails at once
    EXPECT_EQ(r.ReadStderr(folder), 0);
    EXPECT_LT(Clock::now() - start, 1s);
    g_childRunning = 0;
    CloseUnreadable(folder);
}

// A pipe read that succeeds with no bytes (on Windows: the child wrote
// nothing) is read again; only a failed read ends the output.
TEST(RunnerReads, AnEmptySuccessfulReadIsNotTheEnd) {
    struct Read {
        bool ok;
        std::size_t bytes;
    };
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::size_t expected;
        std::size_t readsMade;
    } cases[] = {
        {"bytes at once", {{true, 5}}, 5, 1},
        {"empty reads, then bytes", {{true, 0}, {true, 0}, {true, 3}}, 3, 3},
        {"broken pipe", {{false, 0}}, 0, 1},
        {"empty read, then broken pipe", {{true, 0}, {false, 0}}, 0, 2},
        {"a failed read with a stale count ends too", {{false, 7}}, 0, 1},
    };
    for (const Case& c : cases) {
        std::size_t next = 0;
        const std::size_t got = engine::ReadUntilBytes([&](std::size_t& n) {
            const Read r = c.reads.at(next++);
            n = r.bytes;
            return r.ok;
        });
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(next, c.readsMade) << c.name;
    }
}

TEST_F(RunnerTest, NothingOutlivesStopOverManyCycles) {
    const std::string quick = Script("stdout hello\\n\nduration 00:00:03.00\n", "quick.flv");
    const std::string slow = Script("progress hms 0 1 5\nhang\n", "slow.flv");
    Recorder r;
    // Warm up once so lazily made process-wide things exist before counting.
    ASSERT_TRUE(r.Start(Probe(quick), "c", false));
    r.Stop();
    const auto fdsBefore = OpenDescriptors();
    const int threadsBefore = Threads();
    int ended = 0;
    for (int i = 0; i < 300; ++i) {
        switch (i % 3) {
            case 0:  // ends by itself before Stop
                r.m_probeMode = true;
                ASSERT_TRUE(r.StartUnderLoad(Probe(quick))) << r.LastExit().error;
                ASSERT_TRUE(r.WaitFor([&](const auto& s) { return s.terminated == ended + 1; }));
                ++ended;
                break;
            case 1:  // still running at Stop
                r.m_probeMode = false;
                ASSERT_TRUE(r.StartUnderLoad(Convert(slow, dir / "o.mp3"))) << r.LastExit().error;
                break;
            case 2:  // cannot start
                ASSERT_FALSE(r.Start({dir / "missing"}, "c", false));
                break;
        }
        r.Stop();
        const int terminatedAfterStop = r.Get().terminated;
        ASSERT_EQ(terminatedAfterStop, ended) << "a callback came after Stop, cycle " << i;
    }
    EXPECT_EQ(r.Get().terminated, ended);
    ExpectDescriptors(OpenDescriptors(), fdsBefore);
    EXPECT_EQ(Threads(), threadsBefore);
}

// Stopped 0 to 20 ms after its start, over and over: often while the child
// is still being set up. Every Stop returns with the runner idle and no
// callback made. tests/windows_output_closes_test.sh runs this test with
// its output on a pipe: nothing a stopped child began may hold it open.
TEST_F(RunnerTest, StopWithinMillisecondsOfTheStartEndsTheChildEveryTime) {
    const std::string slow = Script("progress hms 0 1 5\nhang\n", "slow.flv");
    Recorder r;
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delayMs(0, 20);
    // A Stop that never returns (its readers wait for an end of output that
    // something left running withholds) fails the test with the cycle's
    // number, rather than running into the time limit.
    std::atomic<int> cycle{0};
    std::atomic<bool> done{false};
    std::mutex mu;
    std::condition_variable cv;
    std::thread watchdog([&] {
        int seen = -1;
        std::unique_lock lock(mu);
        while (!cv.wait_for(lock, 20s, [&] { return done.load(); })) {
            if (cycle.load() == seen) {
                std::fprintf(stderr, "Stop did not return within 20 s in cycle %d\n", seen);
                std::fflush(stderr);
                std::_Exit(1);
            }
            seen = cycle.load();
        }
    });
    for (int i = 0; i < 300; ++i) {
        cycle = i;
        // (No ASSERT here: it would return with the watchdog still running.)
        const bool started = r.StartUnderLoad(Convert(slow, dir / "o.mp3"));
        EXPECT_TRUE(started) << "cycle " << i << ": " << r.LastExit().error;
        if (!started) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        r.Stop();
        EXPECT_TRUE(r.IsIdle()) << "cycle " << i;
    }
    {
        std::lock_guard lock(mu);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_EQ(r.Get().terminated, 0);
}
