// The real window on Qt (offscreen) at the keyboard: the tab order, arrows
// and mnemonics, leaving the file list, Enter, Escape and the close box,
// the focus given back after the controls were locked, the link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "fw/qt/qt_backend.h"
#include "fw/qt/qt_internal.h"
#include "res/resources.h"
#include "tests/main_window_design.h"
#include "tests/qt_window_fixture.h"
#include "tests/test_util.h"
#include "ui/converter_dialog.h"
#include "ui/link_colours.h"

using namespace qttest;

namespace {

// A key pressed and let go on the control with the focus, as the keyboard
// delivers it (shortcuts included).
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, static_cast<Qt::Key>(key), modifiers);
}

int IdOf(QWidget* w) {
    return w != nullptr && w->objectName().startsWith("ctl_") ? w->objectName().mid(4).toInt() : -1;
}

}  // namespace

// Every control can be reached by Tab from "Add", once each, in the designed
// order, and Shift+Tab goes the same way back. A radio group is one stop,
// its checked button: as the window opens, and after other choices.
TEST(QtWindow, TabReachesEveryControlInTheDesignedOrderAndShiftTabGoesBack) {
    WithWindow([](CConverterDialog& dlg, QWidget& window) {
        window.activateWindow();
        ASSERT_TRUE(ProcessUntil([&] { return window.isActiveWindow(); }));
        const auto control = [&](int id) { return fw::qt::QtBackend::ControlOf(dlg, id); };
        qobject_cast<QAbstractButton*>(control(IDC_DEFAULTSETTINGS))->click();  // channels usable
        ASSERT_TRUE(control(IDC_MONO)->isEnabled());
        const struct {
            std::vector<int> click;
            std::vector<int> checked;
        } states[] = {
            {{}, {IDC_STEREO, IDC_AUTORENAME}},
            {{IDC_MONO, IDC_SKIP}, {IDC_MONO, IDC_SKIP}},
            {{IDC_OVERWRITE}, {IDC_MONO, IDC_OVERWRITE}},
        };
        for (const auto& state : states) {
            for (int id : state.click) qobject_cast<QAbstractButton*>(control(id))->click();
            std::vector<int> designed;
            for (const design::Control& c : design::kMainControls) {
                const bool stop = c.kind == design::Kind::Radio
                                      ? std::count(state.checked.begin(), state.checked.end(), c.id) != 0
                                      : c.tabStop;
                if (stop && !c.hidden) designed.push_back(c.id);
            }
            SCOPED_TRACE(testing::PrintToString(state.checked));
            control(designed.front())->setFocus(Qt::TabFocusReason);
            std::vector<int> forward{IdOf(QApplication::focusWidget())};
            for (std::size_t i = 0; i < designed.size(); ++i) {
                Press(Qt::Key_Tab);
                forward.push_back(IdOf(QApplication::focusWidget()));
            }
            std::vector<int> expected = designed;
            expected.push_back(designed.front());  // round again
            EXPECT_EQ(forward, expected);
            std::vector<int> back{IdOf(QApplication::focusWidget())};
            for (std::size_t i = 0; i < designed.size(); ++i) {
                Press(Qt::Key_Backtab, Qt::ShiftModifier);
                back.push_back(IdOf(QApplication::focusWidget()));
            }
            std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(back, expected);
        }
    });
}

