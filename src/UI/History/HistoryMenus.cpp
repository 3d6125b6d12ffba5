/*
 * Fills the history window's menus with entries that call the panel model, and draws the
 * placeholder shown while the list has no rows. Each fill function appends to a menu the caller
 * made; the one-item and several-item menus get their collection submenu from the same function.
 * The handlers hold copies of the items, so a menu acts on them as they were when it was filled.
 * The placeholder works in two steps: sync() chooses the texts and the symbol from the model's
 * query and filters, then paintEvent() draws what was stored.
 */
#include "UI/History/HistoryMenus.h"

#include "Core/Clipboard/PasteTransform.h"
#include "Core/History/ItemVisuals.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/Kit/SymbolIcon.h"

#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace tekstush {

namespace {

// The menu is also the context of the connection, so the handler goes away with it. An empty
// symbol adds an entry without an icon; the action is returned for callers that make it checkable.
template <class Action>
QAction* entry(QMenu& menu, const QString& title, std::string_view symbol, Action action) {
    auto* added =
        symbol.empty()
            ? menu.addAction(title)
            : menu.addAction(HistoryLook::symbolIcon(symbol, menu.palette().color(QPalette::WindowText)), title);
    QObject::connect(added, &QAction::triggered, &menu, action);
    return added;
}

QMenu* submenu(QMenu& menu, const QString& title, std::string_view symbol) {
    return menu.addMenu(HistoryLook::symbolIcon(symbol, menu.palette().color(QPalette::WindowText)), title);
}

}  // namespace

void fillItemMenu(QMenu& menu, HistoryPanelModel& model, const ClipboardItem& item) {
    // The menu outlives no model: it is shown from the window the model belongs to.
    auto* m = &model;
    entry(menu, QStringLiteral("Вставить"), "arrow.down.doc", [m, item] { m->paste({item}, std::nullopt); });
    if (item.isText()) {
        auto* transforms = submenu(menu, QStringLiteral("Вставить как"), "textformat");
        bool first = true;
        // A divider goes before each transform that starts a group, except the very first, where
        // it would stand at the top of the submenu.
        for (const auto transform : PasteTransforms::allCases()) {
            if (PasteTransforms::startsGroup(transform) && !first) transforms->addSeparator();
            first = false;
            entry(*transforms, HistoryLook::toQString(PasteTransforms::title(transform)), {},
                  [m, item, transform] { m->paste({item}, transform); });
        }
    }
    entry(menu, QStringLiteral("Скопировать"), "doc.on.doc", [m, item] { m->copy({item}); });
    if (item.recognizedText && !item.recognizedText->empty()) {
        auto* recognized = submenu(menu, QStringLiteral("Текст с изображения"), "text.viewfinder");
        entry(*recognized, QStringLiteral("Вставить"), {}, [m, item] { m->pasteRecognizedText(item); });
        entry(*recognized, QStringLiteral("Скопировать"), {}, [m, item] { m->copyRecognizedText(item); });
    }
    // One answer of openAction() decides whether the entry exists and gives its title and symbol,
    // so the divider comes only together with it.
    if (const auto open = model.openAction(item)) {
        menu.addSeparator();
        entry(menu, HistoryLook::toQString(open->title), open->systemImage, [m, item] { m->open(item); });
        if (item.filePaths)
            entry(menu, QStringLiteral("Открыть в приложении"), "arrow.up.forward.app",
                  [m, item] { m->openFiles(item); });
    }
    menu.addSeparator();
    fillCollectionMenu(*submenu(menu, QStringLiteral("В коллекцию"), "folder"), model, {item});
    if (HistoryPanelModel::canEdit(item))
        entry(menu, QStringLiteral("Изменить текст…"), "pencil", [m, item] { m->beginEdit(item); });
    entry(menu, QStringLiteral("Переименовать…"), "character.cursor.ibeam", [m, item] { m->beginRename(item); });
    menu.addSeparator();
    entry(menu, QStringLiteral("Удалить"), "trash", [m, item] { m->deleteItems({item}); });
}

void fillCollectionMenu(QMenu& menu, HistoryPanelModel& model, const std::vector<ClipboardItem>& items) {
    auto* m = &model;
    const auto& collections = model.history().collections.peek();
    const auto& icons = model.history().collectionIcons.peek();
    for (const auto& name : collections) {
        // Choosing a collection moves the items into it even when it is already checked; taking
        // them out is the separate entry further down.
        auto* toggle = entry(menu, HistoryLook::toQString(name), CollectionIcon::symbol(icons, name), [m, name, items] {
            if (!items.empty()) m->moveToCollection(name, items);
        });
        toggle->setCheckable(true);
        // Checked only when the items all belong to it: with one item in this collection and
        // another in none it stays unchecked, and choosing it moves both.
        toggle->setChecked(
            std::all_of(items.begin(), items.end(), [&](const auto& i) { return i.collection == name; }));
    }
    // Offered as soon as one of the items is in a collection; std::nullopt stands in place of a
    // collection name.
    if (std::any_of(items.begin(), items.end(), [](const auto& i) { return i.collection.has_value(); }))
        entry(menu, QStringLiteral("Вернуть в историю"), {}, [m, items] {
            if (!items.empty()) m->moveToCollection(std::nullopt, items);
        });
    if (!collections.empty()) menu.addSeparator();
    entry(menu, QStringLiteral("Новая коллекция…"), {}, [m, items] { m->beginNewCollection(items); });
}

