/*
 * Draws a button with the chosen symbol and opens a popup under it, with a search field above a
 * grid of symbols. A click runs present(), which builds the popup on first use, clears the search
 * and calls fill(); typing calls fill() again to rebuild the grid from the matching groups.
 * Clicking a cell runs choose(), which writes the selection binding, hides the popup and repaints
 * the button. The binding is the single source of the choice: painting, marking the chosen cell
 * and scrolling to it all read it afresh.
 */
#include "UI/Settings/SymbolPicker.h"

#include "Core/SettingsUI/SymbolChoice.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/SettingsForm.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// One symbol of the grid, tinted with the accent where it is the chosen one.
class SymbolCell final : public QAbstractButton {
public:
    // The object name is the symbol itself, and SymbolPicker::cell() finds the cell by it. The
    // body reads `symbol_` because the parameter has been moved from. `chosen` is fixed for the
    // cell's life; a new choice shows when fill() makes new cells.
    SymbolCell(std::string symbol, bool chosen, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), chosen_(chosen) {
        setObjectName(QString::fromStdString(symbol_));
        setAccessibleName(QString::fromStdString(symbol_));
        setToolTip(QString::fromStdString(symbol_));
        setFixedSize(int(SymbolChoice::cell), int(SymbolChoice::cell));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint as the pointer enters and leaves, which the hover tint relies on.
        setAttribute(Qt::WA_Hover);
    }
    bool isChosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        // The chosen tint wins over hover: 0.25 when chosen, 0.1 under the pointer, otherwise 0
        // and no background is drawn.
        fill.setAlphaF(chosen_ ? 0.25f : underMouse() ? 0.1f : 0.0f);
        if (fill.alphaF() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        drawSymbol(painter, symbol_, QRectF(7, 7, 14, 14), palette().color(QPalette::WindowText));
    }

private:
    std::string symbol_;
    bool chosen_;
};

}  // namespace

// The height estimate reads the member `groups_`, since the parameter is already moved from;
// `groups_` therefore has to be declared before `contentHeight_`.
SymbolPicker::SymbolPicker(Binding selection, std::vector<CustomAction::SymbolGroup> groups, QWidget* parent)
    : QToolButton(parent),
      selection_(std::move(selection)),
      groups_(std::move(groups)),
      contentHeight_(SymbolChoice::estimatedHeight(groups_)) {
    setObjectName("symbolPicker");
    setToolTip(QStringLiteral("Выбрать иконку"));
    setAccessibleName(QStringLiteral("Выбрать иконку"));
    connect(this, &QToolButton::clicked, this, [this] { isPresented() ? dismiss() : present(); });
}

// The popup is made without a parent, so nothing else deletes it. It is null if it was never
// opened, which delete accepts.
SymbolPicker::~SymbolPicker() {
    delete popover_;
}

// A 20 wide slot for the symbol, a gap of 6, a chevron of 9 and 16 of padding: 51 by 26.
QSize SymbolPicker::sizeHint() const {
    return {20 + 6 + 9 + 16, 26};
}

void SymbolPicker::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::ButtonText);
    // Centres the 35 wide content. At a width of 51 `left` is 8, so the symbol starts at 9 and the
    // chevron at 34, past the slot and the gap.
    const double left = (width() - (20 + 6 + 9)) / 2.0;
    drawSymbol(painter, selection_.get(), QRectF(left + 1, (height() - 16) / 2.0, 16, 16), ink);
    drawSymbol(painter, "chevron.down", QRectF(left + 26, (height() - 9) / 2.0, 9, 9), secondaryTextColor(palette()));
}

// Asks the popup itself, because Qt also closes a popup on a click outside it, without going
// through dismiss().
bool SymbolPicker::isPresented() const {
    return popover_ && popover_->isVisible();
}

void SymbolPicker::present() {
    if (!popover_) {
        popover_ = new QFrame(nullptr, Qt::Popup);
        popover_->setObjectName("symbolPopover");
        static_cast<QFrame*>(popover_)->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(popover_);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(6);
        search_ = new QLineEdit(popover_);
        search_->setObjectName("symbolSearch");
        search_->setPlaceholderText(QStringLiteral("Поиск"));
        search_->setClearButtonEnabled(true);
        search_->setMaxLength(100);
        // fill() uses the scroll area, which is made just below, so no text may be set before
        // that.
        connect(search_, &QLineEdit::textChanged, this, [this] { fill(); });
        column->addWidget(search_);
        scroller_ = new QScrollArea(popover_);
        scroller_->setFrameShape(QFrame::NoFrame);
        scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller_->setWidgetResizable(true);
        column->addWidget(scroller_);
    }
    {
        // Keeps clear() from calling fill() through textChanged. The explicit call after it is
        // needed anyway, since clearing an empty field emits nothing.
        const QSignalBlocker quiet(search_);
        search_->clear();
    }
    fill();
    // Centres the popup under the button, which needs the size that fill() has just set. With a
    // button 51 wide and a popup 251 wide the offset is 25 - 125, so it starts 100 to the left.
    popover_->move(mapToGlobal(QPoint(width() / 2 - popover_->sizeHint().width() / 2, height())));
    popover_->show();
    search_->setFocus();
    // The chosen symbol's cell in the middle of the view.
    if (QAbstractButton* chosen = cell(selection_.get())) {
        // Done after show(), when the cells have their places. A cell centred at 400 in a view 300
        // high scrolls to 250; the scroll bar clamps values outside its range.
        const int y = chosen->mapTo(scroller_->widget(), QPoint(0, chosen->height() / 2)).y();
        scroller_->verticalScrollBar()->setValue(y - scroller_->viewport()->height() / 2);
    }
}

