// What the parts of the Qt backend share: the window of a dialog, the
// static control that a window object can take over, the backend's data of
// a dialog, and small helpers. Internal to fw/qt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDesktopServices>
#include <QUrl>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QHelpEvent>
#include <QToolTip>
#include <QStyleOptionFocusRect>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fw/qt/qt_backend.h"
#include "fw/wnd.h"
#include "res/resources.h"

namespace fw::qt::internal {

inline const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Delivers one posted framework message per wake event.
class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != kWakeEvent) return QObject::event(e);
        DispatchOnePosted();
        return true;
    }
};

// Dialog base units of a font, as the classic dialog manager computes them:
// the average width of the 52 Latin letters and the line height.
struct BaseUnits {
    int x;
    int y;
};

// Dialog units to pixels as the dialog manager maps them: units × base / 4
// across and units × base / 8 down, rounded to the nearest pixel.
int DluToPixels(int units, int base, int divisor);

BaseUnits BaseUnitsOf(const QFont& font);

struct QtDialog;

// Draws a list's cells as Qt does, and on hover shows a cell's whole text
// when the cell is too narrow for it, with the row's note (if any) below;
// a cell that shows all of its text has the note alone as its tip.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The tip of the cell at `index` as drawn with `option`; empty for none.
    QString TipOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// The top-level window of a dialog. It turns the close box, Escape and Enter
// into the dialog's own messages instead of closing itself, and offers the
// window commands on a right click.
class DialogWindow : public QWidget {
public:
    DialogWindow(CDialog& dialog, QtDialog& data) : m_dialog(dialog), m_data(data) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        m_dialog.SendMessage(WM_CLOSE, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // Files dropped anywhere on the window (the list passes them up).
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    CDialog& m_dialog;
    QtDialog& m_data;
};

struct Column {
    ColumnAlign align;
};

// A static text with an ID: a window object may take it over, and then hears
// of the pointer, of clicks, and chooses the colour of the text.
class StaticWidget : public QLabel {
public:
    StaticWidget(int id, QWidget* parent) : QLabel(parent), m_id(id) {}

