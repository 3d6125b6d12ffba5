/*
 * Draws the top of a settings page and the clickable rows that lead to subpages. One painting
 * helper chooses a tab's picture and serves both the live icon widget and the standalone pixmap,
 * so the two look alike. The header stacks icon, title and subtitle in one widget and adds it to
 * its card as a single row. The navigation row has no child widgets: it paints its own tile,
 * texts, value and chevron, and its measuring and painting share the same constants and text
 * rectangle, so a change to one must be carried into the other.
 */
#include "UI/Settings/SettingsHeader.h"

#include "UI/Kit/SymbolIcon.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// The program has no picture of its own but its face: on a dark screen-like tile it is the icon.
void paintApplicationIcon(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = rect.width() * 0.24;
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, QColor(58, 64, 78));
    gradient.setColorAt(1, QColor(28, 31, 40));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect, radius, radius);
    // The face takes 0.7 of the tile and is centred on it: a tile 52 wide gets a face of 36.4,
    // with 7.8 left on either side.
    const double face = rect.width() * 0.7;
    drawTemplateImage(painter, "statusitem/CRTFace.svg",
                      QRectF(rect.center() - QPointF(face / 2, face / 2), QSizeF(face, face)), QColor(150, 240, 170));
}

// A tab for which SettingsTabs gives no symbol gets the application icon instead of a coloured
// tile.
void paintTabIcon(QPainter& painter, SettingsTab tab, const QRectF& rect) {
    if (const auto symbol = SettingsTabs::symbol(tab))
        SettingsIcon::paint(painter, rect, *symbol, settingsColor(SettingsTabs::color(tab)));
    else
        paintApplicationIcon(painter, rect);
}

}  // namespace

SettingsTabIcon::SettingsTabIcon(SettingsTab tab, int size, QWidget* parent) : QWidget(parent), tab_(tab) {
    setFixedSize(size, size);
}

QPixmap SettingsTabIcon::pixmap(SettingsTab tab, int size, qreal devicePixelRatio) {
    // The buffer is counted in device pixels while painting stays in logical ones: size 20 at
    // ratio 2 gives 40 by 40 pixels, still painted as 0 to 20.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap starts with undefined contents, so the area outside the rounded tile has to be
    // cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintTabIcon(painter, tab, QRectF(0, 0, size, size));
    return pixmap;
}

void SettingsTabIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTabIcon(painter, tab_, QRectF(rect()));
}

// The subtitle may be null, in which case the title ends the column; otherwise the layout moves it
// under the stack, which then owns it.
SettingsHeader::SettingsHeader(SettingsTab tab, QWidget* subtitle, QWidget* parent) : SettingsCard(parent) {
    auto* stack = new QWidget(this);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    auto* icon = new SettingsTabIcon(tab, 52, stack);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    // This comes on top of the column's spacing of 6, so the icon stands 10 above the title.
    column->addSpacing(4);
    title_ = new QLabel(qstring(SettingsTabs::title(tab)), stack);
    QFont font = title_->font();
    font.setPixelSize(22);
    font.setBold(true);
    title_->setFont(font);
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    // A summary wraps over the card's width and centres its own lines; other subtitles keep their size.
    if (auto* summary = dynamic_cast<SettingsHeaderSummary*>(subtitle))
        column->addWidget(summary);
    else if (subtitle)
        column->addWidget(subtitle, 0, Qt::AlignHCenter);
    stack->setAccessibleName(title_->text());
    addRow(stack);
}

SettingsHeaderSummary::SettingsHeaderSummary(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
    // Keeps QLabel from guessing at rich text, so markup characters in a summary appear as
    // written.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignHCenter);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    setPalette(p);
}

namespace {
constexpr int iconSide = 20, gap = 10, minimumSpace = 12, chevronSide = 12, verticalPadding = 4;
}

