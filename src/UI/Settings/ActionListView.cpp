/*
 * Shows the panel's buttons and separators as a column of rows that can be switched, edited,
 * removed and reordered by dragging. The rows are disposable: their handlers only write to the
 * settings or to `editing`, and a `follow` on those values makes `rebuild` create the rows again.
 * A drag starts in a row's handle, which passes its index to the list; the list then grabs the
 * mouse, tracks the gap under the pointer, paints a line there and on release asks `ActionList` to
 * move the entry.
 */
#include "UI/Settings/ActionListView.h"

#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/ActionList.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tekstush {

namespace {

QColor orange() {
    return {255, 149, 0};
}

// The capsule that stands for a separator in the icon column.
class SeparatorMark final : public QWidget {
public:
    // The same 20 by 16 as the icons of the other rows, so that titles line up. The bar is 2 wide
    // and starts at 9, leaving 9 on either side.
    explicit SeparatorMark(QWidget* parent) : QWidget(parent) { setFixedSize(20, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tertiaryTextColor(palette()));
        painter.drawRoundedRect(QRectF(9, 0, 2, 16), 1, 1);
    }
};

}  // namespace

// The row's handle: pressing it starts dragging the row.
class ActionListHandle final : public QLabel {
public:
    // `row` is the position at the time of building. It stays right because any change of order
    // goes through `rebuild`, which makes new handles.
    ActionListHandle(ActionListView* list, std::size_t row, QWidget* parent) : QLabel(parent), list_(list), row_(row) {
        setObjectName("dragHandle");
        setPixmap(symbolIcon("line.3.horizontal", palette(), 14, tertiaryTextColor(palette())).pixmap(14, 14));
        setFixedSize(14, 14);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Only the left button drags; the others get the label's usual handling.
        if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
        list_->beginDrag(row_);
        event->ignore();  // the list follows the pointer from here
    }

private:
    ActionListView* list_;
    std::size_t row_;
};

ActionListView::ActionListView(std::shared_ptr<AppSettings> settings, std::shared_ptr<EditingAction> editing,
                               const std::shared_ptr<TaskQueue>& mainQueue, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), editing_(std::move(editing)) {
    setObjectName("actionList");
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
    // `editing` is followed along with the two lists, because the pencil of the open row is drawn
    // differently.
    follow(
        this, mainQueue,
        [settings = settings_, editing = editing_] {
            (void)settings->enabledActions.get();
            (void)settings->customActions.get();
            (void)editing->get();
        },
        [this] { rebuild(); });
    rebuild();
}

// Null for an index past the last row, as `itemAt` returns null there.
QWidget* ActionListView::row(std::size_t index) const {
    QLayoutItem* item = rows_->itemAt(int(index));
    return item ? item->widget() : nullptr;
}

