// One window, on Linux, and the launcher's tokens: the window a start hands
// its files to comes to the front with the start's activation token, and
// on X11 the startup notification id ends the launcher's sequence and gives
// the window its launch time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "fw/instance.h"
#include "fw/qt/qt_instance.h"
#include "fw/qt/qt_internal.h"
#include "tests/one_window_support.h"

using namespace qttest;
using namespace onewindow;

// A start's file brings the window forward with the start's activation
// token, in place when the window asks to be activated and gone after, so
// that neither the encoder nor a later activation inherits a used one.
TEST(OneWindow, AHandedOverFileBringsTheWindowForwardWithTheStartsToken) {
    Backend();
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string clip = Clip("with token.flv");
    WithWindow([&](CConverterDialog& dlg, QWidget&) {
        fw::CWinApp app;
        app.m_pMainWnd = &dlg;
        ASSERT_TRUE(ProcessUntil([] { return NameHolder() == static_cast<uint>(getpid()); }));
        std::vector<QByteArray> tokens;
        fw::qt::internal::ActivationWatchForTesting() = [&](QWidget*) {
            tokens.push_back(qgetenv("XDG_ACTIVATION_TOKEN"));
        };
        const pid_t start = StartProgram({clip}, "", {"XDG_ACTIVATION_TOKEN=token-of-the-start"});
        std::optional<int> end;
        EXPECT_TRUE(ProcessUntil([&] {
            if (!end) end = Ended(start);
            return end.has_value() && dlg.JobList.GetItemCount() == 1;
        }));
        if (!end) Stop(start);
        fw::qt::internal::ActivationWatchForTesting() = nullptr;
        EXPECT_EQ(end, 0);
        EXPECT_EQ(tokens, std::vector<QByteArray>{"token-of-the-start"});
        EXPECT_TRUE(qgetenv("XDG_ACTIVATION_TOKEN").isEmpty()) << "a used token left behind";
        app.m_pMainWnd = nullptr;
    });
}

// A start on X11 hands its launcher's startup id and activation token on
// with its files, though Qt's X11 platform takes the id out of the
// environment as the program starts.
TEST(OneWindow, AStartHandsOnItsLaunchTokensOnX11) {
    Backend();
    const XServer x;
    if (x.display.empty()) GTEST_SKIP() << "no Xvfb to start";
    fw::GetInstanceChannel().Serve(nullptr, {});  // this process lets the name go
    OpenRecorder recorder;
    ASSERT_TRUE(recorder.Claim());
    const std::string clip = Clip("launched.flv");
    const pid_t start = StartProgram({clip}, "",
                                     {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display,
                                      "DESKTOP_STARTUP_ID=launcher-1234_TIME42",
                                      "XDG_ACTIVATION_TOKEN=token-5678"});
    ASSERT_GT(start, 0);
    std::optional<int> end;
    const bool ended = ProcessUntil([&] {
        if (!end) end = Ended(start);
        return end.has_value();
    });
    if (!ended) Stop(start);
    EXPECT_EQ(end, 0);
    ASSERT_EQ(recorder.platformData.size(), 1u);
    const QVariantMap& data = recorder.platformData[0];
    EXPECT_EQ(data.value("desktop-startup-id").toString().toStdString(), "launcher-1234_TIME42");
    EXPECT_EQ(data.value("activation-token").toString().toStdString(), "token-5678");
}

namespace {

// What a window manager and a launcher watching the root window of an X
// server see: the startup notification messages (reassembled) and the
// requests to activate a window.
class RootWatcher {
public:
    explicit RootWatcher(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(m_c) != 0) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
        m_begin = Atom("_NET_STARTUP_INFO_BEGIN");
        m_more = Atom("_NET_STARTUP_INFO");
        m_active = Atom("_NET_ACTIVE_WINDOW");
    }
    ~RootWatcher() { xcb_disconnect(m_c); }
    bool Connected() const { return m_root != 0; }

    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return atom;
    }
    // A property of `window` as bytes (empty when it has none).
    std::string Property(xcb_window_t window, const char* name) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string value;
        if (reply != nullptr) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return value;
    }
    // Reads what came until `time` has passed.
    void Read(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_c);
            if (event == nullptr) {
                QThread::msleep(20);
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (m->type == m_begin) m_partial[m->window].clear();
                if (m->type == m_begin || m->type == m_more) {
                    std::string& text = m_partial[m->window];
                    const char* bytes = reinterpret_cast<const char*>(m->data.data8);
                    const std::size_t n = strnlen(bytes, 20);
                    text.append(bytes, n);
                    if (n < 20) startupMessages.push_back(text);
                } else if (m->type == m_active) {
                    activations.push_back({m->window, m->data.data32[1]});
                }
            }
            std::free(event);
        }
    }
    std::vector<std::string> startupMessages;
    std::vector<std::pair<xcb_window_t, uint32_t>> activations;  // window, time

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_begin = 0, m_more = 0, m_active = 0;
    std::map<xcb_window_t, std::string> m_partial;
};

}  // namespace