void SymbolPicker::dismiss() {
    if (popover_) popover_->hide();
}

// Null before the first fill() and for a symbol that is not in the current grid, such as one the
// search has filtered out.
QAbstractButton* SymbolPicker::cell(std::string_view symbol) const {
    if (!scroller_ || !scroller_->widget()) return nullptr;
    return scroller_->widget()->findChild<QAbstractButton*>(QString::fromUtf8(symbol.data(), qsizetype(symbol.size())));
}

void SymbolPicker::fill() {
    const QString query = search_->text();
    // Only what the shipped icon set can draw.
    std::vector<CustomAction::SymbolGroup> offered;
    // The view points into the buffer of `query`, so the text has to stay in a named local while
    // it is used.
    for (const auto& group : SymbolChoice::filtered(
             groups_,
             std::u16string_view(reinterpret_cast<const char16_t*>(query.utf16()), std::size_t(query.size())))) {
        CustomAction::SymbolGroup drawn{group.title, {}};
        for (const auto symbol : group.symbols)
            if (hasSymbol(symbol)) drawn.symbols.push_back(symbol);
        // A group left with no drawable symbols is dropped together with its title.
        if (!drawn.symbols.empty()) offered.push_back(std::move(drawn));
    }
    auto* grid = new QWidget;
    auto* column = new QVBoxLayout(grid);
    const int inset = int(SymbolChoice::inset);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(0);
    const std::string chosen = selection_.get();
    for (std::size_t g = 0; g < offered.size(); ++g) {
        const auto& group = offered[g];
        if (!group.title.empty()) {
            auto* header = new QLabel(qstring(group.title), grid);
            header->setObjectName("symbolGroupTitle");
            QFont small = header->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            header->setFont(small);
            QPalette p = header->palette();
            p.setColor(QPalette::WindowText, secondaryTextColor(p));
            header->setPalette(p);
            header->setContentsMargins(0, g == 0 ? 0 : 6, 0, 2);
            column->addWidget(header);
        }
        auto* cells = new QGridLayout;
        cells->setSpacing(int(SymbolChoice::spacing));
        cells->setContentsMargins(0, 0, 0, int(SymbolChoice::spacing));
        for (std::size_t i = 0; i < group.symbols.size(); ++i) {
            // The click handler outlives `offered`, so it needs a string of its own.
            const std::string symbol(group.symbols[i]);
            auto* button = new SymbolCell(symbol, symbol == chosen, grid);
            connect(button, &QAbstractButton::clicked, this, [this, symbol] { choose(symbol); });
            // Fills row by row: with 8 columns, index 10 lands in row 1, column 2.
            cells->addWidget(button, int(i) / SymbolChoice::columns, int(i) % SymbolChoice::columns,
                             Qt::AlignLeft | Qt::AlignTop);
        }
        for (int c = 0; c < SymbolChoice::columns; ++c) cells->setColumnMinimumWidth(c, int(SymbolChoice::cell));
        column->addLayout(cells);
    }
    if (offered.empty()) {
        auto* none = new QLabel(QStringLiteral("Ничего не нашлось"), grid);
        none->setObjectName("symbolNone");
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    }
    column->addStretch(1);
    // takeWidget() gives the old grid up to the caller, and returns null the first time.
    delete scroller_->takeWidget();
    scroller_->setWidget(grid);
    contentHeight_ = grid->sizeHint().height();
    const int scrollBar = scroller_->verticalScrollBar()->sizeHint().width();
    // Room for the scroll bar is always added, so the cells keep their width when it appears. The
    // height follows the content up to the maximum, and the popup then shrinks or grows to fit.
    scroller_->setFixedSize(int(SymbolChoice::width) + scrollBar,
                            int(std::min(contentHeight_, SymbolChoice::maximumHeight)));
    popover_->adjustSize();
}

// Leaves the grid alone: fill() would delete the cell whose click is still being handled, and
// present() rebuilds it on the next opening.
void SymbolPicker::choose(const std::string& symbol) {
    selection_.set(symbol);
    dismiss();
    update();
}

}  // namespace tekstush
