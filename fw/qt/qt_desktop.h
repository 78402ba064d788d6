// The desktop's services on Linux, over the session's D-Bus with Qt's own
// D-Bus module: progress on the program's launcher entry (the Unity
// launcher-entry signal that KDE Plasma's task manager and GNOME's docks
// show), a desktop notification when a run ends while the window is not in
// front (one at a time: the next replaces it, and it is withdrawn when the
// user comes back or the program ends), and the system kept from sleeping
// during a run (the freedesktop power-management inhibition, else GNOME's
// session manager, else logind).
// Every call is asynchronous with a bounded time; where a service or the bus
// itself is missing, nothing happens.
#pragma once

#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "fw/desktop.h"
#include "fw/identity.h"

namespace fw::qt {

class QtDesktop : public QObject, public DesktopServices {
    Q_OBJECT
public:
    // `identity`: whose progress, notices and wish to stay awake these are.
    explicit QtDesktop(AppIdentity identity);
    ~QtDesktop() override;

    void ShowProgress(CWnd* window, int done, int total, RunHealth health) override;
    void ClearProgress(CWnd* window) override;
    void RunEnded(CWnd* window, int converted, int incomplete, int failed) override;
    void KeepAwake(bool on, const std::string& reason) override;

    // The services that can keep the system awake, tried in this order.
    enum class Inhibitor { None, PowerManagement, GnomeSession, Logind };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnActivationToken(uint id, const QString& token);
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    void SendLauncher(const QVariantMap& properties);
    // Takes the end notice off the desktop (the user is back, the window or
    // the program is gone): no notice with a dead action stays behind.
    void WithdrawNotice();
    void TryInhibitor(Inhibitor which, const QString& reason);
    void Release();

    const AppIdentity m_identity;
    const QString m_entry;         // the desktop entry the program is known by
    const QString m_launcherUri;   // its launcher's address
    bool m_progressShown = false;
    double m_lastProgress = -1;
    QPointer<QWidget> m_noticeWindow;  // the window a notice brings to the front
    uint m_noticeId = 0;               // the notice on the desktop, 0 when none
    QString m_activationToken;         // sent for that notice just before its action
    bool m_urgent = false;

    bool m_wantAwake = false;
    bool m_pending = false;  // an inhibit request awaits its answer
    Inhibitor m_held = Inhibitor::None;
    uint m_cookie = 0;
    QDBusUnixFileDescriptor m_sleepLock;  // logind's: released by closing it
};

}  // namespace fw::qt