// Throws the rows away and makes them again from the settings. The widgets are deleted at once, so
// the rows' own handlers don't call this; they change a value and leave the rest to the follower.
void ActionListView::rebuild() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // Deleting a layout item doesn't delete its widget, so the two are freed separately, the
        // widget first, while the item can still name it.
        delete item->widget();
        delete item;
    }
    entries_ = ActionList::orderedActions(*settings_);
    dragged_.reset();
    dropAt_.reset();
    // The 8 is the layout's top and bottom margins of 4 each. With three entries the height is
    // three rows plus 8, which `dropOffset` and `paintEvent` rely on to find the gaps.
    setFixedHeight(rowHeight * int(entries_.size()) + 8);
    // The handlers below capture these shared pointers and a copy of the entry instead of `this`
    // and an index, so they don't depend on `entries_`, which the next rebuild replaces.
    const auto settings = settings_;
    const auto editing = editing_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const PopupActionID entry = entries_[i];
        const bool isSeparator = entry.kind == PopupActionID::Kind::separator;
        auto* row = new QWidget(this);
        row->setFixedHeight(rowHeight);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(5, 0, 5, 0);
        line->setSpacing(12);
        line->addWidget(new ActionListHandle(this, i, row));
        if (isSeparator) {
            line->addWidget(new SeparatorMark(row));
        } else {
            auto* icon = symbolImage(ActionList::symbol(*settings, entry), secondaryTextColor(palette()), 16, row);
            icon->setObjectName("actionIcon");
            icon->setFixedSize(20, 16);
            icon->setAlignment(Qt::AlignCenter);
            line->addWidget(icon);
        }
        auto* title = new QLabel(qstring(ActionList::title(*settings, entry)), row);
        title->setObjectName("actionTitle");
        // The title of a user's command can hold any characters; as plain text, something like <b>
        // is shown and not taken for markup.
        title->setTextFormat(Qt::PlainText);
        if (isSeparator) {
            QPalette p = title->palette();
            p.setColor(QPalette::WindowText, secondaryTextColor(p));
            title->setPalette(p);
        }
        line->addWidget(title);
        // The label exists only if there is something to warn about; it sits right after the
        // title, before the stretch that pushes the controls to the right edge.
        if (const auto warning = ActionList::warning(*settings, entry)) {
            auto* label = new QLabel(qstring(*warning), row);
            label->setObjectName("actionWarning");
            QFont caption = label->font();
            caption.setPointSizeF(caption.pointSizeF() * 0.85);
            label->setFont(caption);
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, orange());
            label->setPalette(p);
            line->addWidget(label);
        }
        line->addStretch(1);
        if (isSeparator) {
            auto* remove = symbolButton("minus.circle", QStringLiteral("Убрать разделитель"), row);
            remove->setObjectName("removeSeparator");
            connect(remove, &QToolButton::clicked, remove,
                    [settings, entry] { ActionList::removeSeparator(*settings, entry); });
            line->addWidget(remove);
        } else {
            // User commands always have an editor, built-in buttons only if they are configurable.
            // Separators have neither pencil nor switch, just the button that removes them.
            if (entry.kind == PopupActionID::Kind::custom || ActionList::isConfigurable(entry)) {
                const bool open = editing->peek() == entry;
                auto* pencil =
                    symbolButton(open ? "pencil.circle.fill" : "pencil",
                                 entry.kind == PopupActionID::Kind::custom ? QStringLiteral("Изменить действие")
                                                                           : QStringLiteral("Настройки кнопки"),
                                 row);
                pencil->setObjectName("editAction");
                pencil->setCheckable(false);
                // The icon set draws the filled variant as the plain pencil: the accent tells the open one.
                if (open)
                    pencil->setIcon(symbolIcon("pencil.circle.fill", pencil->palette(), 16,
                                               pencil->palette().color(QPalette::Highlight)));
                // `pencilPressed` works out the new value from the one open at the moment of the
                // click, not from the `open` seen when the row was built.
                connect(pencil, &QToolButton::clicked, pencil,
                        [editing, entry] { editing->set(ActionList::pencilPressed(editing->peek(), entry)); });
                line->addWidget(pencil);
            }
            auto* toggle = new SettingsSwitch(title->text(), row);
            toggle->setObjectName("actionSwitch");
            toggle->setChecked(ActionList::isEnabled(*settings, entry));
            // `clicked` reports the user's press only, so the `setChecked` above doesn't write to
            // the settings.
            connect(toggle, &QAbstractButton::clicked, toggle,
                    [settings, entry](bool on) { ActionList::setEnabled(*settings, entry, on); });
            line->addWidget(toggle);
        }
        rows_->addWidget(row);
    }
    update();
}

// Called by a handle on press. Grabbing the mouse sends the following moves and the release to the
// list, even when the pointer is over a row or outside the widget.
void ActionListView::beginDrag(std::size_t row) {
    dragged_ = row;
    dropAt_.reset();
    grabMouse(Qt::ClosedHandCursor);
}

// Turns a height into a gap between rows, from 0, above the first, to the number of entries, below
// the last. Adding half a row rounds to the nearest gap: the upper half of row 1 gives gap 1, its
// lower half gap 2. Positions above or below the list are clamped to its ends.
std::size_t ActionListView::dropOffset(int y) const {
    const int top = rows_->contentsMargins().top();
    const int offset = (y - top + rowHeight / 2) / rowHeight;
    return std::size_t(std::clamp(offset, 0, int(entries_.size())));
}

void ActionListView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragged_) return QWidget::mouseMoveEvent(event);
    dropAt_ = dropOffset(int(event->position().y()));
    update();
}

void ActionListView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragged_) return QWidget::mouseReleaseEvent(event);
    releaseMouse();
    const std::size_t from = *dragged_;
    // Worked out again from the point of release, so the result doesn't depend on a move event
    // having come just before.
    const std::size_t to = dropOffset(int(event->position().y()));
    dragged_.reset();
    dropAt_.reset();
    update();
    // Gaps `from` and `from + 1` are the two edges of the dragged row, so dropping there changes
    // nothing: row 2 stays put for 2 and 3, while 0 takes it to the top. The target is counted
    // with the row still in its old place. The new order is displayed when the follower sees the
    // changed settings.
    if (to != from && to != from + 1) ActionList::move(*settings_, {from}, to);
}

void ActionListView::paintEvent(QPaintEvent*) {
    if (!dropAt_) return;
    // Where the dragged row would land.
    QPainter painter(this);
    // The same gap numbering as in `dropOffset`: gap 0 lies at the top margin, and the line of 2
    // is centred on the border between rows. The inset of 5 matches the rows' side margins.
    const int y = rows_->contentsMargins().top() + int(*dropAt_) * rowHeight;
    painter.fillRect(QRect(5, y - 1, width() - 10, 2), palette().color(QPalette::Highlight));
}

}  // namespace tekstush
