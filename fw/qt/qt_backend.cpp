/*
 * Shows the program's dialogs as Qt widgets behind a classic Windows-style message interface.
 * CreateDialogWindow builds a window and its controls from a template, RunModalLoop shows it and
 * runs an event loop until EndModalLoop stops it, and DestroyDialogWindow frees it; in between,
 * the per-dialog state hangs from the dialog's m_backendData. User actions travel from Qt events
 * and signals into SendMessage calls on the dialog, or on the window object that took over a
 * static text. Timer ticks are posted to the framework's queue instead, which wake events and
 * DrainPending empty. The control functions look a widget up by dialog and ID, and a missing
 * widget or one of the wrong kind makes them do nothing or return a neutral value.
 */
#include "fw/qt/qt_backend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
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
#include <QTableWidget>
#include <QTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

#include "fw/wnd.h"
#include "res/resources.h"

namespace fw::qt {

namespace {

// Numbers from QEvent::User upwards are left to applications, so this type cannot be mistaken for
// one of Qt's own.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Delivers one posted framework message per wake event.
class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != kWakeEvent) return QObject::event(e);
        // The result is ignored on purpose: DrainPending can take messages ahead of their wake
        // events, which then find nothing left to deliver.
        DispatchOnePosted();
        return true;
    }
};

// Dialog base units of a font, as the classic dialog manager computes them:
// the average width of the 52 Latin letters and the line height.
struct BaseUnits {
    // Average letter width in pixels; four horizontal dialog units span it.
    int x;
    // Line height in pixels; eight vertical dialog units span it.
    int y;
};

// Dialog units to pixels as the dialog manager maps them: units × base / 4
// across and units × base / 8 down, rounded to the nearest pixel.
int DluToPixels(int units, int base, int divisor) {
    // Adding half the divisor before the integer division does the rounding: 7 units on a base of
    // 6 are 42, and (42 + 2) / 4 gives 11 for the exact 10.5.
    return (units * base + divisor / 2) / divisor;
}

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average width, and the last halving rounds up: 338 pixels for
    // the 52 letters give 13, then (13 + 1) / 2 = 7 for an average of 6.5.
    return {(letters / 26 + 1) / 2, fm.height()};
}

// Declared ahead because the window keeps a reference to it; the handlers that look inside are
// defined after the full type.
struct QtDialog;

// The top-level window of a dialog. It turns the close box, Escape and Enter
// into the dialog's own messages instead of closing itself, and offers the
// window commands on a right click.
class DialogWindow : public QWidget {
public:
    // Both objects are held by reference and must outlive the window, which is why
    // DestroyDialogWindow deletes the window before the data.
    DialogWindow(CDialog& dialog, QtDialog& data) : m_dialog(dialog), m_data(data) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        // An accepted close event would make Qt hide the window at once. Ignoring it leaves the
        // decision to the dialog's WM_CLOSE handling.
        e->ignore();
        m_dialog.SendMessage(WM_CLOSE, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    CDialog& m_dialog;
    QtDialog& m_data;
};

// What has to be remembered of a list column: its cells are created later, on their first write,
// and take their alignment from here.
struct Column {
    ColumnAlign align;
};

// A static text with an ID: a window object may take it over, and then hears
// of the pointer, of clicks, and chooses the colour of the text.
class StaticWidget : public QLabel {
public:
    StaticWidget(int id, QWidget* parent) : QLabel(parent), m_id(id) {}

    void TakeOver(CWnd* handler) {
        // The handler is not owned and is called through this bare pointer, so it has to stay
        // alive for as long as events can reach the label.
        m_handler = handler;
        // Without tracking, Qt reports moves only while a button is held, and the handler would
        // not hear of plain hovering.
        setMouseTracking(true);
    }
    void SetCaptured(bool captured) { m_captured = captured; }

protected:
    void enterEvent(QEnterEvent* e) override {
        // Entering counts as a move too, so the handler learns the position even if the pointer
        // then rests.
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
            // Client coordinates start at 0, so (-1, -1) fails a hit test against the control's
            // area whatever its size.
            m_handler->SendMessage(WM_MOUSEMOVE, 0, MakePointParam(-1, -1));
        }
        QLabel::leaveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A click is a left button released inside the label; dragging off before letting go
        // cancels it, as with a button.
        if (m_handler != nullptr && e->button() == Qt::LeftButton &&
            rect().contains(e->position().toPoint())) {
            // The ID goes in the low 16 bits and the notification code in the high 16, laid out as
            // in a WM_COMMAND.
            m_handler->SendMessage(
                OCM_COMMAND, static_cast<WPARAM>(m_id) | (WPARAM{STN_CLICKED} << 16), 0);
            return;
        }
        QLabel::mouseReleaseEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        // Until a window object takes the label over it paints as an ordinary QLabel.
        if (m_handler == nullptr) {
            QLabel::paintEvent(e);
            return;
        }
        // The text alone, in the colour the control asks for: the window's
        // own background shows through.
        const auto colour = static_cast<COLORREF>(m_handler->SendMessage(OCM_CTLCOLORSTATIC, 0, 0));
        // The colour is asked for anew on each paint, so a handler that changes its mind needs
        // nothing more than a redraw to show it.
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(QColor(static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)),
                              static_cast<int>(GetBValue(colour))));
        // The label's alignment is the sole flag passed: without a mnemonic flag an ampersand is
        // drawn as it stands, and without a wrap flag long lines are not wrapped.
        painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
    }

