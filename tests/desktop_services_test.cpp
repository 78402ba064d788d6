// The desktop's services on Linux through the real Qt window and Qt's D-Bus
// module, on a private session bus that this test program starts for
// itself: stand-ins for the notification server and the power-management
// inhibitor (desktop_bus_recorder) log what the program asks of them and the
// launcher-entry signals it sends.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QUrl>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "fw/desktop.h"
#include "fw/qt/qt_desktop.h"
#include "fw/qt/qt_internal.h"
#include "tests/desktop_test_support.h"
#include "tests/qt_window_fixture.h"

extern char** environ;

using namespace desktoptest;
using namespace qttest;
using Lines = std::vector<std::string>;

namespace {

// The stand-in services, for one test.
class BusRecorder {
public:
    BusRecorder() : m_log(m_dir / "bus.log") {
        int out = -1;
        m_pid = Spawn({DESKTOP_BUS_RECORDER_PATH, m_log}, out);
        m_ready = FirstLine(out) == "ready";
        close(out);
    }
    ~BusRecorder() { End(m_pid); }
    bool Ready() const { return m_ready; }
    Lines All() const {
        Lines lines;
        std::istringstream in(testutil::ReadFile(m_log));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    Lines Starting(const std::string& prefix) const {
        Lines found;
        for (const std::string& l : All()) {
            if (l.rfind(prefix, 0) == 0) found.push_back(l);
        }
        return found;
    }
    // Waits (letting Qt run) until a line starts with `prefix`.
    bool WaitFor(const std::string& prefix) const {
        return ProcessUntil([&] { return !Starting(prefix).empty(); });
    }

private:
    testutil::TempDir m_dir;
    std::string m_log;
    pid_t m_pid = -1;
    bool m_ready = false;
};

// The launcher's figures, in order: progress values while shown, "hidden".
Lines LauncherStates(const BusRecorder& bus) {
    Lines states;
    for (const std::string& l :
         bus.Starting("launcher application://example.quillet.Tarnwick.desktop")) {
        if (l.find("progress-visible=false") != std::string::npos) {
            states.push_back("hidden");
        } else if (const auto at = l.find("progress="); at != std::string::npos) {
            states.push_back(l.substr(at + 9, l.find(' ', at) - at - 9));
        }
    }
    return states;
}

// Converts `files` in the open window `dlg` (opened after ShipEncoder), the
// window as `arrange` left it, answering the question at the end with No.
void ConvertIn(CConverterDialog& dlg, QWidget& window, const std::vector<std::string>& files,
               const std::function<void(QWidget&)>& arrange,
               const std::function<void(CConverterDialog&)>& during = {}) {
    const std::string out = g_root->path() + "/out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    CChildProcess::SetStopPacePercentForTesting(0);
    fw::CWinApp app;
    app.m_pMainWnd = &dlg;
    Backend().chosen.push_back(files);
    qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_ADD))->click();
    ASSERT_TRUE(ProcessUntil([&] {
        return dlg.JobList.GetItemCount() == static_cast<int>(files.size()) &&
               dlg.m_btnStart.IsWindowEnabled();
    }));
    qobject_cast<QLineEdit*>(fw::qt::QtBackend::ControlOf(dlg, IDC_OUTPUTDIR))
        ->setText(QString::fromStdString(out));
    arrange(window);
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->accept();
        }
    });
    answerer.start(10);
    qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_START))->click();
    if (during) during(dlg);
    ASSERT_TRUE(ProcessUntil([&] { return !dlg.m_converting; }));
    ProcessUntil([] { return QApplication::activeModalWidget() == nullptr; });
    // The queue is emptied for a next run in the same window.
    qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_CLEAR))->click();
    app.m_pMainWnd = nullptr;
    CChildProcess::SetStopPacePercentForTesting(100);
}

// The same in a window of its own.
void RunThroughTheWindow(const std::vector<std::string>& files,
                         const std::function<void(QWidget&)>& arrange,
                         const std::function<void(CConverterDialog&)>& during = {}) {
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    WithWindow([&](CConverterDialog& dlg, QWidget& window) {
        ConvertIn(dlg, window, files, arrange, during);
    });
}

