// The Qt backend's operations on the controls of a dialog's window.
#include "fw/qt/qt_internal.h"

namespace fw::qt {

using namespace internal;

// Carries the framework's control operations over to Qt widgets. A control is looked up by dialog
// and id at the time of the call, as the Qt class the operation needs; a missing control, or one
// of another class, leaves the call without effect or gives a neutral answer such as an empty
// string, 0 or -1. Two things outlive a call in the dialog's data: which control is owed the
// focus, shared by successive EnableControl calls, and the alignment of each list column, written
// by ListInsertColumn and read when ListSetItemText creates a cell. Columns therefore come before
// the rows that fill them.
QWidget* QtBackend::WindowOf(CDialog& dialog) { return WidgetOf(&dialog); }

QWidget* QtBackend::ControlOf(CDialog& dialog, int id) { return Ctl<QWidget>(dialog, id); }

// Qt moves the focus off a control it disables (to the next one, or to
// none); the focus comes back to that control when it is enabled again,
// unless the user has gone elsewhere meanwhile.
void QtBackend::EnableControl(CDialog& d, int id, bool enable) {
    QWidget* w = Ctl<QWidget>(d, id);
    QtDialog* data = DataOf(d);
    if (w == nullptr || data == nullptr) return;
    QWidget* window = w->window();
    // Read before setEnabled, because disabling the control moves the focus and the answer would
    // be lost.
    const QWidget* focus = window->focusWidget();
    // A composite widget may hold the focus in a child, so a focused descendant counts as the
    // control itself.
    const bool leaving = !enable && focus != nullptr && (focus == w || w->isAncestorOf(focus));
    w->setEnabled(enable);
    if (leaving) {
        if (data->focusToGiveBack == 0) data->focusToGiveBack = id;
        // Read again after disabling: this is where Qt put the focus, or null if it found no
        // place.
        data->focusStandIn = window->focusWidget();
    } else if (enable && data->focusToGiveBack == id) {
        QWidget* now = window->focusWidget();
        if (now == nullptr || now == data->focusStandIn) w->setFocus(Qt::OtherFocusReason);
        data->focusToGiveBack = 0;
        data->focusStandIn = nullptr;
    }
}

bool QtBackend::IsControlEnabled(CDialog& d, int id) {
    QWidget* w = Ctl<QWidget>(d, id);
    return w != nullptr && w->isEnabled();
}

void QtBackend::SetDialogCaption(CDialog& d, const std::string& text) {
    if (QWidget* w = WidgetOf(&d)) w->setWindowTitle(Q(text));
}

std::string QtBackend::GetDialogCaption(CDialog& d) {
    QWidget* w = WidgetOf(&d);
    return w != nullptr ? S(w->windowTitle()) : std::string();
}

void QtBackend::SetControlDescription(CDialog& d, int id, const std::string& text) {
    if (QWidget* w = Ctl<QWidget>(d, id)) w->setAccessibleDescription(Q(text));
}

// The first class that matches takes the text; a control of any other class is left unchanged.
void QtBackend::SetControlText(CDialog& d, int id, const std::string& text) {
    if (auto* b = Ctl<QAbstractButton>(d, id)) b->setText(Q(text));
    else if (auto* e = Ctl<QLineEdit>(d, id)) e->setText(Q(text));
    else if (auto* l = Ctl<QLabel>(d, id)) l->setText(Q(text));
    else if (auto* g = Ctl<QGroupBox>(d, id)) g->setTitle(Q(text));
    // Buttons alone also get an accessible name, made from the text without its mnemonic marker,
    // so assistive tools do not read the marker out.
    if (QWidget* w = Ctl<QWidget>(d, id); w != nullptr && qobject_cast<QAbstractButton*>(w)) {
        w->setAccessibleName(Q(res::StripMnemonic(text)));
    }
}

std::string QtBackend::GetControlText(CDialog& d, int id) {
    if (auto* b = Ctl<QAbstractButton>(d, id)) return S(b->text());
    if (auto* e = Ctl<QLineEdit>(d, id)) return S(e->text());
    if (auto* l = Ctl<QLabel>(d, id)) return S(l->text());
    if (auto* g = Ctl<QGroupBox>(d, id)) return S(g->title());
    return std::string();
}

// Any state other than BST_UNCHECKED checks the button, so GetCheck reports an indeterminate state
// as BST_CHECKED. In a group, the caller must clear the other buttons itself. The group's
// exclusiveness is lifted for the change because an exclusive group would uncheck the others, and
// would refuse to uncheck its checked button.
void QtBackend::SetCheck(CDialog& d, int id, int state) {
    auto* b = Ctl<QAbstractButton>(d, id);
    if (b == nullptr) return;
    b->setCheckable(true);
    // Keeps a change made by the program from reaching the slots that react to the user's clicks.
    const QSignalBlocker quiet(b);
    QButtonGroup* group = b->group();
    // Setting a check state programmatically does not touch the other buttons.
    if (group != nullptr) group->setExclusive(false);
    b->setChecked(state != BST_UNCHECKED);
    if (group != nullptr) group->setExclusive(true);
    // Done by hand, since the blocked signals tell no listener about the change.
    if (qobject_cast<QRadioButton*>(b) != nullptr) FollowCheckWithTabStop(*b);
}

int QtBackend::GetCheck(CDialog& d, int id) {
    auto* b = Ctl<QAbstractButton>(d, id);
    return b != nullptr && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

int QtBackend::ComboGetCount(CDialog& d, int id) {
    auto* c = Ctl<QComboBox>(d, id);
    return c ? c->count() : 0;
}

// An index that is negative or past the end appends; the index actually used is returned, or -1
// without a combo box.
int QtBackend::ComboInsertString(CDialog& d, int id, int index, const std::string& text) {
    auto* c = Ctl<QComboBox>(d, id);
    if (c == nullptr) return -1;
    if (index < 0 || index > c->count()) index = c->count();
    // Inserting and restoring the selection can both change the current index; listeners should
    // not take that for a choice by the user.
    const QSignalBlocker quiet(c);
    // Saved first, because Qt selects the first item put into an empty combo box. Afterwards the
    // same item stays selected: with item 2 selected, inserting at 1 makes it 3, while inserting
    // at 3 leaves it 2.
    const int selected = c->currentIndex();
    c->insertItem(index, Q(text));
    // Inserting selects nothing by itself.
    c->setCurrentIndex(selected < 0 ? -1 : (selected >= index ? selected + 1 : selected));
    return index;
}

// An index out of range clears the selection. Signals are not blocked here, so a real change is
// announced to listeners.
void QtBackend::ComboSetCurSel(CDialog& d, int id, int index) {
    if (auto* c = Ctl<QComboBox>(d, id)) c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

int QtBackend::ComboGetCurSel(CDialog& d, int id) {
    auto* c = Ctl<QComboBox>(d, id);
    return c ? c->currentIndex() : -1;
}

// Qt raises an upper bound that is below the lower one to meet it, so the clamp in ProgressSetPos
// gets ordered bounds.
void QtBackend::ProgressSetRange(CDialog& d, int id, int lower, int upper) {
    if (auto* p = Ctl<QProgressBar>(d, id)) p->setRange(lower, upper);
}

// Without the clamp Qt would ignore such a value and leave the bar where it was; in a range of 0
// to 200, 250 shows as 200.
void QtBackend::ProgressSetPos(CDialog& d, int id, int pos) {
    // Like the classic control, a position outside the range is clamped to it.
    if (auto* p = Ctl<QProgressBar>(d, id)) p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
}

void QtBackend::ListSetFullRowGrid(CDialog& d, int id) {
    if (auto* t = Ctl<QTableWidget>(d, id)) {
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setShowGrid(true);
    }
}

void QtBackend::ListInsertColumn(CDialog& d, int id, int index, const std::string& heading,
                                 ColumnAlign align, int widthPixels) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr) return;
    auto& cols = DataOf(d)->columns[id];
    if (index < 0 || index > t->columnCount()) index = t->columnCount();
    t->insertColumn(index);
    // Kept parallel to the table's columns: the entry goes in at the same index, so later columns
    // shift alike in both. The insertion relies on both having had the same length.
    cols.insert(cols.begin() + index, Column{align});
    auto* header = new QTableWidgetItem(Q(heading));
    header->setTextAlignment((align == ColumnAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft) |
                             Qt::AlignVCenter);
    // The table takes ownership of the header item.
    t->setHorizontalHeaderItem(index, header);
    t->setColumnWidth(index, widthPixels);
}

int QtBackend::ListGetItemCount(CDialog& d, int id) {
    auto* t = Ctl<QTableWidget>(d, id);
    return t ? t->rowCount() : 0;
}

// Fills column 0 only; the other cells have no item until they are written. In a table without
// columns the row is still added, but its text is dropped.
int QtBackend::ListInsertItem(CDialog& d, int id, int row, const std::string& text) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr) return -1;
    if (row < 0 || row > t->rowCount()) row = t->rowCount();
    t->insertRow(row);
    ListSetItemText(d, id, row, 0, text);
    return row;
}

