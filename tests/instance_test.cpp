// One window for the files a user opens together, on Linux: the shipped
// program started many times with files hands them over the private session
// bus of this test program (started by desktop_services_test.cpp's main) to
// the real Qt window, read through its real widgets; without a session bus
// each start keeps its own window.
#include "fw/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include <xcb/xcb.h>

#include "fw/qt/qt_instance.h"
#include "fw/qt/qt_internal.h"
#include "tests/qt_window_fixture.h"

extern char** environ;

using namespace qttest;

namespace {

// The home folder of the started programs.
const std::string& ProgramHome() {
    static testutil::TempDir home;
    return home.path();
}

// The program the tests start: the built one with its encoder file, copied
// into a folder of its own, so that the settings it keeps beside itself
// never land in the build tree (where scripts/run.sh would read them).
const std::string& Program() {
    static testutil::TempDir folder;
    static const std::string program = [] {
        const std::filesystem::path built(TANDREL_PROGRAM_PATH);
        for (const char* file : {"tandrel", "ra3Zidoz2.dll"}) {
            std::filesystem::copy_file(built.parent_path() / file, std::filesystem::path(folder.path()) / file);
        }
        std::filesystem::permissions(folder.path() + "/tandrel", std::filesystem::perms::owner_all);
        return folder.path() + "/tandrel";
    }();
    return program;
}

// An encoder copy anywhere in the started programs' home.
bool AnyEncoderCopy() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ProgramHome())) {
        if (entry.path().filename() == "ra3Zidoz2.dll") return true;
    }
    return false;
}

void Stop(pid_t pid);

// The programs started and not yet seen to end. What a test left running
// (it failed half-way) is ended, and waited for, when the test ends, and at
// the latest before the folders the programs use go: a program that still
// stores its settings while its folder is removed fails the removal.
class StartedPrograms {
public:
    StartedPrograms() = default;
    StartedPrograms(const StartedPrograms&) = delete;
    StartedPrograms& operator=(const StartedPrograms&) = delete;
    ~StartedPrograms() { EndAll(); }
    void Add(pid_t pid) {
        if (pid > 0) m_pids.insert(pid);
    }
    void Forget(pid_t pid) { m_pids.erase(pid); }
    void EndAll() {
        for (const pid_t pid : std::set<pid_t>(m_pids)) Stop(pid);
    }

private:
    std::set<pid_t> m_pids;
};

StartedPrograms& Started() {
    // Made after the folders, so gone before them.
    (void)ProgramHome();
    (void)Program();
    static StartedPrograms started;
    return started;
}

// A test's programs end with it.
class EndStartedPrograms : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { Started().EndAll(); }
};
[[maybe_unused]] const bool g_endingStartedPrograms = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndStartedPrograms);
    return true;
}();

// Starts the shipped program with `files`, offscreen, with its own home and
// this environment otherwise (`bus`: the session bus address to give it).
pid_t StartProgram(const std::vector<std::string>& files, const std::string& bus = "",
                   const std::vector<std::string>& extraEnv = {}) {
    // (The first of two entries of a name counts.)
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        if (var.rfind("HOME=", 0) == 0 || var.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
            var.rfind("XDG_", 0) == 0 || var.rfind("DESKTOP_STARTUP_ID=", 0) == 0) {
            continue;
        }
        if (!bus.empty() && var.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) continue;
        env.push_back(var);
    }
    env.push_back("HOME=" + ProgramHome());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    if (!bus.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    std::vector<std::string> args = {Program()};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    Started().Add(pid);
    return pid;
}

// The exit status of a program that has ended, or nothing while it runs.
std::optional<int> Ended(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    Started().Forget(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Asks the program to end (it ends in order) and waits until it has.
void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    Started().Forget(pid);
}

std::string Clip(const std::string& name) {
    const std::string path = g_root->path() + "/" + name;
    testutil::WriteFile(path, "#fake-encoder\nduration 00:00:10.00\nprobe: exit 1\n");
    return path;
}

std::vector<std::string> Paths(CConverterDialog& dlg) {
    std::vector<std::string> paths;
    for (int row = 0; row < dlg.JobStore.GetItemCount(); ++row)
        paths.push_back(dlg.JobStore.GetItemText(row, 0));
    return paths;
}

// Adds one file with the Add button and waits until it is measured.
bool AddThroughTheWindow(CConverterDialog& dlg, const std::string& file) {
    Backend().chosen.push_back({file});
    qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_ADD))->click();
    return ProcessUntil(
        [&] { return dlg.JobList.GetItemCount() == 1 && dlg.m_btnStart.IsWindowEnabled(); });
}

