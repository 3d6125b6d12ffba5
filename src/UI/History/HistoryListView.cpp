/*
 * Shows the panel model's sections as a flat list, turns pointer events into calls on that model
 * and paints the rows itself. On each sync the view compares its entries with the sections,
 * rebuilds them if they differ, has the delegate copy the query, selection and quick numbers, and
 * then schedules a repaint. Painting works from those copies, so a change of the selection shows
 * up only after the next sync. Selection lives in the panel model and Qt's own is switched off.
 * The rename field is a real line edit laid over a row, so its geometry and the row's text layout
 * must agree.
 */
#include "UI/History/HistoryListView.h"

#include "Core/Clipboard/HistorySearch.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/Kit/KeyEvents.h"
#include "UI/Kit/SymbolIcon.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tekstush {

namespace {

// Ids as two words: the list compares ten thousand of them at each change of the window.
bool sameId(const UUID& a, const UUID& b) {
    // Copying into words needs no alignment of the byte array. The XORs are zero only where the
    // halves match, so one test of their OR decides equality of all sixteen bytes.
    std::uint64_t x[2], y[2];
    std::memcpy(x, a.bytes.data(), sizeof x);
    std::memcpy(y, b.bytes.data(), sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

}  // namespace

// The caller owns the result until it hands it on, as the drag does with setMimeData. Each source
// falls through to the next when its file is gone, so an image whose stored file was deleted can
// still be dragged as a file path or as text.
QMimeData* dragData(const ClipboardItem& item, const ClipImageStore* images) {
    auto* data = new QMimeData;
    std::error_code error;
    // The hash is checked before a path is made from it, and the overload with an error code
    // answers false where the other would throw on a file system error.
    if (item.image && images && ClipImage::isValidHash(item.image->hash)) {
        const auto file = images->mainFile(item.image->hash);
        if (std::filesystem::is_regular_file(file, error)) {
            data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
            return data;
        }
    }
    if (item.filePaths) {
        const auto existing = ClipboardHistory::existingFiles(item.fileURLs());
        if (!existing.empty()) {
            // Of several files only the first that exists is carried. The string is already a URL,
            // so it is parsed as one, unlike the image's local path above.
            data->setUrls({QUrl(QString::fromStdString(existing.front()))});
            return data;
        }
    }
    data->setText(HistoryLook::toQString(item.text));
    return data;
}

std::vector<HistoryListEntry> HistoryListEntry::entries(const std::vector<HistorySection>& sections,
                                                        bool showsHeaders) {
    std::vector<HistoryListEntry> result;
    std::size_t count = 0;
    // Counts a header for each section even when none are shown, so this is an upper bound:
    // sections of 3 and 5 items reserve 10 entries, of which 8 are used without headers.
    for (const auto& section : sections) count += section.items.size() + 1;
    result.reserve(count);
    for (const auto& section : sections) {
        if (showsHeaders) result.push_back({true, section.title, {}});
        for (const auto& id : section.items) result.push_back({false, {}, id});
    }
    return result;
}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: Qt asks with a valid parent for the children of a row, and there are none.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& e = entry(index.row());
    if (role == Qt::DisplayRole)
        return e.isHeader ? HistoryLook::toQString(e.title) : QString::fromStdString(e.item.string());
    if (role == Qt::SizeHintRole) return QSize(0, e.isHeader ? headerHeight : rowHeight);
    return {};
}

bool HistoryListModel::setEntries(std::vector<HistoryListEntry> entries) {
    // Titles are compared for headers alone, as rows leave theirs empty. An equal list returns
    // before the reset, which would make the view drop its state and lay out every row again.
    const auto same = [](const HistoryListEntry& a, const HistoryListEntry& b) {
        return a.isHeader == b.isHeader && sameId(a.item, b.item) && (!a.isHeader || a.title == b.title);
    };
    if (entries.size() == entries_.size() && std::equal(entries.begin(), entries.end(), entries_.begin(), same))
        return false;
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
    return true;
}

// Walks the sections in the order entries() writes them, with i as the next expected entry, so an
// unchanged list is recognised without building a second one. A switch between showing and hiding
// headers is caught too, because isHeader is checked at each step.
bool HistoryListModel::shows(const std::vector<HistorySection>& sections, bool showsHeaders) const {
    std::size_t i = 0;
    for (const auto& section : sections) {
        if (showsHeaders) {
            if (i >= entries_.size() || !entries_[i].isHeader || entries_[i].title != section.title) return false;
            ++i;
        }
        // The subtraction cannot wrap, since i moves only past entries already found to exist.
        // Having enough entries left also lets the loop below index without a bounds check.
        if (entries_.size() - i < section.items.size()) return false;
        for (const auto& id : section.items) {
            if (entries_[i].isHeader || !sameId(entries_[i].item, id)) return false;
            ++i;
        }
    }
    // Entries left over mean the list is longer than the sections: a header and 3 rows against a
    // header and 2 items stops at 3 of 4 and answers false.
    return i == entries_.size();
}

// Asked for the cursor's row and the renamed one's, most often near the top: a look through the list costs
// less than a table of every row made at each change of the list.
std::optional<int> HistoryListModel::row(const UUID& item) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const HistoryListEntry& entry) {
        return !entry.isHeader && entry.item == item;
    });
    if (found == entries_.end()) return std::nullopt;
    return static_cast<int>(found - entries_.begin());
}

