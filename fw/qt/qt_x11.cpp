// The X11 side of bringing a window forward for a launch: the launcher's
// startup notification sequence (its busy cursor, its "starting" entry) is
// ended for the window that took the launch's files, and the window manager
// is given the launch's time, the moment of the user's click, so that its
// focus-stealing rule lets the window come to the front.
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fw/qt/qt_internal.h"

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace fw::qt::internal {

std::optional<std::uint32_t> LaunchTimeOf(const QByteArray& startupId) {
    // Launchers end the id with "_TIME" and the X server time of the click.
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0) return std::nullopt;
    const QByteArray digits = startupId.mid(at + 5);
    if (digits.isEmpty() || digits.size() > 10) return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    const qulonglong time = digits.toULongLong();
    if (time == 0 || time > 0xffffffffULL) return std::nullopt;
    return static_cast<std::uint32_t>(time);
}

QByteArray StartupRemoveMessage(const QByteArray& startupId) {
    // Printable UTF-8 alone: the id came from another process, and the
    // message is one line that ends in a NUL.
    if (startupId.isEmpty() || startupId.size() > kMaxStartupId ||
        QString::fromUtf8(startupId).toUtf8() != startupId) {
        return {};
    }
    QByteArray message = "remove: ID=\"";
    for (const char c : startupId) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
        if (c == '"' || c == '\\') message += '\\';
        message += c;
    }
    message += '"';
    return message;
}

#if QT_CONFIG(xcb)
namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                    &free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &free);
    return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The window that carries the user time of `window`: its
// _NET_WM_USER_TIME_WINDOW when it names one (Qt's windows do), else itself.
xcb_window_t UserTimeWindowOf(xcb_connection_t* c, xcb_window_t window) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, Atom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                     &free);
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
        xcb_get_property_value_length(reply.get()) == 4) {
        return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
    }
    return window;
}

// Sends `message` and its NUL to every client that watches the root window,
// 20 bytes an event, as startup notification messages go.
void Broadcast(xcb_connection_t* c, xcb_window_t root, const QByteArray& message) {
    // From a window of its own that nobody sees, as the messages' sender.
    const xcb_window_t sender = xcb_generate_id(c);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, sender, root, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
    QByteArray bytes = message;
    bytes.append('\0');
    for (qsizetype at = 0; at < bytes.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = at == 0 ? begin : more;
        const QByteArray chunk = bytes.mid(at, 20);
        std::memcpy(event.data.data8, chunk.constData(), static_cast<std::size_t>(chunk.size()));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(c, sender);
}

}  // namespace
#endif

void EndStartup(QWidget* window, const QString& startupId) {
#if QT_CONFIG(xcb)
    if (window == nullptr || startupId.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* c = x11->connection();
    const QByteArray id = startupId.toUtf8();
    const QByteArray remove = StartupRemoveMessage(id);
    if (remove.isEmpty()) return;
    const auto wid = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = RootOf(c, wid);
    if (root == XCB_WINDOW_NONE) return;
    // The window belongs to this launch (a window manager may match it).
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wid, Atom(c, "_NET_STARTUP_ID"), Atom(c, "UTF8_STRING"), 8,
                        static_cast<uint32_t>(id.size()), id.constData());
    if (const std::optional<std::uint32_t> time = LaunchTimeOf(id)) {
        // The user's last act for this window was the launch, and the
        // window asks to be activated for it, with its time.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, UserTimeWindowOf(c, wid), Atom(c, "_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL, 32, 1, &*time);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = wid;
        event.type = Atom(c, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1;  // from an application
        event.data.data32[1] = *time;
        event.data.data32[2] = XCB_WINDOW_NONE;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    }
    Broadcast(c, root, remove);
    xcb_flush(c);
#else
    (void)window;
    (void)startupId;
#endif
}

}  // namespace fw::qt::internal
