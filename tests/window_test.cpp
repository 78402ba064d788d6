// The real window on Qt (offscreen): layout from the template, captions that
// fit, keyboard order, radio groups, fixed size, names for screen readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstdio>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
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

// Dialog units in pixels, from the window's own font, the way the dialog
// manager maps them: the base units are the average width of the 52 Latin
// letters (rounded) and the font's height; a distance is units × base / 4
// across and units × base / 8 down, rounded to the nearest pixel.
struct Units {
    int x, y;
};

Units UnitsOf(const QWidget& window) {
    const QFontMetrics fm(window.font());
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, fm.height()};
}

int Across(int units, const Units& u) { return (units * u.x + 2) / 4; }
int Down(int units, const Units& u) { return (units * u.y + 4) / 8; }

bool IsKind(QWidget* w, design::Kind kind) {
    using K = design::Kind;
    switch (kind) {
        case K::PushButton: return qobject_cast<QPushButton*>(w) != nullptr;
        case K::ListView: return qobject_cast<QTableWidget*>(w) != nullptr;
        case K::Static: return qobject_cast<QLabel*>(w) != nullptr;
        case K::Edit: return qobject_cast<QLineEdit*>(w) != nullptr;
        case K::Radio: return qobject_cast<QRadioButton*>(w) != nullptr;
        case K::Combo: return qobject_cast<QComboBox*>(w) != nullptr;
        case K::GroupBox: return qobject_cast<QGroupBox*>(w) != nullptr;
        case K::Progress: return qobject_cast<QProgressBar*>(w) != nullptr;
        case K::Check: return qobject_cast<QCheckBox*>(w) != nullptr;
    }
    return false;
}

// The widget of a designed control: by its ID, or (a text or frame without
// one) by what it reads.
QWidget* Find(CConverterDialog& dlg, QWidget& window, const design::Control& c) {
    if (c.id >= 0) return fw::qt::QtBackend::ControlOf(dlg, c.id);
    for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* l = qobject_cast<QLabel*>(child);
        auto* g = qobject_cast<QGroupBox*>(child);
        if ((l && l->text().toStdString() == design::Shown(c.caption)) ||
            (g && g->title().toStdString() == c.caption)) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

TEST(QtWindow, EveryControlAsDesigned) {
    WithWindow([](CConverterDialog& dlg, QWidget& window) {
        const Units u = UnitsOf(window);
        EXPECT_EQ(window.windowTitle().toStdString(), design::kMainWindow.caption);
        EXPECT_EQ(window.size(), QSize(Across(design::kMainWindow.cx, u), Down(design::kMainWindow.cy, u)));
        // The program's own icon, read from the resources at each size.
        for (const int size : {16, 32, 256}) {
            EXPECT_EQ(window.windowIcon().pixmap(size, size).width(), size) << size;
        }
        for (const design::Control& c : design::kMainControls) {
            SCOPED_TRACE(c.id >= 0 ? std::to_string(c.id) : c.caption);
            QWidget* w = Find(dlg, window, c);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(IsKind(w, c.kind)) << w->metaObject()->className();
            EXPECT_EQ(w->x(), Across(c.x, u));
            EXPECT_EQ(w->y(), Down(c.y, u));
            EXPECT_EQ(w->width(), Across(c.cx, u));
            if (c.kind == design::Kind::Combo) {
                EXPECT_LE(w->height(), Down(c.cy, u));  // closed, it is shorter
            } else {
                EXPECT_EQ(w->height(), Down(c.cy, u));
            }
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_EQ(b->text().toStdString(), c.caption);
            }
            EXPECT_EQ(w->isHidden(), c.hidden);
            // What can be seen lies inside the window, whole.
            if (!c.hidden) {
                EXPECT_TRUE(window.rect().contains(w->geometry())) << "outside the window";
            }
        }
        // Nothing more than designed.
        EXPECT_EQ(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
                  static_cast<qsizetype>(design::kMainControls.size()));
    });
}