HistoryListView::HistoryListView(std::shared_ptr<HistoryPanelModel> model, ClipImageCache* images,
                                 std::function<Point()> pointerLocation, QWidget* parent)
    : QListView(parent),
      model_(std::move(model)),
      list_(new HistoryListModel),
      pointerLocation_(std::move(pointerLocation)),
      rename_(new QLineEdit(viewport())) {
    rename_->setPlaceholderText(QStringLiteral("Название"));
    rename_->setFont(HistoryLook::font(13, QFont::DemiBold));
    // No frame: the field is exactly as tall as the title line it stands in for.
    rename_->setFrame(false);
    rename_->setTextMargins(2, 0, 2, 0);
    rename_->hide();
    // textEdited fires for the user's typing but not for setText, so the text that
    // placeRenameField writes into the field does not come back to the model as an edit.
    connect(rename_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->renameText.set(text.toStdU16String()); });
    connect(rename_, &QLineEdit::returnPressed, this, [this] { model_->commitRename(); });
    // setModel does not take ownership, so the list model is made a child of the view to be
    // deleted with it. The delegate gets the view as its parent for the same reason.
    list_->setParent(this);
    setModel(list_);
    // sync() and hideEvent() cast the item delegate to this type without a check; another kind of
    // delegate set here would break both.
    setItemDelegate(new HistoryRowDelegate(*this, *model_, images));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is down, and neither the hover
    // highlight nor the model's hover would follow the pointer.
    setMouseTracking(true);
    setUniformItemSizes(false);
    // Sizes come from the model: the view never asks the delegate for ten thousand of them.
    setLayoutMode(QListView::SinglePass);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

HistoryListView::~HistoryListView() = default;

// The order matters: entries and margins come first, because scrolling to the cursor and placing
// the rename field both use the row positions they produce. The closing update is needed because
// Qt's view knows nothing of a changed query or selection.
void HistoryListView::sync() {
    const bool showsHeaders = model_->filter().isAll();
    // Most changes of the window leave the list as it is: it is compared with the sections before it is made.
    if (const auto& sections = model_->sections(); !list_->shows(sections, showsHeaders))
        list_->setEntries(HistoryListEntry::entries(sections, showsHeaders));
    // Set again, the margins would lay the view's children out again at every change of the list.
    if (const QMargins margins(0, showsHeaders ? 0 : 8, 0, 0); viewportMargins() != margins)
        setViewportMargins(margins);
    static_cast<HistoryRowDelegate*>(itemDelegate())->prepare();
    const auto& selection = model_->selection.get();
    // The last id of the selection is the cursor; paintRow relies on the same rule.
    const std::optional<UUID> cursor = selection.empty() ? std::nullopt : std::optional(selection.back());
    // Scrolls only when the cursor changes. Doing it at each sync would pull the list back after
    // the user had scrolled away from the cursor row.
    if (cursor != lastCursor_) {
        lastCursor_ = cursor;
        if (cursor)
            if (auto row = list_->row(*cursor)) scrollTo(list_->index(*row), QAbstractItemView::EnsureVisible);
    }
    placeRenameField();
    viewport()->update();
}