    void TakeOver(CWnd* handler) {
        m_handler = handler;
        setMouseTracking(true);
    }
    void SetCaptured(bool captured) { m_captured = captured; }

protected:
    void enterEvent(QEnterEvent* e) override {
        Pointer(e->position().toPoint());
        QLabel::enterEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        Pointer(e->position().toPoint());
        QLabel::mouseMoveEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        // The pointer has gone: the control hears of it while it holds the
        // capture, as a move to a point outside it.
        if (m_handler != nullptr && m_captured) {
            m_handler->SendMessage(WM_MOUSEMOVE, 0, MakePointParam(-1, -1));
        }
        QLabel::leaveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (m_handler != nullptr && e->button() == Qt::LeftButton &&
            rect().contains(e->position().toPoint())) {
            m_handler->SendMessage(
                OCM_COMMAND, static_cast<WPARAM>(m_id) | (WPARAM{STN_CLICKED} << 16), 0);
            return;
        }
        QLabel::mouseReleaseEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        if (m_handler == nullptr) {
            QLabel::paintEvent(e);
            return;
        }
        // The text alone, in the colour the control asks for: the window's
        // own background shows through.
        const auto colour = static_cast<COLORREF>(m_handler->SendMessage(OCM_CTLCOLORSTATIC, 0, 0));
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(QColor(static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)),
                              static_cast<int>(GetBValue(colour))));
        painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
        if (hasFocus()) {
            // Where the keyboard is: the style's focus frame around the text.
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = fontMetrics()
                              .boundingRect(contentsRect(), static_cast<int>(alignment()), text())
                              .adjusted(-1, 0, 1, 0)
                              .intersected(rect());
            option.backgroundColor = palette().color(QPalette::Window);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
    // A text that takes the keyboard (the link) is pressed by Enter or Space
    // as a click presses it.
    void keyPressEvent(QKeyEvent* e) override {
        const int key = e->key();
        if (m_handler != nullptr && !e->isAutoRepeat() &&
            (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            m_handler->SendMessage(OCM_COMMAND,
                                   static_cast<WPARAM>(m_id) | (WPARAM{STN_CLICKED} << 16), 0);
            return;
        }
        QLabel::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QLabel::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLabel::focusOutEvent(e);
        update();
    }

private:
    void Pointer(QPoint p) {
        if (m_handler == nullptr) return;
        m_handler->SendMessage(WM_SETCURSOR, 0, 0);
        m_handler->SendMessage(WM_MOUSEMOVE, 0, MakePointParam(p.x(), p.y()));
    }
    int m_id;
    CWnd* m_handler = nullptr;
    bool m_captured = false;
};

struct QtDialog {
    DialogWindow* window = nullptr;
    QEventLoop* loop = nullptr;
    BaseUnits units{};
    std::map<int, QWidget*> controls;
    std::map<int, std::vector<Column>> columns;  // per list control
    std::vector<std::pair<UINT, std::string>> systemMenu;
    QWidget* firstTabStop = nullptr;
    // The keyboard focus while controls are disabled: the control the user
    // was on (0: none) and where Qt moved the focus from it.
    int focusToGiveBack = 0;
    QPointer<QWidget> focusStandIn;
};

QtDialog* DataOf(CDialog& dialog);
QWidget* WidgetOf(CWnd* wnd);
inline QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }
QIcon ProgramIcon();
// Brings a window to the front for the user's own act elsewhere (a click
// on a notice, a start with files): with the act's activation token, which
// Qt takes from the environment, a Wayland compositor may activate it.
// On X11, the launch's startup notification id ends the launcher's startup
// sequence and gives the window manager the launch's time (see EndStartup).
void BringForward(QWidget* window, const QString& activationToken, const QString& startupId = {});
// Called by BringForward just before it asks for the activation, when set:
// what the environment holds then is what Qt's platform takes (for tests).
std::function<void(QWidget*)>& ActivationWatchForTesting();
// The X server time at the end of a startup notification id ("_TIME" and
// its decimal digits, as launchers end the id), when it has one.
std::optional<std::uint32_t> LaunchTimeOf(const QByteArray& startupId);
// The startup notification message that ends the sequence `startupId`
// ("remove: ID=" and the id quoted); empty for an id that is not one line
// of printable UTF-8 of at most kMaxStartupId bytes.
QByteArray StartupRemoveMessage(const QByteArray& startupId);
constexpr qsizetype kMaxStartupId = 512;
// On X11: ends the launcher's startup sequence `startupId` for `window`
// (the "remove" message), marks the window as that launch's
// (_NET_STARTUP_ID) and, with the launch's time, makes that time the
// window's user time and asks the window manager to activate it with it.
// Elsewhere nothing.
void EndStartup(QWidget* window, const QString& startupId);
// Where a window of `frame` size wanted at `wanted` goes on the work area
// `area`: where it wanted if it fits there, moved in as little as needed
// if it does not; a window larger than the area goes to its top (and
// left) edge, so that its title bar is always on the area.
QPoint PlaceWithin(const QRect& area, const QSize& frame, QPoint wanted);
// The work area (the screen less its panels) of the screen at `point`, or
// of the first screen.
QRect WorkAreaAt(QPoint point);
// A radio button is a tab stop while it is checked, so that each group is
// one stop of the keyboard order: its checked button.
void FollowCheckWithTabStop(QAbstractButton& radio);
// Tells the dialog that control `id` was clicked.
void SendClicked(CDialog& dialog, int id);
// Builds one control of a template into the dialog's window.
QWidget* BuildControl(CDialog& dialog, QtDialog& data, const res::ControlTemplate& c);

template <class T>
T* Ctl(CDialog& d, int id) {
    QtDialog* data = DataOf(d);
    if (data == nullptr) return nullptr;
    const auto it = data->controls.find(id);
    return it == data->controls.end() ? nullptr : qobject_cast<T*>(it->second);
}

}  // namespace fw::qt::internal
