// Engine events posted by the encoder runner to the application's main window.
#include <gtest/gtest.h>

#include <vector>

#include "engine/encoder_process.h"
#include "fw/fake/fake_backend.h"
#include "tests/test_util.h"

using namespace std::chrono_literals;

namespace {

// The tests run the fake encoder through CEncoderProcess and check what it posts to the main
// window. A script written to in.flv tells the encoder what to print; the runner turns that into
// events, and EventSink, set as the application's main window, records them while the fake backend
// pumps messages. A test waits for ENGINE_FINISHED or for some progress, then calls Stop and
// DeliverPending, so that events still queued are counted too.
struct Event {
    int code;
    std::uint32_t run;
    fw::LPARAM value;
};

// A main window that records the engine events it receives.
class EventSink : public fw::CWnd {
public:
    EventSink() { AttachNewHandle(); }
    fw::LRESULT WindowProc(fw::UINT message, fw::WPARAM w, fw::LPARAM l) override {
        // The event code and the run number share the WPARAM; the LPARAM carries the value, such
        // as seconds.
        if (message == WM_ENGINE_EVENT) events.push_back({EngineEventCode(w), EngineEventRun(w), l});
        return 1;
    }
    std::vector<Event> events;
    // This stays true until `events` is cleared, so a test that starts another run clears first;
    // otherwise the wait would end at once on the earlier run's event.
    bool Finished() const {
        for (const Event& e : events)
            if (e.code == ENGINE_FINISHED) return true;
        return false;
    }
};

class EncoderEvents : public ::testing::Test {
protected:
    EncoderEvents() {
        CChildProcess::SetStopPacePercentForTesting(0);
        app.m_pMainWnd = &sink;
    }
    // The pace is a static setting that outlives the fixture, so it is put back to 100 for the
    // tests that follow.
    ~EncoderEvents() override { CChildProcess::SetStopPacePercentForTesting(100); }

    // Every call writes the same in.flv, so a new script replaces the one before it.
    std::string Script(const std::string& body) {
        testutil::WriteFile(dir / "in.flv", "#fake-encoder\n" + body);
        return dir / "in.flv";
    }
    // A probe gets no output path, a conversion gets out.mp3. A failed ASSERT in here leaves only
    // this helper, and the calling test goes on.
    void Run(bool probe, const std::string& body) {
        runner.m_probeMode = probe;
        std::vector<std::string> argv = {FAKE_ENCODER_PATH, "-i", Script(body)};
        if (!probe) argv.push_back(dir / "out.mp3");
        ASSERT_TRUE(runner.Start(argv, "cmd", false));
        ASSERT_TRUE(fake.PumpUntil([&] { return sink.Finished(); }, 10s));
        runner.Stop();
        fake.DeliverPending();
    }
    std::vector<Event> Of(int code) const {
        std::vector<Event> out;
        for (const Event& e : sink.events)
            if (e.code == code) out.push_back(e);
        return out;
    }

    // Members are destroyed in reverse order, so the runner goes first, while the window, the
    // application and the backend still exist.
    testutil::TempDir dir;
    fw::fake::FakeBackend fake;
    fw::CWinApp app;
    EventSink sink;
    CEncoderProcess runner;
};

}  // namespace

