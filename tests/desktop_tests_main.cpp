// The desktop tests' program (desktop_services_test.cpp, the one-window
// tests): a private session bus and an empty system bus of its own for the
// tests, and the steps its tests start it for: offering a file as another
// user, holding the system awake.
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/converter_app.h"
#include "fw/desktop.h"
#include "fw/qt/qt_desktop.h"
#include "tests/desktop_test_support.h"

using namespace desktoptest;

namespace {

// Calls the session window's Open with one file URI as the user "nobody"
// (the process gives up root first) and prints how it was answered:
// "taken", or the error's name. For the test of files from another user.
int OpenAsNobody(int argc, char** argv) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        std::printf("could not become nobody\n");
        return 0;
    }
    QCoreApplication app(argc, argv);
    QDBusMessage open = QDBusMessage::createMethodCall(
        QStringLiteral("example.quillet.Tarnwick"), QStringLiteral("/example/quillet/Tarnwick"),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
    open << QStringList{QString::fromUtf8(argv[2])} << QVariantMap{};
    const QDBusMessage answer = QDBusConnection::sessionBus().call(open, QDBus::Block, 20000);
    std::printf("%s\n", answer.type() == QDBusMessage::ReplyMessage
                            ? "taken"
                            : answer.errorName().toUtf8().constData());
    return 0;
}

// The private buses' settings: a session bus as dbus-daemon's own, except
// that processes of other users may connect too (as on a bus shared with
// them), which the test of files from another user needs.
std::string BusConfig() {
    static const std::string path = [] {
        char name[] = "/tmp/tandrel-bus-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return std::string();
        const std::string config =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:tmpdir=/tmp</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow user=\"*\"/>\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n";
        const bool written = write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
        close(fd);
        return written ? std::string(name) : std::string();
    }();
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open-as-nobody") == 0) return OpenAsNobody(argc, argv);
    // Holding the system awake until killed (for the test above).
    if (argc == 2 && std::strcmp(argv[1], "--hold-awake") == 0) {
        QCoreApplication app(argc, argv);
        fw::qt::QtDesktop desktop(kTarnwick);
        desktop.KeepAwake(true, fw::kKeepAwakeReason);
        std::printf("holding\n");
        std::fflush(stdout);
        return app.exec();
    }
    // A session bus and a system bus of this program's own (an empty one:
    // no logind, nothing of the machine's), unless only the tests are listed.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strstr(argv[i], "gtest_list_tests") != nullptr;
    std::vector<pid_t> daemons;
    if (!listing) {
        for (const char* variable : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
            int out = -1;
            const std::string config = BusConfig();
            const pid_t daemon =
                config.empty() ? -1
                               : Spawn({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork",
                                        "--nopidfile", "--print-address=1"},
                                       out);
            const std::string address = FirstLine(out);
            close(out);
            daemons.push_back(daemon);
            g_busDaemons[variable] = daemon;
            if (daemon <= 0 || address.empty()) {
                std::fprintf(stderr, "no private bus could be started\n");
                for (const pid_t d : daemons) End(d);
                return 1;
            }
            setenv(variable, address.c_str(), 1);
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    for (const pid_t d : daemons) End(d);
    if (!listing) unlink(BusConfig().c_str());
    return result;
}
