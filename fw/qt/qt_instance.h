// The channel between starts on Linux: the freedesktop convention of
// single-window programs. The first start owns the well-known name
// example.quillet.Tarnwick on the session bus and serves
// org.freedesktop.Application at /example/quillet/Tarnwick; a later start
// with files calls its Open with their file URIs and the activation token
// the launcher gave it. No session bus: every start opens its own window.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <string>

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
    QtInstance();
    ~QtInstance() override;

    bool ClaimOrHandOver(const std::vector<std::string>& files) override;
    void Serve(CDialog* window, Taker taker) override;

    static constexpr const char* kServiceName = "example.quillet.Tarnwick";
    static constexpr const char* kObjectPath = "/example/quillet/Tarnwick";
    // How long a start waits for the window that holds the session.
    static constexpr int kHandOverTimeoutMs = 8000;
    // The most paths one offer may carry.
    static constexpr int kMaxFiles = 100000;

public slots:
    // org.freedesktop.Application.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    // Holds the session's name (and serves the object) when it is free.
    bool Claim();
    void Release();
    // Refuses the call being served with a D-Bus error.
    void Refuse(const char* why);
    // True when the call being served comes from a process of this user.
    bool CallerIsThisUser();
    // Brings the served window to the front, with the caller's token.
    void BringToFront(const QVariantMap& platformData);

    bool m_claimed = false;
    CDialog* m_window = nullptr;
    Taker m_taker;
};

}  // namespace fw::qt
