/*
 * Lays out the exception hint as one row: a symbol, two lines of text and a pair of buttons.
 * setHint is the single way in: it hands the hint to the parts, hides the buttons once the word is
 * added, and resizes the view before it returns. Clicks leave through the onAdd and onClose
 * callbacks; the view doesn't change its own hint in answer to them.
 */
#include "UI/ExceptionHint/ExceptionHintView.h"

#include "Core/Foundation/Text.h"
#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Popup/PaneWidgets.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace tekstush {

namespace {

// The length is passed along, so the text isn't searched for a terminating zero.
QString qt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

const QColor green(52, 199, 89);

}  // namespace

// The fix's symbol, 16 points tall in a 20-point column, drawn in the palette of the moment.
class ExceptionHintView::Symbol : public QWidget {
public:
    explicit Symbol(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }
    // Without a hint the name is empty and the symbol counts as not added.
    void setHint(const std::optional<ExceptionHint>& hint) {
        name_ = hint ? hint->systemImage() : "";
        added_ = hint && hint->isAdded;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Green marks a word already added; otherwise the theme's primary colour at 55 percent,
        // looked up at each paint so that a palette change takes effect.
        QColor ink = green;
        if (!added_) {
            ink = Glass::primary(Glass::isDark(*this));
            ink.setAlphaF(0.55);
        }
        drawSymbol(painter, name_, QRectF(2, 2, 16, 16), ink);
    }

private:
    std::string name_;
    bool added_ = false;
};

// The title over the subtitle, each on one line, 2 points apart.
class ExceptionHintView::Lines : public QWidget {
public:
    explicit Lines(QWidget* parent) : QWidget(parent) {
        // Both fonts are copied from the widget's font once, here, so a font set on it later isn't
        // picked up.
        titleFont_ = font();
        titleFont_.setPixelSize(13);
        titleFont_.setWeight(QFont::DemiBold);
        subtitleFont_ = font();
        subtitleFont_.setPixelSize(11);
        // Fixed makes the size hint the only size the row gives these lines, so the hint's width
        // follows its text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setTexts(QString title, QString subtitle) {
        title_ = std::move(title);
        subtitle_ = std::move(subtitle);
        updateGeometry();
        update();
    }
    const QString& title() const { return title_; }
    const QString& subtitle() const { return subtitle_; }
    QSize sizeHint() const override {
        const QFontMetrics t(titleFont_), s(subtitleFont_);
        // As wide as the longer line plus one spare pixel: 120 and 180 give 181. paintEvent stacks
        // the lines by the same heights and gap, so the two have to change together.
        return {std::max(t.horizontalAdvance(title_), s.horizontalAdvance(subtitle_)) + 1,
                t.height() + gap + s.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool dark = Glass::isDark(*this);
        QColor ink = Glass::primary(dark);
        const QFontMetrics t(titleFont_);
        painter.setFont(titleFont_);
        painter.setPen(ink);
        // The text is shortened only if the widget is narrower than its hint asks for.
        painter.drawText(QRect(0, 0, width(), t.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         t.elidedText(title_, Qt::ElideRight, width()));
        ink.setAlphaF(0.55);
        const QFontMetrics s(subtitleFont_);
        painter.setFont(subtitleFont_);
        painter.setPen(ink);
        painter.drawText(QRect(0, t.height() + gap, width(), s.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         s.elidedText(subtitle_, Qt::ElideRight, width()));
    }

private:
    static constexpr int gap = 2;
    QFont titleFont_, subtitleFont_;
    QString title_, subtitle_;
};

ExceptionHintView::ExceptionHintView(QWidget* parent) : QWidget(parent) {
    // Clicking or tabbing doesn't move the focus to the view itself.
    setFocusPolicy(Qt::NoFocus);
    row_ = new QHBoxLayout(this);
    row_->setSpacing(10);
    // The layout holds the view at exactly its size hint, so it grows and shrinks with the texts
    // and can't be resized from outside.
    row_->setSizeConstraint(QLayout::SetFixedSize);
    symbol_ = new Symbol(this);
    lines_ = new Lines(this);
    // The buttons share one child widget, so hiding it removes both, and the row keeps no space
    // for them.
    buttons_ = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(2);
    add_ = new PaneTextButton(QStringLiteral("Не трогать"), buttons_);
    add_->setActive(true);
    add_->setToolTip(QStringLiteral("Добавить слово в исключения: это исправление больше его не тронет"));
    close_ = new PaneIconButton("xmark", QStringLiteral("Закрыть"), buttons_);
    buttonRow->addWidget(add_);
    buttonRow->addWidget(close_);
    row_->addWidget(symbol_, 0, Qt::AlignVCenter);
    row_->addWidget(lines_, 0, Qt::AlignVCenter);
    row_->addWidget(buttons_, 0, Qt::AlignVCenter);
    // The callback is looked up at the click, so it may be set or replaced after construction, and
    // an empty one is skipped.
    QObject::connect(add_, &QAbstractButton::clicked, this, [this] {
        if (onAdd) onAdd();
    });
    QObject::connect(close_, &QAbstractButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    // Comes last because setHint uses the row, the symbol, the lines and the buttons.
    setHint(std::nullopt);
}

void ExceptionHintView::setHint(const std::optional<ExceptionHint>& hint) {
    hint_ = hint;
    const bool added = hint && hint->isAdded;
    // The right margin is 14 when the text ends the row after adding, and 8 otherwise.
    row_->setContentsMargins(12, 9, added ? 14 : 8, 9);
    symbol_->setHint(hint);
    lines_->setTexts(hint ? qt(hint->title()) : QString(), hint ? qt(hint->subtitle()) : QString());
    buttons_->setVisible(hint && !added);
    // Lays the row out at once instead of on a later event, so the size is already right for a
    // caller that reads it straight after.
    row_->activate();
    adjustSize();
}

// The full title, even where the painting shortens it.
QString ExceptionHintView::title() const {
    return lines_->title();
}

QString ExceptionHintView::subtitle() const {
    return lines_->subtitle();
}

}  // namespace tekstush
