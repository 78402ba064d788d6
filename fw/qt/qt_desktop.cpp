#include "fw/qt/qt_desktop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QEvent>
#include <algorithm>
#include <cmath>

#include "fw/qt/qt_internal.h"

namespace fw::qt {

namespace {

// No call to the desktop waits longer than this for its answer.
constexpr int kCallTimeoutMs = 3000;

const QString kLauncherUri = QStringLiteral("application://example.quillet.Tarnwick.desktop");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusConnection SessionBus() {
    return QDBusConnection::sessionBus();
}

QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return call;
}

}  // namespace

QtDesktop::QtDesktop() {
    QDBusConnection bus = SessionBus();
    if (bus.isConnected()) {
        bus.connect(kNotifications, kNotificationsPath, kNotifications,
                    QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
    }
}

QtDesktop::~QtDesktop() {
    // The program ends: nothing of a run stays on the desktop.
    if (m_progressShown || m_urgent) {
        SendLauncher(
            {{QStringLiteral("progress-visible"), false}, {QStringLiteral("urgent"), false}});
    }
    m_wantAwake = false;
    Release();
}

void QtDesktop::SendLauncher(const QVariantMap& properties) {
    QDBusConnection bus = SessionBus();
    if (!bus.isConnected()) return;
    // A signal: nobody answers it, so it never waits.
    QDBusMessage update = QDBusMessage::createSignal(
        QStringLiteral("/example/quillet/Tarnwick/LauncherEntry"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    update << kLauncherUri << properties;
    bus.send(update);
}

void QtDesktop::ShowProgress(CWnd*, int done, int total, bool) {
    const double progress =
        total > 0 ? std::clamp(static_cast<double>(done) / total, 0.0, 1.0) : 0.0;
    // Only changes a dock can show: each tenth of a per cent at most.
    if (m_progressShown && std::abs(progress - m_lastProgress) < 0.001) return;
    m_progressShown = true;
    m_lastProgress = progress;
    SendLauncher(
        {{QStringLiteral("progress"), progress}, {QStringLiteral("progress-visible"), true}});
}

void QtDesktop::ClearProgress(CWnd*) {
    if (!m_progressShown) return;
    m_progressShown = false;
    m_lastProgress = -1;
    SendLauncher({{QStringLiteral("progress-visible"), false}});
}

void QtDesktop::RunEnded(CWnd* window, int converted, int failed) {
    QWidget* top = internal::WidgetOf(window);
    if (top != nullptr) top = top->window();
    const bool inFront =
        top != nullptr && top->isVisible() && !top->isMinimized() && top->isActiveWindow();
    if (inFront) return;  // the user sees the end in the window itself
    if (top != nullptr) {
        m_noticeWindow = top;
        top->installEventFilter(this);
        QApplication::alert(top);
    }
    m_urgent = true;
    SendLauncher({{QStringLiteral("urgent"), true}});
    QDBusConnection bus = SessionBus();
    if (!bus.isConnected()) return;
    const RunEndText text = DescribeRunEnd(converted, failed);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry)},
                            {QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}};
    const QDBusMessage notify =
        Call(kNotifications, kNotificationsPath, kNotifications, QStringLiteral("Notify"),
             {QStringLiteral("Tarnwick"), 0u, QString::fromLatin1(kDesktopEntry),
              QString::fromStdString(text.title), QString::fromStdString(text.body),
              QStringList{QStringLiteral("default"), QStringLiteral("Show")}, hints, -1});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError()) m_noticeId = reply.value();
        w->deleteLater();
    });
}

void QtDesktop::OnActionInvoked(uint id, const QString& action) {
    // The notice clicked: its window comes to the front.
    if (id != m_noticeId || id == 0 || action != QStringLiteral("default") ||
        m_noticeWindow.isNull())
        return;
    m_noticeWindow->showNormal();
    m_noticeWindow->raise();
    m_noticeWindow->activateWindow();
}