void fillSeveralMenu(QMenu& menu, HistoryPanelModel& model, const std::vector<ClipboardItem>& items) {
    auto* m = &model;
    fillCollectionMenu(*submenu(menu, QStringLiteral("В коллекцию"), "folder"), model, items);
    menu.addSeparator();
    entry(menu, QStringLiteral("Удалить выбранные"), "trash", [m, items] { m->deleteItems(items); });
}

// Walks the menu depth first: a submenu gives its own title, then its entries' titles prefixed
// with it, so deeper levels collect the whole chain. A checked entry "Work" gives "В коллекцию"
// and then "В коллекцию > ✓ Work".
QStringList menuTitles(const QMenu& menu) {
    QStringList titles;
    for (auto* action : menu.actions()) {
        if (action->isSeparator()) {
            titles << QStringLiteral("-");
        } else if (auto* sub = action->menu()) {
            titles << action->text();
            for (const auto& inner : menuTitles(*sub)) titles << action->text() + QStringLiteral(" > ") + inner;
        } else {
            titles << (action->isChecked() ? QStringLiteral("✓ ") : QString()) + action->text();
        }
    }
    return titles;
}

EmptyHistoryView::EmptyHistoryView(std::shared_ptr<HistoryPanelModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), reset_(new QPushButton(QStringLiteral("Показать все типы"), this)) {
    reset_->setFocusPolicy(Qt::NoFocus);
    connect(reset_, &QPushButton::clicked, this, [this] { model_->setKindFilter(std::nullopt); });
}

// The order of the cases matters: a query comes first, then a collection with no kind filter, then
// the plain empty history, and last a kind filter. With a collection and a kind both set and no
// query, the kind decides the title.
void EmptyHistoryView::sync() {
    const auto& kind = model_->kindFilter();
    const auto& filter = model_->filter();
    if (!model_->query().empty()) {
        title_ = QStringLiteral("Не нашёл");
        symbol_ = "magnifyingglass";
        description_ = kind ? QStringLiteral("Попробуйте другой запрос или тип")
                            : QStringLiteral("Попробуйте другой запрос или вкладку");
    } else if (!kind && filter.collection) {
        title_ = HistoryLook::toQString(*filter.collection);
        symbol_ = CollectionIcon::symbol(model_->history().collectionIcons.get(), *filter.collection);
        description_ = QStringLiteral(
            "Добавьте записи через контекстное меню → «В коллекцию» или создайте новую (Ctrl+N) — здесь я храню их "
            "всегда");
    } else if (!kind) {
        title_ = QStringLiteral("Пока ни текстушка");
        symbol_ = "list.clipboard";
        description_ = QStringLiteral("Выделите или скопируйте текст, картинку или файл — я сохраню их здесь");
    } else {
        struct Look {
            ClipContentKind kind;
            const char* title;
            const char* symbol;
        };
        // A new content kind needs a row here: the loop below changes the title and the symbol
        // only on a match, so without a row those of the previous sync() would stay.
        static constexpr Look looks[] = {
            {ClipContentKind::text, "Нет текста", "text.alignleft"},
            {ClipContentKind::link, "Нет ссылок", "link"},
            {ClipContentKind::email, "Нет ссылок", "envelope"},
            {ClipContentKind::color, "Нет цветов", "paintpalette"},
            {ClipContentKind::number, "Нет чисел", "number"},
            {ClipContentKind::path, "Нет путей", "folder"},
            {ClipContentKind::code, "Нет кода", "chevron.left.forwardslash.chevron.right"},
            {ClipContentKind::image, "Нет изображений", "photo"},
            {ClipContentKind::file, "Нет файлов", "doc"},
        };
        for (const auto& look : looks)
            if (look.kind == *kind) {
                title_ = QString::fromUtf8(look.title);
                symbol_ = look.symbol;
            }
        description_ = QStringLiteral("На этой вкладке нет записей такого типа");
    }
    reset_->setVisible(kind.has_value());
    reset_->adjustSize();
    // Placed by hand from the pane's size at this moment, 62 below the middle, just under the
    // description that paintEvent() ends at 56 below it.
    reset_->move((width() - reset_->width()) / 2, height() / 2 + 62);
    update();
}

void EmptyHistoryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = HistoryLook::isDark(*this);
    // Everything is placed from the middle. In a pane 400 high the middle is 200: the symbol takes
    // 120 to 156, the title 166 to 190, the description 196 to 256, and the reset button starts at
    // 262.
    const double mid = height() / 2.0;
    drawSymbol(painter, symbol_, QRectF(width() / 2.0 - 18, mid - 80, 36, 36), HistoryLook::secondary(dark));
    painter.setPen(HistoryLook::primary(dark));
    const QFont titleFont = HistoryLook::font(17, QFont::DemiBold);
    painter.setFont(titleFont);
    // A collection's name can be longer than the pane: it is cut at its end, never on both sides.
    painter.drawText(QRectF(24, mid - 34, width() - 48, 24), Qt::AlignCenter,
                     QFontMetricsF(titleFont).elidedText(title_, Qt::ElideRight, width() - 48));
    painter.setPen(HistoryLook::secondary(dark));
    painter.setFont(HistoryLook::font(12.5));
    painter.drawText(QRectF(32, mid - 4, width() - 64, 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     description_);
}

}  // namespace tekstush
