/*
 * Turns the state of the panel model into the preview pane: the editor, the shortcuts help, a
 * summary of several items, one item in full, or nothing. sync() takes a snapshot of what the pane
 * depends on and compares it with the last one; the difference decides whether it does nothing,
 * renews the search marks in place, passes the call on to the editor, or deletes the body and
 * builds another. The editor and the marked text areas live inside that body and are reached
 * through plain pointers, so these are reset together with it. The buttons work on copies of the
 * items taken at building time and call the model or the menu callbacks.
 */
#include "UI/History/HistoryPreview.h"

#include "Core/Foundation/Text.h"
#include "Core/History/HistoryFormatting.h"
#include "Core/History/ItemVisuals.h"
#include "Core/History/ShortcutsHelp.h"
#include "Core/History/TextStats.h"
#include "Core/Text/SnippetTemplate.h"
#include "UI/History/HistoryEditors.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/SymbolIcon.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tekstush {

namespace {

// The keys of a shortcut as key caps, right-aligned: "Tab Shift+Tab" is two caps, "/" stands between caps
// as text. Its accessible name is the keys as written.
class KeyCaps final : public QWidget {
public:
    // Repeated spaces make no empty caps. The object name is what shownTexts() later recognises
    // this widget by.
    KeyCaps(const QString& keys, QWidget* parent = nullptr)
        : QWidget(parent), parts_(keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        setObjectName("shortcutKeys");
        setAccessibleName(keys);
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    QString keys() const { return parts_.join(QLatin1Char(' ')); }
    // Rounded up, so that a fractional width does not cut the last cap.
    QSize sizeHint() const override { return {int(std::ceil(width(parts_))), 18}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = HistoryLook::isDark(*this);
        // Whatever the layout gives beyond the needed width is left empty on the left, which
        // aligns the caps to the right edge.
        double x = QWidget::width() - width(parts_);
        for (const QString& part : parts_) {
            if (part == QLatin1String("/")) {
                painter.setFont(HistoryLook::font(10));
                painter.setPen(HistoryLook::secondary(dark));
                painter.drawText(QRectF(x, 1, separator, 16), Qt::AlignCenter, part);
                x += separator + gap;
                continue;
            }
            x += HistoryLook::drawKeyCap(painter, QPointF(x, 1), part, dark) + gap;
        }
    }

private:
    static constexpr double gap = 4, separator = 8;
    // Each part counts with a gap after it and the last gap is taken off again: for "A / B" that
    // is both caps, 8 for the slash and two gaps of 4. It hides QWidget::width(), which is why
    // paintEvent() names that one in full.
    static double width(const QStringList& parts) {
        double total = 0;
        for (const QString& part : parts)
            total += (part == QLatin1String("/") ? separator : HistoryLook::keyCapWidth(part)) + gap;
        return parts.isEmpty() ? 0 : total - gap;
    }
    QStringList parts_;
};

// Longer texts are cut to this many graphemes before they are laid out, so a huge item does not
// hold up the window; buildOne() tells how much was left out.
constexpr std::size_t shownCharacters = 20'000;
// Smaller than the limit above, since this text is shown in an area at most 72 pixels high.
constexpr std::size_t shownRecognizedCharacters = 5'000;

// The item's image fitted into its card, or the note that its file is gone.
class ImageView final : public QWidget {
public:
    // The cache is not owned and must outlive this widget; a null one leads to the same note as a
    // picture that cannot be found.
    ImageView(ClipImage image, ClipImageCache* images, QWidget* parent = nullptr)
        : QWidget(parent), image_(std::move(image)), images_(images) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const bool dark = HistoryLook::isDark(*this);
        Glass::paintCard(painter, QRectF(rect()), 14, dark);
        const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
        // The preview is asked for in device pixels, so it stays sharp on a scaled screen: an area
        // of 300 by 200 at a ratio of 2 asks for 600 by 400.
        const QImage picture =
            images_ ? images_->preview(image_, (area.size() * devicePixelRatioF()).toSize()) : QImage();
        if (picture.isNull()) {
            drawSymbol(painter, "photo.badge.exclamationmark", QRectF(area.center() - QPointF(16, 30), QSizeF(32, 32)),
                       HistoryLook::secondary(dark));
            painter.setFont(HistoryLook::font(13, QFont::DemiBold));
            painter.setPen(HistoryLook::secondary(dark));
            painter.drawText(QRectF(area.left(), area.center().y() + 8, area.width(), 20), Qt::AlignCenter,
                             QStringLiteral("Файл изображения не найден"));
            return;
        }
        // A picture smaller than the pane keeps its own size: enlarged, it would only blur.
        const QSizeF natural = QSizeF(image_.pixelWidth, image_.pixelHeight) / devicePixelRatioF();
        // At a ratio of 2 a picture of 800 by 400 pixels has a natural size of 400 by 200. In an
        // area of 500 by 300 it keeps that size; in one of 300 by 300 it is scaled down to 300 by
        // 150.
        const QSizeF fit = natural.width() <= area.width() && natural.height() <= area.height()
                               ? natural
                               : natural.scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(fit.width() / 2, fit.height() / 2), fit);
        QPainterPath clip;
        clip.addRoundedRect(target, 8, 8);
        // The shadow is the same rounded shape moved down by 2. It has to be painted before the
        // clip is set, which would cut off the part that sticks out.
        painter.fillPath(clip.translated(0, 2), QColor::fromRgbF(0, 0, 0, 0.15));
        painter.setClipPath(clip);
        painter.drawImage(target, picture);
    }

private:
    ClipImage image_;
    ClipImageCache* images_;
};

