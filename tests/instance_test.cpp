// One window for the files a user opens together, on Linux: the shipped
// program started many times with files hands them over the private session
// bus of this test program (started by desktop_services_test.cpp's main) to
// the real Qt window, read through its real widgets; a window that converts
// lets the next starts make a new one; without a session bus each start
// keeps its own window.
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

TEST(OneWindow, FileUrisKeepEveryByteOfAPathAndOnlyLocalFilesPass) {
    for (const std::string& path :
         {std::string("/tmp/a b/Grüße 漢字.flv"), std::string("/x/%41 #?&;'\".mp4"),
          std::string("/bytes/\xff\xfe\x80 not utf-8.flv")}) {
        const QByteArray uri = fw::qt::FileUri(path);
        EXPECT_TRUE(uri.startsWith("file:///")) << uri.constData();
        EXPECT_EQ(fw::qt::PathOfFileUri(uri), path);
    }
    EXPECT_EQ(fw::qt::PathOfFileUri("file://localhost/a.flv"), "/a.flv");
    for (const char* refused : {"http://example.org/a.flv", "file://otherhost/a.flv", "file:a.flv",
                                "/a.flv", "file:///a%00b.flv", ""}) {
        EXPECT_EQ(fw::qt::PathOfFileUri(refused), std::nullopt) << refused;
    }
}

// Twelve starts at once, before the window is there: each waits for the
// window of the start that claimed the session, hands it its file and ends.
TEST(OneWindow, TwelveStartsAtOnceEndInTheOneWindow) {
    Backend();
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    // This start claims the session, as the program's own start does.
    ASSERT_FALSE(fw::GetInstanceChannel().ClaimOrHandOver({}, ""));
    std::vector<std::string> clips;
    std::vector<pid_t> starts;
    for (int i = 0; i < 12; ++i) {
        clips.push_back(Clip("burst " + std::to_string(i) + ".flv"));
        starts.push_back(StartProgram({clips.back()}));
        ASSERT_GT(starts.back(), 0);
    }
    QThread::msleep(1000);  // the window comes late: the starts wait for it
    WithWindow([&](CConverterDialog& dlg, QWidget&) {
        fw::CWinApp app;
        app.m_pMainWnd = &dlg;
        std::vector<std::optional<int>> ends(starts.size());
        const bool allEnded = ProcessUntil([&] {
            for (std::size_t i = 0; i < starts.size(); ++i)
                if (!ends[i]) ends[i] = Ended(starts[i]);
            return std::all_of(ends.begin(), ends.end(),
                               [](const auto& e) { return e.has_value(); });
        });
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (!ends[i]) Stop(starts[i]);
            EXPECT_EQ(ends[i], 0) << "start " << i;
        }
        ASSERT_TRUE(allEnded);
        ASSERT_TRUE(ProcessUntil(
            [&] { return dlg.JobList.GetItemCount() == 12 && dlg.m_btnStart.IsWindowEnabled(); }));
        std::vector<std::string> paths = Paths(dlg);
        std::sort(paths.begin(), paths.end());
        std::sort(clips.begin(), clips.end());
        EXPECT_EQ(paths, clips);
        // None of them made an encoder copy of its own.
        EXPECT_FALSE(AnyEncoderCopy());
        app.m_pMainWnd = nullptr;
    });
}

// A file the window already holds: the usual message, nothing else changes;
// the start still ends, its file having been taken care of.
TEST(OneWindow, AFileTheWindowHoldsGetsTheDuplicateMessage) {
    Backend();
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string clip = Clip("held.flv");
    WithWindow([&](CConverterDialog& dlg, QWidget&) {
        fw::CWinApp app;
        app.m_pMainWnd = &dlg;
        ASSERT_TRUE(AddThroughTheWindow(dlg, clip));
        BoxAnswerer answerer;
        const pid_t start = StartProgram({clip});
        std::optional<int> end;
        ASSERT_TRUE(ProcessUntil([&] {
            if (!end) end = Ended(start);
            return end.has_value();
        }));
        EXPECT_EQ(end, 0);
        ASSERT_TRUE(ProcessUntil(
            [&] { return !answerer.texts.empty() && dlg.m_btnStart.IsWindowEnabled(); }));
        // (Qt shows the message's CRLF line ends as line ends.)
        EXPECT_EQ(answerer.texts,
                  std::vector<std::string>{"The file:\n" + clip + "\nhas already been added!"});
        EXPECT_EQ(Paths(dlg), std::vector<std::string>{clip});
        app.m_pMainWnd = nullptr;
    });
}