// Answers message boxes with OK while it lives, keeping their texts.
class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                box->accept();
            }
        });
        m_timer.start(10);
    }
    std::vector<std::string> texts;

private:
    QTimer m_timer;
};

// The process that holds the session's name, 0 when none does.
uint NameHolder() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<QString> owner =
        bus->serviceOwner(QString::fromStdString(kTarnwick.id));
    if (!owner.isValid()) return 0;
    const QDBusReply<uint> pid = bus->servicePid(owner.value());
    return pid.isValid() ? pid.value() : 0;
}

void ClickStartOrStop(CConverterDialog& dlg) {
    qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_START))->click();
}

// Starts the program with `file` and waits until it ended; its status.
std::optional<int> HandOver(const std::string& file) {
    const pid_t start = StartProgram({file});
    std::optional<int> end;
    ProcessUntil([&] {
        if (!end) end = Ended(start);
        return end.has_value();
    });
    if (!end) Stop(start);
    return end;
}

// Holds the session's name on a connection of its own in place of a window,
// and keeps what each Open call brought.
class OpenRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    OpenRecorder() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "recorder")) {}
    ~OpenRecorder() override {
        m_bus.unregisterObject(QString::fromStdString(kTarnwick.ObjectPath()));
        m_bus.interface()->unregisterService(QString::fromStdString(kTarnwick.id));
        QDBusConnection::disconnectFromBus("recorder");
    }
    bool Claim() {
        return m_bus.registerObject(QString::fromStdString(kTarnwick.ObjectPath()), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.interface()
                       ->registerService(QString::fromStdString(kTarnwick.id),
                                         QDBusConnectionInterface::DontQueueService)
                       .value() == QDBusConnectionInterface::ServiceRegistered;
    }
    std::vector<QVariantMap> platformData;

public slots:
    void Open(const QStringList&, const QVariantMap& data) { platformData.push_back(data); }

private:
    QDBusConnection m_bus;
};

// An X server of the test's own (Qt's X11 platform is the one that takes the
// startup id out of the environment); its display, empty without one.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"),
                        const_cast<char*>("3"), const_cast<char*>("-nolisten"),
                        const_cast<char*>("tcp"), nullptr};
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char number[16] = {};
        std::size_t got = 0;
        for (ssize_t n; got + 1 < sizeof number && (n = read(fds[0], number + got, 1)) == 1 &&
                        number[got] != '\n';) {
            ++got;
        }
        close(fds[0]);
        if (m_pid > 0 && got > 0) display = ":" + std::string(number, got);
    }
    ~XServer() {
        if (m_pid > 0) Stop(m_pid);
    }
    std::string display;

private:
    pid_t m_pid = -1;
};

}  // namespace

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

// The first line a shell command printed on `display`, empty when none.
std::string OnDisplay(const std::string& display, const std::string& command) {
    std::string line;
    if (FILE* p = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256] = {};
        if (std::fgets(buffer, sizeof buffer, p) != nullptr) line = buffer;
        pclose(p);
    }
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// The window a start shows while it waits, once it is there (within
// `time`); empty when it never came.
std::string WaitingWindow(const std::string& display, std::chrono::seconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    std::string window;
    while ((window = OnDisplay(display, "xdotool search --name '^Tarnwick$'")).empty() &&
           std::chrono::steady_clock::now() < end) {
        QThread::msleep(100);
    }
    return window;
}

// Waits (without serving this process's window) until `start` ended.
std::optional<int> EndOf(pid_t start, std::chrono::seconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    std::optional<int> status;
    while (!(status = Ended(start)) && std::chrono::steady_clock::now() < end) QThread::msleep(50);
    return status;
}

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

