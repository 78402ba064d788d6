// The real window on Qt (offscreen) for assistive technology: every control
// named for screen readers, their actions as the mouse's, a row's note and
// a cut cell's whole text on hover and to screen readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstdio>

#include <QAccessible>
#include <QApplication>
#include <QTableWidget>
#include <QToolTip>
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