private:
    void Pointer(QPoint p) {
        if (m_handler == nullptr) return;
        // The cursor message goes ahead of the move, the order in which Windows delivers the two.
        m_handler->SendMessage(WM_SETCURSOR, 0, 0);
        m_handler->SendMessage(WM_MOUSEMOVE, 0, MakePointParam(p.x(), p.y()));
    }
    int m_id;
    // Null until TakeOver; while it is null the label sends no messages.
    CWnd* m_handler = nullptr;
    // Decides just one thing: whether leaveEvent tells the handler that the pointer has gone.
    bool m_captured = false;
};

// Everything the backend keeps for one dialog, from CreateDialogWindow to DestroyDialogWindow. The
// widgets belong to the window through Qt's parent links, so these pointers are not deleted one by
// one.
struct QtDialog {
    DialogWindow* window = nullptr;
    // Points at a local of RunModalLoop and is null whenever that loop is not running.
    QEventLoop* loop = nullptr;
    BaseUnits units{};
    // Controls with an ID of 0 or more; if a template repeats an ID, the later control replaces
    // the earlier one here.
    std::map<int, QWidget*> controls;
    std::map<int, std::vector<Column>> columns;  // per list control
    // Entries in the order they were appended; an ID of 0 stands for a separator.
    std::vector<std::pair<UINT, std::string>> systemMenu;
    // First visible control with a tab stop in template order, or null; RunModalLoop gives it the
    // focus.
    QWidget* firstTabStop = nullptr;
};

void DialogWindow::keyPressEvent(QKeyEvent* e) {
    // Qt hands a key up to the parent when the focused control does not accept it, which is how
    // Escape and Enter pressed in a control arrive here.
    if (e->key() == Qt::Key_Escape) {
        m_dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter on a push button presses that button; anywhere else it is OK.
        // The window's own focus widget: the application's is none while
        // the window is not the active one.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            // Going through click() raises the same signal as the mouse does, and a disabled
            // button ignores it.
            button->click();
        } else {
            m_dialog.SendMessage(WM_COMMAND, IDOK, 0);
        }
        return;
    }
    QWidget::keyPressEvent(e);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* e) {
    if (m_data.systemMenu.empty()) return;
    QMenu menu(this);
    // exec() returns the chosen action, not a number, so this map leads back to the command ID.
    std::map<QAction*, UINT> ids;
    for (const auto& [id, text] : m_data.systemMenu) {
        if (id == 0) {
            // A separator that would come first in the menu is dropped.
            if (!menu.isEmpty()) menu.addSeparator();
        } else {
            ids[menu.addAction(QString::fromUtf8(text.c_str()))] = id;
        }
    }
    QAction* chosen = menu.exec(e->globalPos());
    // A null action means the menu was dismissed. Separators cannot be chosen, so the lookup finds
    // an entry made above.
    if (chosen != nullptr) m_dialog.SendMessage(WM_SYSCOMMAND, ids[chosen], 0);
}

// Null again after DestroyDialogWindow, so callers that may run outside the window's life have to
// check.
QtDialog* DataOf(CDialog& dialog) { return static_cast<QtDialog*>(dialog.m_backendData); }

// Null for a null pointer, for a window object that is not a dialog, and for a dialog without a
// window. Callers pass the result on as a Qt parent, where null means no owner.
QWidget* WidgetOf(CWnd* wnd) {
    auto* dialog = dynamic_cast<CDialog*>(wnd);
    if (dialog == nullptr || dialog->m_backendData == nullptr) return nullptr;
    return DataOf(*dialog)->window;
}