// Keeps the field in step with the model: hidden when nothing is renamed or the item has no row,
// otherwise laid over the title line. The sums repeat those of paintRow and layOutText, so a
// change of an inset, font or gap there must be made here too.
void HistoryListView::placeRenameField() {
    const auto& renaming = model_->renamingID.get();
    const auto& text = model_->renameText.get();
    const auto row = renaming ? list_->row(*renaming) : std::nullopt;
    if (!row) {
        if (!rename_->isHidden()) rename_->hide();
        return;
    }
    // setText moves the text cursor to the end and drops the undo history, so it is called only
    // when the model's text really differs from what the field holds.
    if (rename_->text().toStdU16String() != text)
        rename_->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    const QRect r = visualRect(list_->index(*row));
    // Over the title line alone, as the row centres it above its one line of detail, from the leading visual
    // to the trailing edge: a taller field would cover the top of the detail line (the dots of its "ё").
    const double title = QFontMetricsF(HistoryLook::font(13, QFont::DemiBold)).lineSpacing();
    const double detail = QFontMetricsF(HistoryLook::font(12)).lineSpacing();
    // For a row at 0 with line spacings of 16 and 15, the centre is 23 and the block is 33 high,
    // so the title starts at 6.5. The field then starts at 5 and, being 18 high, ends at 23,
    // before the detail line at 24.5.
    const int top = int(std::floor(r.center().y() - (title + 2 + detail) / 2)) - 1;
    // The left edge adds the row's inset 8, the content's 4, the visual's 40 and the gap 11. In a
    // row 300 wide the field starts at 63 and is 219 wide, ending at 282 like the row's content.
    rename_->setGeometry(r.left() + 8 + 4 + 40 + 11, top, r.width() - 16 - (4 + 40 + 11) - 10,
                         int(std::ceil(title)) + 2);
    // Runs once per rename, when the field is still hidden. Repeating it at each sync would undo
    // the user's scrolling and take the focus again.
    if (rename_->isHidden()) {
        scrollTo(list_->index(*row), QAbstractItemView::EnsureVisible);
        rename_->show();
        rename_->setFocus(Qt::OtherFocusReason);
    }
}

void HistoryListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    if (!rename_->isHidden()) rename_->move(rename_->pos() + QPoint(dx, dy));
}

// Takes a point in the viewport's coordinates, as mouse events give it. Headers and the empty area
// answer nothing, so they can be neither hovered, clicked nor dragged.
std::optional<UUID> HistoryListView::itemAt(QPoint point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return std::nullopt;
    const auto& e = list_->entry(index.row());
    if (e.isHeader) return std::nullopt;
    return e.item;
}

// A held press becomes a drag once the pointer's horizontal and vertical distances add up to Qt's
// threshold; with a threshold of 10, a move by 6 and 4 is enough. Shorter moves go on to the hover
// handling below.
void HistoryListView::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressed_->second).manhattanLength() >= QApplication::startDragDistance()) {
        const auto id = pressed_->first;
        // Cleared before the drag starts, so a release afterwards is not taken for a click. The
        // item is looked up by id because it may have left the history since the press.
        pressed_.reset();
        if (const auto* found = model_->item(id)) {
            auto* drag = new QDrag(this);
            drag->setMimeData(dragData(*found, model_->history().imageStore().get()));
            drag->exec(Qt::CopyAction);
        }
        return;
    }
    const auto item = itemAt(event->position().toPoint());
    if (item != hovered_) {
        hovered_ = item;
        viewport()->update();
    }
    // Told at every move over an item, not only when the item changes, and with the location from
    // the supplied function instead of the event's position.
    if (item && pointerLocation_) model_->hover(*item, pointerLocation_());
}

void HistoryListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    if (!hovered_) return;
    hovered_.reset();
    viewport()->update();
}