// Inside a radio group the arrows choose (the focus and the check move
// together, and the program hears of it); Tab leaves the group. Each
// mnemonic is its control's alone and chooses it from anywhere.
TEST(QtWindow, ArrowsChooseInARadioGroupAndEachMnemonicReachesItsControl) {
    WithWindow([](CConverterDialog& dlg, QWidget& window) {
        window.activateWindow();
        ASSERT_TRUE(ProcessUntil([&] { return window.isActiveWindow(); }));
        const auto control = [&](int id) { return fw::qt::QtBackend::ControlOf(dlg, id); };
        qobject_cast<QAbstractButton*>(control(IDC_DEFAULTSETTINGS))->click();
        const auto chosen = [&] {
            std::vector<int> ids;
            for (const auto* b : {&dlg.m_radMono, &dlg.m_radStereo, &dlg.m_radAutoRename, &dlg.m_radOverwrite,
                                  &dlg.m_radSkip}) {
                if (b->GetCheck() == fw::BST_CHECKED) ids.push_back(b->GetDlgCtrlID());
            }
            return ids;
        };
        const struct {
            int from, key, lands;
            std::vector<int> chosen;
        } steps[] = {
            {IDC_STEREO, Qt::Key_Left, IDC_MONO, {IDC_MONO, IDC_AUTORENAME}},
            {IDC_MONO, Qt::Key_Right, IDC_STEREO, {IDC_STEREO, IDC_AUTORENAME}},
            {IDC_AUTORENAME, Qt::Key_Right, IDC_OVERWRITE, {IDC_STEREO, IDC_OVERWRITE}},
            {IDC_OVERWRITE, Qt::Key_Right, IDC_SKIP, {IDC_STEREO, IDC_SKIP}},
            {IDC_SKIP, Qt::Key_Tab, IDC_START, {IDC_STEREO, IDC_SKIP}},
            {IDC_STEREO, Qt::Key_Tab, IDC_BITRATE, {IDC_STEREO, IDC_SKIP}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(step.from) + " key " + std::to_string(step.key));
            control(step.from)->setFocus(Qt::TabFocusReason);
            Press(step.key);
            EXPECT_EQ(IdOf(QApplication::focusWidget()), step.lands);
            EXPECT_EQ(chosen(), step.chosen);
        }

        // A radio button's letter is no other control's ("&Clear" and
        // "Start &Converting" share theirs: Alt+C goes from one to the other).
        std::multimap<QChar, const design::Control*> letters;
        for (const design::Control& c : design::kMainControls) {
            const auto at = c.caption.find('&');
            if (c.hidden || at == std::string::npos || at + 1 >= c.caption.size()) continue;
            letters.emplace(QChar(c.caption[at + 1]).toLower(), &c);
        }
        for (const auto& [letter, c] : letters) {
            if (c->kind == design::Kind::Radio) {
                EXPECT_EQ(letters.count(letter), 1u) << c->caption;
            }
        }
        const struct {
            Qt::Key key;
            int lands;
            std::vector<int> chosen;
        } mnemonics[] = {
            {Qt::Key_M, IDC_MONO, {IDC_MONO, IDC_SKIP}},
            {Qt::Key_N, IDC_AUTORENAME, {IDC_MONO, IDC_AUTORENAME}},
            {Qt::Key_O, IDC_OVERWRITE, {IDC_MONO, IDC_OVERWRITE}},
            {Qt::Key_S, IDC_STEREO, {IDC_STEREO, IDC_OVERWRITE}},
            {Qt::Key_P, IDC_SKIP, {IDC_STEREO, IDC_SKIP}},
        };
        for (const auto& m : mnemonics) {
            SCOPED_TRACE(m.lands);
            control(IDC_OUTPUTDIR)->setFocus(Qt::TabFocusReason);
            Press(m.key, Qt::AltModifier);
            // The button is pressed for a moment, then chosen.
            ProcessUntil([&] { return chosen() == m.chosen; });
            EXPECT_EQ(IdOf(QApplication::focusWidget()), m.lands);
            EXPECT_EQ(chosen(), m.chosen);
        }
    });
}

// The file list is one stop of the tab order, as a list view is: Tab and
// Shift+Tab leave it for the next and the previous control (never cell by
// cell around the list, which kept a keyboard user in it); arrows move
// between its rows.
TEST(QtWindow, TabAndShiftTabLeaveTheFileList) {
    WithWindow([](CConverterDialog& dlg, QWidget& window) {
        window.activateWindow();
        ASSERT_TRUE(ProcessUntil([&] { return window.isActiveWindow(); }));
        for (int row = 0; row < 3; ++row) {
            dlg.JobList.InsertItem(row, "clip " + std::to_string(row) + ".flv");
            dlg.JobList.SetItemText(row, 1, "/music/");
            dlg.JobList.SetItemText(row, 2, "Ready");
        }
        auto* list = qobject_cast<QAbstractItemView*>(fw::qt::QtBackend::ControlOf(dlg, IDC_JOBLIST));
        ASSERT_NE(list, nullptr);
        const auto press = [](int key, Qt::KeyboardModifiers modifiers) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QKeyEvent down(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(focused, &down);
            QKeyEvent up(QEvent::KeyRelease, key, modifiers);
            QApplication::sendEvent(QApplication::focusWidget(), &up);
        };
        const struct {
            int key;
            Qt::KeyboardModifiers modifiers;
            int lands;  // the control that has the focus then
        } steps[] = {
            {Qt::Key_Tab, Qt::NoModifier, IDC_REMOVE},
            {Qt::Key_Backtab, Qt::ShiftModifier, IDC_ADD},
            {Qt::Key_Tab, Qt::ShiftModifier, IDC_ADD},
        };
        for (const auto& step : steps) {
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(list->model()->index(0, 0));
            ASSERT_EQ(QApplication::focusWidget(), list);
            press(step.key, step.modifiers);
            EXPECT_EQ(QApplication::focusWidget(), fw::qt::QtBackend::ControlOf(dlg, step.lands))
                << "key " << step.key;
        }
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->model()->index(0, 0));
        press(Qt::Key_Down, Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(list->currentIndex().row(), 1);
    });
}

