// The child process runner's reading, driven by the scriptable fake
// encoder: the output in chunks, the child's input and arguments, what a
// probe and a conversion report, and a slow or failing reader.
#include "tests/runner_fixture.h"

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