TEST(QtWindow, EveryCaptionIsFullyVisible) {
    WithWindow([](CConverterDialog&, QWidget& window) {
        for (QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isHidden()) continue;
            const QFontMetrics fm(w->font());
            QString text;
            int extra = 0;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                text = b->text().remove('&');
                const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
                const bool check = !radio && b->isCheckable();
                if (radio || check) {
                    extra = w->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                                          : QStyle::PM_IndicatorWidth) +
                            w->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                          : QStyle::PM_CheckBoxLabelSpacing);
                } else {
                    extra = 8;  // the button's frame
                }
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                text = l->text();
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                text = e->text();
                extra = 6;
            } else {
                continue;
            }
            SCOPED_TRACE(text.toStdString());
            EXPECT_LE(fm.horizontalAdvance(text) + extra, w->width());
            EXPECT_LE(fm.height(), w->height());
        }
    });
}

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

TEST(QtWindow, RadioGroupsExcludeWithinAndNotAcross) {
    WithWindow([](CConverterDialog& dlg, QWidget&) {
        auto button = [&](int id) {
            return qobject_cast<QAbstractButton*>(fw::qt::QtBackend::ControlOf(dlg, id));
        };
        button(IDC_DEFAULTSETTINGS)->click();  // untick: the channel buttons can be used
        EXPECT_TRUE(button(IDC_MONO)->isEnabled());
        button(IDC_MONO)->click();
        EXPECT_TRUE(button(IDC_MONO)->isChecked());
        EXPECT_FALSE(button(IDC_STEREO)->isChecked());
        button(IDC_OVERWRITE)->click();
        EXPECT_TRUE(button(IDC_OVERWRITE)->isChecked());
        EXPECT_FALSE(button(IDC_AUTORENAME)->isChecked());
        EXPECT_FALSE(button(IDC_SKIP)->isChecked());
        EXPECT_TRUE(button(IDC_MONO)->isChecked());  // the other group is untouched
        button(IDC_SKIP)->click();
        EXPECT_FALSE(button(IDC_OVERWRITE)->isChecked());
        EXPECT_EQ(dlg.m_radSkip.GetCheck(), 1);
    });
}

// Where a window goes on the work area: where it wanted if it fits, moved
// in as little as needed if not, and against the top and left edges when
// it is larger than the area, so that its title bar is always on it.
TEST(WindowPlace, TheTitleBarIsAlwaysOnTheWorkArea) {
    using fw::qt::internal::PlaceWithin;
    const struct {
        const char* name;
        QRect area;
        QSize frame;
        QPoint wanted;
        QPoint placed;
    } cases[] = {
        {"fits where it wanted", {0, 0, 1920, 1040}, {600, 700}, {660, 170}, {660, 170}},
        {"taller than the area", {0, 0, 960, 510}, {570, 660}, {195, -75}, {195, 0}},
        {"taller and wider", {0, 0, 683, 354}, {700, 660}, {-8, -153}, {0, 0}},
        {"under a panel at the top", {0, 32, 1093, 582}, {570, 660}, {261, -7}, {261, 32}},
        {"a screen on the left", {-1280, 0, 1280, 984}, {570, 660}, {-925, 162}, {-925, 162}},
        {"past the right and bottom", {0, 0, 1366, 728}, {570, 660}, {1000, 300}, {796, 68}},
        {"past the left edge", {0, 0, 1366, 728}, {300, 200}, {-40, 100}, {0, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceWithin(c.area, c.frame, c.wanted), c.placed) << c.name;
    }
}

// The real window on small screens (Qt's offscreen screens of the sizes a
// desktop at 200 % of 1920×1080 or at 125 % and 150 % of 1366×768 gives):
// its frame's top and left edges are on the screen, and a window that fits
// is wholly on it. Each screen is a run of this test program of
// its own, with that screen.
TEST(QtWindow, OnASmallScreenTheTitleBarIsOnTheScreen) {
    if (std::getenv("TANDREL_SCREEN_CHILD") != nullptr) {
        WithWindow([](CConverterDialog&, QWidget& window) {
            const QRect area = window.screen()->availableGeometry();
            const QRect frame = window.frameGeometry();
            std::printf("screen %dx%d, window %dx%d at %d,%d\n", area.width(), area.height(), frame.width(),
                        frame.height(), frame.x(), frame.y());
            EXPECT_GE(frame.top(), area.top());
            EXPECT_GE(frame.left(), area.left());
            if (frame.width() <= area.width()) {
                EXPECT_LE(frame.right(), area.right());
            }
            if (frame.height() <= area.height()) {
                EXPECT_LE(frame.bottom(), area.bottom());
            }
        });
        return;
    }
    Backend();
    // In the screen's own units, which a scale divides: 1920×1080 at 200 %
    // is 960×540 of them.
    // Text made larger by the font's DPI (what a desktop's text scaling
    // sets) scales the whole window with it, as a display scale does.
    const struct {
        const char* name;
        int width, height;
        int fontDpi;  // 0: the screen's own
        bool fits;
    } screens[] = {
        {"1920x1080 at 100 %", 1920, 1080, 0, true},
        {"1920x1080 at 200 %", 960, 540, 0, false},
        {"1366x768 at 125 %", 1093, 614, 0, true},
        {"1366x768 at 150 %", 911, 512, 0, false},
        {"1920x1080, text at 200 %", 1920, 1080, 192, false},
    };

    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        const std::string config = g_root->path() + "/screen.json";
        testutil::WriteFile(config, "{\"screens\": [{\"name\": \"s\", \"x\": 0, \"y\": 0, \"width\": " +
                                        std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) +
                                        "}]}");
        const std::string log = g_root->path() + "/screen.log";
        const std::string fontDpi = s.fontDpi != 0 ? "QT_FONT_DPI=" + std::to_string(s.fontDpi) + " " : "";
        const std::string command = fontDpi + "TANDREL_SCREEN_CHILD=1 QT_QPA_PLATFORM=offscreen:configfile=" + config +
                                    " /proc/" + std::to_string(::getpid()) +
                                    "/exe --gtest_filter=QtWindow.OnASmallScreenTheTitleBarIsOnTheScreen > " +
                                    log + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << testutil::ReadFile(log);
        const std::string out = testutil::ReadFile(log);
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        // The case is what it says: the window does or does not fit.
        int sw = 0, sh = 0, ww = 0, wh = 0, x = 0, y = 0;
        const auto at = out.find("screen ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "screen %dx%d, window %dx%d at %d,%d", &sw, &sh, &ww, &wh, &x, &y),
                  6);
        EXPECT_EQ(ww <= sw && wh <= sh, s.fits) << out;
    }
}