std::string Clip(const std::string& name, const std::string& body) {
    const std::string path = g_root->path() + "/" + name;
    testutil::WriteFile(path, "#fake-encoder\n" + body);
    return path;
}

}  // namespace

// Minimised: the launcher shows the run's progress rising with the bar and
// hides it at the end, one notification says what came of the run, the
// launcher entry asks for attention, and the system was kept awake for the
// run alone.
TEST(LinuxDesktop, ARunBehindTheUsersBackIsShownOnTheLauncherAndEndsWithOneNotice) {
    Backend();
    BusRecorder bus;
    ASSERT_TRUE(bus.Ready());
    const std::string a =
        Clip("a.flv", "duration 00:00:40.00\nconvert: gap 20\nconvert: progress sec 10 10 3\n");
    const std::string b =
        Clip("b.flv",
             "duration 00:00:40.00\nconvert: gap 20\nconvert: progress sec 10 10 3\n"
             "convert: exit 1\n");
    RunThroughTheWindow({a, b}, [](QWidget& window) { window.showMinimized(); });
    ASSERT_TRUE(bus.WaitFor("notify"));
    ASSERT_TRUE(bus.WaitFor("uninhibit"));
    const Lines states = LauncherStates(bus);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.back(), "hidden");
    std::vector<double> values;
    for (std::size_t i = 0; i + 1 < states.size(); ++i) values.push_back(std::stod(states[i]));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << ::testing::PrintToString(states);
    EXPECT_EQ(values.front(), 0.0);
    EXPECT_EQ(values.back(), 1.0);
    EXPECT_GT(values.size(), 3u);  // the figures of the running files, not only their ends
    EXPECT_EQ(bus.Starting("notify"), Lines{"notify 1|Tarnwick|example.quillet.Tarnwick|Conversion "
                                            "finished|1 file converted, 1 failed."
                                            "|example.quillet.Tarnwick|default,Show"});
    EXPECT_FALSE(bus.Starting("launcher application://example.quillet.Tarnwick.desktop urgent=true")
                     .empty());
    const Lines inhibits = bus.Starting("inhibit");
    ASSERT_EQ(inhibits.size(), 1u);
    EXPECT_EQ(inhibits[0], "inhibit 41|Tarnwick|Converting files");
    EXPECT_EQ(bus.Starting("uninhibit"), Lines{"uninhibit 41"});
}

// In front, the user sees the end in the window: no notice, no call for
// attention; the progress comes and goes all the same.
TEST(LinuxDesktop, WithTheWindowInFrontThereIsNoNotice) {
    Backend();
    BusRecorder bus;
    ASSERT_TRUE(bus.Ready());
    const std::string a = Clip("a.flv", "duration 00:00:10.00\n");
    RunThroughTheWindow({a}, [](QWidget& window) {
        window.showNormal();
        window.activateWindow();
        ProcessUntil([&] { return window.isActiveWindow(); });
        ASSERT_TRUE(window.isActiveWindow());
    });
    ASSERT_TRUE(bus.WaitFor("uninhibit"));
    ProcessUntil(
        [&] { return !LauncherStates(bus).empty() && LauncherStates(bus).back() == "hidden"; });
    EXPECT_EQ(LauncherStates(bus).back(), "hidden");
    EXPECT_TRUE(bus.Starting("notify").empty());
    EXPECT_TRUE(
        bus.Starting("launcher application://example.quillet.Tarnwick.desktop urgent").empty());
}

