// The Qt backend's dialogs and services: message boxes, the open-file
// dialog and the folder chooser, the desktop's handler for documents and
// addresses, timers, and the delivery of posted messages.
#include "fw/qt/qt_internal.h"

namespace fw::qt {

using namespace internal;

int QtBackend::MessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                          UINT type) {
    QString body = QString::fromUtf8(text.c_str());
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    QMessageBox box((type & MB_ICONMASK) == MB_ICONINFORMATION ? QMessageBox::Information
                                                               : QMessageBox::NoIcon,
                    QString::fromUtf8(caption.c_str()), body,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    WidgetOf(owner));
    const int answer = box.exec();
    if (!yesNo) return IDOK;
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

void QtBackend::CloseCommonDialogs() {
    // Message boxes, file dialogs and folder choosers are QDialogs; the
    // windows of our own dialogs are not (they are ended by EndDialog).
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) d->reject();
    }
}

void QtBackend::SetTimer(HWND window, UINT id, UINT ms) {
    auto& timer = m_timers[{window, id}];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout,
                         [window, id] { PostMessage(window, WM_TIMER, id, 0); });
    }
    timer->start(static_cast<int>(ms));
}

void QtBackend::KillTimer(HWND window, UINT id) { m_timers.erase({window, id}); }

void QtBackend::KillTimers(HWND window) {
    std::erase_if(m_timers, [window](const auto& t) { return t.first.first == window; });
}

void QtBackend::WakeUp() {
    QCoreApplication::postEvent(m_dispatcher.get(), new QEvent(kWakeEvent));
}

void QtBackend::DrainPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (DispatchOnePosted()) {
    }
}

std::optional<std::string> QtBackend::BrowseForFolder(CWnd* owner, const std::string& title) {
    const QString folder = QFileDialog::getExistingDirectory(WidgetOf(owner), Q(title), QString(),
                                                             QFileDialog::ShowDirsOnly);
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
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        qtFilters << Q(f.label) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    QFileDialog dialog(WidgetOf(owner));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(qtFilters);
    if (!qtFilters.isEmpty()) dialog.selectNameFilter(qtFilters.front());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<std::string> files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(S(f));
    return files;
}

bool QtBackend::OpenDocument(const std::string& target) {
    const QString t = Q(target);
    // A folder or file (an absolute path) gets a file address made for its
    // path, whatever its name holds ("#", "?", "%", blanks, even "://");
    // anything else is a web address.
    const QUrl url = t.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(t) : QUrl(t);
    return QDesktopServices::openUrl(url);
}

}  // namespace fw::qt