// Converting through c_str() means the text ends at its first NUL.
QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // With several sizes registered Qt can pick a picture close to the size wanted instead of
        // scaling a single one for all uses.
        icon.addFile(QStringLiteral(":/res/icons/tarnwick-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

void SendClicked(CDialog& dialog, int id) {
    // The low 16 bits carry the control's ID and the bits above them the notification code, so a
    // handler can split them as it would on Windows.
    dialog.SendMessage(WM_COMMAND, static_cast<WPARAM>(id) | (WPARAM{BN_CLICKED} << 16), 0);
}

// Builds one control of a template on the window.
QWidget* BuildControl(CDialog& dialog, QtDialog& data, const res::ControlTemplate& c) {
    using K = res::ControlKind;
    // Each control is created as a child of the window, so deleting the window deletes it as well.
    QWidget* parent = data.window;
    const QString caption = QString::fromUtf8(c.caption);
    QWidget* w = nullptr;
    switch (c.kind) {
        case K::PushButton:
        case K::DefPushButton: {
            auto* b = new QPushButton(caption, parent);
            b->setAutoDefault(false);
            // The window is not a QDialog, so this mark does not route Enter to the button from
            // other controls; DialogWindow::keyPressEvent sends IDOK for that, whichever button is
            // marked.
            b->setDefault(c.kind == K::DefPushButton);
            if (c.id >= 0) {
                const int id = c.id;
                // The dialog is captured by reference. The connection ends when the button is
                // deleted, so the dialog has to outlive its window.
                QObject::connect(b, &QPushButton::clicked, [&dialog, id] {
                    // The default push button sends its own ID: OK is the OK command.
                    SendClicked(dialog, id);
                });
            }
            w = b;
            break;
        }
        case K::AutoRadio:
        case K::AutoCheck: {
            QAbstractButton* b = c.kind == K::AutoRadio
                                     ? static_cast<QAbstractButton*>(new QRadioButton(caption, parent))
                                     : new QCheckBox(caption, parent);
            // Exclusion follows the template's groups (a QButtonGroup, which
            // takes precedence); a radio button still says it is one, so
            // screen readers give it its role.
            b->setAutoExclusive(c.kind == K::AutoRadio);
            const int id = c.id;
            const bool radio = c.kind == K::AutoRadio;
            // Every change of state that a user makes (mouse, keyboard, or an
            // assistive technology's toggle action) reaches the handler; a
            // state set by the program does not (see SetCheck), and a radio
            // button reports only being chosen.
            QObject::connect(b, &QAbstractButton::toggled, [&dialog, id, radio](bool checked) {
                // Choosing another radio button toggles two of them: the old one reports false,
                // which is dropped here, and the new one reports true, so the dialog gets one
                // message.
                if (checked || !radio) SendClicked(dialog, id);
            });
            w = b;
            break;
        }
        case K::Static: {
            // Just the texts with an ID get the class that SubclassControl can take over; the
            // others could not be looked up anyway.
            auto* l = c.id >= 0 ? new StaticWidget(c.id, parent) : new QLabel(parent);
            if ((c.flags & res::kNoPrefix) != 0) {
                l->setText(caption);
            } else {
                l->setText(QString::fromUtf8(res::StripMnemonic(c.caption).c_str()));
            }
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = l;
            break;
        }
        case K::Icon: {
            // The picture is set further down, once the size in pixels is known.
            auto* l = new QLabel(parent);
            w = l;
            break;
        }
        case K::Edit: {
            auto* e = new QLineEdit(parent);
            e->setFrame((c.flags & res::kBorder) != 0);
            w = e;
            break;
        }
        case K::ComboDropList: {
            auto* cb = new QComboBox(parent);
            cb->setEditable(false);
            w = cb;
            break;
        }
        case K::GroupBox: {
            auto* g = new QGroupBox(caption, parent);
            // The frame covers the area of the controls it surrounds, so mouse events must pass
            // through it.
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            w = g;
            break;
        }
        case K::Progress: {
            auto* p = new QProgressBar(parent);
            p->setTextVisible(false);
            // A range of 0 to 100 starting at 0 is also what the classic progress control begins
            // with.
            p->setRange(0, 100);
            p->setValue(0);
            w = p;
            break;
        }
        case K::ListView: {
            auto* t = new QTableWidget(parent);
            t->setEditTriggers(QAbstractItemView::NoEditTriggers);
            t->setSelectionMode(QAbstractItemView::ExtendedSelection);
            // Single cells are selected until ListSetFullRowGrid switches the list to whole rows.
            t->setSelectionBehavior(QAbstractItemView::SelectItems);
            t->setShowGrid(false);
            // Rows are addressed by index throughout; with sorting on, Qt could move a row as soon
            // as its text is set, and the index from ListInsertItem would point at another one.
            t->setSortingEnabled(false);
            t->setWordWrap(false);
            t->verticalHeader()->hide();
            t->horizontalHeader()->setSectionsClickable(false);
            t->horizontalHeader()->setHighlightSections(false);
            t->setFrameShape((c.flags & res::kBorder) != 0 ? QFrame::StyledPanel : QFrame::NoFrame);
            w = t;
            break;
        }
    }
    // Geometry from dialog units.
    const int x = DluToPixels(c.x, data.units.x, 4);
    const int y = DluToPixels(c.y, data.units.y, 8);
    const int cx = DluToPixels(c.cx, data.units.x, 4);
    // Not const, because a combo box replaces it with its closed height below.
    int cy = DluToPixels(c.cy, data.units.y, 8);
    if (c.kind == K::ComboDropList) {
        // The template's height includes the dropped-down list.
        auto* cb = static_cast<QComboBox*>(w);
        const int closed = cb->sizeHint().height();
        const int itemHeight = std::max(1, cb->fontMetrics().height() + 4);
        // With a template height of 150 pixels, 24 when closed and 18 per row, (150 - 24) / 18
        // shows 7 rows. Short templates still get 5, after which the list scrolls.
        cb->setMaxVisibleItems(std::max(5, (cy - closed) / itemHeight));
        cy = closed;
    }
    if (c.kind == K::Icon) {
        auto* l = static_cast<QLabel*>(w);
        // The smaller side is used for both, so the icon stays square and fits: a 32 by 30 area
        // gives 30 by 30.
        l->setPixmap(ProgramIcon().pixmap(std::min(cx, cy), std::min(cx, cy)));
    }
    w->setGeometry(x, y, cx, cy);

    // Keyboard: tab stops in template order; other controls by mouse only.
    if (c.kind == K::Static || c.kind == K::GroupBox || c.kind == K::Icon || c.kind == K::Progress) {
        w->setFocusPolicy(Qt::NoFocus);
    } else {
        w->setFocusPolicy((c.flags & res::kTabStop) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    }
    // A child hidden explicitly stays hidden when the window is shown later.
    if ((c.flags & res::kHidden) != 0) w->hide();

    // What a screen reader says: the caption without its mnemonic, or the
    // name given for a control without one.
    if (c.accessibleName != nullptr) {
        // A name given in the template wins over the caption.
        w->setAccessibleName(QString::fromUtf8(c.accessibleName));
    } else if (c.caption[0] != '\0') {
        w->setAccessibleName(QString::fromUtf8(res::StripMnemonic(c.caption).c_str()));
    }
    if (c.id >= 0) {
        w->setObjectName(QStringLiteral("ctl_%1").arg(c.id));
        // This entry is what makes a control reachable by the ID-based functions; a control with a
        // negative ID stays out of their reach.
        data.controls[c.id] = w;
    }
    return w;
}

// Finds a control by ID and checks its kind: the result is null when the dialog has no window, the
// ID is unknown, or the widget is not a T. SetControlText and GetControlText rely on this to try
// one kind after another.
template <class T>
T* Ctl(CDialog& d, int id) {
    QtDialog* data = DataOf(d);
    if (data == nullptr) return nullptr;
    const auto it = data->controls.find(id);
    return it == data->controls.end() ? nullptr : qobject_cast<T*>(it->second);
}

}  // namespace

// The caller's argc and argv must stay valid as long as this object, since QApplication keeps
// referring to them.
QtBackend::QtBackend(int& argc, char** argv)
    : m_app(std::make_unique<QApplication>(argc, argv)),
      m_dispatcher(std::make_unique<Dispatcher>()) {
    QApplication::setApplicationName(QStringLiteral("tandrel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tandrel"));
    QApplication::setWindowIcon(ProgramIcon());
    SetBackend(this);
}

QtBackend::~QtBackend() {
    // Unregisters only if this backend is still the current one, so a backend installed later is
    // left in place.
    if (&GetBackend() == this) SetBackend(nullptr);
}

void QtBackend::CreateDialogWindow(CDialog& dialog, const res::DialogTemplate& tmpl) {
    auto* data = new QtDialog;
    // Attached before the controls are built, so that DataOf finds it from here on;
    // DestroyDialogWindow frees it.
    dialog.m_backendData = data;
    QWidget* owner = WidgetOf(dialog.Parent());
    // Without a parent window the main window becomes the owner, except for the main dialog
    // itself, which must not own itself.
    if (owner == nullptr && AfxGetMainWnd() != &dialog) owner = WidgetOf(AfxGetMainWnd());

    auto* window = new DialogWindow(dialog, *data);
    data->window = window;
    // The customize hint turns off Qt's default title-bar buttons, so just those listed appear.
    // There is no maximize box, which suits the fixed size.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (tmpl.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    if (owner != nullptr) {
        // The flags have to be passed along: setParent() alone would turn the window into a child
        // embedded in its owner. Qt deletes children with their parent, so this dialog has to be
        // destroyed before its owner.
        window->setParent(owner, flags | Qt::Dialog);
        window->setWindowModality(Qt::WindowModal);
    } else {
        window->setWindowFlags(flags);
    }
    window->setWindowTitle(QString::fromUtf8(tmpl.caption));

    QFont font = QApplication::font();
    font.setPointSize(tmpl.fontPoints);
    // The controls inherit this font, so their text matches the units measured from it just below.
    window->setFont(font);
    data->units = BaseUnitsOf(font);
    // A template 200 units wide on a base of 7 gives (1400 + 2) / 4 = 350 pixels.
    const QSize size(DluToPixels(tmpl.cx, data->units.x, 4), DluToPixels(tmpl.cy, data->units.y, 8));
    window->setFixedSize(size);

    // Centred over the owner, or on the screen for a window without one.
    const QRect area = owner != nullptr ? owner->frameGeometry()
                                        : QApplication::primaryScreen()->availableGeometry();
    // For a centre at (500, 400) and a size of 300 by 200, the window goes to (350, 300).
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));

    // The controls, in template order, which is also the keyboard order.
    const std::vector<int> groups = res::GroupNumbers(tmpl);
    std::map<int, QButtonGroup*> radioGroups;
    QWidget* previousTabStop = nullptr;
    std::vector<QWidget*> groupBoxes;
    for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
        const res::ControlTemplate& c = tmpl.controls[i];
        QWidget* w = BuildControl(dialog, *data, c);
        if (c.kind == res::ControlKind::GroupBox) groupBoxes.push_back(w);
        if (c.kind == res::ControlKind::AutoRadio) {
            // A reference to the map's slot, which is null on the first radio button of a group;
            // the assignment below fills it for the rest of that group.
            QButtonGroup*& group = radioGroups[groups[i]];
            if (group == nullptr) {
                group = new QButtonGroup(window);
                group->setExclusive(true);
            }
            group->addButton(static_cast<QAbstractButton*>(w));
        }
        // A hidden control is left out of the tab chain, and it cannot take the first focus.
        if ((c.flags & res::kTabStop) != 0 && (c.flags & res::kHidden) == 0) {
            if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, w);
            if (data->firstTabStop == nullptr) data->firstTabStop = w;
            previousTabStop = w;
        }
    }
    // A control named after a text in the window is labelled by that text,
    // so screen readers announce the two together.
    for (const res::ControlTemplate& c : tmpl.controls) {
        if (c.id < 0 || c.accessibleName == nullptr) continue;
        for (auto* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            // A control with the accessible name "Folder" is matched with a label reading
            // "Folder:"; the comparison is exact, colon included.
            if (label->text() == QString::fromUtf8(c.accessibleName) + QLatin1Char(':')) {
                label->setBuddy(data->controls[c.id]);
            }
        }
    }
    // Group boxes only frame the controls inside them.
    for (QWidget* g : groupBoxes) g->lower();
}

