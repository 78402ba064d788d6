// The real window on Qt (offscreen), as laid out: every control where the
// template puts it, captions that fit, radio groups, the title bar on the
// screen, a fixed size.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstdio>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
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
