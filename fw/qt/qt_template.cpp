// The Qt backend's controls as a dialog template describes them: dialog
// units turned into pixels by the dialog font, each control built on the
// window with its style, caption, place and tab stop, and the list's cells
// that show their whole text and a row's note as their tip.
#include "fw/qt/qt_internal.h"

namespace fw::qt::internal {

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

}  // namespace fw::qt::internal
