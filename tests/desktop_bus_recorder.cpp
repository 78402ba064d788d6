// The desktop services' stand-ins on a private session bus, which log what
// the program asks of them.
#include "tests/desktop_bus_recorder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <cstdio>

Log::Log(const QString& path) : m_file(path) {
    m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void Log::Line(const QString& text) {
    m_file.write(text.toUtf8() + "\n");
    // Another process reads the log while this one runs, so no line may wait in the buffer.
    m_file.flush();
}

void Log::OnLauncherUpdate(const QString& uri, const QVariantMap& properties) {
    QStringList parts{QStringLiteral("launcher"), uri};
    // QVariantMap iterates in key order, so progress=0.5 comes before progress-visible=true
    // whatever order the sender used.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        parts << it.key() + QLatin1Char('=') + it.value().toString();
    }
    Line(parts.join(QLatin1Char(' ')));
}

void Log::OnNameOwnerChanged(const QString& name, const QString& oldOwner,
                             const QString& newOwner) {
    // A client gone: what it held is let go, as the desktop's own services do.
    if (!newOwner.isEmpty() || oldOwner.isEmpty() || name != oldOwner) return;
    // Only a unique name such as :1.7 equals its own old owner, so a client that merely gives up a
    // well-known name keeps its cookies.
    for (auto it = inhibitors.begin(); it != inhibitors.end();) {
        if (it.value() == oldOwner) {
            Line(QStringLiteral("released-by-exit %1").arg(it.key()));
            it = inhibitors.erase(it);
        } else {
            ++it;
        }
    }
}

uint Notifications::Notify(const QString& app, uint replaces, const QString& icon,
                           const QString& summary, const QString& body,
                           const QStringList& actions, const QVariantMap& hints, int) {
    // A notice that replaces another keeps its id.
    if (replaces != 0) m_log.Line(QStringLiteral("replaces %1").arg(replaces));
    // The counter moves only for a new notice: the first gets 1, a call replacing 1 returns 1
    // again, and the next new one gets 2.
    const uint id = replaces != 0 ? replaces : m_next++;
    // The texts go in through one multi-argument arg(), so a "%3" inside a summary or body is not
    // taken for a placeholder.
    m_log.Line(QStringLiteral("notify %1|%2|%3|%4|%5|%6|%7")
                   .arg(id)
                   .arg(app, icon, summary, body,
                        hints.value(QStringLiteral("desktop-entry")).toString(),
                        actions.join(QLatin1Char(','))));
    return id;
}

QStringList Notifications::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void Notifications::CloseNotification(uint id) {
    m_log.Line(QStringLiteral("close %1").arg(id));
    emit NotificationClosed(id, 3);  // closed by a call
}

void Notifications::ClickForTest(uint id, const QString& token) {
    m_log.Line(QStringLiteral("click %1").arg(id));
    // The token goes out before the action, so the client already has it when it handles the
    // click.
    if (!token.isEmpty()) emit ActivationToken(id, token);
    emit ActionInvoked(id, QStringLiteral("default"));
    emit NotificationClosed(id, 2);  // dismissed by the user
}

uint PowerInhibitor::Inhibit(const QString& application, const QString& reason) {
    const uint cookie = m_next++;
    // The caller's unique bus name, which OnNameOwnerChanged later compares with the owner that
    // left.
    m_log.inhibitors.insert(cookie, message().service());
    m_log.Line(QStringLiteral("inhibit %1|%2|%3").arg(cookie).arg(application, reason));
    return cookie;
}

void PowerInhibitor::UnInhibit(uint cookie) {
    // Once removed, the cookie gives no released-by-exit line when its client leaves.
    m_log.inhibitors.remove(cookie);
    m_log.Line(QStringLiteral("uninhibit %1").arg(cookie));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop_bus_recorder LOG_FILE\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    Log log(QString::fromLocal8Bit(argv[1]));
    Notifications notifications(log);
    PowerInhibitor inhibit(log);
    const auto flags = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications, flags);
    bus.registerObject(QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"), &inhibit, flags);
    // Empty service and path match any sender and any object.
    bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                QStringLiteral("Update"), &log, SLOT(OnLauncherUpdate(QString, QVariantMap)));
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), &log,
                SLOT(OnNameOwnerChanged(QString, QString, QString)));
    // The names are claimed after the objects are registered, so whoever sees a name finds its
    // object in place.
    if (!bus.registerService(QStringLiteral("org.freedesktop.Notifications")) ||
        !bus.registerService(QStringLiteral("org.freedesktop.PowerManagement"))) {
        std::fprintf(stderr, "the names are taken\n");
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, and a parent waiting for this line would not get it without
    // the flush.
    std::fflush(stdout);
    return app.exec();
}