TEST(QtWindow, CannotBeResized) {
    WithWindow([](CConverterDialog&, QWidget& window) {
        const QSize size = window.size();
        EXPECT_EQ(window.minimumSize(), size);
        EXPECT_EQ(window.maximumSize(), size);
        EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        window.resize(size * 2);
        EXPECT_EQ(window.size(), size);
    });
}

TEST(QtWindow, ScreenReadersHearEveryControlByName) {
    WithWindow([](CConverterDialog& dlg, QWidget&) {
        const std::pair<int, const char*> names[] = {
            {IDC_ADD, "Add Flv File(s)"},    {IDC_START, "Start Converting"},
            {IDC_EXIT, "Exit"},              {IDC_OUTPUTDIR, "Output Directory"},
            {IDC_JOBLIST, "Files"},          {IDC_AUTORENAME, "Auto rename"},
            {IDC_DEFAULTSETTINGS, "Default settings"}, {IDC_PROGRESS, "Progress"},
        };
        for (const auto& [id, name] : names) {
            QAccessibleInterface* a =
                QAccessible::queryAccessibleInterface(fw::qt::QtBackend::ControlOf(dlg, id));
            ASSERT_NE(a, nullptr) << id;
            EXPECT_EQ(a->text(QAccessible::Name).toStdString(), name);
        }
        // The drop-down lists are read with their value and labelled by the
        // text before them.
        for (const auto& [id, label] : {std::pair{IDC_BITRATE, "Bitrate:"}, {IDC_FREQUENCY, "Frequency:"}}) {
            QAccessibleInterface* a =
                QAccessible::queryAccessibleInterface(fw::qt::QtBackend::ControlOf(dlg, id));
            ASSERT_NE(a, nullptr);
            const auto relations = a->relations(QAccessible::Label);
            ASSERT_EQ(relations.size(), 1) << id;
            EXPECT_EQ(relations[0].first->text(QAccessible::Name).toStdString(), label);
        }
        // A caption that changes is read anew.
        dlg.m_btnStart.SetWindowText("&Stop");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(fw::qt::QtBackend::ControlOf(dlg, IDC_START))
                      ->text(QAccessible::Name)
                      .toStdString(),
                  "Stop");
    });
}

