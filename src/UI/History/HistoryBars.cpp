/*
 * Draws the search row and the row of collection tabs from a shared history model, and turns
 * typing and clicks into calls on that model. Changes travel in a loop: an event changes the
 * model, and each bar's sync() reads the model back into its widgets, so sync() has to run after a
 * model change for the bars to show it. The menus of the search row are filled just before they
 * open. In the tab row rebuild() creates the buttons and sync() then gives them titles and
 * symbols, so the two belong together.
 */
#include "UI/History/HistoryBars.h"

#include "Core/History/HistoryFormatting.h"
#include "Core/History/ItemVisuals.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/Kit/SymbolIcon.h"

#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace tekstush {

namespace {

struct KindLook {
    QString title;
    std::string symbol;
};

// An empty kind stands for "no filter". Links and e-mail addresses share one title and differ only
// in the symbol. A value outside the listed kinds gets an empty title and symbol.
KindLook kindLook(std::optional<ClipContentKind> kind) {
    if (!kind) return {QStringLiteral("Все типы"), "line.3.horizontal.decrease"};
    switch (*kind) {
        case ClipContentKind::text:
            return {QStringLiteral("Текст"), "text.alignleft"};
        case ClipContentKind::link:
            return {QStringLiteral("Ссылки"), "link"};
        case ClipContentKind::email:
            return {QStringLiteral("Ссылки"), "envelope"};
        case ClipContentKind::color:
            return {QStringLiteral("Цвета"), "paintpalette"};
        case ClipContentKind::number:
            return {QStringLiteral("Числа"), "number"};
        case ClipContentKind::path:
            return {QStringLiteral("Пути"), "folder"};
        case ClipContentKind::code:
            return {QStringLiteral("Код"), "chevron.left.forwardslash.chevron.right"};
        case ClipContentKind::image:
            return {QStringLiteral("Изображения"), "photo"};
        case ClipContentKind::file:
            return {QStringLiteral("Файлы"), "doc"};
    }
    return {};
}

// The menu owns the entry and is also the context of the connection, so the action can run no
// longer than the menu lives. The symbol is drawn in the menu's own text colour to match the title
// beside it.
QAction* addEntry(QMenu& menu, const QString& title, std::string_view symbol, std::function<void()> action) {
    auto* entry = menu.addAction(HistoryLook::symbolIcon(symbol, menu.palette().color(QPalette::WindowText)), title);
    QObject::connect(entry, &QAction::triggered, &menu, std::move(action));
    return entry;
}

}  // namespace

CapsuleButton::CapsuleButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::ArrowCursor);
    // A click must not take the keyboard focus from the search field, or typing would stop
    // reaching it.
    setFocusPolicy(Qt::NoFocus);
}

void CapsuleButton::setLook(std::string symbol, QString title, bool chevron, bool isOn, bool round) {
    // The bars call this on each sync, mostly with the same values; returning early avoids a
    // needless layout pass and repaint. Any new property that affects the look must join this
    // comparison, or a change to it alone would be lost.
    if (symbol == symbol_ && title == text() && chevron == chevron_ && isOn == isOn_ && round == round_) return;
    symbol_ = std::move(symbol);
    setText(title);
    chevron_ = chevron;
    isOn_ = isOn;
    round_ = round;
    // The size hint depends on the symbol, title, chevron and shape, so the layout has to ask for
    // it again.
    updateGeometry();
    update();
}

QSize CapsuleButton::sizeHint() const {
    if (round_) return {28, 28};
    // Measured in the heaviest weight and largest size that paintEvent() uses, whether the button
    // is on or not, so a tab keeps its width when it is selected and its neighbours do not shift.
    const QFontMetricsF metrics(HistoryLook::font(12.5, QFont::DemiBold));
    // The 22 is a margin of 11 on each side, and titles count for at most 170. With a symbol, a
    // 60-wide title and a chevron the width is 22 + 60 + 16 + 13 = 111. paintEvent() steps through
    // the same numbers, so change both together.
    double width = 22 + std::min(170.0, metrics.horizontalAdvance(text()));
    if (!symbol_.empty()) width += 11 + (text().isEmpty() ? 0 : 5);
    if (chevron_) width += 8 + 5;
    return {static_cast<int>(std::ceil(width)), 28};
}

void CapsuleButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void CapsuleButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = HistoryLook::isDark(*this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool menuStyle = chevron_ || round_;
    QColor fill = Qt::transparent;
    QColor ink = HistoryLook::secondary(dark);
    // A lit menu-style button (chevron or round) gets the accent fill with white ink, while a lit
    // tab gets a faint grey one. Unlit, a chevron button still has a light fill and the others
    // have none.
    if (isOn_ && menuStyle) {
        fill = HistoryLook::accent(*this);
        ink = Qt::white;
    } else if (isOn_) {
        fill = dark ? QColor::fromRgbF(1, 1, 1, 0.12) : QColor::fromRgbF(0, 0, 0, 0.07);
        ink = HistoryLook::primary(dark);
    } else if (chevron_) {
        fill = HistoryLook::primary(dark);
        fill.setAlphaF(0.07);
    }
    // The bool serves as a colour channel: 1 gives white on a dark theme, 0 gives black on a light
    // one. Hovering adds to the alpha already there, so a chevron button on a dark theme goes from
    // 0.07 to 0.13. Lit buttons keep their fill under the pointer.
    if (hovered_ && !isOn_) fill = QColor::fromRgbF(dark, dark, dark, fill.alphaF() + (dark ? 0.06 : 0.05));
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    if (round_) {
        drawSymbol(painter, symbol_, QRectF(r.center() - QPointF(7, 7), QSizeF(14, 14)), ink);
        return;
    }
    // From here x moves right past each part drawn. With a symbol and a 60-wide title the symbol
    // starts at 11, the title at 27 and the chevron at 92, which leaves 11 free at the right of
    // the 111 that sizeHint() asked for.
    double x = 11;
    const double mid = height() / 2.0;
    if (!symbol_.empty()) {
        drawSymbol(painter, symbol_, QRectF(x, mid - 5.5, 11, 11), ink);
        x += 11 + 5;
    }
    const QFont font = HistoryLook::font(chevron_ ? 12 : 12.5, isOn_ || chevron_ ? QFont::DemiBold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(ink);
    const QFontMetricsF metrics(font);
    // A title of 200 is cut to 170 and elided. The extra unit added below keeps a title that just
    // fits from losing its end to rounding.
    const double textWidth = std::min(170.0, metrics.horizontalAdvance(text()));
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, textWidth + 1));
    x += textWidth + 5;
    if (chevron_) {
        QColor faint = ink;
        faint.setAlphaF(ink.alphaF() * 0.6);
        drawSymbol(painter, "chevron.down", QRectF(x, mid - 4, 8, 8), faint);
    }
}

SearchBar::SearchBar(std::shared_ptr<HistoryPanelModel> model, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      field_(new QLineEdit(this)),
      clear_(new CapsuleButton(this)),
      kind_(new CapsuleButton(this)),
      more_(new CapsuleButton(this)),
      kindMenu_(new QMenu(this)),
      moreMenu_(new QMenu(this)) {
    setFixedHeight(54);
    auto* layout = new QHBoxLayout(this);
    // The left margin leaves room for the magnifying glass, which paintEvent() draws at 20 with a
    // width of 16; the field therefore starts 10 after it. Move one and the other must follow.
    layout->setContentsMargins(20 + 16 + 2 + 8, 0, 12, 0);
    layout->setSpacing(8);
    field_->setPlaceholderText(QStringLiteral("Поиск"));
    field_->setFrame(false);
    field_->setFont(HistoryLook::font(18));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    layout->addWidget(field_, 1);
    static_cast<CapsuleButton*>(clear_)->setLook("xmark.circle.fill", {}, false, false, true);
    clear_->setToolTip(QStringLiteral("Очистить поиск (Esc)"));
    layout->addWidget(clear_);
    layout->addWidget(kind_);
    more_->setLook("ellipsis", {}, false, false, true);
    more_->setToolTip(QStringLiteral("Ещё"));
    layout->addWidget(more_);

    // textEdited fires for the user's edits but not for setText(), so the text that sync() writes
    // into the field does not come back as a new query.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setQuery(text.toStdU16String()); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_->setQuery(u""); });
    // Filled before popup() so that the entries and the check mark match the model at this moment.
    connect(kind_, &QAbstractButton::clicked, this, [this] {
        buildKindMenu();
        kindMenu_->popup(kind_->mapToGlobal(QPoint(0, kind_->height() + 4)));
    });
    // The menu's right edge is lined up with the button's: for a 28-wide button and a 200-wide
    // menu it opens at x = -172. The menu has to be built first, because its size hint depends on
    // the entries.
    connect(more_, &QAbstractButton::clicked, this, [this] {
        buildMoreMenu();
        moreMenu_->popup(
            more_->mapToGlobal(QPoint(more_->width() - moreMenu_->sizeHint().width(), more_->height() + 4)));
    });
}

void SearchBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawSymbol(painter, "magnifyingglass", QRectF(20, height() / 2.0 - 8, 16, 16),
               HistoryLook::secondary(HistoryLook::isDark(*this)));
}

