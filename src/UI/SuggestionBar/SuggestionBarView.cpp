/*
 * Shows a row of suggestions as buttons with dividers between them and turns clicks and menu
 * choices into callbacks. setContent stores the items and actions, then builds the row anew; each
 * button copies its display texts from its item once and paints them itself. Buttons and menus
 * refer to a suggestion by its index alone, so the index is good only while the same items are
 * shown. The callbacks are looked up when the user acts, and an empty one is skipped.
 */
#include "UI/SuggestionBar/SuggestionBarView.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/ItemBadge.h"
#include "UI/Kit/SymbolIcon.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace tekstush {

namespace {

constexpr double leading = 9, trailing = 6, vertical = 5, spacing = 7;
constexpr double symbolSize = 10, textSize = 13;
constexpr double dividerHeight = 14;
// The limits count characters. A typed part of 25 or more keeps its last 23 behind an ellipsis,
// while a remainder over 64 or a menu text over 30 keeps its beginning.
constexpr std::size_t longTyped = 25, typedTail = 23, longRemainder = 64, longMenuText = 30;

QString qt(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Takes the half-open range from..to, and to must not exceed the size. Working on whole elements
// keeps a cut from falling inside one of them.
QString joined(const std::vector<std::u16string_view>& characters, std::size_t from, std::size_t to) {
    QString out;
    for (std::size_t i = from; i < to; ++i) out += qt(characters[i]);
    return out;
}

QFont sizedFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(int(pixels));
    font.setWeight(weight);
    return font;
}

// Null means no symbol, and the button then reserves no room for one.
const char* phraseSymbol(SuggestionSource source) {
    if (source == SuggestionSource::phrase) return "text.quote";
    if (source == SuggestionSource::learnedPhrase) return "clock.arrow.circlepath";
    return nullptr;
}

// The typed part and the remainder together, for the menu: trimmed, a long one cut.
QString wholeText(const Suggestion& suggestion) {
    // Kept in a local because the list below holds views, not copies, and the text has to outlive
    // them.
    const std::u16string whole = suggestion.typed + suggestion.remainder;
    const auto shown = characters(trimmed(whole));
    if (shown.size() <= longMenuText) return joined(shown, 0, shown.size());
    // One place goes to the ellipsis: 31 characters become 29 and "…", 30 in all.
    return joined(shown, 0, longMenuText - 1) + QStringLiteral("…");
}

}  // namespace

