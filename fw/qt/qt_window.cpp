// The Qt backend's windows: a dialog's window and its controls built from
// the template, the modal loop, the window's icon and its menu of window
// commands.
#include "fw/qt/qt_desktop.h"
#include "fw/qt/qt_instance.h"
#include "fw/qt/qt_internal.h"

namespace fw::qt {

using namespace internal;

namespace internal {

int DluToPixels(int units, int base, int divisor) {
    return (units * base + divisor / 2) / divisor;
}

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, fm.height()};
}

QString CellDelegate::TipOf(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* view = cell.widget;
    QStyle* style = view != nullptr ? view->style() : QApplication::style();
    // The room the style leaves the text: the cell less its icon and margins.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view).width() - 2 * margin;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString note = index.data(Qt::ToolTipRole).toString();
    const bool cut = cell.fontMetrics.horizontalAdvance(text) > room;
    if (!cut) return note;
    return note.isEmpty() ? text : text + QLatin1Char('\n') + note;
}

bool CellDelegate::helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    if (e == nullptr || view == nullptr || e->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(e, view, option, index);
    }
    const QString tip = TipOf(option, index);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        e->ignore();
        return false;
    }
    QToolTip::showText(e->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

QPoint PlaceWithin(const QRect& area, const QSize& frame, QPoint wanted) {
    // Across and down alike; against the top edge, the title bar (and with
    // it the window's menu and close box) can be reached and the window
    // dragged, and as much of the rest as fits is seen.
    return {FitAlong(wanted.x(), area.left(), area.width(), frame.width()),
            FitAlong(wanted.y(), area.top(), area.height(), frame.height())};
}

QRect WorkAreaAt(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void DialogWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        m_dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter on a push button presses that button; anywhere else it is OK.
        // The window's own focus widget: the application's is none while
        // the window is not the active one.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            m_dialog.SendMessage(WM_COMMAND, IDOK, 0);
        }
        return;
    }
    QWidget::keyPressEvent(e);
}

namespace {

// The local files a drag carries; none for anything else.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

}  // namespace

void DialogWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (!DroppedFiles(e->mimeData()).empty()) e->acceptProposedAction();
}

void DialogWindow::dragMoveEvent(QDragMoveEvent* e) {
    if (!DroppedFiles(e->mimeData()).empty()) e->acceptProposedAction();
}

void DialogWindow::dropEvent(QDropEvent* e) {
    const std::vector<std::string> files = DroppedFiles(e->mimeData());
    if (files.empty()) return;
    e->acceptProposedAction();
    m_dialog.OnDropFiles(files);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* e) {
    if (m_data.systemMenu.empty()) return;
    QMenu menu(this);
    std::map<QAction*, UINT> ids;
    for (const auto& [id, text] : m_data.systemMenu) {
        if (id == 0) {
            if (!menu.isEmpty()) menu.addSeparator();
        } else {
            ids[menu.addAction(QString::fromUtf8(text.c_str()))] = id;
        }
    }
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen != nullptr) m_dialog.SendMessage(WM_SYSCOMMAND, ids[chosen], 0);
}

QtDialog* DataOf(CDialog& dialog) { return static_cast<QtDialog*>(dialog.m_backendData); }

QWidget* WidgetOf(CWnd* wnd) {
    auto* dialog = dynamic_cast<CDialog*>(wnd);
    if (dialog == nullptr || dialog->m_backendData == nullptr) return nullptr;
    return DataOf(*dialog)->window;
}


QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/res/icons/tarnwick-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