// The end notice, clicked: the server's activation token (sent just before
// the click) goes with the window's activation, a click without one still
// brings the window back; a second run's notice replaces the first, and a
// notice is withdrawn once the user is back in the window or the window is
// gone, where a late click does nothing.
TEST(LinuxDesktop, TheEndNoticeIsOneClickableAndWithdrawnWhenDone) {
    Backend();
    BusRecorder bus;
    ASSERT_TRUE(bus.Ready());
    const std::string a = Clip("a.flv", "duration 00:00:10.00\n");
    const auto minimise = [](QWidget& window) { window.showMinimized(); };
    const auto click = [](uint id, const QString& token) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ClickForTest"));
        call << id << token;
        QDBusConnection::sessionBus().asyncCall(call);
    };
    const auto count = [&](const std::string& prefix) { return bus.Starting(prefix).size(); };
    qunsetenv("XDG_ACTIVATION_TOKEN");
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    WithWindow([&](CConverterDialog& dlg, QWidget& window) {
        ConvertIn(dlg, window, {a}, minimise);
        ASSERT_TRUE(bus.WaitFor("notify 1|"));
        // Behind the user's back again: the first notice is replaced.
        ConvertIn(dlg, window, {a}, minimise);
        ASSERT_TRUE(ProcessUntil([&] { return count("notify") == 2; }));
        EXPECT_EQ(bus.Starting("replaces"), Lines{"replaces 1"});
        EXPECT_EQ(bus.Starting("notify 1|").size(), 2u) << "a second notice beside the first";
        EXPECT_EQ(count("close"), 0u);

        // Clicked, with the server's token: in place when the window asks to
        // be activated, gone once it has.
        std::vector<QByteArray> tokens;
        fw::qt::internal::ActivationWatchForTesting() = [&](QWidget*) {
            tokens.push_back(qgetenv("XDG_ACTIVATION_TOKEN"));
        };
        click(1, QStringLiteral("token-of-the-click"));
        EXPECT_TRUE(ProcessUntil([&] { return !window.isMinimized(); }));
        EXPECT_EQ(tokens, std::vector<QByteArray>{"token-of-the-click"});
        EXPECT_TRUE(qgetenv("XDG_ACTIVATION_TOKEN").isEmpty()) << "a used token left behind";
        fw::qt::internal::ActivationWatchForTesting() = nullptr;

        // Clicked, without a token: the window comes back all the same.
        ConvertIn(dlg, window, {a}, minimise);
        ASSERT_TRUE(ProcessUntil([&] { return count("notify") == 3; }));
        EXPECT_EQ(count("replaces"), 1u) << "a notice closed by its click is not replaced";
        const uint third = 2;
        EXPECT_EQ(bus.Starting("notify 2|").size(), 1u);
        click(third, QString());
        EXPECT_TRUE(ProcessUntil([&] { return !window.isMinimized(); }));
        EXPECT_TRUE(qgetenv("XDG_ACTIVATION_TOKEN").isEmpty()) << "a token of no click";

        // The user comes back to the window on their own: the notice goes.
        ConvertIn(dlg, window, {a}, minimise);
        ASSERT_TRUE(bus.WaitFor("notify 3|"));
        window.showNormal();
        window.activateWindow();
        EXPECT_TRUE(bus.WaitFor("close 3"));

        // The window closes with a notice out: the notice goes with it.
        ConvertIn(dlg, window, {a}, minimise);
        ASSERT_TRUE(bus.WaitFor("notify 4|"));
    });
    EXPECT_TRUE(bus.WaitFor("close 4"));
    // A click that was on its way: nothing happens, nothing breaks.
    click(4, QStringLiteral("late"));
    ASSERT_TRUE(bus.WaitFor("click 4"));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(qgetenv("XDG_ACTIVATION_TOKEN").isEmpty());
}

// The buses the program talks to are the ones this test started: its calls
// reach no service of the machine (the real logind would take a real hold).
TEST(LinuxDesktop, TheTestsUseOnlyBusesOfTheirOwn) {
    Backend();
    for (const auto& [variable, bus] :
         {std::pair{"DBUS_SESSION_BUS_ADDRESS", QDBusConnection::sessionBus()},
          std::pair{"DBUS_SYSTEM_BUS_ADDRESS", QDBusConnection::systemBus()}}) {
        ASSERT_TRUE(bus.isConnected()) << variable;
        ASSERT_EQ(g_busDaemons.count(variable), 1u) << variable;
        // The bus itself answers as the process that serves it.
        EXPECT_EQ(bus.interface()->servicePid(QStringLiteral("org.freedesktop.DBus")).value(),
                  static_cast<uint>(g_busDaemons[variable]))
            << variable;
    }
}

