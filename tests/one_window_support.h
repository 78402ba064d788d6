// The one-window tests' support: the shipped program copied into a folder
// of its own and started (with its own home, offscreen) as the file
// manager starts it, every start ended and waited for by the time its test
// ends, and what the tests watch: the session's name on the bus, message
// boxes, an X server of their own, the windows on it.
#pragma once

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
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/converter_app.h"
#include "fw/qt/qt_backend.h"
#include "res/resources.h"
#include "tests/qt_window_fixture.h"
#include "tests/test_util.h"
#include "ui/converter_dialog.h"

extern char** environ;

namespace onewindow {

using namespace qttest;

// The home folder of the started programs.
inline const std::string& ProgramHome() {
    static testutil::TempDir home;
    return home.path();
}

// The program the tests start: the built one with its encoder file, copied
// into a folder of its own, so that the settings it keeps beside itself
// never land in the build tree (where scripts/run.sh would read them).
inline const std::string& Program() {
    static testutil::TempDir folder;
    static const std::string program = [] {
        const std::filesystem::path built(TANDREL_PROGRAM_PATH);
        for (const char* file : {"tandrel", "ra3Zidoz2.dll"}) {
            std::filesystem::copy_file(built.parent_path() / file,
                                       std::filesystem::path(folder.path()) / file);
        }
        std::filesystem::permissions(folder.path() + "/tandrel", std::filesystem::perms::owner_all);
        return folder.path() + "/tandrel";
    }();
    return program;
}

// An encoder copy anywhere in the started programs' home.
inline bool AnyEncoderCopy() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ProgramHome())) {
        if (entry.path().filename() == "ra3Zidoz2.dll") return true;
    }
    return false;
}

inline void Stop(pid_t pid);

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

inline StartedPrograms& Started() {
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
inline const bool g_endingStartedPrograms = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndStartedPrograms);
    return true;
}();

// Starts the shipped program with `files`, offscreen, with its own home and
// this environment otherwise (`bus`: the session bus address to give it).
inline pid_t StartProgram(const std::vector<std::string>& files, const std::string& bus = "",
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
inline std::optional<int> Ended(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    Started().Forget(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Asks the program to end (it ends in order) and waits until it has.
inline void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    Started().Forget(pid);
}

inline std::string Clip(const std::string& name) {
    const std::string path = g_root->path() + "/" + name;
    testutil::WriteFile(path, "#fake-encoder\nduration 00:00:10.00\nprobe: exit 1\n");
    return path;
}

inline std::vector<std::string> Paths(CConverterDialog& dlg) {
    std::vector<std::string> paths;
    for (int row = 0; row < dlg.JobStore.GetItemCount(); ++row)
        paths.push_back(dlg.JobStore.GetItemText(row, 0));
    return paths;
}

// Adds one file with the Add button and waits until it is measured.
inline bool AddThroughTheWindow(CConverterDialog& dlg, const std::string& file) {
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
inline uint NameHolder() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<QString> owner = bus->serviceOwner(QString::fromStdString(kTarnwick.id));
    if (!owner.isValid()) return 0;
    const QDBusReply<uint> pid = bus->servicePid(owner.value());
    return pid.isValid() ? pid.value() : 0;
}

inline void ClickStartOrStop(CConverterDialog& dlg) {
    qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_START))->click();
}

// Starts the program with `file` and waits until it ended; its status.
inline std::optional<int> HandOver(const std::string& file) {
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
    OpenRecorder()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "recorder")) {}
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
                        const_cast<char*>("3"),    const_cast<char*>("-nolisten"),
                        const_cast<char*>("tcp"),  nullptr};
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

// The first line a shell command printed on `display`, empty when none.
inline std::string OnDisplay(const std::string& display, const std::string& command) {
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
inline std::string WaitingWindow(const std::string& display, std::chrono::seconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    std::string window;
    while ((window = OnDisplay(display, "xdotool search --name '^Tarnwick$'")).empty() &&
           std::chrono::steady_clock::now() < end) {
        QThread::msleep(100);
    }
    return window;
}

// Waits (without serving this process's window) until `start` ended.
inline std::optional<int> EndOf(pid_t start, std::chrono::seconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    std::optional<int> status;
    while (!(status = Ended(start)) && std::chrono::steady_clock::now() < end) QThread::msleep(50);
    return status;
}

}  // namespace onewindow
