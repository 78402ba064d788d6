// Stand-ins for the desktop's services on a private session bus, for tests:
// a notification server, a power-management inhibitor (which, like the
// desktop's, lets go of what a client held when the client leaves the bus),
// and a listener for launcher-entry signals. Each call and signal is one
// line of the log file; "ready" goes to standard output once the names are
// held.
//   desktop_bus_recorder LOG_FILE
#pragma once

#include <QDBusContext>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class Log : public QObject {
    Q_OBJECT
public:
    explicit Log(const QString& path);
    void Line(const QString& text);

public slots:
    void OnLauncherUpdate(const QString& uri, const QVariantMap& properties);
    void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

public:
    QMap<uint, QString> inhibitors;  // cookie -> the client holding it

private:
    QFile m_file;
};

class Notifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Notifications(Log& log) : m_log(log) {}

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);
    // For the test: the user clicks the notice `id`; a server that can hand
    // out an activation token (a Wayland desktop's) sends `token` first.
    void ClickForTest(uint id, const QString& token);

signals:
    void ActivationToken(uint id, const QString& token);
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    Log& m_log;
    uint m_next = 1;
};

class PowerInhibitor : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public:
    explicit PowerInhibitor(Log& log) : m_log(log) {}

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    Log& m_log;
    uint m_next = 41;
};