// What an assistive technology finds and does: each button shows the role it
// is drawn as, and its actions run the same handlers as a click.
TEST(QtWindow, AssistiveTechnologyActsLikeTheMouse) {
    WithWindow([](CConverterDialog& dlg, QWidget&) {
        const auto access = [&](int id) {
            return QAccessible::queryAccessibleInterface(fw::qt::QtBackend::ControlOf(dlg, id));
        };
        const std::pair<int, QAccessible::Role> roles[] = {
            {IDC_AUTORENAME, QAccessible::RadioButton}, {IDC_OVERWRITE, QAccessible::RadioButton},
            {IDC_SKIP, QAccessible::RadioButton},       {IDC_MONO, QAccessible::RadioButton},
            {IDC_STEREO, QAccessible::RadioButton},     {IDC_DEFAULTSETTINGS, QAccessible::CheckBox},
            {IDC_START, QAccessible::Button},
        };
        for (const auto& [id, role] : roles) {
            ASSERT_NE(access(id), nullptr) << id;
            EXPECT_EQ(access(id)->role(), role) << id;
        }

        // "Default settings" untoggled by its action: the audio settings open.
        QAccessibleActionInterface* box = access(IDC_DEFAULTSETTINGS)->actionInterface();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        box->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(dlg.m_chkDefaultSettings.GetCheck(), fw::BST_UNCHECKED);
        for (int id : {IDC_BITRATE, IDC_FREQUENCY, IDC_MONO, IDC_STEREO}) {
            EXPECT_TRUE(fw::qt::QtBackend::ControlOf(dlg, id)->isEnabled()) << id;
        }
        box->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(dlg.m_chkDefaultSettings.GetCheck(), fw::BST_CHECKED);
        EXPECT_FALSE(fw::qt::QtBackend::ControlOf(dlg, IDC_BITRATE)->isEnabled());

        // A rule chosen through its action is the one chosen, alone.
        access(IDC_OVERWRITE)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(dlg.m_radOverwrite.GetCheck(), 1);
        EXPECT_EQ(dlg.m_radAutoRename.GetCheck(), 0);
        EXPECT_EQ(access(IDC_OVERWRITE)->state().checked, 1u);
    });
}

// Why a row failed: its tool tip, and its description for screen readers.
TEST(QtWindow, ARowNoteIsItsToolTipAndDescription) {
    WithWindow([](CConverterDialog& dlg, QWidget&) {
        dlg.JobList.InsertItem(0, "talk.flv");
        dlg.JobList.SetItemText(0, 2, "Failed");
        dlg.JobList.SetItemNote(0, "Output file #0 does not contain any stream");
        auto* table = qobject_cast<QTableWidget*>(fw::qt::QtBackend::ControlOf(dlg, IDC_JOBLIST));
        ASSERT_NE(table, nullptr);
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(table->item(0, column)->toolTip().toStdString(),
                      "Output file #0 does not contain any stream");
        }
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(table);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->tableInterface(), nullptr);
        QAccessibleInterface* cell = list->tableInterface()->cellAt(0, 2);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), "Failed");
        EXPECT_EQ(cell->text(QAccessible::Description).toStdString(),
                  "Output file #0 does not contain any stream");
        dlg.JobList.SetItemNote(0, "");
        EXPECT_EQ(table->item(0, 2)->toolTip().toStdString(), "");
    });
}

