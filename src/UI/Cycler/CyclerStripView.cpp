/*
 * Draws the paste cycler's strip from one stored selection and trigger, and puts the same content
 * into words for the accessibility tree. setContent must come first: it stores both values,
 * decides whether there is an image card, and asks for a new size and a repaint.
 * CyclerWindow::around picks which entries are shown, for the rows and for the tabs alike.
 * layout() turns the selection into vertical positions, and both sizeHint and paintEvent call it,
 * so the height asked for and the drawing agree. headerText builds its text apart from the
 * painting, so a change to the header concerns both.
 */
#include "UI/Cycler/CyclerStripView.h"

#include "Core/History/ItemVisuals.h"
#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/ItemBadge.h"
#include "UI/Kit/SymbolIcon.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tekstush {

namespace {

// Vertical measures shared by layout() and paintEvent: the row step in the painting has to stay
// rowHeight + rowSpacing, as layout() counts it.
constexpr double padding = 8, spacing = 6, headerHeight = 22, rowHeight = 30, rowSpacing = 2, hintHeight = 16;
// The largest size of the drawn image. The card is 400 - 2 * 8 = 384 wide, so an image of full
// width keeps 4 free on each side.
constexpr double previewWidth = 376, previewHeight = 200;

// QFont takes whole pixels only, so halves round up: 12.5 becomes 13 and 10.5 becomes 11.
QFont sizedFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(static_cast<int>(std::lround(pixels)));
    f.setWeight(weight);
    return f;
}

QColor secondary(bool dark) {
    return systemColor("secondary", dark);
}

// Read from the widget's own palette at each paint, so a palette set on the strip changes the
// highlight too.
QColor accent(const QWidget& widget) {
    return widget.palette().color(QPalette::Highlight);
}

QString rowLabel(const ClipboardItem& item) {
    return QString::fromStdU16String(item.summary());
}

// One hint of the hint line: a key cap or a symbol, and a word.
struct Hint {
    QString cap;         // a key cap's text, or empty
    std::string symbol;  // else a symbol
    QString word;
};

}  // namespace

// The first bound keeps the window full at the end of the list, the second puts three entries
// before the selected one. With 20 entries, selected 10 gives min(13, 7) = 7, so 7 to 14 with the
// end excluded; selected 19 gives min(13, 16) = 13, so 13 to 20. A list of seven or fewer starts
// at 0 and is shown whole, and an empty one gives 0 to 0, so loops over the window do nothing.
CyclerWindow CyclerWindow::around(int selected, int count) {
    const int first = std::min(std::max(count - CyclerStripView::maximumShown, 0), std::max(selected - 3, 0));
    return {first, std::min(first + CyclerStripView::maximumShown, count)};
}

// Positions are in the view's coordinates, measured from its top. It is worked out anew on each
// call and never stored, so it can't lag behind the selection.
struct CyclerStripView::Layout {
    CyclerWindow rows;
    double rowsTop = 0;
    std::optional<QRectF> preview;  // the card
    // Zero while a card is shown means the image could not be had; the card then holds its details
    // line alone.
    double previewImageHeight = 0;
    double hintTop = 0;
    double height = 0;
};