void FollowCheckWithTabStop(QAbstractButton& radio) {
    radio.setFocusPolicy(radio.isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void SendClicked(CDialog& dialog, int id) {
    dialog.SendMessage(WM_COMMAND, static_cast<WPARAM>(id) | (WPARAM{BN_CLICKED} << 16), 0);
}

// Builds one control of a template on the window.
QWidget* BuildControl(CDialog& dialog, QtDialog& data, const res::ControlTemplate& c) {
    using K = res::ControlKind;
    QWidget* parent = data.window;
    const QString caption = QString::fromUtf8(c.caption);
    QWidget* w = nullptr;
    switch (c.kind) {
        case K::PushButton:
        case K::DefPushButton: {
            auto* b = new QPushButton(caption, parent);
            b->setAutoDefault(false);
            b->setDefault(c.kind == K::DefPushButton);
            if (c.id >= 0) {
                const int id = c.id;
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
            QObject::connect(b, &QAbstractButton::toggled, [&dialog, b, id, radio](bool checked) {
                if (radio) FollowCheckWithTabStop(*b);
                if (checked || !radio) SendClicked(dialog, id);
            });
            w = b;
            break;
        }
        case K::Static: {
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
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            w = g;
            break;
        }
        case K::Progress: {
            auto* p = new QProgressBar(parent);
            p->setTextVisible(false);
            p->setRange(0, 100);
            p->setValue(0);
            w = p;
            break;
        }
        case K::ListView: {
            auto* t = new QTableWidget(parent);
            t->setEditTriggers(QAbstractItemView::NoEditTriggers);
            t->setSelectionMode(QAbstractItemView::ExtendedSelection);
            t->setSelectionBehavior(QAbstractItemView::SelectItems);
            t->setShowGrid(false);
            t->setSortingEnabled(false);
            t->setWordWrap(false);
            // One stop of the tab order, as a list view is: Tab and
            // Shift+Tab go on to the next and previous control, never from
            // cell to cell; arrows move between rows.
            t->setTabKeyNavigation(false);
            t->setItemDelegate(new CellDelegate(t));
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
    int cy = DluToPixels(c.cy, data.units.y, 8);
    if (c.kind == K::ComboDropList) {
        // The template's height includes the dropped-down list.
        auto* cb = static_cast<QComboBox*>(w);
        const int closed = cb->sizeHint().height();
        const int itemHeight = std::max(1, cb->fontMetrics().height() + 4);
        cb->setMaxVisibleItems(std::max(5, (cy - closed) / itemHeight));
        cy = closed;
    }
    if (c.kind == K::Icon) {
        auto* l = static_cast<QLabel*>(w);
        l->setPixmap(ProgramIcon().pixmap(std::min(cx, cy), std::min(cx, cy)));
    }
    w->setGeometry(x, y, cx, cy);

    // Keyboard: tab stops in template order; other controls by mouse only.
    // A text takes the focus only as a tab stop (the link); a radio button
    // is one while it is checked.
    if (c.kind == K::GroupBox || c.kind == K::Icon || c.kind == K::Progress ||
        (c.kind == K::Static && (c.flags & res::kTabStop) == 0)) {
        w->setFocusPolicy(Qt::NoFocus);
    } else if (c.kind == K::AutoRadio) {
        FollowCheckWithTabStop(*static_cast<QAbstractButton*>(w));
    } else {
        w->setFocusPolicy((c.flags & res::kTabStop) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if ((c.flags & res::kHidden) != 0) w->hide();

    // What a screen reader says: the caption without its mnemonic, or the
    // name given for a control without one.
    if (c.accessibleName != nullptr) {
        w->setAccessibleName(QString::fromUtf8(c.accessibleName));
    } else if (c.caption[0] != '\0') {
        w->setAccessibleName(QString::fromUtf8(res::StripMnemonic(c.caption).c_str()));
    }
    if (c.id >= 0) {
        w->setObjectName(QStringLiteral("ctl_%1").arg(c.id));
        data.controls[c.id] = w;
    }
    return w;
}

}  // namespace internal

QtBackend::QtBackend(int& argc, char** argv)
    : m_launchData(QtInstance::LaunchData()),
      m_app(std::make_unique<QApplication>(argc, argv)),
      m_dispatcher(std::make_unique<Dispatcher>()) {
    // Known to the desktop by its installed entry: the Wayland app id and
    // the X11 window class name it, so that docks show the entry's icon and
    // put the launcher's progress on it.
    QApplication::setApplicationName(QString::fromLatin1(QtDesktop::kDesktopEntry));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(QtDesktop::kDesktopEntry));
    QApplication::setWindowIcon(ProgramIcon());
    m_desktop = std::make_unique<QtDesktop>();
    m_instance = std::make_unique<QtInstance>(m_launchData);
    SetBackend(this);
}

QtBackend::~QtBackend() {
    m_instance.reset();
    m_desktop.reset();
    if (&GetBackend() == this) SetBackend(nullptr);
}

DesktopServices& QtBackend::Desktop() {
    return *m_desktop;
}

InstanceChannel& QtBackend::Instance() {
    return *m_instance;
}

void QtBackend::CreateDialogWindow(CDialog& dialog, const res::DialogTemplate& tmpl) {
    auto* data = new QtDialog;
    dialog.m_backendData = data;
    QWidget* owner = WidgetOf(dialog.Parent());
    if (owner == nullptr && AfxGetMainWnd() != &dialog) owner = WidgetOf(AfxGetMainWnd());

    auto* window = new DialogWindow(dialog, *data);
    data->window = window;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (tmpl.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    if (owner != nullptr) {
        window->setParent(owner, flags | Qt::Dialog);
        window->setWindowModality(Qt::WindowModal);
    } else {
        window->setWindowFlags(flags);
    }
    window->setWindowTitle(QString::fromUtf8(tmpl.caption));

    QFont font = QApplication::font();
    font.setPointSize(tmpl.fontPoints);
    window->setFont(font);
    data->units = BaseUnitsOf(font);
    const QSize size(DluToPixels(tmpl.cx, data->units.x, 4), DluToPixels(tmpl.cy, data->units.y, 8));
    window->setFixedSize(size);

    // Centred over the owner, or on the screen for a window without one;
    // on the screen's work area in any case (see PlaceWithin).
    const QRect over = owner != nullptr ? owner->frameGeometry()
                                        : QApplication::primaryScreen()->availableGeometry();
    window->move(PlaceWithin(WorkAreaAt(over.center()), size,
                             over.center() - QPoint(size.width() / 2, size.height() / 2)));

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
            QButtonGroup*& group = radioGroups[groups[i]];
            if (group == nullptr) {
                group = new QButtonGroup(window);
                group->setExclusive(true);
            }
            group->addButton(static_cast<QAbstractButton*>(w));
        }
        const bool mayTakeTab = (c.flags & res::kTabStop) != 0 || c.kind == res::ControlKind::AutoRadio;
        if (mayTakeTab && (c.flags & res::kHidden) == 0) {
            if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, w);
            if (data->firstTabStop == nullptr && (c.flags & res::kTabStop) != 0) data->firstTabStop = w;
            previousTabStop = w;
        }
    }
    // A control named after a text in the window is labelled by that text,
    // so screen readers announce the two together.
    for (const res::ControlTemplate& c : tmpl.controls) {
        if (c.id < 0 || c.accessibleName == nullptr) continue;
        for (auto* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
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
    // The frame is known once the window is shown: its title bar, too, is
    // kept on the work area.
    const QRect frame = data->window->frameGeometry();
    const QPoint placed = PlaceWithin(WorkAreaAt(frame.center()), frame.size(), frame.topLeft());
    if (placed != frame.topLeft()) data->window->move(placed);
    data->window->raise();
    data->window->activateWindow();
    // The keyboard focus starts on the first control with a tab stop.
    if (data->firstTabStop != nullptr && data->firstTabStop->isEnabled()) {
        data->firstTabStop->setFocus(Qt::OtherFocusReason);
    }
    QEventLoop loop;
    data->loop = &loop;
    if (!dialog.IsEnding()) loop.exec(QEventLoop::DialogExec);
    data->loop = nullptr;
}

void QtBackend::EndModalLoop(CDialog& dialog) {
    QtDialog* data = DataOf(dialog);
    if (data != nullptr && data->loop != nullptr) data->loop->exit(0);
}

void QtBackend::DestroyDialogWindow(CDialog& dialog) {
    QtDialog* data = DataOf(dialog);
    if (data == nullptr) return;
    data->window->hide();
    // The modal loop has returned, so no handler of this window is running.
    delete data->window;
    delete data;
    dialog.m_backendData = nullptr;
}

void QtBackend::SetIcon(CDialog& d, int iconId, bool) {
    if (QtDialog* data = DataOf(d); data != nullptr && iconId == res::IDR_MAINFRAME) {
        data->window->setWindowIcon(ProgramIcon());
    }
}

void QtBackend::AcceptDroppedFiles(CDialog& d) {
    if (QWidget* window = WindowOf(d)) window->setAcceptDrops(true);
}

void QtBackend::AppendSystemMenu(CDialog& d, UINT id, const std::string& text) {
    if (QtDialog* data = DataOf(d)) data->systemMenu.emplace_back(id, text);
}

}  // namespace fw::qt