void HistoryListView::mousePressEvent(QMouseEvent* event) {
    const auto item = itemAt(event->position().toPoint());
    if (!item) return;
    if (event->button() == Qt::LeftButton) {
        // Keeps the id and not a pointer or row, as the list may be rebuilt before the button is
        // released.
        pressed_ = {*item, event->position().toPoint()};
    } else if (event->button() == Qt::RightButton && onContextMenu) {
        if (const auto* found = model_->item(*item)) onContextMenu(*found, event->globalPosition().toPoint());
    }
}

// A press that did not become a drag is a click, told on release.
void HistoryListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    const auto id = pressed_->first;
    pressed_.reset();
    // Counts only when the release is over the item that was pressed; moving to another row or a
    // header before letting go cancels the click.
    if (itemAt(event->position().toPoint()) == id) model_->click(id, hotKeyModifiers(event->modifiers()));
}

// Each click counts on its own: the second of a double click is one more click.
void HistoryListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click as this event instead of a press. Handling it as
    // one sets pressed_ again, so the release that follows finds something to click.
    mousePressEvent(event);
}

void HistoryListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
}

// A hidden window holds no laid-out text.
void HistoryListView::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    static_cast<HistoryRowDelegate*>(itemDelegate())->forgetLaidOutText();
}

HistoryRowDelegate::HistoryRowDelegate(HistoryListView& view, HistoryPanelModel& model, ClipImageCache* images)
    : QStyledItemDelegate(&view), view_(view), model_(model), images_(images) {}

void HistoryRowDelegate::prepare() {
    queryTokens_ = HistorySearch::tokens(model_.query());
    selection_ = model_.selection.get();
    // Numbers the first nine visible items from 0; paintRow adds one, which gives Ctrl+1 to
    // Ctrl+9. Clearing first removes the numbers once the model stops showing them.
    quickIndexes_.clear();
    if (model_.showsQuickIndexes.get()) {
        const auto& visible = model_.visibleItems();
        for (std::size_t i = 0; i < visible.size() && i < 9; ++i)
            quickIndexes_.emplace(visible[i], static_cast<int>(i));
    }
}

// Straight from the entry: the view asks for every row's size at each change of the list.
QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return QSize(0, view_.listModel().entry(index.row()).isHeader ? HistoryListModel::headerHeight
                                                                  : HistoryListModel::rowHeight);
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto& e = view_.listModel().entry(index.row());
    const bool dark = HistoryLook::isDark(view_);
    const QRectF slot = QRectF(option.rect).adjusted(8, 0, -8, 0);
    if (e.isHeader) {
        // Of the header's 31 points, 12 above and 4 below are left free, so the title has 15 and
        // sits closer to the rows it heads than to those before it.
        const QRectF text = slot.adjusted(10, 12, -10, -4);
        painter->setFont(HistoryLook::font(11, QFont::DemiBold));
        painter->setPen(HistoryLook::secondary(dark));
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(painter->font()).elidedText(HistoryLook::toQString(e.title), Qt::ElideRight, text.width()));
        return;
    }
    const auto* item = model_.item(e.item);
    // An entry whose item the model no longer has is left blank until a sync rebuilds the list.
    if (!item) return;
    paintRow(*painter, QRectF(slot.left(), slot.top(), slot.width(), HistoryListModel::rowHeight - 1), *item);
}