// A cell too narrow for its text shows the whole text on hover (with the
// row's note below, when it has one), and a screen reader reads it whole; a
// cell that shows all of its text has no tip of its own.
TEST(QtWindow, ACutCellShowsItsWholeTextOnHoverAndToScreenReaders) {
    WithWindow([](CConverterDialog& dlg, QWidget& window) {
        window.activateWindow();
        ASSERT_TRUE(ProcessUntil([&] { return window.isActiveWindow(); }));
        const std::string name = "Concert recording " + std::string(177, 'x') + ".flv";
        const std::string folder = "/home/user/Music Archive/" + std::string(130, 'y') + "/";
        ASSERT_EQ(name.size(), 199u);
        dlg.JobList.InsertItem(0, name);
        dlg.JobList.SetItemText(0, 1, folder);
        dlg.JobList.SetItemText(0, 2, "Ready");
        auto* table = qobject_cast<QTableWidget*>(fw::qt::QtBackend::ControlOf(dlg, IDC_JOBLIST));
        ASSERT_NE(table, nullptr);
        const auto hover = [&](int column) {
            QToolTip::hideText();
            ProcessUntil([] { return !QToolTip::isVisible(); });
            const QPoint at = table->visualRect(table->model()->index(0, column)).center();
            QHelpEvent help(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
            QApplication::sendEvent(table->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
        };
        const struct {
            const char* note;
            std::string tips[3];
        } cases[] = {
            {"", {name, folder, ""}},
            {"Written as talk_1.mp3",
             {name + "\nWritten as talk_1.mp3", folder + "\nWritten as talk_1.mp3", "Written as talk_1.mp3"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.note);
            dlg.JobList.SetItemNote(0, c.note);
            for (int column = 0; column < 3; ++column) EXPECT_EQ(hover(column), c.tips[column]) << column;
        }
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(table);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->tableInterface(), nullptr);
        EXPECT_EQ(list->tableInterface()->cellAt(0, 0)->text(QAccessible::Name).toStdString(), name);
        EXPECT_EQ(list->tableInterface()->cellAt(0, 1)->text(QAccessible::Name).toStdString(), folder);
        QToolTip::hideText();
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

// The list, the combo boxes and the progress bar as real widgets.
TEST(QtWindow, RealControlsKeepWhatTheProgramAndTheUserSet) {
    WithWindow([](CConverterDialog& dlg, QWidget&) {
        auto* list = qobject_cast<QTableWidget*>(fw::qt::QtBackend::ControlOf(dlg, IDC_JOBLIST));
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < 5; ++row) {
            const std::string name = "f" + std::to_string(row) + ".flv";
            dlg.JobList.InsertItem(row, name);
            dlg.JobList.SetItemText(row, 2, "Ready");
            dlg.JobStore.InsertItem(row, "/in/" + name);
        }
        EXPECT_EQ(list->rowCount(), 5);
        EXPECT_EQ(list->item(3, 0)->text().toStdString(), "f3.flv");
        EXPECT_EQ(dlg.JobList.GetItemText(4, 2), "Ready");
        // The user selects rows 1 and 3 (with Ctrl) and presses Remove:
        // exactly those go, from both lists.
        list->selectRow(1);
        list->selectionModel()->select(list->model()->index(3, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        EXPECT_EQ(dlg.JobList.GetNextSelected(-1), 1);
        EXPECT_EQ(dlg.JobList.GetNextSelected(1), 3);
        EXPECT_EQ(dlg.JobList.GetNextSelected(3), -1);
        qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_REMOVE))->click();
        std::vector<std::string> left, stored;
        for (int row = 0; row < list->rowCount(); ++row) left.push_back(list->item(row, 0)->text().toStdString());
        for (int row = 0; row < dlg.JobStore.GetItemCount(); ++row) stored.push_back(dlg.JobStore.GetItemText(row, 0));
        EXPECT_EQ(left, (std::vector<std::string>{"f0.flv", "f2.flv", "f4.flv"}));
        EXPECT_EQ(stored, (std::vector<std::string>{"/in/f0.flv", "/in/f2.flv", "/in/f4.flv"}));
        dlg.JobList.DeleteItem(0);
        EXPECT_EQ(list->rowCount(), 2);
        dlg.JobList.DeleteAllItems();
        EXPECT_EQ(list->rowCount(), 0);

        // Combo boxes: what the program chose shows; what the user picks is read.
        auto* bitrate = qobject_cast<QComboBox*>(fw::qt::QtBackend::ControlOf(dlg, IDC_BITRATE));
        ASSERT_NE(bitrate, nullptr);
        EXPECT_EQ(bitrate->count(), 18);
        EXPECT_EQ(bitrate->currentText().toStdString(), "128");
        bitrate->setCurrentIndex(16);
        EXPECT_EQ(dlg.m_cmbBitrate.GetCurSel(), 16);
        EXPECT_EQ(bitrate->itemText(16).toStdString(), "320");
        dlg.m_cmbFrequency.SetCurSel(8);
        EXPECT_EQ(qobject_cast<QComboBox*>(fw::qt::QtBackend::ControlOf(dlg, IDC_FREQUENCY))
                      ->currentText().toStdString(),
                  "44100");

        // The progress bar holds any 32-bit range and position.
        auto* bar = qobject_cast<QProgressBar*>(fw::qt::QtBackend::ControlOf(dlg, IDC_PROGRESS));
        ASSERT_NE(bar, nullptr);
        dlg.m_progress.SetRange32(0, 2'000'000'000);
        dlg.m_progress.SetPos(1'500'000'000);
        EXPECT_EQ(bar->maximum(), 2'000'000'000);
        EXPECT_EQ(bar->value(), 1'500'000'000);
        EXPECT_EQ(bar->minimum(), 0);
    });
}

// A whole run through the real window, with the fake encoder, answering the
// real question box at its end: only Yes opens the output folder.
TEST(QtWindow, TheQuestionAtTheEndOfARunIsAnsweredThroughTheRealBox) {
    Backend();
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string in = g_root->path() + "/talk.flv";
    testutil::WriteFile(in, "#fake-encoder\nduration 00:00:05.00\n");
    const std::string out = g_root->path() + "/out";
    std::filesystem::create_directories(out);
    CChildProcess::SetStopPacePercentForTesting(0);
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        std::filesystem::remove(out + "/talk.mp3");
        std::string question;
        WithWindow([&](CConverterDialog& dlg, QWidget&) {
            fw::CWinApp app;
            app.m_pMainWnd = &dlg;  // engine events go to the main window
            Backend().chosen.push_back({in});
            qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_ADD))->click();
            ASSERT_TRUE(ProcessUntil([&] { return dlg.JobList.GetItemCount() == 1 && dlg.m_btnStart.IsWindowEnabled(); }));
            qobject_cast<QLineEdit*>(fw::qt::QtBackend::ControlOf(dlg, IDC_OUTPUTDIR))->setText(QString::fromStdString(out));
            // Whoever shows a box next gets this answer, through its own button.
            QTimer answerer;
            QObject::connect(&answerer, &QTimer::timeout, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    question = box->text().toStdString();
                    box->button(answer)->click();
                }
            });
            answerer.start(10);
            qobject_cast<QPushButton*>(fw::qt::QtBackend::ControlOf(dlg, IDC_START))->click();
            ASSERT_TRUE(ProcessUntil([&] { return !dlg.m_converting && !question.empty(); }));
            app.m_pMainWnd = nullptr;
        });
        EXPECT_EQ(question, "Task completed! Open the output folder now?");
        EXPECT_EQ(Backend().opened,
                  answer == QMessageBox::Yes ? std::vector<std::string>{out + "/"} : std::vector<std::string>{});
        EXPECT_TRUE(testutil::Exists(out + "/talk.mp3"));
    }
    CChildProcess::SetStopPacePercentForTesting(100);
}

namespace {

// How many pixels of the widget are exactly this colour.
int PixelsOf(QWidget* w, QColor colour) {
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
    }
    return n;
}

// The colour of the link's text as drawn: of its pixels, the one that stands
// out most from the background (the underline is drawn in it, whole).
QColor InkOf(QWidget* w, QColor background) {
    const QImage image = w->grab().toImage();
    QColor ink = background;
    double most = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double contrast = link_colours::ContrastRatio(fw::RGB(c.red(), c.green(), c.blue()),
                                                                fw::RGB(background.red(), background.green(),
                                                                        background.blue()));
            if (contrast > most) {
                most = contrast;
                ink = c;
            }
        }
    }
    return ink;
}

double Contrast(QColor a, QColor b) {
    return link_colours::ContrastRatio(fw::RGB(a.red(), a.green(), a.blue()), fw::RGB(b.red(), b.green(), b.blue()));
}

}  // namespace