// A startup id's launch time and the message that ends its sequence; an id
// from another process that is not one line of printable UTF-8 ends
// nothing.
TEST(OneWindow, AStartupIdGivesItsLaunchTimeAndItsEndMessage) {
    using fw::qt::internal::LaunchTimeOf;
    const struct {
        const char* id;
        std::optional<std::uint32_t> time;
    } times[] = {
        {"launcher-1234_TIME42", 42u},
        {"a_TIME1_TIME4294967295", 4294967295u},
        {"no time", std::nullopt},
        {"a_TIME", std::nullopt},
        {"a_TIME12x", std::nullopt},
        {"a_TIME4294967296", std::nullopt},
        {"a_TIME0", std::nullopt},
        {"a_TIME-5", std::nullopt},
    };
    for (const auto& c : times) EXPECT_EQ(LaunchTimeOf(c.id), c.time) << c.id;

    using fw::qt::internal::StartupRemoveMessage;
    EXPECT_EQ(StartupRemoveMessage("launcher-1234_TIME42"), "remove: ID=\"launcher-1234_TIME42\"");
    EXPECT_EQ(StartupRemoveMessage("a \"b\" \\c"), "remove: ID=\"a \\\"b\\\" \\\\c\"");
    EXPECT_EQ(StartupRemoveMessage("Grüße_TIME1"), "remove: ID=\"Grüße_TIME1\"");
    for (const QByteArray& refused :
         {QByteArray(), QByteArray("two\nlines"), QByteArray("tab\there"), QByteArray("nul\0x", 5),
          QByteArray("bad \xff utf-8"), QByteArray(fw::qt::internal::kMaxStartupId + 1, 'a')}) {
        EXPECT_EQ(StartupRemoveMessage(refused), QByteArray()) << refused.left(20).toStdString();
    }
}

// A start launched on X11 with a startup id hands its files to the open
// window: that window ends the launcher's startup sequence (the message a
// launcher waits for to stop its busy cursor), takes the launch as its own
// and asks the window manager for the front with the launch's time, which
// its user time then is. Seen on an X server of the test's own, as the
// root window's watchers see it.
TEST(OneWindow, TheWindowThatTakesALaunchsFilesEndsItsStartupAndUsesItsTime) {
    Backend();
    const XServer x;
    if (x.display.empty()) GTEST_SKIP() << "no Xvfb to start";
    RootWatcher root(x.display);
    ASSERT_TRUE(root.Connected());
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    fw::GetInstanceChannel().Serve(nullptr, {});  // this process lets the name go
    const std::vector<std::string> onX = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display};
    const pid_t window = StartProgram({}, "", onX);
    ASSERT_GT(window, 0);
    const bool claimed = ProcessUntil([&] { return NameHolder() == static_cast<uint>(window); });
    std::vector<std::string> launched = onX;
    launched.push_back("DESKTOP_STARTUP_ID=launch \"7\"_TIME4242");
    const pid_t start = claimed ? StartProgram({Clip("launched on x11.flv")}, "", launched) : -1;
    const std::optional<int> end = start > 0 ? EndOf(start, std::chrono::seconds(20)) : std::nullopt;
    if (start > 0 && !end) Stop(start);
    root.Read(std::chrono::milliseconds(1500));
    const std::string windowId = OnDisplay(x.display, "xdotool search --name 'Quillet Tarnwick'");
    struct StopAtEnd {
        pid_t pid;
        ~StopAtEnd() { Stop(pid); }
    } stop{window};
    ASSERT_TRUE(claimed) << "the program's window never held the session";
    EXPECT_EQ(end, 0);
    EXPECT_EQ(root.startupMessages, std::vector<std::string>{"remove: ID=\"launch \\\"7\\\"_TIME4242\""});
    ASSERT_FALSE(windowId.empty());
    const auto wid = static_cast<xcb_window_t>(std::stoul(windowId));
    using Activation = std::pair<xcb_window_t, uint32_t>;
    const Activation last = root.activations.empty() ? Activation{} : root.activations.back();
    EXPECT_EQ(last, (Activation{wid, 4242u})) << root.activations.size() << " activations";
    EXPECT_EQ(root.Property(wid, "_NET_STARTUP_ID"), "launch \"7\"_TIME4242");
    // The user time is on the window Qt names for it, or on the window.
    std::string timeWindow = root.Property(wid, "_NET_WM_USER_TIME_WINDOW");
    xcb_window_t carrier = wid;
    if (timeWindow.size() == 4) std::memcpy(&carrier, timeWindow.data(), 4);
    const std::string time = root.Property(carrier, "_NET_WM_USER_TIME");
    uint32_t userTime = 0;
    if (time.size() == 4) std::memcpy(&userTime, time.data(), 4);
    EXPECT_EQ(userTime, 4242u);
}