void HistoryRowDelegate::paintRow(QPainter& painter, const QRectF& rect, const ClipboardItem& item) const {
    const bool dark = HistoryLook::isDark(view_);
    const bool isSelected = std::find(selection_.begin(), selection_.end(), item.id) != selection_.end();
    const bool isMulti = selection_.size() > 1;
    const bool isCursor = !selection_.empty() && selection_.back() == item.id;
    const QColor accent = HistoryLook::accent(view_);
    const bool dimmed = model_.editor.peek().has_value();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (dimmed) painter.setOpacity(0.45);
    QColor fill = Qt::transparent;
    // Selection wins over hover, and hover is not shown at all while the editor is open and the
    // rows are dimmed.
    if (isSelected) {
        fill = accent;
        fill.setAlphaF(dark ? 0.32 : 0.2);
    } else if (view_.hovered() == item.id && !dimmed) {
        fill = QColor::fromRgbF(1, 1, 1, dark ? 0.07 : 0.45);
    }
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, 10, 10);
    }
    // With a single selected row the fill already marks the cursor, so the ring appears only when
    // several rows are selected.
    if (isCursor && isMulti) {
        QColor ring = accent;
        ring.setAlphaF(0.7);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        // A pen one point wide is centred on its path, so insetting by half a point keeps the
        // whole ring inside the row; the radius shrinks by the same half.
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    }

    // Leading visual, 40 points wide.
    const QRectF content = rect.adjusted(4, 7, -10, -7);
    // A badge is 28 wide with 6 on either side, which fills the same 40 points as a thumbnail, so
    // the text starts at one position in both cases.
    if (item.image)
        drawThumbnail(painter, QRectF(content.left(), rect.center().y() - 15, 40, 30), 6, *item.image, images_, dark);
    else
        drawKindBadge(painter, QRectF(content.left() + 6, rect.center().y() - 14, 28, 28), item, images_, dark,
                      isSelected);

    // Trailing element.
    double right = content.right();
    // A quick number takes the place of the check mark when a row has both. Either one moves right
    // inwards by its own width and a gap of 11, which narrows the text column.
    if (const auto quick = quickIndexes_.find(item.id); quick != quickIndexes_.end()) {
        const QString text = QStringLiteral("Ctrl+") + QString::number(quick->second + 1);
        const double w = HistoryLook::keyCapWidth(text);
        HistoryLook::drawKeyCap(painter, QPointF(right - w, rect.center().y() - 8), text, dark);
        right -= w + 11;
    } else if (isSelected && isMulti) {
        drawSymbol(painter, "checkmark.circle.fill", QRectF(right - 14, rect.center().y() - 7, 14, 14), accent);
        right -= 14 + 11;
    }

    // Text column.
    const std::vector<std::u16string> tokens =
        queryTokens_.empty() ? std::vector<std::u16string>{} : model_.highlightTokens(item);
    // In a row 284 wide starting at 8, the column runs from 63 to 282, so it is 219 wide; a check
    // mark takes 25 of that and leaves 194.
    const QRectF column(content.left() + 40 + 11, content.top(), right - (content.left() + 40 + 11), content.height());
    const bool renaming = model_.renamingID.peek() == item.id;
    auto laid = rowTexts_.find(item.id);
    // Laid-out text is reused only while everything that shapes it is the same. Position and
    // colours are not compared: line tops are kept relative to the row and the colour is chosen at
    // drawing, so scrolling or a change of theme needs no new layout.
    if (laid == rowTexts_.end() || laid->second.version != item.version || laid->second.renaming != renaming ||
        laid->second.width != column.width() || laid->second.tokens != tokens) {
        // Enough for the rows of a few screens; a long scroll lays the rows out again.
        if (laid == rowTexts_.end() && rowTexts_.size() >= 256) rowTexts_.clear();
        // A stale entry is passed on for its measurements. It stays valid during the call, because
        // the map is changed only afterwards, when the finished result replaces it.
        auto text = layOutText(item, tokens, renaming, rect, column, laid == rowTexts_.end() ? nullptr : &laid->second);
        laid = rowTexts_.insert_or_assign(item.id, std::move(text)).first;
    }
    const QColor primary = HistoryLook::primary(dark), secondary = HistoryLook::secondary(dark);
    for (const auto& line : laid->second.lines)
        line.text.draw(painter, QPointF(column.left(), rect.top() + line.top), line.secondary ? secondary : primary);
    painter.restore();
}