// Brings the search row in line with the model. It can be called at any time, since it only writes
// to widgets and does not change the model.
void SearchBar::sync() {
    const auto& query = model_->query();
    // Written only when different: setText() moves the cursor to the end, which would disturb
    // someone typing in the middle of the query.
    if (field_->text().toStdU16String() != query) field_->setText(HistoryLook::toQString(query));
    const bool editing = model_->editor.get().has_value();
    // While an item is open in the editor the search field takes no input.
    field_->setEnabled(!editing);
    clear_->setVisible(!query.empty());
    const auto& kind = model_->kindFilter();
    // An active filter keeps the button visible even when no kinds are available, so the user can
    // still reach the menu and lift the filter.
    kind_->setVisible(kind || !model_->availableKinds().empty());
    const auto look = kindLook(kind);
    kind_->setLook(look.symbol, look.title, true, kind.has_value());
    kind_->setToolTip(kind ? QStringLiteral("Тип записей · Esc — показать все") : QStringLiteral("Тип записей"));
}

void SearchBar::buildKindMenu() {
    kindMenu_->clear();
    // An action group is exclusive by default, so one kind is checked at a time.
    auto* group = new QActionGroup(kindMenu_);
    const auto current = model_->kindFilter();
    const auto add = [&](std::optional<ClipContentKind> kind, const QString& title, std::string_view symbol) {
        auto* entry = addEntry(*kindMenu_, title, symbol, [this, kind] { model_->setKindFilter(kind); });
        entry->setCheckable(true);
        // An empty filter equals std::nullopt, which checks the "all types" entry; otherwise the
        // entry of the current kind is checked.
        entry->setChecked(current == kind);
        group->addAction(entry);
    };
    add(std::nullopt, QStringLiteral("Все типы"), "square.grid.2x2");
    kindMenu_->addSeparator();
    for (const auto kind : model_->availableKinds()) {
        const auto look = kindLook(kind);
        add(kind, look.title, look.symbol);
    }
}

// The name and symbol go in before the prompt itself. A set prompt is what makes the collection
// bar appear, and it then reads both; setting the prompt first could show it with leftovers of an
// earlier one. The symbol comes from the stored collection icons, looked up by name.
void beginEditingCollection(HistoryPanelModel& model, const std::u16string& name) {
    model.finishTextEntry();
    model.promptText.set(name);
    model.promptIcon.set(std::string(CollectionIcon::symbol(model.history().collectionIcons.peek(), name)));
    model.prompt.set(HistoryPrompt::editCollection(name));
}