// A start's file brings the window forward with the start's activation
// token, in place when the window asks to be activated and gone after, so
// that neither the encoder nor a later activation inherits a used one.
TEST(OneWindow, AHandedOverFileBringsTheWindowForwardWithTheStartsToken) {
    Backend();
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string clip = Clip("with token.flv");
    WithWindow([&](CConverterDialog& dlg, QWidget&) {
        fw::CWinApp app;
        app.m_pMainWnd = &dlg;
        ASSERT_TRUE(ProcessUntil([] { return NameHolder() == static_cast<uint>(getpid()); }));
        std::vector<QByteArray> tokens;
        fw::qt::internal::ActivationWatchForTesting() = [&](QWidget*) {
            tokens.push_back(qgetenv("XDG_ACTIVATION_TOKEN"));
        };
        const pid_t start = StartProgram({clip}, "", {"XDG_ACTIVATION_TOKEN=token-of-the-start"});
        std::optional<int> end;
        EXPECT_TRUE(ProcessUntil([&] {
            if (!end) end = Ended(start);
            return end.has_value() && dlg.JobList.GetItemCount() == 1;
        }));
        if (!end) Stop(start);
        fw::qt::internal::ActivationWatchForTesting() = nullptr;
        EXPECT_EQ(end, 0);
        EXPECT_EQ(tokens, std::vector<QByteArray>{"token-of-the-start"});
        EXPECT_TRUE(qgetenv("XDG_ACTIVATION_TOKEN").isEmpty()) << "a used token left behind";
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

// A start on X11 hands its launcher's startup id and activation token on
// with its files, though Qt's X11 platform takes the id out of the
// environment as the program starts.
TEST(OneWindow, AStartHandsOnItsLaunchTokensOnX11) {
    Backend();
    const XServer x;
    if (x.display.empty()) GTEST_SKIP() << "no Xvfb to start";
    fw::GetInstanceChannel().Serve(nullptr, {});  // this process lets the name go
    OpenRecorder recorder;
    ASSERT_TRUE(recorder.Claim());
    const std::string clip = Clip("launched.flv");
    const pid_t start = StartProgram({clip}, "",
                                     {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display,
                                      "DESKTOP_STARTUP_ID=launcher-1234_TIME42",
                                      "XDG_ACTIVATION_TOKEN=token-5678"});
    ASSERT_GT(start, 0);
    std::optional<int> end;
    const bool ended = ProcessUntil([&] {
        if (!end) end = Ended(start);
        return end.has_value();
    });
    if (!ended) Stop(start);
    EXPECT_EQ(end, 0);
    ASSERT_EQ(recorder.platformData.size(), 1u);
    const QVariantMap& data = recorder.platformData[0];
    EXPECT_EQ(data.value("desktop-startup-id").toString().toStdString(), "launcher-1234_TIME42");
    EXPECT_EQ(data.value("activation-token").toString().toStdString(), "token-5678");
}

namespace {

// What a window manager and a launcher watching the root window of an X
// server see: the startup notification messages (reassembled) and the
// requests to activate a window.
class RootWatcher {
public:
    explicit RootWatcher(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(m_c) != 0) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
        m_begin = Atom("_NET_STARTUP_INFO_BEGIN");
        m_more = Atom("_NET_STARTUP_INFO");
        m_active = Atom("_NET_ACTIVE_WINDOW");
    }
    ~RootWatcher() { xcb_disconnect(m_c); }
    bool Connected() const { return m_root != 0; }

    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return atom;
    }
    // A property of `window` as bytes (empty when it has none).
    std::string Property(xcb_window_t window, const char* name) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string value;
        if (reply != nullptr) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return value;
    }
    // Reads what came until `time` has passed.
    void Read(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_c);
            if (event == nullptr) {
                QThread::msleep(20);
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (m->type == m_begin) m_partial[m->window].clear();
                if (m->type == m_begin || m->type == m_more) {
                    std::string& text = m_partial[m->window];
                    const char* bytes = reinterpret_cast<const char*>(m->data.data8);
                    const std::size_t n = strnlen(bytes, 20);
                    text.append(bytes, n);
                    if (n < 20) startupMessages.push_back(text);
                } else if (m->type == m_active) {
                    activations.push_back({m->window, m->data.data32[1]});
                }
            }
            std::free(event);
        }
    }
    std::vector<std::string> startupMessages;
    std::vector<std::pair<xcb_window_t, uint32_t>> activations;  // window, time

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_begin = 0, m_more = 0, m_active = 0;
    std::map<xcb_window_t, std::string> m_partial;
};

}  // namespace