// Two runs in a row: each takes a hold of its own and lets go of it once; a
// release that kept the hold it let go of would leave the second run
// holding nothing and let go of the first hold twice.
TEST(LinuxDesktop, EachOfTwoRunsInARowHoldsTheSystemAwakeOnItsOwn) {
    Backend();
    BusRecorder bus;
    ASSERT_TRUE(bus.Ready());
    const std::string a = Clip("a.flv", "duration 00:00:10.00\n");
    RunThroughTheWindow({a}, [](QWidget& window) { window.showMinimized(); });
    ASSERT_TRUE(bus.WaitFor("uninhibit"));
    RunThroughTheWindow({a}, [](QWidget& window) { window.showMinimized(); });
    ASSERT_TRUE(ProcessUntil([&] { return bus.Starting("uninhibit").size() >= 2; }));
    QElapsedTimer settle;  // anything late arrives too
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(bus.Starting("inhibit"), (Lines{"inhibit 41|Tarnwick|Converting files",
                                              "inhibit 42|Tarnwick|Converting files"}));
    EXPECT_EQ(bus.Starting("uninhibit"), (Lines{"uninhibit 41", "uninhibit 42"}));
}

// Stopped by the user: the inhibitor is let go, the launcher cleared.
TEST(LinuxDesktop, StopLetsTheSystemSleepAgain) {
    Backend();
    BusRecorder bus;
    ASSERT_TRUE(bus.Ready());
    const std::string a =
        Clip("a.flv", "duration 00:00:10.00\nconvert: output full\nconvert: hang\n");
    RunThroughTheWindow(
        {a}, [](QWidget&) {},
        [&](CConverterDialog& dlg) {
            ASSERT_TRUE(bus.WaitFor("inhibit"));
            qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_START))
                ->click();  // "&Stop"
        });
    ASSERT_TRUE(bus.WaitFor("uninhibit"));
    EXPECT_EQ(bus.Starting("uninhibit"), Lines{"uninhibit 41"});
    EXPECT_EQ(LauncherStates(bus).back(), "hidden");
    EXPECT_TRUE(bus.Starting("notify").empty());
}

// A program that dies holds nothing: the service lets go of its inhibitor
// when it leaves the bus (this test program, started again to hold one and
// killed).
TEST(LinuxDesktop, AKilledProgramKeepsNothingAwake) {
    Backend();
    BusRecorder bus;
    ASSERT_TRUE(bus.Ready());
    int out = -1;
    const pid_t holder = Spawn({SELF_PATH, "--hold-awake"}, out);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(FirstLine(out), "holding");
    close(out);
    ASSERT_TRUE(bus.WaitFor("inhibit"));
    End(holder, SIGKILL);
    ASSERT_TRUE(bus.WaitFor("released-by-exit"));
    EXPECT_EQ(bus.Starting("released-by-exit"), Lines{"released-by-exit 41"});
}

// Without any of the services (nobody owns their names), the program works
// as ever, at once and without a word.
TEST(LinuxDesktop, SilentAndQuickWhereNoServiceIsThere) {
    Backend();
    const std::string a = Clip("a.flv", "duration 00:00:10.00\n");
    QElapsedTimer timer;
    timer.start();
    RunThroughTheWindow({a}, [](QWidget& window) { window.showMinimized(); });
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(testutil::Exists(g_root->path() + "/out/a.mp3"));
}

namespace {

// Takes the addresses the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

}  // namespace

// "Open the output folder" and the link: a folder of any name reaches the
// desktop as a file address of exactly that folder; a web address as it is.
TEST(LinuxDesktop, AFolderOfAnyNameOpensAsThatFolder) {
    Backend();  // (its own OpenDocument records; the backend's is called past it)
    UrlCatcher catcher;
    for (const char* scheme : {"file", "http"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "Open");
    const std::vector<std::string> folders = {"/music/Mp3 Output/", "/music/a #1?/",
                                              "/music/100% live/", "/music/x://y/",
                                              "/music/Grüße %20 ü/"};
    for (const std::string& folder : folders) {
        catcher.urls.clear();
        EXPECT_TRUE(Backend().fw::qt::QtBackend::OpenDocument(folder)) << folder;
        ASSERT_EQ(catcher.urls.size(), 1u) << folder;
        EXPECT_EQ(catcher.urls[0].scheme(), "file") << folder;
        EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), folder);
    }
    catcher.urls.clear();
    EXPECT_TRUE(Backend().fw::qt::QtBackend::OpenDocument("http://www.quillet.example/tarnwick/"));
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0].toString().toStdString(), "http://www.quillet.example/tarnwick/");
    for (const char* scheme : {"file", "http"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

#include "desktop_services_test.moc"