void QtBackend::RunModalLoop(CDialog& dialog) {
    QtDialog* data = DataOf(dialog);
    data->window->show();
    data->window->raise();
    data->window->activateWindow();
    // The keyboard focus starts on the first control with a tab stop.
    if (data->firstTabStop != nullptr && data->firstTabStop->isEnabled()) {
        data->firstTabStop->setFocus(Qt::OtherFocusReason);
    }
    QEventLoop loop;
    data->loop = &loop;
    // The dialog may have ended before the loop existed, when EndModalLoop had nothing to stop.
    // Entering the loop then would wait for an exit that has already been asked for.
    if (!dialog.IsEnding()) loop.exec(QEventLoop::DialogExec);
    // The loop is a local, so the pointer is cleared before it goes out of scope.
    data->loop = nullptr;
}

void QtBackend::EndModalLoop(CDialog& dialog) {
    QtDialog* data = DataOf(dialog);
    // This asks the loop to stop; exec() returns in RunModalLoop once the handler making the call
    // has finished.
    if (data != nullptr && data->loop != nullptr) data->loop->exit(0);
}

void QtBackend::DestroyDialogWindow(CDialog& dialog) {
    QtDialog* data = DataOf(dialog);
    if (data == nullptr) return;
    data->window->hide();
    // The modal loop has returned, so no handler of this window is running.
    delete data->window;
    delete data;
    // Makes a second call return at the check above, and lets the lookups through Ctl find
    // nothing.
    dialog.m_backendData = nullptr;
}

