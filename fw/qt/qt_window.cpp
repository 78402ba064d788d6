// The Qt backend's windows: a dialog's window (its place on the screen, its
// keys, drops and context menu), made from the template (its controls are
// built in qt_template.cpp), the modal loop, the window's icon and its menu
// of window commands.
#include "fw/qt/qt_desktop.h"
#include "fw/qt/qt_instance.h"
#include "fw/qt/qt_internal.h"

namespace fw::qt {

using namespace internal;

namespace internal {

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
        icon.addFile(QStringLiteral(":/res/icons/program-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace internal

QtBackend::QtBackend(int& argc, char** argv, const AppIdentity& identity)
    : m_launchData(QtInstance::LaunchData()),
      m_app(std::make_unique<QApplication>(argc, argv)),
      m_dispatcher(std::make_unique<Dispatcher>()) {
    // Known to the desktop by its installed entry: the Wayland app id and
    // the X11 window class name it, so that docks show the entry's icon and
    // put the launcher's progress on it.
    QApplication::setApplicationName(QString::fromStdString(identity.id));
    QGuiApplication::setDesktopFileName(QString::fromStdString(identity.id));
    QApplication::setWindowIcon(ProgramIcon());
    m_desktop = std::make_unique<QtDesktop>(identity);
    m_instance = std::make_unique<QtInstance>(identity, m_launchData);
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