// The keyboard as a user meets it: Enter presses the focused push button
// (at start-up that is "Add"), and is OK anywhere else; Escape and the close
// box are Cancel. A window that stays open ends with -2 here.
TEST(QtWindow, EnterEscapeAndTheCloseBox) {
    using Action = std::function<void(CConverterDialog&, QWidget&)>;
    const auto key = [](QWidget* w, int k) {
        ASSERT_NE(w, nullptr);
        w->setFocus();
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    const auto control = [](CConverterDialog& d, int id) { return fw::qt::QtBackend::ControlOf(d, id); };
    struct Case {
        const char* name;
        Action action;
        int result;
        std::vector<std::string> opened;
        int fileDialogs;
    } cases[] = {
        {"Enter on Add", [&](CConverterDialog& d, QWidget&) { key(control(d, IDC_ADD), Qt::Key_Return); },
         -2, {}, 1},
        {"Enter on More downloads!",
         [&](CConverterDialog& d, QWidget&) { key(control(d, IDC_MOREDOWNLOADS), Qt::Key_Enter); }, -2,
         {"http://www.quillet.example"}, 0},
        {"Enter in the folder box",
         [&](CConverterDialog& d, QWidget&) { key(control(d, IDC_OUTPUTDIR), Qt::Key_Return); },
         fw::IDOK, {}, 0},
        {"Enter on Default settings",
         [&](CConverterDialog& d, QWidget&) { key(control(d, IDC_DEFAULTSETTINGS), Qt::Key_Return); },
         fw::IDOK, {}, 0},
        {"Escape", [&](CConverterDialog& d, QWidget&) { key(control(d, IDC_ADD), Qt::Key_Escape); },
         fw::IDCANCEL, {}, 0},
        {"close box", [](CConverterDialog&, QWidget& window) { window.close(); }, fw::IDCANCEL, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backend().opened.clear();
        Backend().fileDialogs = 0;
        CConverterDialog dlg;
        QTimer::singleShot(0, [&] {
            c.action(dlg, *fw::qt::QtBackend::WindowOf(dlg));
            if (!dlg.IsEnding()) dlg.EndDialog(-2);  // it stayed open
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(Backend().opened, c.opened);
        EXPECT_EQ(Backend().fileDialogs, c.fileDialogs);
    }
}

// The focus through a probe: Enter on Add disables Add and the controls
// after it; the focus never rests on a disabled control meanwhile, and it
// is back on Add once the file is measured. A user who went elsewhere
// meanwhile keeps the focus there.
TEST(QtWindow, TheFocusComesBackToWhereTheUserWasAfterTheControlsWereLocked) {
    Backend();
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string in = g_root->path() + "/focus.flv";
    testutil::WriteFile(in, "#fake-encoder\nprobe: sleep 300\nduration 00:00:05.00\n");
    for (const bool userMovesOn : {false, true}) {
        SCOPED_TRACE(userMovesOn ? "the user moves on" : "the user waits");
        WithWindow([&](CConverterDialog& dlg, QWidget& window) {
            fw::CWinApp app;
            app.m_pMainWnd = &dlg;
            QWidget* add = fw::qt::QtBackend::ControlOf(dlg, IDC_ADD);
            Backend().chosen.push_back({in});
            add->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(add, &press);
            ASSERT_FALSE(add->isEnabled());
            ASSERT_NE(window.focusWidget(), nullptr);
            EXPECT_TRUE(window.focusWidget()->isEnabled()) << "the focus rests on a disabled control";
            // Elsewhere: a control that stays enabled, other than where the
            // focus was moved to.
            QWidget* elsewhere = nullptr;
            for (const int id : {IDC_JOBLIST, IDC_HELP, IDC_MOREDOWNLOADS}) {
                QWidget* w = fw::qt::QtBackend::ControlOf(dlg, id);
                if (elsewhere == nullptr && w != window.focusWidget() && w->isEnabled() &&
                    w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
                    elsewhere = w;
                }
            }
            ASSERT_NE(elsewhere, nullptr);
            if (userMovesOn) elsewhere->setFocus();
            ASSERT_TRUE(ProcessUntil(
                [&] { return dlg.JobList.GetItemCount() == 1 && add->isEnabled(); }));
            EXPECT_EQ(window.focusWidget(), userMovesOn ? elsewhere : add);
            app.m_pMainWnd = nullptr;
        });
    }
}

// The link is a stop of the keyboard: the focus on it is shown, and Enter
// or Space opens its address as a click does.
TEST(QtWindow, TheLinkTakesTheKeyboardShowsItAndOpensWithEnterOrSpace) {
    WithWindow([](CConverterDialog& dlg, QWidget& window) {
        window.activateWindow();
        ASSERT_TRUE(ProcessUntil([&] { return window.isActiveWindow(); }));
        QWidget* link = fw::qt::QtBackend::ControlOf(dlg, IDC_LINK);
        ASSERT_NE(link, nullptr);
        const QImage unfocused = link->grab().toImage();
        fw::qt::QtBackend::ControlOf(dlg, IDC_EXIT)->setFocus(Qt::TabFocusReason);
        Press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), link);
        EXPECT_NE(link->grab().toImage(), unfocused) << "the focus is not shown";
        for (int key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) Press(key);
        EXPECT_EQ(Backend().opened, std::vector<std::string>(3, "http://www.quillet.example"));
        EXPECT_EQ(dlg.IsEnding(), false);  // Enter on the link is not OK
        Press(Qt::Key_Tab);
        EXPECT_EQ(link->grab().toImage(), unfocused);
        Backend().opened.clear();
    });
}