void QtBackend::ListSetItemText(CDialog& d, int id, int row, int column, const std::string& text) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr || row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) {
        return;
    }
    QTableWidgetItem* item = t->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        // Leaving out Qt::ItemIsEditable keeps the user from typing into the cell.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        const auto& cols = DataOf(d)->columns[id];
        // A column with no recorded alignment falls back to left.
        const bool centred = column < static_cast<int>(cols.size()) && cols[column].align == ColumnAlign::Center;
        item->setTextAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        t->setItem(row, column, item);
    }
    item->setText(Q(text));
}

// No range check is needed, as the table returns null for a cell outside it as well as for an
// empty one.
std::string QtBackend::ListGetItemText(CDialog& d, int id, int row, int column) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr) return std::string();
    QTableWidgetItem* item = t->item(row, column);
    return item ? S(item->text()) : std::string();
}

void QtBackend::ListSetItemNote(CDialog& d, int id, int row, const std::string& note) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr || row < 0 || row >= t->rowCount()) return;
    for (int column = 0; column < t->columnCount(); ++column) {
        // A note is stored on the cell's item, so blank cells are given one first; otherwise the
        // tooltip would be missing over parts of the row. Later text changes reuse the item and
        // keep the note.
        if (t->item(row, column) == nullptr) ListSetItemText(d, id, row, column, std::string());
        QTableWidgetItem* item = t->item(row, column);
        item->setToolTip(Q(note));
        item->setData(Qt::AccessibleDescriptionRole, Q(note));
    }
}