// A startup id's launch time and the message that ends its sequence; an id
// from another process that is not one line of printable UTF-8 ends
// nothing.
TEST(OneWindow, AStartupIdGivesItsLaunchTimeAndItsEndMessage) {
    using fw::qt::internal::LaunchTimeOf;
    const struct {
        const char* id;
        std::optional<std::uint32_t> time;
    } times[] = {
        {"launcher-1234_TIME42", 42u},
        {"a_TIME1_TIME4294967295", 4294967295u},
        {"no time", std::nullopt},
        {"a_TIME", std::nullopt},
        {"a_TIME12x", std::nullopt},
        {"a_TIME4294967296", std::nullopt},
        {"a_TIME0", std::nullopt},
        {"a_TIME-5", std::nullopt},
    };
    for (const auto& c : times) EXPECT_EQ(LaunchTimeOf(c.id), c.time) << c.id;

    using fw::qt::internal::StartupRemoveMessage;
    EXPECT_EQ(StartupRemoveMessage("launcher-1234_TIME42"), "remove: ID=\"launcher-1234_TIME42\"");
    EXPECT_EQ(StartupRemoveMessage("a \"b\" \\c"), "remove: ID=\"a \\\"b\\\" \\\\c\"");
    EXPECT_EQ(StartupRemoveMessage("Grüße_TIME1"), "remove: ID=\"Grüße_TIME1\"");
    for (const QByteArray& refused :
         {QByteArray(), QByteArray("two\nlines"), QByteArray("tab\there"), QByteArray("nul\0x", 5),
          QByteArray("bad \xff utf-8"), QByteArray(fw::qt::internal::kMaxStartupId + 1, 'a')}) {
        EXPECT_EQ(StartupRemoveMessage(refused), QByteArray()) << refused.left(20).toStdString();
    }
}

// A start launched on X11 with a startup id hands its files to the open
// window: that window ends the launcher's startup sequence (the message a
// launcher waits for to stop its busy cursor), takes the launch as its own
// and asks the window manager for the front with the launch's time, which
// its user time then is. Seen on an X server of the test's own, as the
// root window's watchers see it.
TEST(OneWindow, TheWindowThatTakesALaunchsFilesEndsItsStartupAndUsesItsTime) {
    Backend();
    const XServer x;
    if (x.display.empty()) GTEST_SKIP() << "no Xvfb to start";
    RootWatcher root(x.display);
    ASSERT_TRUE(root.Connected());
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    fw::GetInstanceChannel().Serve(nullptr, {});  // this process lets the name go
    const std::vector<std::string> onX = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display};
    const pid_t window = StartProgram({}, "", onX);
    ASSERT_GT(window, 0);
    const bool claimed = ProcessUntil([&] { return NameHolder() == static_cast<uint>(window); });
    std::vector<std::string> launched = onX;
    launched.push_back("DESKTOP_STARTUP_ID=launch \"7\"_TIME4242");
    const pid_t start = claimed ? StartProgram({Clip("launched on x11.flv")}, "", launched) : -1;
    const std::optional<int> end = start > 0 ? EndOf(start, std::chrono::seconds(20)) : std::nullopt;
    if (start > 0 && !end) Stop(start);
    root.Read(std::chrono::milliseconds(1500));
    const std::string windowId = OnDisplay(x.display, "xdotool search --name 'Quillet Tarnwick'");
    struct StopAtEnd {
        pid_t pid;
        ~StopAtEnd() { Stop(pid); }
    } stop{window};
    ASSERT_TRUE(claimed) << "the program's window never held the session";
    EXPECT_EQ(end, 0);
    EXPECT_EQ(root.startupMessages, std::vector<std::string>{"remove: ID=\"launch \\\"7\\\"_TIME4242\""});
    ASSERT_FALSE(windowId.empty());
    const auto wid = static_cast<xcb_window_t>(std::stoul(windowId));
    using Activation = std::pair<xcb_window_t, uint32_t>;
    const Activation last = root.activations.empty() ? Activation{} : root.activations.back();
    EXPECT_EQ(last, (Activation{wid, 4242u})) << root.activations.size() << " activations";
    EXPECT_EQ(root.Property(wid, "_NET_STARTUP_ID"), "launch \"7\"_TIME4242");
    // The user time is on the window Qt names for it, or on the window.
    std::string timeWindow = root.Property(wid, "_NET_WM_USER_TIME_WINDOW");
    xcb_window_t carrier = wid;
    if (timeWindow.size() == 4) std::memcpy(&carrier, timeWindow.data(), 4);
    const std::string time = root.Property(carrier, "_NET_WM_USER_TIME");
    uint32_t userTime = 0;
    if (time.size() == 4) std::memcpy(&userTime, time.data(), 4);
    EXPECT_EQ(userTime, 4242u);
}

#include "instance_test.moc"
