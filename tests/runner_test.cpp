// The child process runner, driven by the scriptable fake encoder: its
// start and end, Stop, and nothing of a run outliving it however many runs
// and however soon they are stopped.
#include "tests/runner_fixture.h"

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