// Blue and underlined where blue is readable, red-hued under the pointer,
// both at 4.5:1 at least against the window's background, on a light and on
// a dark theme (Adwaita-dark's colours, where blue has 1.49:1); a click
// opens the address.
TEST(QtWindow, TheLinkIsUnderlinedReadableOnLightAndDarkThemesAndOpensItsAddress) {
    WithWindow([](CConverterDialog& dlg, QWidget& window) {
        QWidget* link = fw::qt::QtBackend::ControlOf(dlg, IDC_LINK);
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
        QPalette dark = window.palette();
        dark.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
        dark.setColor(QPalette::Link, QColor(0x30, 0x8c, 0xc6));
        const struct {
            const char* name;
            QPalette palette;
        } themes[] = {{"light", window.palette()}, {"dark", dark}};
        for (const auto& theme : themes) {
            SCOPED_TRACE(theme.name);
            window.setPalette(theme.palette);
            const QColor background = theme.palette.color(QPalette::Window);
            const QColor normal = InkOf(link, background);
            EXPECT_GE(Contrast(normal, background), 4.5) << normal.name().toStdString();
            EXPECT_GT(normal.blue(), normal.red()) << normal.name().toStdString();
            if (Contrast(Qt::blue, background) >= 4.5) {
                EXPECT_EQ(normal, QColor(Qt::blue));
            }
            // Drawn on the window's own background.
            EXPECT_GT(PixelsOf(link, background), 0);

            const QPointF inside(5, 5);
            QEnterEvent enter(inside, link->mapToGlobal(inside), link->mapToGlobal(inside));
            QApplication::sendEvent(link, &enter);
            EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
            const QColor hover = InkOf(link, background);
            EXPECT_GE(Contrast(hover, background), 4.5) << hover.name().toStdString();
            EXPECT_GT(hover.red(), hover.blue()) << hover.name().toStdString();
            EXPECT_EQ(hover.green(), hover.blue()) << hover.name().toStdString();

            QMouseEvent press(QEvent::MouseButtonPress, inside, link->mapToGlobal(inside),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, inside, link->mapToGlobal(inside),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(link, &press);
            QApplication::sendEvent(link, &release);
            EXPECT_EQ(Backend().opened, std::vector<std::string>{"http://www.quillet.example"});
            Backend().opened.clear();

            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(link, &leave);
            EXPECT_EQ(InkOf(link, background), normal);
        }
    });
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

TEST(QtWindow, AboutBoxOverTheWindowClosesWithEnter) {
    WithWindow([](CConverterDialog& dlg, QWidget& window) {
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QWidget* about = QApplication::activeModalWidget();
            if (about == nullptr) {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->isVisible() && w->windowTitle() == "About") about = w;
                }
            }
            if (about == nullptr) {
                ADD_FAILURE() << "no About box";
                return;
            }
            checked = true;
            EXPECT_EQ(about->windowTitle(), "About");
            EXPECT_LE((about->frameGeometry().center() - window.frameGeometry().center())
                          .manhattanLength(),
                      2);
            QStringList texts;
            for (auto* l : about->findChildren<QLabel*>()) {
                if (!l->text().isEmpty()) texts << l->text();
            }
            EXPECT_TRUE(texts.contains("Tarnwick v1.5"));
            EXPECT_TRUE(texts.contains("Copyright (C) 2026 Quillet"));
            EXPECT_TRUE(texts.contains("www.quillet.example"));
            int icons = 0;
            for (auto* l : about->findChildren<QLabel*>()) icons += !l->pixmap().isNull();
            EXPECT_EQ(icons, 1);
            auto* ok = about->findChild<QPushButton*>("ctl_1");
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->text(), "OK");
            EXPECT_TRUE(ok->isDefault());
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(about, &enter);
        });
        dlg.SendMessage(fw::WM_SYSCOMMAND, IDM_ABOUTBOX, 0);  // runs the About box modally
        EXPECT_TRUE(checked);
        EXPECT_FALSE(dlg.IsEnding());
    });
}