int QtBackend::MessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                          UINT type) {
    QString body = QString::fromUtf8(text.c_str());
    // Qt breaks lines at a bare LF, so CRLF pairs are reduced to it.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    QMessageBox box((type & MB_ICONMASK) == MB_ICONINFORMATION ? QMessageBox::Information
                                                               : QMessageBox::NoIcon,
                    QString::fromUtf8(caption.c_str()), body,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    WidgetOf(owner));
    const int answer = box.exec();
    if (!yesNo) return IDOK;
    // Whatever is not Yes counts as No, including a box closed with Escape or by
    // CloseCommonDialogs.
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

void QtBackend::CloseCommonDialogs() {
    // Message boxes, file dialogs and folder choosers are QDialogs; the
    // windows of our own dialogs are not (they are ended by EndDialog).
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Rejecting a dialog makes its waiting exec() return as if cancelled, so GetOpenFileNames
        // gives nothing and a yes/no box gives IDNO.
        if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) d->reject();
    }
}

void QtBackend::SetTimer(HWND window, UINT id, UINT ms) {
    // Timers are told apart by window and ID together. Setting one that exists reuses it and
    // restarts it with the new interval.
    auto& timer = m_timers[{window, id}];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // Connected once, when the timer is made; connecting on each call would post several
        // messages per tick. The tick is posted, not sent, so it is handled in turn with other
        // queued messages.
        QObject::connect(timer.get(), &QTimer::timeout,
                         [window, id] { PostMessage(window, WM_TIMER, id, 0); });
    }
    timer->start(static_cast<int>(ms));
}

// Erasing the entry destroys the timer and stops further ticks; a WM_TIMER already posted is not
// withdrawn here.
void QtBackend::KillTimer(HWND window, UINT id) { m_timers.erase({window, id}); }

void QtBackend::KillTimers(HWND window) {
    std::erase_if(m_timers, [window](const auto& t) { return t.first.first == window; });
}

void QtBackend::WakeUp() {
    // postEvent() may be called from any thread and takes ownership of the event, which is then
    // delivered in the dispatcher's thread.
    QCoreApplication::postEvent(m_dispatcher.get(), new QEvent(kWakeEvent));
}

