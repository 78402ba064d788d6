// The channel between starts on Linux: the freedesktop convention of
// single-window programs. The first start owns the program's id as its
// well-known name on the session bus ("org.example.Program") and serves
// org.freedesktop.Application at the id's path ("/org/example/Program"); a
// later start
// with files calls its Open with their file URIs and the activation token
// the launcher gave it. No session bus: every start opens its own window.
#pragma once

#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "fw/identity.h"
#include "fw/instance.h"

namespace fw::qt {

// A local file's URI with every byte of its path kept (percent-encoded), and
// back: nothing for another scheme, another host or a NUL in the path.
QByteArray FileUri(const std::string& path);
std::optional<std::string> PathOfFileUri(QByteArray uri);

class QtInstance : public QObject, protected QDBusContext, public InstanceChannel {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // `identity`: whose session this is; `launchData`: this start's
    // LaunchData, handed on with its files.
    explicit QtInstance(const AppIdentity& identity,
                        std::map<std::string, std::string> launchData = LaunchData());
    ~QtInstance() override;

    // The launcher's tokens of this start, for the window that takes its
    // files: Wayland's activation token and the X11 startup notification id
    // ("activation-token", "desktop-startup-id"), as the environment holds
    // them. Read before the QApplication is made: Qt's X11 platform takes
    // the id out of the environment then.
    static std::map<std::string, std::string> LaunchData();

    void Serve(CDialog* window, Taker taker) override;

    // A start waits for the answer of the window that holds the session as
    // long as that window lives (libdbus's "no time limit"): a call the bus
    // has delivered is never withdrawn, so a start that gave up could not
    // know whether the window took its files all the same. When the window
    // ends without answering, the bus answers for it.
    static constexpr int kHandOverNoTimeLimit = 0x7fffffff;
    // The most paths one offer may carry.
    static constexpr int kMaxFiles = 100000;

public slots:
    // org.freedesktop.Application.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                     const QVariantMap& platformData);

protected:
    // Holds the session's name (and serves the object) when it is free.
    bool Claim() override;
    std::unique_ptr<HandOver> Offer(const std::vector<std::string>& files) override;

private:
    void Release();
    // Refuses the call being served with a D-Bus error.
    void Refuse(const char* why);
    // True when the call being served comes from a process of this user
    // that is still there: the files of a start that ended before its call
    // was served (its user cancelled the wait) are nobody's and not taken.
    bool CallerIsThisUser();
    // Brings the served window to the front, with the caller's token.
    void BringToFront(const QVariantMap& platformData);

    // Claims the session's name once its holder lets it go, while this
    // window takes files and does not hold it.
    void OnNameFreed();

    const QString m_serviceName;  // the program's name on the bus: its id
    const QString m_objectPath;   // where it serves the session
    const QString m_refused;      // the error of a refused offer
    std::map<std::string, std::string> m_launchData;
    bool m_claimed = false;
    std::unique_ptr<QDBusServiceWatcher> m_nameWatcher;
    CDialog* m_window = nullptr;
    Taker m_taker;
};

}  // namespace fw::qt