// Files dragged from the file manager and dropped on the list are queued.
TEST(QtWindow, FilesDroppedOnTheListAreQueued) {
    Backend();
    testutil::ShipEncoder(g_root->path(), FAKE_ENCODER_PATH);
    const std::string in = g_root->path() + "/dropped clip.flv";
    testutil::WriteFile(in, "#fake-encoder\nduration 00:00:05.00\n");
    CChildProcess::SetStopPacePercentForTesting(0);
    WithWindow([&](CConverterDialog& dlg, QWidget& window) {
        fw::CWinApp app;
        app.m_pMainWnd = &dlg;  // engine events go to the main window
        auto* list = qobject_cast<QTableWidget*>(fw::qt::QtBackend::ControlOf(dlg, IDC_JOBLIST));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(window.acceptDrops());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(in))});
        // The drag comes over the list; the window takes what the list passes up.
        const QPoint at = list->mapTo(&window, list->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        ASSERT_TRUE(ProcessUntil([&] { return dlg.JobList.GetItemCount() == 1 && dlg.m_btnStart.IsWindowEnabled(); }));
        EXPECT_EQ(list->item(0, 0)->text().toStdString(), "dropped clip.flv");
        app.m_pMainWnd = nullptr;
    });
    CChildProcess::SetStopPacePercentForTesting(100);
}