void QtBackend::DrainPending() {
    // Qt's own pending events go first, since they can post further framework messages.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Messages posted by the handlers run here are delivered as well, so a handler that posts
    // again each time would keep this going.
    while (DispatchOnePosted()) {
    }
}

}  // namespace fw::qt

namespace fw::qt {

QWidget* QtBackend::WindowOf(CDialog& dialog) { return WidgetOf(&dialog); }

QWidget* QtBackend::ControlOf(CDialog& dialog, int id) { return Ctl<QWidget>(dialog, id); }

void QtBackend::EnableControl(CDialog& d, int id, bool enable) {
    if (QWidget* w = Ctl<QWidget>(d, id)) w->setEnabled(enable);
}

// A missing control counts as disabled.
bool QtBackend::IsControlEnabled(CDialog& d, int id) {
    QWidget* w = Ctl<QWidget>(d, id);
    return w != nullptr && w->isEnabled();
}

void QtBackend::SetControlText(CDialog& d, int id, const std::string& text) {
    // The kinds exclude one another, so the first match is the right one. A combo box, list or
    // progress bar has no text to set and is skipped.
    if (auto* b = Ctl<QAbstractButton>(d, id)) b->setText(Q(text));
    else if (auto* e = Ctl<QLineEdit>(d, id)) e->setText(Q(text));
    else if (auto* l = Ctl<QLabel>(d, id)) l->setText(Q(text));
    else if (auto* g = Ctl<QGroupBox>(d, id)) g->setTitle(Q(text));
    // BuildControl set the accessible name from the template; without this update a screen reader
    // would go on saying the old caption.
    if (QWidget* w = Ctl<QWidget>(d, id); w != nullptr && qobject_cast<QAbstractButton*>(w)) {
        w->setAccessibleName(Q(res::StripMnemonic(text)));
    }
}

// Returns the text as the widget holds it: a button keeps its mnemonic marker, while a static text
// lost it in BuildControl unless it was flagged as literal.
std::string QtBackend::GetControlText(CDialog& d, int id) {
    if (auto* b = Ctl<QAbstractButton>(d, id)) return S(b->text());
    if (auto* e = Ctl<QLineEdit>(d, id)) return S(e->text());
    if (auto* l = Ctl<QLabel>(d, id)) return S(l->text());
    if (auto* g = Ctl<QGroupBox>(d, id)) return S(g->title());
    return std::string();
}

void QtBackend::SetCheck(CDialog& d, int id, int state) {
    auto* b = Ctl<QAbstractButton>(d, id);
    if (b == nullptr) return;
    b->setCheckable(true);
    // Blocked signals keep toggled() from firing, so the dialog is not told of a click that no
    // user made.
    const QSignalBlocker quiet(b);
    // While exclusive, a group refuses to uncheck its checked button and unchecks the others when
    // one is checked. Lifting that for a moment changes this button alone, so the caller has to
    // clear the rest itself.
    QButtonGroup* group = b->group();
    // Setting a check state programmatically does not touch the other buttons.
    if (group != nullptr) group->setExclusive(false);
    // Only BST_UNCHECKED clears the button; other values check it.
    b->setChecked(state != BST_UNCHECKED);
    if (group != nullptr) group->setExclusive(true);
}

int QtBackend::GetCheck(CDialog& d, int id) {
    auto* b = Ctl<QAbstractButton>(d, id);
    return b != nullptr && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

int QtBackend::ComboGetCount(CDialog& d, int id) {
    auto* c = Ctl<QComboBox>(d, id);
    return c ? c->count() : 0;
}

int QtBackend::ComboInsertString(CDialog& d, int id, int index, const std::string& text) {
    auto* c = Ctl<QComboBox>(d, id);
    if (c == nullptr) return -1;
    // An index out of range appends: -1 or 9 in a box of three items becomes 3.
    if (index < 0 || index > c->count()) index = c->count();
    const QSignalBlocker quiet(c);
    // Remembered so that the same item stays selected: with item 2 chosen, inserting at 1 moves
    // the selection to 3, and inserting at 3 leaves it at 2. Without a selection it stays -1,
    // although Qt selects the first item put into an empty box.
    const int selected = c->currentIndex();
    c->insertItem(index, Q(text));
    // Inserting selects nothing by itself.
    c->setCurrentIndex(selected < 0 ? -1 : (selected >= index ? selected + 1 : selected));
    return index;
}

std::string QtBackend::ComboGetString(CDialog& d, int id, int index) {
    auto* c = Ctl<QComboBox>(d, id);
    return c && index >= 0 && index < c->count() ? S(c->itemText(index)) : std::string();
}

void QtBackend::ComboSetCurSel(CDialog& d, int id, int index) {
    // An index out of range clears the selection.
    if (auto* c = Ctl<QComboBox>(d, id)) c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

int QtBackend::ComboGetCurSel(CDialog& d, int id) {
    auto* c = Ctl<QComboBox>(d, id);
    return c ? c->currentIndex() : -1;
}

void QtBackend::ProgressSetRange(CDialog& d, int id, int lower, int upper) {
    // Qt rewinds the bar if its value falls outside the new range, and a range of 0 to 0 shows a
    // busy indicator instead of progress.
    if (auto* p = Ctl<QProgressBar>(d, id)) p->setRange(lower, upper);
}

void QtBackend::ProgressGetRange(CDialog& d, int id, int& lower, int& upper) {
    auto* p = Ctl<QProgressBar>(d, id);
    lower = p ? p->minimum() : 0;
    upper = p ? p->maximum() : 0;
}

// QProgressBar ignores a value outside its range, which would leave the bar where it was; with a
// range of 0 to 100, 120 therefore becomes 100.
void QtBackend::ProgressSetPos(CDialog& d, int id, int pos) {
    // Like the classic control, a position outside the range is clamped to it.
    if (auto* p = Ctl<QProgressBar>(d, id)) p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
}

int QtBackend::ProgressGetPos(CDialog& d, int id) {
    auto* p = Ctl<QProgressBar>(d, id);
    return p ? p->value() : 0;
}

void QtBackend::ListSetFullRowGrid(CDialog& d, int id) {
    if (auto* t = Ctl<QTableWidget>(d, id)) {
        // A selected row now yields one selected index per cell, which ListGetNextSelected allows
        // for.
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setShowGrid(true);
    }
}

void QtBackend::ListInsertColumn(CDialog& d, int id, int index, const std::string& heading,
                                 ColumnAlign align, int widthPixels) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr) return;
    auto& cols = DataOf(d)->columns[id];
    // An index out of range adds the column at the end.
    if (index < 0 || index > t->columnCount()) index = t->columnCount();
    t->insertColumn(index);
    // Kept in step with the table: the entry goes in at the same index, so that cols[i] describes
    // column i after later ones have shifted.
    cols.insert(cols.begin() + index, Column{align});
    auto* header = new QTableWidgetItem(Q(heading));
    header->setTextAlignment((align == ColumnAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft) |
                             Qt::AlignVCenter);
    // The table takes ownership of the heading item.
    t->setHorizontalHeaderItem(index, header);
    t->setColumnWidth(index, widthPixels);
}

int QtBackend::ListGetItemCount(CDialog& d, int id) {
    auto* t = Ctl<QTableWidget>(d, id);
    return t ? t->rowCount() : 0;
}

int QtBackend::ListInsertItem(CDialog& d, int id, int row, const std::string& text) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr) return -1;
    // An invalid row appends, and the real position is returned: -1 in a list of three rows gives
    // 3.
    if (row < 0 || row > t->rowCount()) row = t->rowCount();
    t->insertRow(row);
    // Needs at least one column, as the text is dropped otherwise. Further cells of the row stay
    // empty until they are written.
    ListSetItemText(d, id, row, 0, text);
    return row;
}