void SearchBar::buildMoreMenu() {
    moreMenu_->clear();
    auto& m = *moreMenu_;
    addEntry(m, QStringLiteral("Новая запись"), "square.and.pencil", [this] { model_->beginNewItem(); });
    addEntry(m, QStringLiteral("Новая коллекция…"), "folder.badge.plus", [this] { model_->beginNewCollection({}); });
    // Offered only while a collection's tab is selected. The name is copied into the action, so
    // the entry keeps referring to the collection it was labelled with even if the filter changes
    // later.
    if (const auto& collection = model_->filter().collection)
        addEntry(m, QStringLiteral("Изменить коллекцию «%1»…").arg(HistoryLook::toQString(*collection)), "pencil",
                 [this, name = *collection] { beginEditingCollection(*model_, name); });
    m.addSeparator();
    auto* separators = m.addMenu(HistoryLook::symbolIcon("text.insert", m.palette().color(QPalette::WindowText)),
                                 QStringLiteral("Разделитель при вставке нескольких"));
    auto* group = new QActionGroup(separators);
    for (const auto& [separator, title] : HistoryLook::separatorChoices) {
        auto* entry = separators->addAction(QString::fromUtf8(title));
        entry->setCheckable(true);
        entry->setChecked(model_->separator.peek() == separator);
        group->addAction(entry);
        // The separator is copied into the lambda, because the loop variable is gone by the time
        // the entry is chosen.
        connect(entry, &QAction::triggered, separators, [this, s = separator] { model_->separator.set(s); });
    }
    auto* clearing = m.addMenu(HistoryLook::symbolIcon("trash", m.palette().color(QPalette::WindowText)),
                               QStringLiteral("Очистить историю"));
    // The number is taken when the menu is built and shown in the entry's title; with an empty
    // history the entry is disabled.
    const auto count = model_->history().historyCount();
    auto* clear = clearing->addAction(QStringLiteral("Удалить %1 (коллекции останутся)")
                                          .arg(HistoryLook::toQString(HistoryFormatting::entries(count))));
    clear->setEnabled(count > 0);
    // Clearing can remove the selected item, so the selection is checked right afterwards.
    connect(clear, &QAction::triggered, clearing, [this] {
        model_->history().clear();
        model_->ensureValidSelection();
    });
    m.addSeparator();
    addEntry(m, QStringLiteral("Сочетания клавиш"), "keyboard", [this] {
        model_->finishTextEntry();
        model_->showsShortcuts.set(true);
    });
    // Both the actions object and its settings callback may be unset; the entry then does nothing.
    addEntry(m, QStringLiteral("Настройки…"), "gearshape", [this] {
        if (model_->actions && model_->actions->openSettings) model_->actions->openSettings();
    });
}