// A window that converts lets the session go: the next start with files
// becomes a window of its own, and the starts after it hand their files to it.
TEST(OneWindow, WhileAWindowConvertsTheNextStartsMakeOneNewWindow) {
    Backend();
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string slow = g_root->path() + "/slow.flv";
    testutil::WriteFile(slow,
                        "#fake-encoder\nduration 00:01:00.00\nprobe: exit 1\nconvert: hang\n");
    WithWindow([&](CConverterDialog& dlg, QWidget&) {
        fw::CWinApp app;
        app.m_pMainWnd = &dlg;
        ASSERT_TRUE(AddThroughTheWindow(dlg, slow));
        qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_START))->click();
        ASSERT_TRUE(dlg.m_converting);
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        EXPECT_FALSE(bus->isServiceRegistered(QString::fromStdString(kTarnwick.id))
                         .value());

        std::vector<pid_t> starts;
        starts.push_back(StartProgram({Clip("new window 0.flv")}));
        ASSERT_TRUE(ProcessUntil([&] {
            return bus->isServiceRegistered(QString::fromStdString(kTarnwick.id))
                .value();
        }));
        for (int i = 1; i < 3; ++i)
            starts.push_back(StartProgram({Clip("new window " + std::to_string(i) + ".flv")}));
        std::optional<int> end1, end2;
        ASSERT_TRUE(ProcessUntil([&] {
            if (!end1) end1 = Ended(starts[1]);
            if (!end2) end2 = Ended(starts[2]);
            return end1 && end2;
        }));
        EXPECT_EQ(end1, 0);
        EXPECT_EQ(end2, 0);
        // The first of them is the new window and holds the session.
        EXPECT_FALSE(Ended(starts[0]).has_value());
        const QString owner =
            bus->serviceOwner(QString::fromStdString(kTarnwick.id)).value();
        EXPECT_EQ(bus->servicePid(owner).value(), static_cast<uint>(starts[0]));
        EXPECT_EQ(dlg.JobList.GetItemCount(), 1);  // nothing came to the converting window
        // Stopped, this window would take files again, but the new one holds
        // the name until it ends; then this one claims it and serves.
        ClickStartOrStop(dlg);  // Stop
        EXPECT_FALSE(dlg.m_converting);
        QThread::msleep(300);
        QCoreApplication::processEvents();
        EXPECT_EQ(NameHolder(), static_cast<uint>(starts[0]));
        Stop(starts[0]);
        ASSERT_TRUE(ProcessUntil([] { return NameHolder() == static_cast<uint>(getpid()); }))
            << "the idle window never got the name back";
        const std::string clip = Clip("back again.flv");
        EXPECT_EQ(HandOver(clip), 0);
        ASSERT_TRUE(ProcessUntil([&] { return dlg.JobList.GetItemCount() == 2; }));
        app.m_pMainWnd = nullptr;
    });
}

// A window that stopped its run serves later starts again.
TEST(OneWindow, AWindowThatStoppedItsRunTakesFilesAgain) {
    Backend();
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string slow = g_root->path() + "/stopped.flv";
    testutil::WriteFile(slow,
                        "#fake-encoder\nduration 00:01:00.00\nprobe: exit 1\nconvert: hang\n");
    WithWindow([&](CConverterDialog& dlg, QWidget&) {
        fw::CWinApp app;
        app.m_pMainWnd = &dlg;
        ASSERT_TRUE(AddThroughTheWindow(dlg, slow));
        ClickStartOrStop(dlg);
        ASSERT_TRUE(dlg.m_converting);
        ClickStartOrStop(dlg);  // Stop
        ASSERT_FALSE(dlg.m_converting);
        const std::string clip = Clip("after stop.flv");
        EXPECT_EQ(HandOver(clip), 0);
        ASSERT_TRUE(ProcessUntil([&] { return dlg.JobList.GetItemCount() == 2; }));
        EXPECT_EQ(Paths(dlg), (std::vector<std::string>{slow, clip}));
        app.m_pMainWnd = nullptr;
    });
}

// Without a session bus every start opens its own window, as before.
TEST(OneWindow, WithoutASessionBusEachStartKeepsItsOwnWindow) {
    Backend();
    const std::string clip = Clip("alone.flv");
    const pid_t start = StartProgram({clip}, "unix:path=" + g_root->path() + "/no-bus-here");
    ASSERT_GT(start, 0);
    QThread::msleep(2000);
    EXPECT_FALSE(Ended(start).has_value()) << "the start ended instead of showing its window";
    Stop(start);
}