void QtBackend::ListSetItemText(CDialog& d, int id, int row, int column, const std::string& text) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr || row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) {
        return;
    }
    QTableWidgetItem* item = t->item(row, column);
    // A cell has no item until its first write; its alignment is fixed then from the column's
    // entry.
    if (item == nullptr) {
        item = new QTableWidgetItem;
        // Leaving out the editable flag keeps the text read-only for the user.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        const auto& cols = DataOf(d)->columns[id];
        const bool centred = column < static_cast<int>(cols.size()) && cols[column].align == ColumnAlign::Center;
        item->setTextAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        // The table owns the item from here on.
        t->setItem(row, column, item);
    }
    item->setText(Q(text));
}

std::string QtBackend::ListGetItemText(CDialog& d, int id, int row, int column) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr) return std::string();
    // item() gives null for a cell outside the table as well as for one not yet written; both read
    // as empty text.
    QTableWidgetItem* item = t->item(row, column);
    return item ? S(item->text()) : std::string();
}

void QtBackend::ListSetItemNote(CDialog& d, int id, int row, const std::string& note) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr || row < 0 || row >= t->rowCount()) return;
    for (int column = 0; column < t->columnCount(); ++column) {
        // Tooltips and descriptions belong to cells, so missing cells are created empty first;
        // otherwise the note would be absent over part of the row.
        if (t->item(row, column) == nullptr) ListSetItemText(d, id, row, column, std::string());
        QTableWidgetItem* item = t->item(row, column);
        item->setToolTip(Q(note));
        item->setData(Qt::AccessibleDescriptionRole, Q(note));
    }
}

std::string QtBackend::ListGetItemNote(CDialog& d, int id, int row) {
    auto* t = Ctl<QTableWidget>(d, id);
    // ListSetItemNote writes the same note to the whole row, so its first cell is enough.
    QTableWidgetItem* item = t != nullptr ? t->item(row, 0) : nullptr;
    return item ? S(item->toolTip()) : std::string();
}

void QtBackend::ListDeleteItem(CDialog& d, int id, int row) {
    if (auto* t = Ctl<QTableWidget>(d, id); t != nullptr && row >= 0 && row < t->rowCount()) {
        t->removeRow(row);
    }
}

void QtBackend::ListDeleteAllItems(CDialog& d, int id) {
    // Removes the rows but keeps the columns and their headings.
    if (auto* t = Ctl<QTableWidget>(d, id)) t->setRowCount(0);
}