ScopeBar::ScopeBar(std::shared_ptr<HistoryPanelModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), scroll_(new QScrollArea(this)), row_(new QWidget) {
    setFixedHeight(40);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own size, which may exceed the bar's and so be scrolled. In return nothing
    // resizes it automatically, and sync() has to call adjustSize().
    scroll_->setWidgetResizable(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    row_->setAttribute(Qt::WA_TranslucentBackground);
    // The layout is installed before setWidget(), as Qt requires for a scroll area's content.
    // Margins of 1 above and below the 28-high buttons give the 30 that resizeEvent() allots to
    // the scroll area.
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(14, 1, 14, 1);
    layout_->setSpacing(2);
    scroll_->setWidget(row_);
    // Tabs fade out over 14 points at the leading edge and 24 at the trailing one.
    auto* fade = new QGraphicsOpacityEffect(scroll_);
    // The scroll area takes ownership of the effect; resizeEvent() fetches it back from there to
    // set the mask.
    scroll_->setGraphicsEffect(fade);
    fade_ = nullptr;
}

// The mask's stops are fractions of the width, so they are worked out again at each resize. At a
// width of 400 the tabs are fully opaque from 14 / 400 = 0.035 to 1 - 24 / 400 = 0.94. The lower
// bound of 1 prevents a division by zero.
void ScopeBar::resizeEvent(QResizeEvent*) {
    scroll_->setGeometry(0, 0, width(), 30);
    auto* fade = static_cast<QGraphicsOpacityEffect*>(scroll_->graphicsEffect());
    QLinearGradient mask(0, 0, width(), 0);
    const double w = std::max(1, width());
    mask.setColorAt(0, Qt::transparent);
    mask.setColorAt(14 / w, Qt::black);
    mask.setColorAt(1 - 24 / w, Qt::black);
    mask.setColorAt(1, Qt::transparent);
    fade->setOpacityMask(mask);
}

void ScopeBar::paintEvent(QPaintEvent*) {}

// Rebuilds the buttons only when the set of tabs or the collection icons changed, or on the first
// call, when there is no plus button yet. Otherwise the existing buttons just get their current
// look, and setLook() skips the unchanged ones.
void ScopeBar::sync() {
    const auto filters = model_->availableFilters();
    const auto& icons = model_->history().collectionIcons.get();
    const auto& filter = model_->filter();
    if (filters != shownFilters_ || icons != shownIcons_ || !plus_) {
        shownFilters_ = filters;
        shownIcons_ = icons;
        rebuild();
    }
    for (auto& [tabFilter, button] : tabs_) {
        const bool on = tabFilter == filter;
        // A filter that is not the whole history must name a collection, since the name is read
        // here without a check.
        button->setLook(
            tabFilter.isAll() ? std::string() : std::string(CollectionIcon::symbol(icons, *tabFilter.collection)),
            tabFilter.isAll() ? QStringLiteral("История") : HistoryLook::toQString(*tabFilter.collection), false, on);
    }
    row_->adjustSize();
    // Scrolls only when the selected tab changed, so a later sync does not undo the user's own
    // scrolling. The row gets its size first, as the scroll range depends on it. The new filter is
    // remembered even if no tab matches it.
    if (shownFilter_ != filter) {
        shownFilter_ = filter;
        if (auto* button = tab(filter)) scroll_->ensureWidgetVisible(button, 0, 0);
    }
}

// Deletes the old buttons and creates new ones for shownFilters_, which sync() must have updated
// beforehand. Pointers obtained earlier from tab() or newCollectionButton() are invalid
// afterwards.
void ScopeBar::rebuild() {
    // takeAt() hands over the item, so both it and its widget are deleted here. For a spacing item
    // the widget is null, and deleting null does nothing.
    while (auto* child = layout_->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    tabs_.clear();
    bool previousAll = false;
    for (const auto& filter : shownFilters_) {
        // The separator goes only between the history tab and a collection directly after it. The
        // history tab followed by collections A and B gives: history, separator, A, B, plus
        // button.
        if (!filter.isAll() && previousAll) {
            auto* separator = new QWidget(row_);
            separator->setObjectName(QStringLiteral("separator"));
            separator->setFixedSize(13, 14);
            separator->installEventFilter(this);
            auto* line = new QWidget(separator);
            line->setGeometry(6, 0, 1, 14);
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            const bool dark = HistoryLook::isDark(*this);
            palette.setColor(QPalette::Window, dark ? QColor::fromRgbF(1, 1, 1, 0.1) : QColor::fromRgbF(0, 0, 0, 0.08));
            line->setPalette(palette);
            layout_->addWidget(separator);
        }
        previousAll = filter.isAll();
        auto* button = new CapsuleButton(row_);
        button->setToolTip(QStringLiteral("Вкладки переключает Tab"));
        // The filter is captured by value, so the button does not depend on its position in
        // shownFilters_.
        connect(button, &QAbstractButton::clicked, this, [this, filter] { model_->setFilter(filter); });
        if (filter.collection) {
            button->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(button, &QWidget::customContextMenuRequested, this,
                    [this, button, name = *filter.collection](QPoint at) {
                        QMenu menu;
                        addEntry(menu, QStringLiteral("Изменить коллекцию…"), "pencil",
                                 [this, name] { beginEditingCollection(*model_, name); });
                        addEntry(menu, QStringLiteral("Удалить коллекцию (записи вернутся в историю)"), "trash",
                                 [this, name] { model_->deleteCollection(name); });
                        menu.exec(button->mapToGlobal(at));
                    });
        }
        layout_->addWidget(button);
        tabs_.emplace_back(filter, button);
    }
    plus_ = new CapsuleButton(row_);
    plus_->setLook("plus", {}, false, false, true);
    plus_->setToolTip(QStringLiteral("Новая коллекция — записи в ней хранятся всегда"));
    connect(plus_, &QAbstractButton::clicked, this, [this] { model_->beginNewCollection({}); });
    layout_->addSpacing(2);
    layout_->addWidget(plus_);
    // A layout shows the widgets added to a shown row only later, and until then sizes the row without them:
    // the row, which the scroll area does not resize, would stay empty.
    for (int i = 0; i < layout_->count(); ++i)
        if (auto* widget = layout_->itemAt(i)->widget()) widget->show();
}

// Walks the layout, so it reports what is really laid out. Spacing items have no widget and are
// skipped. The plus button is tested before the general button case because it has no text and
// would otherwise yield an empty entry.
QStringList ScopeBar::shownEntries() const {
    QStringList entries;
    for (int i = 0; i < layout_->count(); ++i) {
        auto* widget = layout_->itemAt(i)->widget();
        if (!widget) continue;
        if (widget == plus_)
            entries << QStringLiteral("+");
        else if (widget->objectName() == QLatin1String("separator"))
            entries << QStringLiteral("|");
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            entries << button->text();
    }
    return entries;
}

// Returns null when the filter has no tab, for instance when its collection is not among the
// available ones. The pointer is good until the next rebuild().
QAbstractButton* ScopeBar::tab(const HistoryFilter& filter) const {
    for (const auto& [tabFilter, button] : tabs_)
        if (tabFilter == filter) return button;
    return nullptr;
}

}  // namespace tekstush