// One suggestion: the phrase symbol, the typed part dimmed, the remainder, the key cap.
class SuggestionBarView::Variant : public QAbstractButton {
public:
    // Reads the item from the bar, so items_ must already hold the new content when a button is
    // made.
    Variant(SuggestionBarView& bar, std::size_t index) : QAbstractButton(&bar), bar_(bar), index_(index) {
        setFocusPolicy(Qt::NoFocus);
        setContextMenuPolicy(Qt::CustomContextMenu);
        const Item& item = bar.items_[index];
        typed_ = shownTyped(item.suggestion.typed);
        remainder_ = shownRemainder(item.suggestion.remainder);
        symbol_ = phraseSymbol(item.suggestion.source);
        cap_ = keyCap(index);
        setToolTip(cap_ + QStringLiteral(" — допечатать; правый щелчок — меню"));
        // Built from the uncut texts and the key's spoken name, so a screen reader gets the whole
        // suggestion even where the bar shows an ellipsis.
        setAccessibleName(QStringLiteral("Подсказка: ") + qt(item.suggestion.typed) + qt(item.suggestion.remainder) +
                          QStringLiteral(". ") + keyName(index) + QStringLiteral(" — допечатать"));
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (bar_.actions_.accept) bar_.actions_.accept(index_);
        });
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            // The menu belongs to the bar, not to this button, so it outlives the button when the
            // bar is rendered again with equal items. popup returns at once, which is why the menu
            // deletes itself on closing.
            QMenu* menu = bar_.makeMenu(index_);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(mapToGlobal(at));
        });
    }

    // Must add up the same parts as paintEvent steps through, or the key cap would be clipped or
    // stand off the edge. A symbol adds 10 + 2 + 7 = 19 pixels. The sums are rounded up so that no
    // fraction is cut off.
    QSize sizeHint() const override {
        const QFontMetricsF text(sizedFont(textSize));
        const QSizeF cap = KeyCap::size(cap_);
        double width = leading + text.horizontalAdvance(typed_ + remainder_) + spacing + cap.width() + trailing;
        if (symbol_) width += symbolSize + 2 + spacing;
        const double height = std::max(text.height(), cap.height()) + 2 * vertical;
        return {int(std::ceil(width)), int(std::ceil(height))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = Glass::isDark(*this);
        if (isDown()) {
            QColor fill = Glass::primary(dark);
            fill.setAlphaF(Glass::rowButtonFillOpacity(true, false));
            painter.fillRect(rect(), fill);
        }
        const QColor secondary = systemColor("secondary", dark);
        double x = leading;
        const double middle = height() / 2.0;
        if (symbol_) {
            const double side = symbolSize + 2;
            drawSymbol(painter, symbol_, QRectF(x, middle - side / 2, side, side), secondary);
            x += side + spacing;
        }
        const QFont font = sizedFont(textSize);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        // Centres the ascent and descent together on the middle line. With a height of 30, an
        // ascent of 12 and a descent of 4 the baseline is 15 + 4 = 19, and the text spans 7 to 23.
        const double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
        painter.setPen(secondary);
        painter.drawText(QPointF(x, baseline), typed_);
        x += metrics.horizontalAdvance(typed_);
        painter.setPen(Glass::primary(dark));
        painter.drawText(QPointF(x, baseline), remainder_);
        x += metrics.horizontalAdvance(remainder_) + spacing;
        const QSizeF cap = KeyCap::size(cap_);
        KeyCap::paint(painter, cap_, QRectF(QPointF(x, middle - cap.height() / 2), cap), dark);
    }

private:
    SuggestionBarView& bar_;
    std::size_t index_;
    QString typed_, remainder_, cap_;
    // Points to a string literal, so there is nothing to free.
    const char* symbol_ = nullptr;
};

SuggestionBarView::SuggestionBarView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    // Ties the bar's size to the layout's hint, so it follows the content and cannot be resized
    // from outside.
    row_->setSizeConstraint(QLayout::SetFixedSize);
}

// With equal items an open menu stays: its indexes still mean the same suggestions, and its
// entries will call the new actions.
void SuggestionBarView::setContent(std::vector<Item> items, Actions actions) {
    // A menu of items no longer shown would act on whatever now stands at its index.
    if (items != items_)
        for (QMenu* menu : findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) menu->close();
    // Later: the click that accepted a suggestion may be what renders the bar anew.
    while (QLayoutItem* old = row_->takeAt(0)) {
        // takeAt hands over only the layout item, which is deleted below. The widget lives until
        // the event loop runs again, so it is hidden now to keep it from showing beside the new
        // row.
        if (QWidget* widget = old->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete old;
    }
    // Stored before the loop because each new button reads its text from items_.
    items_ = std::move(items);
    actions_ = std::move(actions);
    dividers_ = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // A divider goes before every button but the first: three items get two.
        if (i > 0) {
            auto* divider = new GlassDivider(true, this);
            divider->setFixedHeight(int(dividerHeight));
            row_->addWidget(divider, 0, Qt::AlignVCenter);
            ++dividers_;
        }
        row_->addWidget(new Variant(*this, i), 0, Qt::AlignVCenter);
    }
    // Children added to a shown view stay hidden, and hidden ones take no room.
    for (int i = 0; i < row_->count(); ++i) row_->itemAt(i)->widget()->show();
    // Lays the row out now instead of at the next event loop pass, so a caller can measure the new
    // size straight away.
    row_->activate();
    adjustSize();
}

QSize SuggestionBarView::sizeHint() const {
    // With nothing to show the bar draws nothing: not even its margins take room.
    if (items_.empty()) return {0, 0};
    return row_->sizeHint();
}

