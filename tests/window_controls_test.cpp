// The real window on Qt (offscreen) at work: real controls keep what the
// program and the user set, the question at the end of a run answered
// through the real box, the link on light and dark themes, the About box,
// files dropped on the list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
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
