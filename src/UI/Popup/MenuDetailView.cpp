/*
 * Shows the word menu as a column: optional statistics with a divider, an optional shortened
 * header, then a clickable row per item or a hint when there are none. setMenu is the way in; it
 * takes the new handlers on every call but rebuilds the widgets only if the menu changed. A click
 * is queued on the pane instead of being handled inside the row, because the handler may bring
 * another setMenu that discards that row. Titles wrap, so heights are worked out from widths, from
 * the row up to the pane.
 */
#include "UI/Popup/MenuDetailView.h"

#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/SymbolIcon.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// Measuring and painting share these, so a row's computed height fits what is drawn in it.
constexpr int rowPadX = 8, rowPadY = 6, iconFrame = 18, iconGap = 6;
constexpr double rowRadius = 6;

QFont sized(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

using PaneStyle::secondary;

// One line shortened in its middle, so both ends of a long word stay readable.
class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QString text, QWidget* parent = nullptr) : QWidget(parent), text_(std::move(text)) {
        setFont(sized(font(), 11));
        // Ignoring the hinted width keeps a long header from widening the pane; the text is
        // shortened to the width it gets.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(text_);
    }
    QSize sizeHint() const override {
        // The 20 is a margin of 10 on both sides; the 4 lies below the text, where paintEvent
        // leaves it free.
        return {fontMetrics().horizontalAdvance(text_) + 20, fontMetrics().height() + 4};
    }
    QSize minimumSizeHint() const override { return {20, sizeHint().height()}; }
    QString shown() const { return fontMetrics().elidedText(text_, Qt::ElideMiddle, width() - 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(secondary(*this));
        painter.drawText(QRect(10, 0, width() - 20, height() - 4), Qt::AlignLeft | Qt::AlignVCenter, shown());
    }

private:
    QString text_;
};

QLabel* wrappingLabel(const QString& text, int pixels, const QMargins& margins, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(sized(label->font(), pixels));
    label->setContentsMargins(margins);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

}  // namespace

const char16_t* const MenuDetailView::emptyHint = u"Слово-исключение добавляется, когда выделено одно слово.";

MenuRowButton::MenuRowButton(QString title, std::string systemImage, QWidget* parent)
    : HoverButton(parent), systemImage_(std::move(systemImage)) {
    setText(title);
    setFont(sized(font(), 13));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect MenuRowButton::textRect(int width) const {
    // The text starts at 8 + 18 + 6 = 32, so a row 320 wide leaves it 280. The rectangle's height
    // stays 0 for the painter to fill in.
    const int left = rowPadX + iconFrame + iconGap;
    return QRect(left, rowPadY, std::max(width - left - rowPadX, 1), 0);
}

int MenuRowButton::heightForWidth(int width) const {
    const QRect r = textRect(width);
    // The great height lets the text wrap to as many lines as it needs.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, r.width(), 100000), Qt::TextWordWrap, text());
    // A single line of 16 is raised to the icon's 18 and gives 30; two lines make 32 + 12 = 44.
    return std::max(bounds.height(), iconFrame) + 2 * rowPadY;
}

QSize MenuRowButton::sizeHint() const {
    // Exactly wide enough for the title on one line.
    const int width = rowPadX * 2 + iconFrame + iconGap + fontMetrics().horizontalAdvance(text());
    return {width, heightForWidth(width)};
}

void MenuRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Glass::isDark(*this);
    const QColor primary = Glass::primary(dark);
    if (const double fill = Glass::rowButtonFillOpacity(isDown(), hovered_); fill > 0) {
        QColor c = primary;
        c.setAlphaF(fill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawRoundedRect(QRectF(rect()), rowRadius, rowRadius);
    }
    QColor ink = primary;
    ink.setAlphaF(0.85);
    const double side = 14;
    // Centres the 14-pixel symbol in its 18-pixel frame: x is 8 + 2 = 10, and y is 8 in a row 30
    // high.
    const QRectF icon(rowPadX + (iconFrame - side) / 2, (height() - side) / 2, side, side);
    drawSymbol(painter, systemImage_, icon, ink);
    painter.setPen(primary);
    QRect text = textRect(width());
    text.setHeight(height() - 2 * rowPadY);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, this->text());
}

MenuDetailView::MenuDetailView(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 4, 0, 4);
    layout_->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString MenuDetailView::title(const PanelMenu::Item& item) {
    // An item already ignored offers the way back, so the title names what the click will do, not
    // the current state.
    if (item.exception == WordException::layout)
        return QString::fromUtf16(item.isIgnored ? u"Снова исправлять раскладку" : u"Не исправлять раскладку");
    return QString::fromUtf16(item.isIgnored ? u"Снова автоисправлять" : u"Не автоисправлять");
}

std::string MenuDetailView::systemImage(const PanelMenu::Item& item) {
    return item.exception == WordException::layout ? "keyboard" : "textformat.abc";
}

void MenuDetailView::setMenu(const PanelMenu& menu, std::optional<PopupHandlers> handlers) {
    // Stored before the early return: rows read handlers_ when clicked, so existing rows use the
    // new ones without a rebuild.
    handlers_ = std::move(handlers);
    // built_ lets the first call through even when its menu equals the default menu_.
    if (built_ && menu == menu_) return;
    menu_ = menu;
    built_ = true;
    while (auto* item = layout_->takeAt(0)) {
        if (auto* widget = item->widget()) {
            // Hidden at once, since deleteLater leaves the widget alive until the event loop runs.
            widget->hide();
            // A row may be rebuilt from inside its own click.
            widget->deleteLater();
        }
        // takeAt gives up ownership of the item, and deleting it doesn't delete its widget.
        delete item;
    }
    if (menu.stats) {
        layout_->addWidget(wrappingLabel(QString::fromStdU16String(*menu.stats), 12, {10, 6, 10, 6}, this));
        // The holder gives the divider side margins that the pane's own layout, with none, can't.
        auto* holder = new QWidget(this);
        auto* line = new QVBoxLayout(holder);
        line->setContentsMargins(10, 0, 10, 4);
        line->addWidget(new GlassDivider(false, holder));
        layout_->addWidget(holder);
    }
    if (menu.header) layout_->addWidget(new ElidedLabel(QString::fromStdU16String(*menu.header), this));
    if (menu.items.empty()) {
        auto* hint = wrappingLabel(QString::fromUtf16(emptyHint), 12, {10, 6, 10, 6}, this);
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, secondary(*this));
        hint->setPalette(palette);
        layout_->addWidget(hint);
    }
    for (const auto& item : menu.items) {
        auto* row = new MenuRowButton(title(item), systemImage(item), this);
        row->setToolTip(QString::fromStdU16String(item.help()));
        row->setAccessibleName(row->text());
        // The item is copied, as `menu` is the caller's.
        connect(row, &QAbstractButton::clicked, this, [this, item] {
            if (!handlers_ || !handlers_->menuItem) return;
            // The click rebuilds this pane: let the row finish its own click first.
            QMetaObject::invokeMethod(
                this, [item, handler = handlers_->menuItem] { handler(item); }, Qt::QueuedConnection);
        });
        layout_->addWidget(row);
    }
    // Recomputes the layout now, so a height asked for right after setMenu counts the new rows.
    layout_->activate();
    updateGeometry();
}

int MenuDetailView::heightForWidth(int width) const {
    return layout_->totalHeightForWidth(width);
}

QSize MenuDetailView::sizeHint() const {
    return {320, heightForWidth(320)};
}

}  // namespace tekstush