bool QtDesktop::eventFilter(QObject* watched, QEvent* event) {
    // Once the user looks at the window, the launcher stops asking for it.
    if (event->type() == QEvent::WindowActivate && watched == m_noticeWindow && m_urgent) {
        m_urgent = false;
        SendLauncher({{QStringLiteral("urgent"), false}});
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- keeping awake

void QtDesktop::KeepAwake(bool on, const std::string& reason) {
    m_wantAwake = on;
    if (!on) {
        if (!m_pending) Release();  // a request still out is released when it is answered
        return;
    }
    if (m_held != Inhibitor::None || m_pending) return;
    TryInhibitor(Inhibitor::PowerManagement, QString::fromStdString(reason));
}

void QtDesktop::TryInhibitor(Inhibitor which, const QString& reason) {
    QDBusConnection bus = which == Inhibitor::Logind ? QDBusConnection::systemBus() : SessionBus();
    if (which == Inhibitor::None || !bus.isConnected()) {
        if (which == Inhibitor::PowerManagement)
            return TryInhibitor(Inhibitor::GnomeSession, reason);
        if (which == Inhibitor::GnomeSession) return TryInhibitor(Inhibitor::Logind, reason);
        m_pending = false;
        return;  // nothing can keep the system awake here
    }
    QDBusMessage request;
    switch (which) {
        case Inhibitor::PowerManagement:
            request = Call(QStringLiteral("org.freedesktop.PowerManagement"),
                           QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                           QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                           QStringLiteral("Inhibit"), {QStringLiteral("Tarnwick"), reason});
            break;
        case Inhibitor::GnomeSession:
            // Flag 4: suspending the session.
            request = Call(QStringLiteral("org.gnome.SessionManager"),
                           QStringLiteral("/org/gnome/SessionManager"),
                           QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"),
                           {QString::fromLatin1(kDesktopEntry), 0u, reason, 4u});
            break;
        case Inhibitor::Logind:
            request = Call(
                QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"),
                {QStringLiteral("sleep"), QStringLiteral("Tarnwick"), reason,
                 QStringLiteral("block")});
            break;
        case Inhibitor::None:
            break;
    }
    m_pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, which, reason](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusMessage answer = w->reply();
                if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
                    // This desktop has no such service: the next one.
                    TryInhibitor(which == Inhibitor::PowerManagement ? Inhibitor::GnomeSession
                                 : which == Inhibitor::GnomeSession  ? Inhibitor::Logind
                                                                     : Inhibitor::None,
                                 reason);
                    return;
                }
                m_pending = false;
                m_held = which;
                if (which == Inhibitor::Logind) {
                    m_sleepLock =
                        qdbus_cast<QDBusUnixFileDescriptor>(answer.arguments().constFirst());
                } else {
                    m_cookie = answer.arguments().constFirst().toUInt();
                }
                if (!m_wantAwake) Release();  // the run ended while the request was out
            });
}

void QtDesktop::Release() {
    const Inhibitor held = m_held;
    m_held = Inhibitor::None;
    switch (held) {
        case Inhibitor::PowerManagement:
            SessionBus().asyncCall(Call(QStringLiteral("org.freedesktop.PowerManagement"),
                                        QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                        QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                                        QStringLiteral("UnInhibit"), {m_cookie}),
                                   kCallTimeoutMs);
            break;
        case Inhibitor::GnomeSession:
            SessionBus().asyncCall(Call(QStringLiteral("org.gnome.SessionManager"),
                                        QStringLiteral("/org/gnome/SessionManager"),
                                        QStringLiteral("org.gnome.SessionManager"),
                                        QStringLiteral("Uninhibit"), {m_cookie}),
                                   kCallTimeoutMs);
            break;
        case Inhibitor::Logind:
            m_sleepLock = QDBusUnixFileDescriptor();  // closing the descriptor releases it
            break;
        case Inhibitor::None:
            break;
    }
    m_cookie = 0;
}

}  // namespace fw::qt