// Makes a label without a parent: the layout it is added to gives it one. The colour goes in
// through the palette of this label alone.
QLabel* label(const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode elide = Qt::ElideRight) {
    auto* l = new OneLineLabel(text, elide);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

}  // namespace

// Marks the tokens in the text, after giving back its `plain` format to what the `previous` tokens marked.
void HistoryPreview::MarkedText::mark(const std::vector<std::u16string>& tokens) {
    // The look sets only a background and a weight, so merging it into the text later leaves the
    // font and the text colour alone.
    QTextCharFormat look;
    QColor ground = HistoryLook::system("yellow", false);
    ground.setAlphaF(0.35);
    look.setBackground(ground);
    look.setFontWeight(QFont::Bold);
    using Range = std::pair<std::size_t, std::size_t>;
    // The new ranges are compared with the old ones, so that only the differences are edited.
    // Typing one more letter often drops some marks and keeps others.
    auto next = HistoryLook::marks(text, tokens);
    std::vector<Range> dropped;
    for (const auto& range : marks)
        if (std::find(next.begin(), next.end(), range) == next.end()) dropped.push_back(range);
    // A range marked before and now stays as it is, unless a dropped one overlapping it was made plain.
    const auto stays = [&](const Range& range) {
        // Suppose 0 to 5 and 3 to 8 were marked and only 3 to 8 is wanted now. Making 0 to 5 plain
        // also clears 3 to 5, so the kept range overlaps a dropped one, does not count as staying,
        // and is marked again.
        return std::find(marks.begin(), marks.end(), range) != marks.end() &&
               std::none_of(dropped.begin(), dropped.end(), [&](const Range& other) {
                   return other.first < range.second && range.first < other.second;
               });
    };
    // One edit: the text is laid out again once, not once per range changed.
    QTextCursor cursor(area->document());
    cursor.beginEditBlock();
    // Dropped ranges are made plain before the new ones are marked; the other way round, this
    // would wipe new marks that overlap them.
    for (const auto& [start, end] : dropped) {
        // Offsets into `text` serve directly as document positions, both counted in UTF-16 units,
        // so `text` has to be exactly what the area shows.
        cursor.setPosition(static_cast<int>(start));
        cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
        // This replaces the whole character format, while the marking below merges into it: only a
        // full replacement takes away the background and the bold weight.
        cursor.setCharFormat(plain);
    }
    for (const auto& range : next) {
        if (stays(range)) continue;
        cursor.setPosition(static_cast<int>(range.first));
        cursor.setPosition(static_cast<int>(range.second), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(look);
    }
    cursor.endEditBlock();
    // Stored last, because stays() still compares with the old ranges while the loop runs.
    marks = std::move(next);
}

namespace {

// A read-only scrolling text on a card, the tokens marked; `marked` keeps what marks it again.
QTextEdit* textArea(const std::u16string& text, const std::vector<std::u16string>& tokens, const QFont& font,
                    const QColor& color, QWidget* parent, std::vector<HistoryPreview::MarkedText>* marked = nullptr) {
    auto* area = new QTextEdit(parent);
    area->setReadOnly(true);
    area->setFrameShape(QFrame::NoFrame);
    // The text can be selected with the mouse, yet the area never takes the keyboard focus from
    // the field being typed in.
    area->setFocusPolicy(Qt::NoFocus);
    area->setFont(font);
    area->setTextInteractionFlags(Qt::TextSelectableByMouse);
    area->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    QPalette palette = area->palette();
    palette.setColor(QPalette::Text, color);
    area->setPalette(palette);
    area->setPlainText(HistoryLook::toQString(text));
    // Marked again at every keystroke: no undo steps pile up.
    area->document()->setUndoRedoEnabled(false);
    QTextCursor cursor(area->document());
    QTextBlockFormat spacing;
    spacing.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(spacing);
    // The plain format is read before the first marking, since mark() later puts it back wherever
    // a mark is dropped.
    HistoryPreview::MarkedText shown{area, text, QTextCursor(area->document()).charFormat()};
    shown.mark(tokens);
    // Only callers that pass a list get their marks renewed later; the others keep the area as it
    // was first built.
    if (marked) marked->push_back(std::move(shown));
    // The default inner margin; a caller whose card has margins of its own sets it again
    // afterwards.
    area->document()->setDocumentMargin(14);
    return area;
}

QString kindName(ClipContentKind kind) {
    // There is no default case, so a compiler that checks switches over enums can point out a kind
    // without a name.
    switch (kind) {
        case ClipContentKind::text:
            return QStringLiteral("Текст");
        case ClipContentKind::link:
            return QStringLiteral("Ссылка");
        case ClipContentKind::email:
            return QStringLiteral("Почта");
        case ClipContentKind::color:
            return QStringLiteral("Цвет");
        case ClipContentKind::number:
            return QStringLiteral("Число");
        case ClipContentKind::path:
            return QStringLiteral("Путь");
        case ClipContentKind::code:
            return QStringLiteral("Код");
        case ClipContentKind::image:
            return QStringLiteral("Изображение");
        case ClipContentKind::file:
            return QStringLiteral("Файл");
    }
    return {};
}

// Joins what applies with dots: a manually made text that parses as a template, kept in the
// collection "Work", gives "Текст · шаблон с подстановками · «Work»". Items of another origin are
// not parsed at all.
QString subtitle(const ClipboardItem& item) {
    QStringList parts{kindName(item.kind)};
    if (item.origin == ClipboardItem::Origin::manual && item.isText() && SnippetTemplate::parse(item.text))
        parts << QStringLiteral("шаблон с подстановками");
    if (item.collection) parts << QStringLiteral("«%1»").arg(HistoryLook::toQString(*item.collection));
    return parts.join(QStringLiteral(" · "));
}

// The details toggle's chevron, turned up while the details show.
QIcon chevron(bool up, const QColor& color) {
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // There is one drawing, pointing down. For the other direction the painter turns by 180
    // degrees around the centre of the 18 by 18 pixmap: move the origin to 9, 9, rotate, move it
    // back.
    if (up) {
        painter.translate(9, 9);
        painter.rotate(180);
        painter.translate(-9, -9);
    }
    drawSymbol(painter, "chevron.down", QRectF(4, 4, 10, 10), color);
    // Painting must be finished before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

HistoryPreview::HistoryPreview(std::shared_ptr<HistoryPanelModel> model, ClipImageCache* images,
                               std::function<Date()> now, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), images_(images), now_(std::move(now)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
}

// Called whenever something the pane depends on may have changed, so it has to be cheap when
// nothing did. The checks run from the cheapest outcome to the dearest, and a full rebuild is what
// is left when none of them returns.
void HistoryPreview::sync() {
    Shown next;
    const auto items = model_->selectedItems();
    (void)model_->selection.get();
    // An open editor wins over the shortcuts help, and both win over the selection. With no item
    // selected and neither of them open, the content stays at its default.
    if (model_->editor.get())
        next.content = Content::editor;
    else if (model_->showsShortcuts.get())
        next.content = Content::shortcuts;
    else if (items.size() >= 2)
        next.content = Content::several;
    else if (items.size() == 1)
        next.content = Content::one;
    if (next.content == Content::one || next.content == Content::several)
        for (const auto& item : items) {
            // The version is compared along with the id, so an item that changed in place is shown
            // again although the selection is the same.
            next.items.push_back(item.id);
            next.versions.push_back(item.version);
        }
    // Anything the build functions read that can change on its own belongs in this snapshot: left
    // out, its change would compare as equal and the pane would go on showing the old state.
    next.details = model_->showsDetails.get();
    next.query = model_->query();
    next.separator = model_->separator.get();
    next.icons = model_->history().collectionIcons.get();
    (void)model_->history().items.get();
    next.dark = HistoryLook::isDark(*this);
    // While a search runs, the selection is about to follow its list: the shown item is not laid out again
    // for marks of a query it may not even match, which for a long text takes longer than a frame.
    if (model_->isSearching() && shown_ && shown_->query != next.query) {
        // The old snapshot with the new query put in equals the new one only if the query is the
        // sole difference. Here shown_ is left untouched on purpose: the first sync() after the
        // search still sees the old query and renews the marks then.
        Shown marked = *shown_;
        marked.query = next.query;
        if (marked == next) return;
    }
    if (shown_ == next) {
        // The snapshot does not hold the editor's own state, so the editor is told even when the
        // two are equal.
        if (editor_) editor_->sync();
        return;
    }
    // Another query over the same items changes no more than the marks of one item's text.
    if (shown_ && shown_->content != Content::editor && shown_->query != next.query) {
        Shown requeried = *shown_;
        requeried.query = next.query;
        if (requeried == next) {
            shown_ = next;
            // Only the content of a single item carries marks; the summary of several items and
            // the shortcuts help need nothing more than the stored snapshot.
            if (next.content == Content::one) remark(items.front());
            return;
        }
    }
    // The editor keeps its widgets while it stays open: its text field holds what is typed.
    if (shown_ && shown_->content == Content::editor && next.content == Content::editor) {
        shown_ = next;
        if (editor_) editor_->sync();
        return;
    }
    // Stored before building, since rebuild() picks its branch by content_.
    shown_ = next;
    content_ = next.content;
    rebuild(items);
}

// Expects the item that is already on show. Equal tokens return early, which keeps the reader's
// scroll position and selection; different ones renew the marks in each stored area and go back to
// the top.
void HistoryPreview::remark(const ClipboardItem& item) {
    auto tokens = model_->highlightTokens(item);
    if (tokens == markedTokens_) return;
    for (auto& text : marked_) {
        text.mark(tokens);
        // As a text laid out afresh: at its top, nothing selected.
        text.area->setTextCursor(QTextCursor(text.area->document()));
        text.area->verticalScrollBar()->setValue(0);
    }
    markedTokens_ = std::move(tokens);
}

void HistoryPreview::rebuild(const std::vector<ClipboardItem>& items) {
    // Deleting the body deletes its child widgets too, among them the editor and the text areas
    // that marked_ points to, so both are cleared before anything new is built. On the first call
    // body_ holds no widget yet.
    delete body_;
    editor_ = nullptr;
    marked_.clear();
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    switch (content_) {
        case Content::nothing:
            break;
        case Content::editor:
            // The editor keeps its own share of the model and is the one content that sync() goes
            // on updating after it is built.
            editor_ = new ItemEditor(model_);
            column->addWidget(editor_);
            break;
        case Content::shortcuts:
            buildShortcuts(*column);
            break;
        case Content::several:
            buildSeveral(*column, items);
            break;
        case Content::one:
            buildOne(*column, items.front());
            break;
    }
    // The cast holds because the constructor gave this widget a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(body_);
    body_->show();
}

// Builds, from top to bottom, the header with its buttons, one card for the content, the source
// line, the details if they are switched on, and the paste and copy buttons. The card is chosen in
// a fixed order: image, files, colour, then text for all the rest. The handlers copy the item, so
// they do not depend on the list still holding it.
void HistoryPreview::buildOne(QVBoxLayout& column, const ClipboardItem& item) {
    const bool dark = HistoryLook::isDark(*this);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    // A named item shows its name large and the kind below it; without a name the kind line moves
    // up and grows from 11 to 13 points.
    if (item.title) {
        titles->addWidget(label(HistoryLook::toQString(*item.title), HistoryLook::font(15, QFont::DemiBold),
                                HistoryLook::primary(dark)));
        titles->addWidget(label(subtitle(item), HistoryLook::font(11), HistoryLook::secondary(dark)));
    } else {
        titles->addWidget(label(subtitle(item), HistoryLook::font(13, QFont::DemiBold), HistoryLook::secondary(dark)));
    }
    header->addLayout(titles, 1);
    if (const auto open = model_->openAction(item)) {
        auto* button = new RoundButton(open->systemImage,
                                       HistoryLook::toQString(open->title) + QStringLiteral(" (Ctrl+O)"), std::nullopt);
        connect(button, &QAbstractButton::clicked, this, [this, item] { model_->open(item); });
        header->addWidget(button);
    }
    {
        // The same button says two things: in a collection it wears that collection's symbol in
        // the accent colour, outside one it is a neutral folder with a plus.
        const bool collected = item.collection.has_value();
        const std::string symbol =
            collected ? std::string(CollectionIcon::symbol(model_->history().collectionIcons.peek(), *item.collection))
                      : std::string("folder.badge.plus");
        auto* button =
            new RoundButton(symbol,
                            collected ? QStringLiteral("В коллекции «%1»").arg(HistoryLook::toQString(*item.collection))
                                      : QStringLiteral("В коллекцию — хранить всегда"),
                            collected ? std::optional(HistoryLook::accent(*this)) : std::nullopt);
        // The button goes along with the item, so that whoever opens the menu knows which button
        // it belongs to. Without a callback the click does nothing.
        connect(button, &QAbstractButton::clicked, this, [this, item, button] {
            if (onCollectionMenu) onCollectionMenu({item}, button);
        });
        header->addWidget(button);
    }
    auto* more = new RoundButton("ellipsis", QStringLiteral("Действия"), std::nullopt);
    connect(more, &QAbstractButton::clicked, this, [this, item, more] {
        if (onItemMenu) onItemMenu(item, more);
    });
    header->addWidget(more);
    column.addLayout(header);

    const auto tokens = model_->highlightTokens(item);
    // Remembered for remark(), which compares the tokens of the next query with these.
    markedTokens_ = tokens;
    const auto mono = item.kind == ClipContentKind::code;
    if (item.image) {
        column.addWidget(new ImageView(*item.image, images_), 1);
        if (item.recognizedText && !item.recognizedText->empty()) {
            auto* card = new Card(12);
            auto* inner = new QVBoxLayout(card);
            inner->setContentsMargins(10, 10, 10, 10);
            inner->setSpacing(5);
            inner->addWidget(label(QStringLiteral("Текст на изображении"), HistoryLook::font(11, QFont::DemiBold),
                                   HistoryLook::secondary(dark)));
            // The cut text is what gets shown and marked, so the ranges are found in the same
            // string the area displays.
            const std::u16string recognized(graphemePrefix(*item.recognizedText, shownRecognizedCharacters));
            auto* area =
                textArea(recognized, tokens, HistoryLook::font(12), HistoryLook::primary(dark), card, &marked_);
            // The card already keeps 10 on each side, so the margin set by textArea() is taken
            // back.
            area->document()->setDocumentMargin(0);
            area->setMaximumHeight(72);
            inner->addWidget(area);
            column.addWidget(card);
        }
    } else if (item.filePaths) {
        auto* card = new Card(14);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(0, 0, 0, 0);
        // However many files were copied, each row keeps its height: the list scrolls inside the card.
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto* page = new QWidget;
        auto* rows = new QVBoxLayout(page);
        rows->setContentsMargins(12, 12, 12, 12);
        rows->setSpacing(8);
        for (const auto& path : *item.filePaths) {
            const QString p = HistoryLook::toQString(path);
            // With an error code, exists() does not throw: a path that cannot be examined counts
            // as absent and gets the orange note, and the rows after it are still built.
            std::error_code error;
            const bool exists = std::filesystem::exists(std::filesystem::path(p.toStdString()), error);
            auto* row = new QVBoxLayout;
            row->setSpacing(2);
            // The name loses its middle, so its beginning and its extension stay readable; the
            // folder below loses its left part and keeps the end nearest to the file. The tooltip
            // has the full path.
            auto* name = label(QFileInfo(p).fileName(), HistoryLook::font(13, QFont::Medium),
                               HistoryLook::primary(dark), Qt::ElideMiddle);
            name->setToolTip(p);
            row->addWidget(name);
            row->addWidget(exists ? label(HistoryLook::folderOf(p), HistoryLook::font(11), HistoryLook::secondary(dark),
                                          Qt::ElideLeft)
                                  : label(QStringLiteral("Не найден: файл перемещён или удалён"), HistoryLook::font(11),
                                          HistoryLook::system("orange", dark)));
            rows->addLayout(row);
        }
        // Takes up the spare height, so a short list stays at the top of the card.
        rows->addStretch(1);
        scroll->setWidget(page);
        inner->addWidget(scroll);
        column.addWidget(card, 1);
    } else if (const auto color = item.kind == ClipContentKind::color ? HexColor::parse(trimmed(item.text))
                                                                      : std::optional<HexColor>()) {
        // Reached only when the trimmed text of a colour item parses as a colour; one that does
        // not parse falls through to the text card below.
        auto* card = new Card(14);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(12, 12, 12, 12);
        inner->setSpacing(10);
        auto* swatch = new QLabel;
        // The colour channels are scaled from fractions to 0 to 255 and cut, not rounded: 0.5
        // becomes 127. Alpha stays a fraction here and is written as a percentage in the line of
        // numbers below.
        swatch->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 12px;")
                                  .arg(int(color->red * 255))
                                  .arg(int(color->green * 255))
                                  .arg(int(color->blue * 255))
                                  .arg(color->alpha));
        swatch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        inner->addWidget(swatch, 1);
        auto* hex = label(HistoryLook::toQString(trimmed(item.text)).toUpper(),
                          HistoryLook::font(15, QFont::DemiBold, true), HistoryLook::primary(dark));
        hex->setAlignment(Qt::AlignCenter);
        inner->addWidget(hex);
        auto* parts = label(QStringLiteral("R %1  G %2  B %3  α %4%")
                                .arg(int(color->red * 255))
                                .arg(int(color->green * 255))
                                .arg(int(color->blue * 255))
                                .arg(int(color->alpha * 100)),
                            HistoryLook::font(11, QFont::Normal, true), HistoryLook::secondary(dark));
        parts->setAlignment(Qt::AlignCenter);
        inner->addWidget(parts);
        column.addWidget(card, 1);
    } else {
        const std::u16string shown(graphemePrefix(item.text, shownCharacters));
        // Both counts are in graphemes, like the cut itself: an item of 20,300 leaves 300 for the
        // note under the text. The signed type keeps the subtraction from wrapping around.
        const auto rest =
            static_cast<std::int64_t>(graphemeCount(item.text)) - static_cast<std::int64_t>(graphemeCount(shown));
        auto* card = new Card(14);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(0, 0, 0, 0);
        // The area joins marked_, so a later query renews its marks without a rebuild; they cover
        // the shown part only.
        inner->addWidget(textArea(shown, tokens, HistoryLook::font(13, QFont::Normal, mono), HistoryLook::primary(dark),
                                  card, &marked_));
        if (rest >= 1) {
            auto* tail = label(QStringLiteral("…и ещё ") + HistoryLook::toQString(HistoryFormatting::characters(rest)),
                               HistoryLook::font(11), HistoryLook::secondary(dark));
            tail->setContentsMargins(14, 0, 14, 10);
            inner->addWidget(tail);
        }
        column.addWidget(card, 1);
    }

    // Source line with the details toggle, and the details under it.
    QStringList source;
    if (item.sourceAppName) source << HistoryLook::toQString(*item.sourceAppName);
    // Without a clock the item's own time stands in for the present, which makes the distance
    // zero.
    source << HistoryLook::toQString(HistoryFormatting::relative(item.lastUsedAt, now_ ? now_() : item.lastUsedAt));
    auto* sourceRow = new QHBoxLayout;
    sourceRow->setSpacing(6);
    sourceRow->addWidget(
        label(source.join(QStringLiteral(" · ")), HistoryLook::font(11.5), HistoryLook::secondary(dark)), 1);
    const bool details = model_->showsDetails.peek();
    auto* toggle = new QPushButton(QStringLiteral("Подробнее"));
    toggle->setFlat(true);
    toggle->setFont(HistoryLook::font(11.5));
    toggle->setFocusPolicy(Qt::NoFocus);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setToolTip(details ? QStringLiteral("Скрыть подробности (Ctrl+I)")
                               : QStringLiteral("Показать подробности (Ctrl+I)"));
    toggle->setIcon(chevron(details, HistoryLook::secondary(dark)));
    // Laying the button out from right to left puts the chevron after the word instead of before
    // it.
    toggle->setLayoutDirection(Qt::RightToLeft);
    toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                              .arg(HistoryLook::secondary(dark).name(QColor::HexArgb)));
    // The click only flips the model's value; the card appears or goes when sync() finds `details`
    // changed and rebuilds the body.
    connect(toggle, &QAbstractButton::clicked, this,
            [this] { model_->showsDetails.set(!model_->showsDetails.peek()); });
    sourceRow->addWidget(toggle);
    column.addLayout(sourceRow);
    if (details) {
        auto* card = new Card(12);
        auto* grid = new QGridLayout(card);
        grid->setContentsMargins(10, 10, 10, 10);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(5);
        int row = 0;
        for (const auto& [name, value] : ItemDetails::rows(item, model_->timeZone())) {
            auto* key = label(HistoryLook::toQString(name), HistoryLook::font(11.5), HistoryLook::secondary(dark));
            key->setAlignment(Qt::AlignRight | Qt::AlignTop);
            // The names keep their full width, so a narrow pane takes the space from the values.
            key->setMinimumWidth(key->sizeHint().width());
            grid->addWidget(key, row, 0);
            auto* shownValue =
                label(HistoryLook::toQString(value), HistoryLook::font(11.5), HistoryLook::primary(dark));
            // Only the value in the first row may wrap over several lines.
            shownValue->setWordWrap(row == 0);
            grid->addWidget(shownValue, row, 1);
            ++row;
        }
        grid->setColumnStretch(1, 1);
        column.addWidget(card);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* paste = new GlassButton(QStringLiteral("Вставить"), QStringLiteral("Enter"), true);
    paste->setToolTip(QStringLiteral("Вставить в приложение, где был курсор"));
    connect(paste, &QAbstractButton::clicked, this, [this, item] { model_->paste({item}, std::nullopt); });
    auto* copy = new GlassButton(QStringLiteral("Скопировать"), QStringLiteral("Ctrl+Enter"), false);
    copy->setToolTip(QStringLiteral("Скопировать в системный буфер"));
    connect(copy, &QAbstractButton::clicked, this, [this, item] { model_->copy({item}); });
    actions->addWidget(paste, 1);
    actions->addWidget(copy);
    column.addLayout(actions);
}

// Two facts about the selection shape this view. If the items cannot be combined, an orange note
// says so and both buttons are disabled; if they are all files, the separator row is left out.
void HistoryPreview::buildSeveral(QVBoxLayout& column, const std::vector<ClipboardItem>& items) {
    const bool dark = HistoryLook::isDark(*this);
    const bool combinable = model_->canCombine(items);
    const bool allFiles =
        std::all_of(items.begin(), items.end(), [](const auto& i) { return i.filePaths.has_value(); });
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(label(
        QStringLiteral("Выбрано: ") + HistoryLook::toQString(HistoryFormatting::entries(std::int64_t(items.size()))),
        HistoryLook::font(15, QFont::DemiBold), HistoryLook::primary(dark)));
    // Being impossible to combine is checked first, so that note wins over the one about files.
    titles->addWidget(!combinable ? label(QStringLiteral("Изображения вставляются по одному"), HistoryLook::font(11),
                                          HistoryLook::system("orange", dark))
                      : allFiles ? label(QStringLiteral("Файлы вставятся вместе"), HistoryLook::font(11),
                                         HistoryLook::secondary(dark))
                                 : label(QStringLiteral("Вставятся вместе в порядке выбора"), HistoryLook::font(11),
                                         HistoryLook::secondary(dark)));
    header->addLayout(titles, 1);
    auto* more = new RoundButton("ellipsis", QStringLiteral("Действия"), std::nullopt);
    connect(more, &QAbstractButton::clicked, this, [this, items, more] {
        if (onSeveralMenu) onSeveralMenu(items, more);
    });
    header->addWidget(more);
    column.addLayout(header);

    auto* card = new Card(14);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(0, 0, 0, 0);
    // The same composed text the model makes of these items, cut for display. The separator is
    // part of the snapshot in sync(), so picking another one composes it anew.
    const std::u16string combined(graphemePrefix(model_->composeText(items, std::nullopt), shownCharacters));
    // No tokens and no list are passed: this text carries no search marks, which is why a new
    // query leaves it alone.
    inner->addWidget(textArea(combined, {}, HistoryLook::font(13), HistoryLook::primary(dark), card));
    column.addWidget(card, 1);

    if (!allFiles) {
        auto* row = new QHBoxLayout;
        row->addWidget(label(QStringLiteral("Разделитель"), HistoryLook::font(12), HistoryLook::secondary(dark)));
        row->addStretch(1);
        // One picker: the four titles side by side are wider than the column.
        auto* picker = new QComboBox;
        picker->setFont(HistoryLook::font(12));
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The entries are added in the order of separatorChoices, so an index in the picker is
        // also an index in that table; the handler below relies on it.
        for (const auto& [separator, title] : HistoryLook::separatorChoices) {
            picker->addItem(QString::fromUtf8(title));
            if (model_->separator.peek() == separator) picker->setCurrentIndex(picker->count() - 1);
        }
        // This signal comes from the user's choice and not from setCurrentIndex(), so filling the
        // picker does not write to the model.
        connect(picker, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && index < int(std::size(HistoryLook::separatorChoices)))
                model_->separator.set(HistoryLook::separatorChoices[index].first);
        });
        row->addWidget(picker);
        column.addLayout(row);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* paste = new GlassButton(QStringLiteral("Вставить вместе"), QStringLiteral("Enter"), true);
    paste->setEnabled(combinable);
    connect(paste, &QAbstractButton::clicked, this, [this, items] { model_->paste(items, std::nullopt); });
    auto* copy = new GlassButton(QStringLiteral("Скопировать"), QStringLiteral("Ctrl+Enter"), false);
    copy->setEnabled(combinable);
    copy->setToolTip(QStringLiteral("Скопировать вместе в системный буфер"));
    connect(copy, &QAbstractButton::clicked, this, [this, items] { model_->copy(items); });
    actions->addWidget(paste, 1);
    actions->addWidget(copy);
    column.addLayout(actions);
}

void HistoryPreview::buildShortcuts(QVBoxLayout& column) {
    const bool dark = HistoryLook::isDark(*this);
    auto* header = new QHBoxLayout;
    header->addWidget(label(HistoryLook::toQString(ShortcutsHelp::title), HistoryLook::font(15, QFont::DemiBold),
                            HistoryLook::primary(dark)),
                      1);
    auto* done = new GlassButton(HistoryLook::toQString(ShortcutsHelp::doneButton), {}, false);
    connect(done, &QAbstractButton::clicked, this, [this] { model_->showsShortcuts.set(false); });
    header->addWidget(done);
    column.addLayout(header);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* page = new QWidget;
    // One grid for every group, so that the keys of all of them line up in one column.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const auto& group : ShortcutsHelp::groups()) {
        // An empty row 8 high parts the groups, except above the first. If that group has two
        // shortcuts, its title is in row 0 and they are in rows 1 and 2; the gap is then row 3 and
        // the next title row 4.
        if (row > 0) grid->setRowMinimumHeight(row++, 8);
        grid->addWidget(label(HistoryLook::toQString(group.title), HistoryLook::font(11, QFont::DemiBold),
                              HistoryLook::secondary(dark)),
                        row++, 0, 1, 2);
        for (const auto& entry : group.rows) {
            // The caps and the action share one row, so `row` moves on only once the action has
            // been added.
            grid->addWidget(new KeyCaps(HistoryLook::toQString(entry.keys)), row, 0, Qt::AlignRight | Qt::AlignVCenter);
            auto* action =
                label(HistoryLook::toQString(entry.action), HistoryLook::font(12), HistoryLook::primary(dark));
            action->setWordWrap(true);
            grid->addWidget(action, row++, 1);
        }
    }
    grid->setColumnStretch(1, 1);
    // `row` is now one past the last one used; this empty row takes the spare height and keeps the
    // others packed at the top.
    grid->setRowStretch(row, 1);
    scroll->setWidget(page);
    column.addWidget(scroll, 1);
}

// Collects the texts of the whole body, at any depth: labels, text areas, buttons with a text, and
// key caps. The caps are found by object name, as their class has no Q_OBJECT macro for
// qobject_cast to work with, and they give their accessible name.
QStringList HistoryPreview::shownTexts() const {
    QStringList texts;
    if (!body_) return texts;
    for (auto* child : body_->findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(child); l && !l->text().isEmpty())
            texts << l->text();
        else if (auto* t = qobject_cast<QTextEdit*>(child))
            texts << t->toPlainText();
        else if (auto* b = qobject_cast<QAbstractButton*>(child); b && !b->text().isEmpty())
            texts << b->text();
        else if (child->objectName() == QLatin1String("shortcutKeys"))
            texts << child->accessibleName();
    }
    return texts;
}

// The title has to match the button's text exactly. The first match is returned, and null when
// there is none or nothing has been built yet; the next rebuild deletes the button, so the pointer
// should not be kept.
QAbstractButton* HistoryPreview::button(const QString& title) const {
    if (!body_) return nullptr;
    for (auto* b : body_->findChildren<QAbstractButton*>())
        if (b->text() == title) return b;
    return nullptr;
}

}  // namespace tekstush