// The row remembers its subpage and hands it to the callback on a click; an empty callback makes
// the click do nothing.
SettingsNavigationRow::SettingsNavigationRow(SettingsSubpage subpage, std::optional<QString> subtitle,
                                             std::optional<QString> value, std::function<void(SettingsSubpage)> open,
                                             QWidget* parent)
    : QAbstractButton(parent), subpage_(subpage), subtitle_(std::move(subtitle)), value_(std::move(value)) {
    setAccessibleName(qstring(SettingsSubpages::title(subpage)));
    // The value is painted, not held in a label, so accessibility learns it only from this
    // description, which setValue keeps in step.
    setAccessibleDescription(value_.value_or(QString()));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, [this, open = std::move(open)] {
        if (open) open(subpage_);
    });
}

void SettingsNavigationRow::setValue(std::optional<QString> value) {
    if (value == value_) return;
    value_ = std::move(value);
    setAccessibleDescription(value_.value_or(QString()));
    // The value takes width from the texts, so a new one can make the subtitle wrap differently
    // and change the row's height.
    updateGeometry();
    update();
}

// Gives only the left edge and width of the text column; top and height stay 0. The value may
// claim at most a third of the row. At width 300 without a value the column runs from 30 to 266,
// 236 wide; a value 50 wide takes 60 with its gap and leaves 176.
QRect SettingsNavigationRow::textRect(int width) const {
    const QFontMetrics metrics(font());
    int valueWidth = value_ ? std::min(metrics.horizontalAdvance(*value_), width / 3) + gap : 0;
    const int left = iconSide + gap;
    const int right = width - chevronSide - gap - valueWidth - minimumSpace;
    return {left, 0, std::max(40, right - left), 0};
}

// The title is one line; the subtitle wraps within textRect's width, and the height of 10000
// merely gives it room to grow. The icon sets the lower limit, 20 plus twice 4, or 28.
int SettingsNavigationRow::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    int height = metrics.height();
    if (subtitle_) {
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        height += 2 + QFontMetrics(small)
                          .boundingRect(QRect(0, 0, textRect(width).width(), 10000), Qt::TextWordWrap, *subtitle_)
                          .height();
    }
    return std::max(height, iconSide) + 2 * verticalPadding;
}

QSize SettingsNavigationRow::sizeHint() const {
    return {300, heightForWidth(300)};
}

void SettingsNavigationRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.6 : 1.0);
    const int h = height();
    SettingsIcon::paint(painter, QRectF(0, (h - iconSide) / 2.0, iconSide, iconSide),
                        SettingsSubpages::symbol(subpage_), settingsColor(SettingsSubpages::color(subpage_)));
    const QFontMetrics metrics(font());
    QRect text = textRect(width());
    // The layout may grant more height than was asked for, so the block is centred: a row 60 high
    // that needs 48 has 40 of content, starting at 10.
    int textHeight = heightForWidth(width()) - 2 * verticalPadding;
    int y = (h - textHeight) / 2;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(text.left(), y, text.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     qstring(SettingsSubpages::title(subpage_)));
    if (subtitle_) {
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter.setFont(small);
        painter.setPen(secondaryTextColor(palette()));
        painter.drawText(QRect(text.left(), y + metrics.height() + 2, text.width(), h), Qt::TextWordWrap, *subtitle_);
        // The value below is elided with metrics of the row's own font, so the painter must return
        // to that font before drawing it.
        painter.setFont(font());
    }
    const int chevronLeft = width() - chevronSide;
    drawSymbol(painter, "chevron.right", QRectF(chevronLeft, (h - chevronSide) / 2.0, chevronSide, chevronSide),
               tertiaryTextColor(palette()));
    if (value_) {
        const int valueRight = chevronLeft - gap;
        // At width 300 with a value 50 wide, the text column ends at 205, so the value gets 217 to
        // 278, 61 in all, and fits. A value wider than its third is elided here.
        const int valueLeft = text.right() + minimumSpace;
        painter.setPen(secondaryTextColor(palette()));
        painter.drawText(QRect(valueLeft, 0, valueRight - valueLeft, h), Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(*value_, Qt::ElideRight, valueRight - valueLeft));
    }
}

}  // namespace tekstush