// The wording for screen readers; keyCap gives the short form drawn on the button. The index
// counts from 0 and the first has Tab, so the second is Alt+2 and there is no Alt+1.
QString SuggestionBarView::keyName(std::size_t index) {
    return index == 0 ? QStringLiteral("Табуляция") : QStringLiteral("Alt+%1").arg(index + 1);
}

QString SuggestionBarView::keyCap(std::size_t index) {
    return index == 0 ? QStringLiteral("Tab") : QStringLiteral("Alt+%1").arg(index + 1);
}

// Keeps the end, the part next to the remainder. 24 characters stay whole, while 25 become "…" and
// the last 23, so at most 24 are shown.
QString SuggestionBarView::shownTyped(std::u16string_view typed) {
    const auto shown = characters(typed);
    if (shown.size() < longTyped) return qt(typed);
    return QStringLiteral("…") + joined(shown, shown.size() - typedTail, shown.size());
}

// Puts a text of several lines on one line. The \r of a \r\n pair is dropped so that the pair
// gives a single mark; a lone \r is kept. The limit applies after the marks are in, and each adds
// three characters: "a\r\nb" counts as five.
QString SuggestionBarView::shownRemainder(std::u16string_view remainder) {
    std::u16string lines;
    for (std::size_t i = 0; i < remainder.size(); ++i) {
        if (remainder[i] == u'\r' && i + 1 < remainder.size() && remainder[i + 1] == u'\n') continue;
        if (remainder[i] == u'\n')
            lines += u" ↵ ";
        else
            lines += remainder[i];
    }
    const auto shown = characters(lines);
    if (shown.size() <= longRemainder) return qt(lines);
    return joined(shown, 0, longRemainder - 1) + QStringLiteral("…");
}

// An entry without an action stands for a separator. A phrase gets no block entry, and forgetting
// is offered only where the item allows it, so a phrase that cannot be forgotten is left with the
// settings entry alone.
std::vector<SuggestionBarView::MenuEntry> SuggestionBarView::menuEntries(const Item& item) {
    std::vector<MenuEntry> entries;
    const QString whole = wholeText(item.suggestion);
    if (!item.suggestion.isPhrase())
        entries.push_back({QStringLiteral("Не подсказывать «%1»").arg(whole), MenuAction::block});
    if (item.canForget)
        entries.push_back(
            {item.suggestion.isPhrase() ? QStringLiteral("Забыть фразу") : QStringLiteral("Забыть «%1»").arg(whole),
             MenuAction::forget});
    entries.push_back({});
    entries.push_back({QStringLiteral("Настройки подсказок…"), MenuAction::openSettings});
    return entries;
}

// An index out of range gives an empty menu, not null. The bar is the parent, which is how
// setContent finds open menus to close.
QMenu* SuggestionBarView::makeMenu(std::size_t index) {
    auto* menu = new QMenu(this);
    if (index >= items_.size()) return menu;
    for (const MenuEntry& entry : menuEntries(items_[index])) {
        if (!entry.action) {
            menu->addSeparator();
            continue;
        }
        // Copied because the list of entries is gone by the time the user chooses.
        const MenuAction action = *entry.action;
        menu->addAction(entry.text, this, [this, action, index] {
            switch (action) {
                case MenuAction::block:
                    if (actions_.block) actions_.block(index);
                    break;
                case MenuAction::forget:
                    if (actions_.forget) actions_.forget(index);
                    break;
                case MenuAction::openSettings:
                    if (actions_.openSettings) actions_.openSettings();
                    break;
            }
        });
    }
    return menu;
}

// The cast leaves the dividers out, so position i in the result is suggestion i. The pointers are
// good only until the next setContent.
std::vector<QAbstractButton*> SuggestionBarView::buttons() const {
    std::vector<QAbstractButton*> out;
    for (int i = 0; i < row_->count(); ++i)
        if (auto* button = qobject_cast<QAbstractButton*>(row_->itemAt(i)->widget())) out.push_back(button);
    return out;
}

}  // namespace tekstush