void QtBackend::ListDeleteItem(CDialog& d, int id, int row) {
    if (auto* t = Ctl<QTableWidget>(d, id); t != nullptr && row >= 0 && row < t->rowCount()) {
        t->removeRow(row);
    }
}

void QtBackend::ListDeleteAllItems(CDialog& d, int id) {
    // Removes the rows but keeps the columns and headings, so the recorded alignments still fit.
    if (auto* t = Ctl<QTableWidget>(d, id)) t->setRowCount(0);
}

// To walk the selection, start with -1 and pass each result back until -1 returns: with rows 5 and
// 2 selected the answers are 2, 5, -1.
int QtBackend::ListGetNextSelected(CDialog& d, int id, int after) {
    auto* t = Ctl<QTableWidget>(d, id);
    if (t == nullptr) return -1;
    int next = -1;
    // The indexes come one per cell and in no promised order, hence the search for the smallest
    // row beyond the given one.
    for (const QModelIndex& index : t->selectionModel()->selectedIndexes()) {
        const int row = index.row();
        if (row > after && (next < 0 || row < next)) next = row;
    }
    return next;
}

// Only a StaticWidget can hand its behaviour to a handler; for other controls the call does
// nothing.
void QtBackend::SubclassControl(CDialog& d, int id, CWnd* handler) {
    if (auto* w = dynamic_cast<StaticWidget*>(Ctl<QWidget>(d, id))) w->TakeOver(handler);
}

void QtBackend::SetControlUnderline(CDialog& d, int id, bool underline) {
    if (QWidget* w = Ctl<QWidget>(d, id)) {
        QFont f = w->font();
        f.setUnderline(underline);
        w->setFont(f);
        w->repaint();
    }
}

void QtBackend::SetControlCursor(CDialog& d, int id, Cursor cursor) {
    if (QWidget* w = Ctl<QWidget>(d, id)) {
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
        // repaint draws before returning, while update queues a paint event that Qt merges with
        // others pending.
        if (now) {
            w->repaint();
        } else {
            w->update();
        }
    }
}

void QtBackend::GetControlSize(CDialog& d, int id, int& width, int& height) {
    QWidget* w = Ctl<QWidget>(d, id);
    width = w ? w->width() : 0;
    height = w ? w->height() : 0;
}

ThemeColours QtBackend::GetThemeColours(CDialog& d, int id) {
    QWidget* w = Ctl<QWidget>(d, id);
    // Without the control, the application's palette still gives usable colours.
    const QPalette palette = w != nullptr ? w->palette() : QApplication::palette();
    const auto colour = [](const QColor& c) {
        return RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()),
                   static_cast<unsigned>(c.blue()));
    };
    // The text of a static control is drawn on the window's own background.
    return {colour(palette.color(QPalette::Window)), colour(palette.color(QPalette::WindowText)),
            colour(palette.color(QPalette::Link)), false};
}

}  // namespace fw::qt
