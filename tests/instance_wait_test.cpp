// One window, on Linux, when the window is slow or the files not its user's:
// a start waits for a window that answers late and shows that it waits, a
// cancelled wait ends the start and withdraws its files, files from another
// user are refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fw/instance.h"
#include "fw/qt/qt_instance.h"
#include "fw/qt/qt_internal.h"
#include "tests/one_window_support.h"

using namespace qttest;
using namespace onewindow;

// The window's loop does not run for longer than a start would once wait
// (a cold start, a loaded machine, the pauses of a long measuring; the bus
// library's own limit for an answer is 25 s): the start shows that it
// waits, waits for the answer, and ends, its file in the window once. A
// start that gave up would open a window of its own, and the bus would
// still deliver its files here: each would be converted twice.
TEST(OneWindow, AStartWaitsForAWindowThatAnswersLate) {
    Backend();
    const XServer x;
    if (x.display.empty()) GTEST_SKIP() << "no Xvfb to start";
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string clip = Clip("late.flv");
    WithWindow([&](CConverterDialog& dlg, QWidget&) {
        fw::CWinApp app;
        app.m_pMainWnd = &dlg;
        ASSERT_TRUE(ProcessUntil([] { return NameHolder() == static_cast<uint>(getpid()); }));
        const auto busy = std::chrono::steady_clock::now();
        const pid_t start =
            StartProgram({clip}, "", {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display});
        ASSERT_GT(start, 0);
        // Busy: the start's call waits on the bus, and the start says so.
        EXPECT_NE(WaitingWindow(x.display, std::chrono::seconds(20)), "");
        std::this_thread::sleep_until(busy + std::chrono::seconds(30));
        EXPECT_FALSE(Ended(start).has_value()) << "the start gave up";
        EXPECT_NE(OnDisplay(x.display, "xdotool search --name '^Tarnwick$'"), "");
        EXPECT_EQ(OnDisplay(x.display, "xdotool search --name 'Quillet Tarnwick'"), "")
            << "the start opened a window of its own";
        std::optional<int> end;
        const bool ended = ProcessUntil([&] {
            if (!end) end = Ended(start);
            return end.has_value() && dlg.JobList.GetItemCount() == 1 &&
                   dlg.m_btnStart.IsWindowEnabled();
        });
        if (!end) Stop(start);  // it opened a window of its own
        ASSERT_TRUE(ended) << "the start did not end";
        EXPECT_EQ(end, 0);
        QThread::msleep(500);
        QCoreApplication::processEvents();
        EXPECT_EQ(Paths(dlg), std::vector<std::string>{clip});
        app.m_pMainWnd = nullptr;
    });
}

// The user cancels the wait for a window that does not answer: the start
// ends at once and opens no window; the window, when it wakes, finds the
// start gone and takes none of its files. Without the waiting window the
// start would wait unseen for as long as the window hangs.
TEST(OneWindow, CancellingTheWaitEndsTheStartAndWithdrawsItsFiles) {
    Backend();
    const XServer x;
    if (x.display.empty()) GTEST_SKIP() << "no Xvfb to start";
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string clip = Clip("cancelled.flv");
    WithWindow([&](CConverterDialog& dlg, QWidget&) {
        fw::CWinApp app;
        app.m_pMainWnd = &dlg;
        ASSERT_TRUE(ProcessUntil([] { return NameHolder() == static_cast<uint>(getpid()); }));
        const auto started = std::chrono::steady_clock::now();
        const pid_t start =
            StartProgram({clip}, "", {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display});
        ASSERT_GT(start, 0);
        // This window does not answer from here on: the test does not run
        // its loop until the start has ended.
        const std::string waiting = WaitingWindow(x.display, std::chrono::seconds(20));
        ASSERT_NE(waiting, "") << "no waiting window";
        EXPECT_GE(std::chrono::steady_clock::now() - started, fw::InstanceChannel::kQuietWait)
            << "the waiting window came before the quiet wait was over";
        EXPECT_FALSE(Ended(start).has_value());
        // A click on Cancel (the button sits in the middle of the window,
        // below its text).
        const std::string size = OnDisplay(
            x.display, "xdotool getwindowgeometry --shell " + waiting + " | grep -E 'WIDTH|HEIGHT' | "
                       "cut -d= -f2 | tr '\\n' ' '");
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &width, &height), 2) << size;
        OnDisplay(x.display, "xdotool mousemove --window " + waiting + " " + std::to_string(width / 2) +
                                 " " + std::to_string(height * 37 / 52) + " click 1");
        const std::optional<int> end = EndOf(start, std::chrono::seconds(10));
        if (!end) Stop(start);
        ASSERT_TRUE(end.has_value()) << "Cancel did not end the start";
        EXPECT_EQ(end, 0);
        EXPECT_EQ(OnDisplay(x.display, "xdotool search --name 'Tarnwick'"), "")
            << "the start left a window";
        // The window wakes and serves the call the bus kept for it.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
             std::chrono::steady_clock::now() < until;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(Paths(dlg), std::vector<std::string>{}) << "a withdrawn file was added";
        EXPECT_TRUE(dlg.m_btnStart.IsWindowEnabled());
        app.m_pMainWnd = nullptr;
    });
}

// A process of another user on the bus (the test's bus lets one connect)
// offers a file: the window refuses it and takes nothing.
TEST(OneWindow, FilesFromAnotherUserAreRefused) {
    Backend();
    if (getuid() != 0) GTEST_SKIP() << "calling as another user needs root here";
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string clip = Clip("from nobody.flv");
    WithWindow([&](CConverterDialog& dlg, QWidget&) {
        ASSERT_TRUE(ProcessUntil([] { return NameHolder() == static_cast<uint>(getpid()); }));
        // The call is answered by this process's loop, which runs meanwhile.
        std::string answer;
        QThread* caller = QThread::create([&] {
            const std::string command =
                std::string("'") + SELF_PATH + "' --open-as-nobody '" +
                fw::qt::FileUri(clip).toStdString() + "' 2>/dev/null";
            if (FILE* p = popen(command.c_str(), "r")) {
                char line[256] = {};
                if (std::fgets(line, sizeof line, p) != nullptr) answer = line;
                pclose(p);
            }
        });
        caller->start();
        ProcessUntil([&] { return caller->isFinished(); });
        caller->wait();
        delete caller;
        EXPECT_EQ(answer, "example.quillet.Tarnwick.Error.Refused\n");
        QThread::msleep(300);
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.JobList.GetItemCount(), 0) << "a file of another user was taken";
    });
}