CyclerStripView::CyclerStripView(std::shared_ptr<const ClipImageStore> images, QWidget* parent)
    : QWidget(parent), images_(std::move(images)) {
    // Mouse events pass by this widget, in keeping with a strip that only shows things.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The selection is stored before anything else because headerText, rowLabels and the preview test
// all read it.
void CyclerStripView::setContent(const CyclerSelection& selection, const CyclerTrigger& trigger) {
    selection_ = selection;
    trigger_ = trigger;
    const auto* selected = selection_.selectedItem();
    // Kept in step with selection_: paintEvent reads the selected item's image without a check
    // whenever this flag gave it a card. Change selection_ only together with this flag.
    previewShown_ = selected && selected->image;
    setAccessibleName(headerText());
    setAccessibleDescription(rowLabels().join(u'\n'));
    // The row count and the preview change the height, so the size hint is announced as changed
    // besides the repaint.
    updateGeometry();
    update();
}

// Returns a reference, so having no current source needs a list that outlives the call: the static
// empty one. Callers can then count and loop without a special case.
const std::vector<ClipboardItem>& CyclerStripView::items() const {
    static const std::vector<ClipboardItem> none;
    const auto* source = selection_.currentSource();
    return source ? source->items : none;
}

bool CyclerStripView::severalSources() const {
    return selection_.sources && selection_.sources->size() >= 2;
}

// False only for a single source that is the history. It is also true with no sources at all,
// which is why the painting tests selection_.sources again before it reads them. front() is
// reached only when the size is exactly one.
bool CyclerStripView::showsTabs() const {
    return !(selection_.sources && selection_.sources->size() == 1 && selection_.sources->front().kind.isHistory());
}

// Nothing comes back when no item is selected, the item has no image, there is no store, or the
// image read is null. Callers treat all four alike.
std::optional<QImage> CyclerStripView::previewImage() const {
    const auto* selected = selection_.selectedItem();
    if (!selected || !selected->image || !images_) return std::nullopt;
    QImage image = cachedImage(ClipImageFiles::preview(*images_, *selected->image));
    if (image.isNull()) return std::nullopt;
    return image;
}

CyclerStripView::Layout CyclerStripView::layout() const {
    Layout l;
    const int n = static_cast<int>(items().size());
    l.rows = CyclerWindow::around(selection_.index, n);
    // The header's top margin, its height and the gap below it: 8 + 2 + 22 + 6 = 38, where the
    // rows begin.
    double y = padding + 2 + headerHeight + spacing;
    l.rowsTop = y;
    const int shown = l.rows.end - l.rows.first;
    // Gaps lie between rows only, so seven rows take 7 * 30 + 6 * 2 = 222, and 6 more follow
    // before the next part. The max keeps an empty list from counting a gap of -1.
    y += shown * rowHeight + std::max(0, shown - 1) * rowSpacing + spacing;
    if (previewShown_) {
        double imageHeight = 0;
        if (const auto image = previewImage()) {
            // Bounding the box by the image's own size keeps a small image from being enlarged. An
            // 800 by 400 image gets a box of 376 by 200 and becomes 376 by 188; a 100 by 50 one
            // stays as it is.
            const QSizeF fitted = QSizeF(image->size())
                                      .scaled(QSizeF(std::min(previewWidth, double(image->width())),
                                                     std::min(previewHeight, double(image->height()))),
                                              Qt::KeepAspectRatio);
            imageHeight = fitted.height();
        }
        l.previewImageHeight = imageHeight;
        // Padding of 6 above and below, the image with a gap of 4, and the details line. An image
        // 188 tall gives 6 + 188 + 4 + 16 + 6 = 220; without an image the gap goes too and 28
        // remain.
        const double cardHeight = 6 + imageHeight + (imageHeight > 0 ? 4 : 0) + hintHeight + 6;
        l.preview = QRectF(padding, y, width - 2 * padding, cardHeight);
        y += cardHeight + spacing;
    }
    l.hintTop = y;
    l.height = y + hintHeight + 2 + padding;
    return l;
}

QSize CyclerStripView::sizeHint() const {
    // Here width is the class constant 400, which hides QWidget::width(); the painting uses it as
    // well and doesn't follow the widget's actual width. The height is rounded up so that no
    // fraction of a pixel is cut off.
    return {width, static_cast<int>(std::ceil(layout().height))};
}

QString CyclerStripView::headerText() const {
    QString text;
    if (showsTabs()) {
        if (const auto* source = selection_.currentSource()) text = QString::fromStdU16String(source->title);
    } else {
        text = QStringLiteral("Вставить");
    }
    const int n = static_cast<int>(items().size());
    // An index outside the list, as with an empty one, leaves the position out. Index 2 of 12
    // reads " · 3 из 12".
    if (selection_.index >= 0 && selection_.index < n)
        text += QStringLiteral(" · %1 из %2").arg(selection_.index + 1).arg(n);
    return text;
}

// Numbers are places in the whole list, not among the shown rows: with entry 10 of 20 selected the
// labels run from 8 to 14.
QStringList CyclerStripView::rowLabels() const {
    QStringList labels;
    const auto window = CyclerWindow::around(selection_.index, static_cast<int>(items().size()));
    for (int k = window.first; k < window.end; ++k) labels << QString::number(k + 1) + u' ' + rowLabel(items()[k]);
    return labels;
}

// With entry 10 of 20 selected the window starts at 7, so the row is 3. An empty list has no row,
// because its window ends at 0.
std::optional<int> CyclerStripView::highlightedRow() const {
    const auto window = CyclerWindow::around(selection_.index, static_cast<int>(items().size()));
    if (selection_.index < window.first || selection_.index >= window.end) return std::nullopt;
    return selection_.index - window.first;
}

namespace {

// With several sources the wording is shorter and the same for keys and trackpad, as the line then
// carries one more hint.
QString instruction(const CyclerTrigger& trigger, bool several) {
    if (several) return QStringLiteral("отпустите — вставить");
    return trigger.isTrackpad() ? QStringLiteral("отпустите трекпад — вставить")
                                : QStringLiteral("отпустите клавиши — вставить");
}

// In reading order from left to right. Each hint fills either the cap or the symbol, and the
// painting and hintText choose by whether the cap is empty.
std::vector<Hint> hints(const CyclerTrigger& trigger, bool several) {
    std::vector<Hint> list;
    if (!trigger.isTrackpad()) {
        if (several) list.push_back({QStringLiteral("←→"), {}, QStringLiteral("коллекции")});
        list.push_back({QStringLiteral("Shift"), {}, QStringLiteral("назад")});
    } else {
        list.push_back({{}, "arrow.down", QStringLiteral("записи")});
        if (several) list.push_back({{}, "arrow.left.and.right", QStringLiteral("коллекции")});
    }
    list.push_back({QStringLiteral("Esc"), {}, QStringLiteral("отмена")});
    return list;
}

}  // namespace

// Built from the same two helpers as the painted line. A symbol appears by its name, since there
// is no text for the picture.
QString CyclerStripView::hintText() const {
    QString text = instruction(trigger_, severalSources());
    for (const auto& hint : hints(trigger_, severalSources()))
        text += u' ' + (hint.cap.isEmpty() ? QString::fromStdString(hint.symbol) : hint.cap) + u' ' + hint.word;
    return text;
}

void CyclerStripView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = Glass::isDark(*this);
    const QColor primary = Glass::primary(dark);
    // The dynamic property "opaqueBackground" turns the last argument off; when it was never set
    // it reads as false.
    Glass::paintPanelBackground(painter, rect(), 16, dark, !property("opaqueBackground").toBool());
    const Layout l = layout();
    const auto& list = items();
    const int n = static_cast<int>(list.size());
    const double left = padding + 6, right = width - padding - 6;

    // Header: the tabs or the plain title, and the position.
    const QRectF header(left, padding + 2, right - left, headerHeight);
    double x = header.left();
    const QFont headerFont = sizedFont(12), headerBold = sizedFont(12, QFont::DemiBold);
    if (showsTabs() && selection_.sources) {
        const auto& sources = *selection_.sources;
        // Tabs are windowed like the rows, so the current source stays visible however many there
        // are.
        const auto window = CyclerWindow::around(selection_.sourceIndex, static_cast<int>(sources.size()));
        for (int k = window.first; k < window.end; ++k) {
            const auto& source = sources[k];
            if (k == selection_.sourceIndex) {
                // The current tab is at most 150 wide: 16 for its side padding and 17 for the
                // symbol and its gap leave 117 for the title. The other tabs show a symbol alone
                // and advance by 22.
                const QString title =
                    QFontMetricsF(headerBold)
                        .elidedText(QString::fromStdU16String(source.title), Qt::ElideRight, 150 - 16 - 17);
                const double tabWidth = 8 + 12 + 5 + QFontMetricsF(headerBold).horizontalAdvance(title) + 8;
                const QRectF tab(x, header.top(), tabWidth, headerHeight);
                painter.setPen(Qt::NoPen);
                painter.setBrush(dark ? QColor::fromRgbF(1, 1, 1, 0.12) : QColor::fromRgbF(0, 0, 0, 0.07));
                painter.drawRoundedRect(tab, headerHeight / 2, headerHeight / 2);
                drawSymbol(painter, source.systemImage, QRectF(x + 8, header.center().y() - 6, 12, 12), primary);
                painter.setFont(headerBold);
                painter.setPen(primary);
                painter.drawText(QRectF(x + 8 + 12 + 5, header.top(), tabWidth - 33, headerHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, title);
                x += tabWidth + 2;
            } else {
                drawSymbol(painter, source.systemImage, QRectF(x + 4, header.center().y() - 6, 12, 12),
                           secondary(dark));
                x += 20 + 2;
            }
        }
    } else {
        drawSymbol(painter, "list.clipboard", QRectF(x, header.center().y() - 7, 14, 14), accent(*this));
        painter.setFont(headerBold);
        painter.setPen(primary);
        painter.drawText(QRectF(x + 20, header.top(), 150, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Вставить"));
    }
    if (selection_.index >= 0 && selection_.index < n) {
        painter.setFont(headerFont);
        painter.setPen(secondary(dark));
        painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 из %2").arg(selection_.index + 1).arg(n));
    }

    // Rows.
    const QColor highlight = accent(*this);
    const QFont numberFont = sizedFont(11, QFont::DemiBold);
    QFont labelFont = sizedFont(12.5);
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPixelSize(12);
    double y = l.rowsTop;
    for (int k = l.rows.first; k < l.rows.end; ++k, y += rowHeight + rowSpacing) {
        const auto& item = list[k];
        const bool selected = k == selection_.index;
        const QRectF row(padding, y, width - 2 * padding, rowHeight);
        if (selected) {
            QColor shadow = highlight;
            shadow.setAlphaF(0.35);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shadow);
            // Painted from the bottom up: a shadow one pixel lower, the solid fill, a sheen, then
            // a thin border. The order matters, since each layer covers the one before.
            painter.drawRoundedRect(row.translated(0, 1).adjusted(-0.5, 0, 0.5, 1), 9, 9);
            painter.setBrush(highlight);
            painter.drawRoundedRect(row, 9, 9);
            // The gradient ends at the row's middle with no opacity, and its last colour carries
            // on below, so only the upper half is lightened.
            QLinearGradient sheen(row.topLeft(), QPointF(row.left(), row.center().y()));
            sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.22));
            sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
            painter.setBrush(sheen);
            painter.drawRoundedRect(row, 9, 9);
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25), 0.5));
            painter.setBrush(Qt::NoBrush);
            // Moved in by half the pen's width, so the stroke stays inside the row.
            painter.drawRoundedRect(row.adjusted(0.25, 0.25, -0.25, -0.25), 9, 9);
        }
        double cx = row.left() + 6;
        painter.setFont(numberFont);
        QColor numberColor = selected ? QColor::fromRgbF(1, 1, 1, 0.85) : primary;
        if (!selected) numberColor.setAlphaF(0.3);
        painter.setPen(numberColor);
        painter.drawText(QRectF(cx, row.top(), 16, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(k + 1));
        cx += 16 + 8;
        paintKindBadge(painter, item, QRectF(cx, row.center().y() - 10, 20, 20), images_.get(), dark);
        cx += 20 + 8;
        // The label gets what the fixed columns leave: it starts at 66 and ends at 386, or at 364
        // when an icon takes 14 and a gap of 8.
        double labelRight = row.right() - 6;
        if (item.sourceBundleID) {
            const QIcon icon = QIcon::fromTheme(QString::fromStdString(*item.sourceBundleID));
            // The theme may have no icon of that name; the label then keeps the full width.
            if (!icon.isNull()) {
                icon.paint(&painter, QRectF(labelRight - 14, row.center().y() - 7, 14, 14).toRect());
                labelRight -= 14 + 8;
            }
        }
        const QFont& shownFont = item.kind == ClipContentKind::code ? codeFont : labelFont;
        painter.setFont(shownFont);
        painter.setPen(selected ? QColor(Qt::white) : primary);
        const QRectF labelRect(cx, row.top(), labelRight - cx, rowHeight);
        painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(shownFont).elidedText(rowLabel(item), Qt::ElideRight, labelRect.width()));
    }

    // The selected image, large.
    if (l.preview) {
        Glass::paintCard(painter, *l.preview, 12, dark);
        double py = l.preview->top() + 6;
        if (const auto image = previewImage(); image && l.previewImageHeight > 0) {
            // Fits the image to the height layout() found, which gives back the same size: 800 by
            // 400 within 376 by 188 is 376 by 188.
            const QSizeF fitted =
                QSizeF(image->size()).scaled(QSizeF(previewWidth, l.previewImageHeight), Qt::KeepAspectRatio);
            const QRectF target(l.preview->center().x() - fitted.width() / 2, py, fitted.width(), fitted.height());
            // The rounded clip must not outlast the image, or it would cut off the details line
            // below.
            painter.save();
            QPainterPath clip;
            clip.addRoundedRect(target, 10, 10);
            painter.setClipPath(clip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, *image);
            painter.restore();
            QColor border = primary;
            border.setAlphaF(0.12);
            painter.setPen(QPen(border, 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(target.adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
            py += l.previewImageHeight + 4;
        }
        painter.setFont(sizedFont(10.5));
        painter.setPen(secondary(dark));
        painter.drawText(QRectF(l.preview->left(), py, l.preview->width(), hintHeight), Qt::AlignCenter,
                         QString::fromStdU16String(imageDetailsTitle(*selection_.selectedItem()->image)));
    }

    // Hints: what letting go does, then the keys or moves there are.
    const QFont hintFont = sizedFont(10.5);
    const QFontMetricsF hintMetrics(hintFont);
    const QRectF hintLine(left, l.hintTop, right - left, hintHeight);
    painter.setFont(hintFont);
    painter.setPen(secondary(dark));
    painter.drawText(hintLine, Qt::AlignLeft | Qt::AlignVCenter, instruction(trigger_, severalSources()));
    const auto list2 = hints(trigger_, severalSources());
    const double gap = severalSources() ? 8 : 10;
    double hx = hintLine.right();
    // Placed from the right edge leftwards, so the list is walked backwards and "Esc" ends up
    // last. Each step takes the word, a gap of 3, the cap or an 11-wide symbol, then the gap to
    // the next hint.
    for (auto it = list2.rbegin(); it != list2.rend(); ++it) {
        const double wordWidth = hintMetrics.horizontalAdvance(it->word);
        hx -= wordWidth;
        // Set again for every word, so the loop doesn't depend on the font and pen that drawing a
        // cap or symbol leaves behind.
        painter.setFont(hintFont);
        painter.setPen(secondary(dark));
        painter.drawText(QRectF(hx, hintLine.top(), wordWidth + 1, hintHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         it->word);
        hx -= 3;
        if (!it->cap.isEmpty()) {
            const QSizeF cap = KeyCap::size(it->cap);
            hx -= cap.width();
            KeyCap::paint(painter, it->cap,
                          QRectF(hx, hintLine.center().y() - cap.height() / 2, cap.width(), cap.height()), dark);
        } else {
            hx -= 11;
            drawSymbol(painter, it->symbol, QRectF(hx, hintLine.center().y() - 5.5, 11, 11), secondary(dark));
        }
        hx -= gap;
    }
}

}  // namespace tekstush