TEST_F(EncoderEvents, ProbeReportsItsDurationOnceAtItsEnd) {
    // 00:03:25.50 is 3 * 60 + 25 = 205 seconds with the fraction dropped, and the script's exit
    // status 1 does not spoil it. A missing file still finishes once, with 0.
    struct Case {
        const char* name;
        std::string input;  // a script, or a path that is not there
        int seconds;
        std::size_t stdoutEvents;
    } cases[] = {
        {"readable", Script("banner 1900\nduration 00:03:25.50\nstdout x\nexit 1\n"), 205, 1},
        {"unreadable", dir / "missing.flv", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.events.clear();
        runner.m_probeMode = true;
        ASSERT_TRUE(runner.Start({FAKE_ENCODER_PATH, "-i", c.input}, "cmd", false));
        ASSERT_TRUE(fake.PumpUntil([&] { return sink.Finished(); }, 10s));
        runner.Stop();
        fake.DeliverPending();
        ASSERT_EQ(Of(ENGINE_STARTED).size(), 1u);
        EXPECT_EQ(Of(ENGINE_STARTED)[0].value, 0);
        EXPECT_EQ(Of(ENGINE_STDOUT).size(), c.stdoutEvents);
        ASSERT_EQ(Of(ENGINE_FINISHED).size(), 1u);
        EXPECT_EQ(Of(ENGINE_FINISHED)[0].value, c.seconds);
        EXPECT_TRUE(Of(ENGINE_PROGRESS).empty());  // no progress in a probe
        for (const Event& e : sink.events) EXPECT_EQ(e.run, runner.CurrentRun());
    }
    // A probe's output is its source's metadata text, of any length: the
    // window hears of it once, however many reads it takes.
    sink.events.clear();
    // With chunk 100 the 2000 characters arrive in many pieces, yet one ENGINE_STDOUT is expected.
    const std::string longText =
        Script("duration 00:00:01.00\nchunk 100\ngap 5\nstdout " + std::string(2000, 'v') + "\n");
    ASSERT_TRUE(runner.Start({FAKE_ENCODER_PATH, "-i", longText}, "cmd", false));
    ASSERT_TRUE(fake.PumpUntil([&] { return sink.Finished(); }, 10s));
    runner.Stop();
    fake.DeliverPending();
    EXPECT_EQ(Of(ENGINE_STDOUT).size(), 1u);
    ASSERT_EQ(Of(ENGINE_FINISHED).size(), 1u);
    EXPECT_EQ(Of(ENGINE_FINISHED)[0].value, 1);
}

TEST_F(EncoderEvents, ConversionReportsSecondsAndFinishesWithZero) {
    // The first progress line gives 0, 10 and 20, the second 30 from 30.5, and the one without a
    // time adds no value of its own.
    Run(false, "duration 00:00:30.00\ngap 20\nprogress hms 0 10 3\nprogress sec 30.5 1 1\n"
               "progress na 0 0 1\n");
    std::vector<fw::LPARAM> values;
    for (const Event& e : Of(ENGINE_PROGRESS)) values.push_back(e.value);
    // ...and the last report, once the file is written: the duration.
    EXPECT_EQ(values, (std::vector<fw::LPARAM>{0, 10, 20, 30, 30}));
    ASSERT_EQ(Of(ENGINE_FINISHED).size(), 1u);
    EXPECT_EQ(Of(ENGINE_FINISHED)[0].value, 0);  // whatever the encoder printed
    EXPECT_EQ(sink.events.back().code, ENGINE_FINISHED);
}

TEST_F(EncoderEvents, EveryRunHasItsOwnNumberAndAStoppedRunReportsNoEnd) {
    Run(true, "duration 00:00:01.00\n");
    const std::uint32_t first = runner.CurrentRun();
    sink.events.clear();
    runner.m_probeMode = false;
    // The script hangs after its progress, so Stop meets an encoder that is still running; waiting
    // for progress first proves that the run was under way.
    ASSERT_TRUE(runner.Start({FAKE_ENCODER_PATH, "-i", Script("progress hms 0 1 2\nhang\n"),
                              dir / "o.mp3"},
                             "cmd", false));
    EXPECT_NE(runner.CurrentRun(), first);
    ASSERT_TRUE(fake.PumpUntil([&] { return !Of(ENGINE_PROGRESS).empty(); }, 10s));
    runner.Stop();
    fake.DeliverPending();
    EXPECT_TRUE(Of(ENGINE_FINISHED).empty());
    // The first run's events were cleared above, and Stop leaves the run number as it was, so each
    // event left must carry the second run's number.
    for (const Event& e : sink.events) EXPECT_EQ(e.run, runner.CurrentRun());
}
