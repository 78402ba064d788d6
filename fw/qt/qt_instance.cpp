// The channel between starts on Linux, on the session bus: claiming the
// program's name, offering files to its window, serving them there.
#include "fw/qt/qt_instance.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "fw/qt/qt_backend.h"
#include "fw/qt/qt_internal.h"

namespace fw::qt {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");

QVariantMap PlatformData(const std::map<std::string, std::string>& launchData) {
    QVariantMap data;
    for (const auto& [key, value] : launchData)
        data.insert(QString::fromStdString(key), QString::fromStdString(value));
    return data;
}

}  // namespace

QByteArray FileUri(const std::string& path) {
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
}

std::optional<std::string> PathOfFileUri(QByteArray uri) {
    if (!uri.startsWith("file://")) return std::nullopt;  // local files alone
    uri.remove(0, 7);
    if (uri.startsWith("localhost/")) uri.remove(0, 9);
    if (!uri.startsWith('/')) return std::nullopt;  // another host's
    const QByteArray path = QByteArray::fromPercentEncoding(uri);
    if (path.contains('\0')) return std::nullopt;
    return path.toStdString();
}

std::map<std::string, std::string> QtInstance::LaunchData() {
    std::map<std::string, std::string> data;
    for (const auto& [key, variable] :
         {std::pair{"activation-token", "XDG_ACTIVATION_TOKEN"},
          std::pair{"desktop-startup-id", "DESKTOP_STARTUP_ID"}}) {
        if (const QByteArray value = qgetenv(variable); !value.isEmpty())
            data.emplace(key, value.toStdString());
    }
    return data;
}

QtInstance::QtInstance(const AppIdentity& identity, std::map<std::string, std::string> launchData)
    : m_serviceName(QString::fromStdString(identity.id)),
      m_objectPath(QString::fromStdString(identity.ObjectPath())),
      m_refused(m_serviceName + QStringLiteral(".Error.Refused")),
      m_launchData(std::move(launchData)) {}

QtInstance::~QtInstance() {
    m_nameWatcher.reset();
    Release();
}

bool QtInstance::Claim() {
    if (m_claimed) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    // The object first, so that a start that finds the name finds it served.
    if (!bus.registerObject(m_objectPath, this,
                            QDBusConnection::ExportScriptableSlots)) {
        return false;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(m_serviceName,
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    m_claimed = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!m_claimed) bus.unregisterObject(m_objectPath);
    return m_claimed;
}

void QtInstance::Release() {
    if (!m_claimed) return;
    m_claimed = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.unregisterObject(m_objectPath);
    if (bus.interface() != nullptr)
        bus.interface()->unregisterService(m_serviceName);
}

namespace {

// An Open call on its way to the window that holds the session.
class BusHandOver : public HandOver {
public:
    explicit BusHandOver(const QDBusPendingCall& call) : m_watcher(call) {}

    std::optional<bool> Answer() override {
        if (!m_watcher.isFinished()) return std::nullopt;
        // Only "taken" is trusted of the answer: a refusal, or the window's
        // end before its answer, and this start opens its own window (the
        // files are not in that window then).
        return m_watcher.reply().type() == QDBusMessage::ReplyMessage;
    }

    std::optional<bool> WaitFor(std::chrono::milliseconds time) override {
        if (!m_watcher.isFinished()) {
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(&m_watcher, &QDBusPendingCallWatcher::finished, &loop,
                             &QEventLoop::quit);
            timer.start(time);
            loop.exec();
        }
        return Answer();
    }

private:
    QDBusPendingCallWatcher m_watcher;
};

}  // namespace

std::unique_ptr<HandOver> QtInstance::Offer(const std::vector<std::string>& files) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    QStringList uris;
    for (const std::string& f : files) uris << QString::fromLatin1(FileUri(f));
    QDBusMessage open = QDBusMessage::createMethodCall(m_serviceName,
                                                       m_objectPath, kInterface,
                                                       QStringLiteral("Open"));
    open << uris << PlatformData(m_launchData);
    return std::make_unique<BusHandOver>(bus.asyncCall(open, kHandOverNoTimeLimit));
}

void QtInstance::Serve(CDialog* window, Taker taker) {
    m_window = taker ? window : nullptr;
    m_taker = std::move(taker);
    // A window that takes files holds the session's name when it is free; one
    // that cannot (it converts, it closes) lets it go, so that the next start
    // with files becomes the window for them and the ones after it.
    // One that cannot get it (another window holds it) claims it as soon as
    // that window lets it go.
    if (m_taker) {
        if (!Claim() && !m_nameWatcher) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (!bus.isConnected()) return;
            m_nameWatcher = std::make_unique<QDBusServiceWatcher>(
                m_serviceName, bus, QDBusServiceWatcher::WatchForUnregistration);
            connect(m_nameWatcher.get(), &QDBusServiceWatcher::serviceUnregistered, this,
                    &QtInstance::OnNameFreed);
            // (It may have gone between the claim and the watch.)
            OnNameFreed();
        }
    } else {
        Release();
    }
}

void QtInstance::OnNameFreed() {
    // (Called from the watcher's own signal: it goes once that has returned.)
    if (m_taker && Claim() && m_nameWatcher) m_nameWatcher.release()->deleteLater();
}

void QtInstance::Refuse(const char* why) {
    sendErrorReply(m_refused, QString::fromLatin1(why));
}

bool QtInstance::CallerIsThisUser() {
    QDBusConnectionInterface* bus = connection().interface();
    if (bus == nullptr) return false;
    const QDBusReply<uint> uid = bus->serviceUid(message().service());
    return uid.isValid() && uid.value() == ::getuid();
}

void QtInstance::BringToFront(const QVariantMap& platformData) {
    QWidget* widget = m_window != nullptr ? QtBackend::WindowOf(*m_window) : nullptr;
    if (widget == nullptr) return;
    internal::BringForward(widget, platformData.value(QStringLiteral("activation-token")).toString(),
                           platformData.value(QStringLiteral("desktop-startup-id")).toString());
}

void QtInstance::Activate(const QVariantMap& platformData) {
    if (!CallerIsThisUser()) return Refuse("not this user's");
    if (!m_taker) return Refuse("no window takes files now");
    BringToFront(platformData);
}

void QtInstance::Open(const QStringList& uris, const QVariantMap& platformData) {
    if (!CallerIsThisUser()) return Refuse("not this user's");
    if (!m_taker) return Refuse("no window takes files now");
    if (uris.size() > kMaxFiles) return Refuse("too many files");
    std::vector<std::string> paths;
    for (const QString& uri : uris) {
        if (const std::optional<std::string> path = PathOfFileUri(uri.toUtf8()))
            paths.push_back(*path);
    }
    if (!paths.empty() && !m_taker(paths)) return Refuse("the window cannot take files now");
    BringToFront(platformData);
}

void QtInstance::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    Refuse("no actions");
}

}  // namespace fw::qt
