// The desktop's services on Linux over D-Bus: the launcher entry's
// progress, the end notice, the inhibitors that keep the system awake.
#include "fw/qt/qt_desktop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "fw/qt/qt_internal.h"

namespace fw::qt {

namespace {

// No call to the desktop waits longer than this for its answer.
constexpr int kCallTimeoutMs = 3000;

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

namespace internal {

std::function<void(QWidget*)>& ActivationWatchForTesting() {
    static std::function<void(QWidget*)> watch;
    return watch;
}

void BringForward(QWidget* window, const QString& activationToken, const QString& startupId) {
    if (window == nullptr) return;
    // Qt takes the token from the environment when it asks for the
    // activation, so it is put there first; once used it goes, so that
    // neither the encoder nor a later activation without a token of its
    // own inherits it.
    if (!activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    if (window->isMinimized()) window->showNormal();
    window->raise();
    if (const auto& watch = ActivationWatchForTesting()) watch(window);
    window->activateWindow();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    // After Qt's own request, whose time (the last event Qt saw) may be
    // older than the launch.
    EndStartup(window, startupId);
}

}  // namespace internal

QtDesktop::QtDesktop(AppIdentity identity)
    : m_identity(std::move(identity)),
      m_entry(QString::fromStdString(m_identity.id)),
      m_launcherUri(QStringLiteral("application://") + m_entry + QStringLiteral(".desktop")) {
    QDBusConnection bus = SessionBus();
    if (bus.isConnected()) {
        // The server sends the token of the click just before the click.
        bus.connect(kNotifications, kNotificationsPath, kNotifications,
                    QStringLiteral("ActivationToken"), this,
                    SLOT(OnActivationToken(uint, QString)));
        bus.connect(kNotifications, kNotificationsPath, kNotifications,
                    QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
        bus.connect(kNotifications, kNotificationsPath, kNotifications,
                    QStringLiteral("NotificationClosed"), this,
                    SLOT(OnNotificationClosed(uint, uint)));
    }
}

QtDesktop::~QtDesktop() {
    // The program ends: nothing of a run stays on the desktop.
    WithdrawNotice();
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
        QString::fromStdString(m_identity.ObjectPath()) + QStringLiteral("/LauncherEntry"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    update << m_launcherUri << properties;
    bus.send(update);
}

void QtDesktop::ShowProgress(CWnd*, int done, int total, RunHealth) {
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

void QtDesktop::RunEnded(CWnd* window, int converted, int incomplete, int failed) {
    QWidget* top = internal::WidgetOf(window);
    if (top != nullptr) top = top->window();
    const bool inFront =
        top != nullptr && top->isVisible() && !top->isMinimized() && top->isActiveWindow();
    if (inFront) return;  // the user sees the end in the window itself
    if (top != nullptr && top != m_noticeWindow) {
        if (m_noticeWindow != nullptr) m_noticeWindow->removeEventFilter(this);
        m_noticeWindow = top;
        top->installEventFilter(this);
        // A notice whose window is gone would bring nothing forward.
        connect(top, &QObject::destroyed, this, &QtDesktop::WithdrawNotice);
    }
    m_urgent = true;
    SendLauncher({{QStringLiteral("urgent"), true}});
    // The window asks for attention itself only where no notice can be
    // shown: GNOME Shell turns a window's demand for attention into a
    // notice of its own ("... is ready"), a second one beside ours.
    const auto alertInstead = [window = QPointer<QWidget>(top)] {
        if (window != nullptr) QApplication::alert(window);
    };
    QDBusConnection bus = SessionBus();
    if (!bus.isConnected()) return alertInstead();
    const RunEndText text = DescribeRunEnd(converted, incomplete, failed);
    // The notice of an earlier run, if still shown, is replaced (replaces_id):
    // one notice per program.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), m_entry},
                            {QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}};
    const QDBusMessage notify =
        Call(kNotifications, kNotificationsPath, kNotifications, QStringLiteral("Notify"),
             {QString::fromStdString(m_identity.name), m_noticeId, m_entry,
              QString::fromStdString(text.title), QString::fromStdString(text.body),
              QStringList{QStringLiteral("default"), QStringLiteral("Show")}, hints, -1});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, alertInstead](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                if (!reply.isError() && reply.value() != 0) {
                    m_noticeId = reply.value();
                    m_activationToken.clear();
                } else {
                    alertInstead();
                }
                w->deleteLater();
            });
}

void QtDesktop::OnActivationToken(uint id, const QString& token) {
    if (id != 0 && id == m_noticeId) m_activationToken = token;
}

void QtDesktop::OnActionInvoked(uint id, const QString& action) {
    // The notice clicked: its window comes to the front, with the click's
    // token where the server sent one (without it a Wayland compositor only
    // marks the window as wanting attention).
    if (id == 0 || id != m_noticeId) return;
    const QString token = std::exchange(m_activationToken, QString());
    if (action != QStringLiteral("default") || m_noticeWindow.isNull()) return;
    internal::BringForward(m_noticeWindow, token);
}

void QtDesktop::OnNotificationClosed(uint id, uint) {
    if (id != 0 && id == m_noticeId) {
        m_noticeId = 0;
        m_activationToken.clear();
    }
}

void QtDesktop::WithdrawNotice() {
    const uint id = std::exchange(m_noticeId, 0u);
    m_activationToken.clear();
    if (id == 0) return;
    QDBusConnection bus = SessionBus();
    if (!bus.isConnected()) return;
    bus.asyncCall(Call(kNotifications, kNotificationsPath, kNotifications,
                       QStringLiteral("CloseNotification"), {id}),
                  kCallTimeoutMs);
}

bool QtDesktop::eventFilter(QObject* watched, QEvent* event) {
    // Once the user looks at the window, the launcher stops asking for it
    // and the notice has done its work.
    if (event->type() == QEvent::WindowActivate && watched == m_noticeWindow) {
        if (m_urgent) {
            m_urgent = false;
            SendLauncher({{QStringLiteral("urgent"), false}});
        }
        WithdrawNotice();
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

namespace {

// The inhibiting services, in the order they are tried: where they are, and
// how a hold is asked for and let go of.
struct InhibitService {
    bool systemBus;
    const char* service;
    const char* path;
    const char* interface;
    const char* release;  // the method that takes the cookie back; none: close the descriptor
};

const InhibitService& ServiceOf(QtDesktop::Inhibitor which) {
    static const InhibitService kPowerManagement{
        false, "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
        "org.freedesktop.PowerManagement.Inhibit", "UnInhibit"};
    static const InhibitService kGnomeSession{false, "org.gnome.SessionManager",
                                              "/org/gnome/SessionManager",
                                              "org.gnome.SessionManager", "Uninhibit"};
    static const InhibitService kLogind{true, "org.freedesktop.login1", "/org/freedesktop/login1",
                                        "org.freedesktop.login1.Manager", nullptr};
    switch (which) {
        case QtDesktop::Inhibitor::PowerManagement:
            return kPowerManagement;
        case QtDesktop::Inhibitor::GnomeSession:
            return kGnomeSession;
        default:
            return kLogind;
    }
}

QtDesktop::Inhibitor NextAfter(QtDesktop::Inhibitor which) {
    using I = QtDesktop::Inhibitor;
    return which == I::PowerManagement ? I::GnomeSession
           : which == I::GnomeSession  ? I::Logind
                                       : I::None;
}

QDBusConnection BusOf(const InhibitService& s) {
    return s.systemBus ? QDBusConnection::systemBus() : SessionBus();
}

QDBusMessage CallOf(const InhibitService& s, const char* method, const QVariantList& arguments) {
    return Call(QString::fromLatin1(s.service), QString::fromLatin1(s.path),
                QString::fromLatin1(s.interface), QString::fromLatin1(method), arguments);
}

}  // namespace

void QtDesktop::TryInhibitor(Inhibitor which, const QString& reason) {
    // Tried in turn until one holds; nothing more once the run has ended.
    for (; which != Inhibitor::None && m_wantAwake; which = NextAfter(which)) {
        const InhibitService& service = ServiceOf(which);
        QDBusConnection bus = BusOf(service);
        if (!bus.isConnected()) continue;
        QVariantList arguments;
        switch (which) {
            case Inhibitor::PowerManagement:
                arguments = {QString::fromStdString(m_identity.name), reason};
                break;
            case Inhibitor::GnomeSession:
                // Flag 4: suspending the session.
                arguments = {m_entry, 0u, reason, 4u};
                break;
            default:
                arguments = {QStringLiteral("sleep"), QString::fromStdString(m_identity.name), reason,
                             QStringLiteral("block")};
                break;
        }
        m_pending = true;
        auto* watcher = new QDBusPendingCallWatcher(
            bus.asyncCall(CallOf(service, "Inhibit", arguments), kCallTimeoutMs), this);
        connect(
            watcher, &QDBusPendingCallWatcher::finished, this,
            [this, which, reason](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                m_pending = false;
                const QDBusMessage answer = w->reply();
                if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
                    TryInhibitor(NextAfter(which), reason);  // this desktop has no such service
                    return;
                }
                m_held = which;
                if (ServiceOf(which).release == nullptr) {
                    m_sleepLock =
                        qdbus_cast<QDBusUnixFileDescriptor>(answer.arguments().constFirst());
                } else {
                    m_cookie = answer.arguments().constFirst().toUInt();
                }
                if (!m_wantAwake) Release();  // the run ended while the request was out
            });
        return;
    }
    // Nothing can keep the system awake here.
}

void QtDesktop::Release() {
    const Inhibitor held = m_held;
    m_held = Inhibitor::None;
    if (held == Inhibitor::None) return;
    const InhibitService& service = ServiceOf(held);
    if (service.release != nullptr) {
        BusOf(service).asyncCall(CallOf(service, service.release, {m_cookie}), kCallTimeoutMs);
    } else {
        m_sleepLock = QDBusUnixFileDescriptor();  // closing the descriptor releases it
    }
    m_cookie = 0;
}

}  // namespace fw::qt