int QtBackend::ListGetNextSelected(CDialog& d, int id, int after) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr) return -1;
    int next = -1;
    // Qt returns the selected cells in no set order and with several for one row, so the lowest
    // row above "after" is searched for. With rows 2, 5 and 7 selected, -1 gives 2, 2 gives 5, and
    // 7 gives -1, which ends the walk.
    for (const QModelIndex& index : t->selectionModel()->selectedIndexes()) {
        const int row = index.row();
        if (row > after && (next < 0 || row < next)) next = row;
    }
    return next;
}

void QtBackend::SetIcon(CDialog& d, int iconId, bool) {
    // Only the main icon is known here; other IDs change nothing, and the size flag is ignored
    // because the icon carries several sizes.
    if (QtDialog* data = DataOf(d); data != nullptr && iconId == res::IDR_MAINFRAME) {
        data->window->setWindowIcon(ProgramIcon());
    }
}

void QtBackend::AppendSystemMenu(CDialog& d, UINT id, const std::string& text) {
    // Kept until a right click builds the menu from it; an ID of 0 adds a separator.
    if (QtDialog* data = DataOf(d)) data->systemMenu.emplace_back(id, text);
}

std::optional<std::string> QtBackend::BrowseForFolder(CWnd* owner, const std::string& title) {
    const QString folder = QFileDialog::getExistingDirectory(WidgetOf(owner), Q(title), QString(),
                                                             QFileDialog::ShowDirsOnly);
    // Qt reports a cancelled dialog as an empty name.
    if (folder.isEmpty()) return std::nullopt;
    return S(folder);
}

std::optional<std::vector<std::string>> QtBackend::GetOpenFileNames(CWnd* owner,
                                                                    const std::string& filters) {
    // Qt reads a filter's patterns from the parentheses at its end, separated
    // by blanks; with the details hidden the user reads the label as it is.
    QStringList qtFilters;
    for (const FileFilter& f : ParseFilterText(filters)) {
        QString patterns = Q(f.patterns);
        // The label "Pictures" with the patterns "*.png;*.jpg" becomes "Pictures (*.png *.jpg)".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // To Qt "*.*" matches just the names with a dot in them, while on Windows it means all
        // files.
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        qtFilters << Q(f.label) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    QFileDialog dialog(WidgetOf(owner));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(qtFilters);
    if (!qtFilters.isEmpty()) dialog.selectNameFilter(qtFilters.front());
    // Cancelled by the user or rejected by CloseCommonDialogs: no result, as distinct from an
    // empty list.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<std::string> files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(S(f));
    return files;
}

bool QtBackend::OpenDocument(const std::string& target) {
    const QString t = Q(target);
    // A target containing "://" is read as a URL and anything else as a local path.
    // fromLocalFile() keeps characters such as "#" part of the file name, where URL parsing would
    // cut the name there.
    const QUrl url = t.contains(QStringLiteral("://")) ? QUrl(t) : QUrl::fromLocalFile(t);
    return QDesktopServices::openUrl(url);
}

void QtBackend::SubclassControl(CDialog& d, int id, CWnd* handler) {
    // StaticWidget does not declare Q_OBJECT, so qobject_cast cannot tell it from a plain QLabel
    // and dynamic_cast is used. Controls of other kinds are left as they are.
    if (auto* w = dynamic_cast<StaticWidget*>(Ctl<QWidget>(d, id))) w->TakeOver(handler);
}

void QtBackend::SetControlUnderline(CDialog& d, int id, bool underline) {
    if (QWidget* w = Ctl<QWidget>(d, id)) {
        // Works on a copy of the current font, so size and family stay as they were.
        QFont f = w->font();
        f.setUnderline(underline);
        w->setFont(f);
        w->repaint();
    }
}

void QtBackend::SetControlCursor(CDialog& d, int id, Cursor cursor) {
    if (QWidget* w = Ctl<QWidget>(d, id)) {
        // Every cursor other than the hand shows as the arrow.
        w->setCursor(cursor == Cursor::Hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void QtBackend::SetControlCapture(CDialog& d, int id, bool capture) {
    // Qt tells a widget when the pointer leaves it, so the capture is not
    // taken from the rest of the desktop; it only asks for that news.
    if (auto* w = dynamic_cast<StaticWidget*>(Ctl<QWidget>(d, id))) w->SetCaptured(capture);
}

void QtBackend::RedrawControl(CDialog& d, int id, bool now) {
    if (QWidget* w = Ctl<QWidget>(d, id)) {
        // repaint() draws before it returns; update() leaves the drawing to the event loop, which
        // can merge several requests into one.
        if (now) {
            w->repaint();
        } else {
            w->update();
        }
    }
}

void QtBackend::GetControlSize(CDialog& d, int id, int& width, int& height) {
    QWidget* w = Ctl<QWidget>(d, id);
    // In pixels, with 0 by 0 for a missing control.
    width = w ? w->width() : 0;
    height = w ? w->height() : 0;
}

}  // namespace fw::qt