// First picks the row's lines by kind of item, then stacks them centred on the row. Every kind
// adds at least one line, which keeps the count minus one below from wrapping. An image or files
// item always has two lines, a text has two with a title and one entry without.
HistoryRowDelegate::RowText HistoryRowDelegate::layOutText(const ClipboardItem& item,
                                                           const std::vector<std::u16string>& tokens, bool renaming,
                                                           const QRectF& rect, const QRectF& column,
                                                           const RowText* previous) const {
    struct Line {
        std::u16string text;
        bool marked = true;
        QFont font;
        bool secondary = false;
        int lines = 1;
        Qt::TextElideMode elide = Qt::ElideRight;
    };
    std::vector<Line> lines;
    // The row being renamed keeps the place of its title for the name field laid over it.
    if (renaming)
        lines.push_back({u" ", false, HistoryLook::font(13, QFont::DemiBold)});
    else if (item.title)
        lines.push_back({*item.title, true, HistoryLook::font(13, QFont::DemiBold)});
    if (item.image) {
        if (lines.empty()) lines.push_back({u"Изображение", false, HistoryLook::font(13)});
        // Recognised text is shown only when the query matches it, so the row reveals why it was
        // found; otherwise the detail line gives the size in pixels.
        if (!tokens.empty() && item.recognizedText && HistorySearch::matchesRecognizedText(item, tokens))
            lines.push_back(
                {HistorySearch::snippet(*item.recognizedText, tokens, 120), true, HistoryLook::font(12), true});
        else
            lines.push_back({QString(QStringLiteral("%1 × %2"))
                                 .arg(item.image->pixelWidth)
                                 .arg(item.image->pixelHeight)
                                 .toStdU16String(),
                             false, HistoryLook::font(12), true});
    } else if (item.filePaths) {
        if (lines.empty())
            lines.push_back(
                {ClipboardItem::filesTitle(*item.filePaths), true, HistoryLook::font(13), false, 1, Qt::ElideMiddle});
        // Cut at the left, so the innermost folders stay readable. An empty list of paths still
        // adds a blank line, which keeps the title where other rows have it.
        lines.push_back({item.filePaths->empty()
                             ? u""
                             : HistoryLook::folderOf(HistoryLook::toQString(item.filePaths->front())).toStdU16String(),
                         true, HistoryLook::font(12), true, 1, Qt::ElideLeft});
    } else {
        const bool code = item.kind == ClipContentKind::code;
        const auto excerpt = HistorySearch::snippet(item.text, tokens, 200);
        // Under a title, or the blank that stands in for one during a rename, the excerpt is a
        // single small detail line. Alone it is the main text and may take two lines.
        if (!lines.empty())
            lines.push_back({excerpt, true, HistoryLook::font(12, QFont::Normal, code), true});
        else
            lines.push_back({excerpt, true, HistoryLook::font(13, QFont::Normal, code), false, 2});
    }
    RowText out{item.version, renaming, column.width(), tokens, {}};
    double total = 0;
    std::vector<double> heights;
    for (const auto& line : lines) {
        heights.push_back(QFontMetricsF(line.font).lineSpacing() * line.lines);
        total += heights.back();
    }
    total += 2.0 * (lines.size() - 1);
    double y = rect.center().y() - total / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        // A two-line text that fits on one line is centred as one.
        double height = heights[i];
        if (line.lines == 2) {
            // Only an untitled text has two lines here. When a new query leaves its excerpt and
            // font unchanged, the earlier width is taken over instead of measuring again.
            if (previous && previous->measured == line.text && previous->measuredFont == line.font) {
                out.advance = previous->advance;
            } else {
                out.advance = QFontMetricsF(line.font).horizontalAdvance(HistoryLook::toQString(line.text).left(400));
            }
            out.measured = line.text;
            out.measuredFont = line.font;
        }
        // With a line spacing of 16, two lines take 32 and start at 7 in a row centred on 23. Text
        // that fits on one line gets height 16 and starts at 15, so it is centred on 23 too. A
        // line break rules this out, however short the text.
        if (line.lines == 2 && out.advance <= column.width() && line.text.find(u'\n') == std::u16string::npos) {
            height /= 2;
            y += height / 2;
        }
        out.lines.push_back({HistoryLook::LaidOutText(QSizeF(column.width(), height), line.text,
                                                      line.marked ? HistoryLook::marks(line.text, tokens)
                                                                  : std::vector<std::pair<std::size_t, std::size_t>>{},
                                                      line.font, line.lines, line.elide),
                             y - rect.top(), line.secondary});
        // The gap of 2 must equal the one counted in total, or the block would no longer be
        // centred.
        y += height + 2;
    }
    return out;
}

}  // namespace tekstush
