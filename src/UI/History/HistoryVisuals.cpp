#include "UI/History/HistoryVisuals.h"

#include "Core/History/ItemVisuals.h"
#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/StoredImage.h"
#include "UI/Kit/SymbolIcon.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <optional>

namespace tekstush {

QString HistoryLook::toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString HistoryLook::folderOf(const QString& path) {
    QString folder = QFileInfo(path).path();
    const QString home = QDir::homePath();
    if (!home.isEmpty() && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
        folder = QLatin1Char('~') + folder.mid(home.size());
    return folder;
}

QIcon HistoryLook::symbolIcon(std::string_view name, const QColor& color) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, name, QRectF(4, 4, 24, 24), color);
    painter.end();
    return QIcon(pixmap);
}

// By the window's palette: a transparent child's own says nothing.
bool HistoryLook::isDark(const QWidget& widget) {
    return Glass::isDark(*widget.window());
}

QColor HistoryLook::primary(bool dark) {
    return Glass::primary(dark);
}

QColor HistoryLook::secondary(bool dark) {
    QColor c = primary(dark);
    c.setAlphaF(dark ? 0.55 : 0.5);
    return c;
}

QColor HistoryLook::tertiary(bool dark) {
    QColor c = primary(dark);
    c.setAlphaF(dark ? 0.3 : 0.26);
    return c;
}

QColor HistoryLook::accent(const QWidget& widget) {
    return widget.palette().color(QPalette::Highlight);
}

QColor HistoryLook::system(std::string_view name, bool dark) {
    struct Named {
        std::string_view name;
        QColor light, dark;
    };
    static const Named colors[] = {
        {"blue", QColor(0, 122, 255), QColor(10, 132, 255)},    {"teal", QColor(48, 176, 199), QColor(64, 200, 224)},
        {"pink", QColor(255, 45, 85), QColor(255, 55, 95)},     {"orange", QColor(255, 149, 0), QColor(255, 159, 10)},
        {"brown", QColor(162, 132, 94), QColor(172, 142, 104)}, {"purple", QColor(175, 82, 222), QColor(191, 90, 242)},
        {"indigo", QColor(88, 86, 214), QColor(94, 92, 230)},   {"cyan", QColor(50, 173, 230), QColor(100, 210, 255)},
        {"yellow", QColor(255, 204, 0), QColor(255, 214, 10)},  {"green", QColor(52, 199, 89), QColor(48, 209, 88)},
        {"red", QColor(255, 59, 48), QColor(255, 69, 58)},
    };
    for (const auto& c : colors)
        if (c.name == name) return dark ? c.dark : c.light;
    return secondary(dark);
}

QFont HistoryLook::font(double size, QFont::Weight weight, bool monospaced) {
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    f.setPixelSize(static_cast<int>(std::lround(size)));
    f.setWeight(weight);
    return f;
}

std::vector<std::pair<std::size_t, std::size_t>> HistoryLook::marks(std::u16string_view text,
                                                                    const std::vector<std::u16string>& tokens) {
    std::vector<std::pair<std::size_t, std::size_t>> result;
    if (tokens.empty()) return result;
    for (const auto& range : SearchHighlight::ranges(text, tokens)) result.emplace_back(range.start, range.end);
    return result;
}

namespace {

// Wide enough for any line to hold the rest of its text unwrapped.
constexpr double kUnbounded = 1e7;
// Units on either side of a place that its letters' shaping, clusters and line breaks may depend on, and more.
constexpr int kContext = 32;

// The ranges that fall in [from, to), moved by `by`.
void keep(QList<QTextLayout::FormatRange>& into, const QList<QTextLayout::FormatRange>& formats, int from, int to,
          int by) {
    for (auto range : formats) {
        const int start = std::max(range.start, from);
        const int end = std::min(range.start + range.length, to);
        if (start >= end) continue;
        range.start = start + by;
        range.length = end - start;
        into.append(range);
    }
}

// The layout's text as one unwrapped line `width` wide, with `formats`.
QTextLine layOutOneLine(QTextLayout& layout, const QList<QTextLayout::FormatRange>& formats, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setFormats(formats);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    layout.endLayout();
    return line;
}

// One line cut with an ellipsis at its end, start or middle, its marks kept on what stays: the cut is found
// with the marks' bold letters measured, so the line with its ellipsis stays inside the rectangle. Answers the
// cut line's layout, to be drawn at `size`'s top left plus `at`.
// `laidOut`, when given, is a line already holding `text` unwrapped from its position `from`, shaped as a
// layout of `text` alone would be: the cut is then measured on it instead of shaping `text` again.
std::shared_ptr<QTextLayout> layOutCut(QSizeF size, const QString& text, const QList<QTextLayout::FormatRange>& formats,
                                       const QFont& font, Qt::TextElideMode elide, QPointF& at,
                                       const QTextLayout* laidOut = nullptr, QTextLine laidOutLine = {}, int from = 0) {
    const QString ellipsis = QStringLiteral("\u2026");
    std::optional<QTextLayout> own;
    if (!laidOut) {
        own.emplace(text, font);
        laidOutLine = layOutOneLine(*own, formats, size.width());
        laidOut = &*own;
        from = 0;
    }
    const QTextLayout& whole = *laidOut;
    const QTextLine& full = laidOutLine;
    // The ellipsis is measured bold: it may stand beside a marked letter.
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    const double room = std::max(0.0, size.width() - QFontMetricsF(bold).horizontalAdvance(ellipsis));
    const double width = full.naturalTextWidth();
    const int length = static_cast<int>(text.size());
    // The head keeps what ends within `headRoom`, the tail what starts after `width - tailRoom`.
    const double headRoom = elide == Qt::ElideRight ? room : elide == Qt::ElideMiddle ? room / 2 : 0;
    const double tailRoom = room - headRoom;
    int head = headRoom > 0 ? full.xToCursor(headRoom, QTextLine::CursorOnCharacter) - from : 0;
    while (head > 0 && full.cursorToX(head + from) > headRoom) head = whole.previousCursorPosition(head + from) - from;
    int tail = length;
    if (tailRoom > 0) {
        tail = std::max(head, full.xToCursor(width - tailRoom, QTextLine::CursorOnCharacter) - from);
        while (tail < length && full.cursorToX(tail + from) < width - tailRoom)
            tail = whole.nextCursorPosition(tail + from) - from;
    }

    QList<QTextLayout::FormatRange> shown;
    keep(shown, formats, 0, head, 0);
    keep(shown, formats, tail, length, head + static_cast<int>(ellipsis.size()) - tail);
    auto layout = std::make_shared<QTextLayout>(text.left(head) + ellipsis + text.mid(tail), font);
    layout->setCacheEnabled(true);
    const QTextLine line = layOutOneLine(*layout, shown, size.width());
    at = QPointF(0, std::max(0.0, (size.height() - line.height()) / 2));
    return layout;
}

// Whether a wrapped text's last line, from `start` on, measures as a layout of that rest alone: only where
// nothing reaches across the line's start into its shaping or order. Left to right throughout (a right-to-left
// letter anywhere may turn the paragraph or the line), started after a space (no joining, cluster or pair
// across the start), and cut at its end (its width, needed for a cut at the start, is not what is measured).
bool measuresAsAlone(const QString& text, int start, const QList<QTextLayout::FormatRange>& formats,
                     Qt::TextElideMode elide) {
    if (elide != Qt::ElideRight || formats.isEmpty() || start <= 0 || text.at(start - 1) != QChar(' ')) return false;
    for (const char32_t unit : QStringView(text).toUcs4()) {
        switch (QChar::direction(unit)) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
            case QChar::DirFSI:
                return false;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

HistoryLook::LaidOutText::LaidOutText(QSizeF size, const std::u16string& text,
                                      const std::vector<std::pair<std::size_t, std::size_t>>& marked, const QFont& font,
                                      int maxLines, Qt::TextElideMode elide, CutMeasure measure)
    : font_(font) {
    const bool reuse = measure == CutMeasure::reused;
    QString shown = HistoryLook::toQString(text);
    // Line breaks of a row's excerpt show as spaces.
    if (maxLines <= 2) shown.replace(QChar('\n'), QChar(' ')).replace(QChar('\t'), QChar(' '));
    const QFontMetricsF metrics(font);
    if (marked.empty() && maxLines == 1) {
        pieces_.push_back({{}, 0, QRectF(QPointF(), size), metrics.elidedText(shown, elide, size.width())});
        return;
    }
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, end] : marked) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(start);
        range.length = static_cast<int>(end - start);
        QColor ground = system("yellow", false);
        ground.setAlphaF(0.35);
        range.format.setBackground(ground);
        range.format.setFontWeight(QFont::Bold);
        formats.append(range);
    }
    // A cut row shows its first lines and where the last one is cut, never what follows: only so much of the
    // text is shaped as those lines can hold, with room for what a letter's shaping and break look at on each
    // side. Where that proves too little, or the cut is not measured on this layout, the whole text is.
    const int shaped =
        reuse && maxLines > 1 && elide == Qt::ElideRight && !formats.isEmpty()
            ? static_cast<int>(std::ceil(maxLines * size.width() / std::max(1.0, metrics.averageCharWidth()))) +
                  kContext
            : static_cast<int>(shown.size());
    if (shaped >= shown.size() || !layOut(size, shown, static_cast<int>(shaped), formats, font, maxLines, elide, reuse))
        layOut(size, shown, static_cast<int>(shown.size()), formats, font, maxLines, elide, reuse);
}

bool HistoryLook::LaidOutText::layOut(QSizeF size, const QString& shown, int length,
                                      const QList<QTextLayout::FormatRange>& formats, const QFont& font, int maxLines,
                                      Qt::TextElideMode elide, bool reuse) {
    const bool whole = length >= shown.size();
    const QString part = whole ? shown : shown.left(length);
    QList<QTextLayout::FormatRange> partFormats;
    if (whole)
        partFormats = formats;
    else
        keep(partFormats, formats, 0, length, 0);
    auto layout = std::make_shared<QTextLayout>(part, font);
    layout->setFormats(partFormats);
    // Kept shaped: the text is drawn again at every paint.
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    int lines = 0;
    int lastStart = 0;
    bool cut = false;
    bool lastWide = false;
    bool extended = false;
    double lastHeight = 0;
    while (lines < maxLines) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(size.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        lastStart = line.textStart();
        ++lines;
        cut = line.textStart() + line.textLength() < part.size();
        lastWide = line.naturalTextWidth() > size.width();
        lastHeight = line.height();
        if (lines == maxLines) {
            // A cut last line is drawn from a layout of its own; this one only measures where the cut falls.
            if ((cut || lastWide) && reuse && maxLines > 1 && measuresAsAlone(shown, lastStart, formats, elide)) {
                line.setLineWidth(kUnbounded);
                extended = true;
            }
        }
    }
    layout->endLayout();
    // Of a part, every line and the cut must end well before the part does: the last line, unwrapped, reaches
    // past the rectangle's edge that far before the part's end.
    if (!whole && (!extended ||
                   layout->lineAt(lines - 1).xToCursor(size.width(), QTextLine::CursorOnCharacter) + kContext > length))
        return false;
    const QFontMetricsF metrics(font);
    const double top = std::max(0.0, (size.height() - y) / 2);
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout->lineAt(i);
        if (i == lines - 1 && (cut || lastWide)) {
            const QRectF lineRect(0, top + line.y(), size.width(), lastHeight);
            const QString rest = part.mid(lastStart);
            if (!formats.isEmpty() && elide != Qt::ElideNone) {
                QList<QTextLayout::FormatRange> restFormats;
                keep(restFormats, partFormats, lastStart, static_cast<int>(part.size()), -lastStart);
                // One unwrapped line of the whole text is what a layout of the rest alone would be.
                const bool same = extended || (reuse && maxLines == 1 && restFormats == formats);
                QPointF at;
                auto cutLayout =
                    same ? layOutCut(lineRect.size(), rest, restFormats, font, elide, at, layout.get(), line, lastStart)
                         : layOutCut(lineRect.size(), rest, restFormats, font, elide, at);
                pieces_.push_back({std::move(cutLayout), 0, QRectF(lineRect.topLeft() + at, QSizeF()), {}});
                continue;
            }
            pieces_.push_back({{}, 0, lineRect, metrics.elidedText(rest, elide, size.width())});
            continue;
        }
        pieces_.push_back({layout, i, QRectF(0, top, 0, 0), {}});
    }
    return true;
}

void HistoryLook::LaidOutText::draw(QPainter& painter, QPointF topLeft, const QColor& color) const {
    painter.save();
    painter.setFont(font_);
    painter.setPen(color);
    for (const auto& piece : pieces_) {
        if (piece.layout) {
            piece.layout->lineAt(piece.line)
                .draw(&painter, QPointF(topLeft.x() + piece.place.left(), topLeft.y() + piece.place.top()));
        } else {
            const QRectF rect(topLeft.x() + piece.place.left(), topLeft.y() + piece.place.top(), piece.place.width(),
                              piece.place.height());
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, piece.plain);
        }
    }
    painter.restore();
}

void HistoryLook::drawText(QPainter& painter, const QRectF& rect, const std::u16string& text,
                           const std::vector<std::pair<std::size_t, std::size_t>>& marked, const QFont& font,
                           const QColor& color, int maxLines, Qt::TextElideMode elide) {
    LaidOutText(rect.size(), text, marked, font, maxLines, elide).draw(painter, rect.topLeft(), color);
}

OneLineLabel::OneLineLabel(const QString& text, Qt::TextElideMode elide, QWidget* parent)
    : QLabel(text, parent), elide_(elide) {
    setTextFormat(Qt::PlainText);
}

QSize OneLineLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    return wordWrap() ? hint : QSize(0, hint.height());
}

void OneLineLabel::paintEvent(QPaintEvent* event) {
    if (wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect();
    painter.drawText(room, static_cast<int>(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), elide_, room.width()));
}

double HistoryLook::keyCapWidth(const QString& text) {
    const QFontMetricsF metrics(font(10, QFont::DemiBold));
    return std::max(17.0, metrics.horizontalAdvance(text) + 8);
}

double HistoryLook::drawKeyCap(QPainter& painter, const QPointF& topLeft, const QString& text, bool dark) {
    const double width = keyCapWidth(text);
    const QRectF cap(topLeft, QSizeF(width, 16));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = primary(dark);
    fill.setAlphaF(0.07);
    QColor edge = primary(dark);
    edge.setAlphaF(0.1);
    painter.setBrush(fill);
    painter.setPen(QPen(edge, 0.5));
    painter.drawRoundedRect(cap.adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    painter.setFont(font(10, QFont::DemiBold));
    painter.setPen(secondary(dark));
    painter.drawText(cap, Qt::AlignCenter, text);
    painter.restore();
    return width;
}

ClipImageCache::ClipImageCache(std::shared_ptr<ClipImageStore> store) : store_(std::move(store)) {
    images_.setMaxCost(64 * 1024 * 1024);  // bytes of decoded pixels
    pool_.setMaxThreadCount(2);
}

ClipImageCache::~ClipImageCache() {
    *alive_ = false;
    pool_.clear();
    pool_.waitForDone();
}

QImage ClipImageCache::thumbnail(const ClipImage& image, QSize pixels) {
    if (!store_ || !ClipImage::isValidHash(image.hash)) return {};
    return load(store_->thumbnailFile(image.hash), store_->mainFile(image.hash), pixels);
}

QImage ClipImageCache::preview(const ClipImage& image, QSize pixels) {
    if (!store_ || !ClipImage::isValidHash(image.hash)) return {};
    return load(store_->previewFile(image.hash), store_->mainFile(image.hash), pixels);
}

QImage ClipImageCache::load(const std::filesystem::path& file, const std::filesystem::path& fallback, QSize pixels) {
    const QString path = QString::fromStdString(file.string());
    const QString key =
        path + QLatin1Char('@') + QString::number(pixels.width()) + QLatin1Char('x') + QString::number(pixels.height());
    if (const QImage* cached = images_.object(key)) return *cached;
    if (loading_.contains(key)) return {};
    loading_.insert(key);
    // The small or preview rendition when there is one, else the image itself.
    QPointer<ClipImageCache> self(this);
    pool_.start([self, key, file, fallback, pixels, alive = alive_] {
        QImage loaded;
        for (const std::filesystem::path& candidate : {file, fallback}) {
            loaded = readStoredImage(candidate, pixels);
            if (!loaded.isNull()) break;
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, key, loaded, alive] {
                if (!*alive || !self) return;
                self->loading_.remove(key);
                // Only what loaded is kept: a file written later is found at the next draw.
                if (loaded.isNull()) return;
                self->images_.insert(key, new QImage(loaded), static_cast<int>(loaded.sizeInBytes()));
                if (self->changed) self->changed();
            },
            Qt::QueuedConnection);
    });
    return {};
}

void drawThumbnail(QPainter& painter, const QRectF& rect, double cornerRadius, const ClipImage& image,
                   ClipImageCache* images, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, cornerRadius, cornerRadius);
    QColor ground = HistoryLook::primary(dark);
    ground.setAlphaF(0.06);
    painter.fillPath(clip, ground);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QImage picture = images ? images->thumbnail(image, (rect.size() * ratio).toSize()) : QImage();
    if (!picture.isNull()) {
        painter.setClipPath(clip);
        // Filling crops a picture to its middle; one far wider or taller than the frame would keep a sliver of
        // it (a banner's blank middle), so it is shown whole on the ground instead.
        const double aspect = double(picture.width()) / std::max(picture.height(), 1);
        const double frame = rect.width() / std::max(rect.height(), 1.0);
        const bool whole = aspect > 2 * frame || aspect < frame / 2;
        const QSizeF fill =
            QSizeF(picture.size()).scaled(rect.size(), whole ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(rect.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), picture);
        painter.setClipping(false);
    } else {
        const double side = std::min(rect.width(), rect.height()) * 0.5;
        drawSymbol(painter, "photo", QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                   HistoryLook::secondary(dark));
    }
    QColor edge = HistoryLook::primary(dark);
    edge.setAlphaF(0.12);
    painter.setPen(QPen(edge, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(clip);
    painter.restore();
}

void drawKindBadge(QPainter& painter, const QRectF& rect, const ClipboardItem& item, ClipImageCache* images, bool dark,
                   bool onSelection) {
    const double size = rect.width();
    const auto badge = ClipKindBadge::of(item, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (badge.face) {
        case ClipKindBadge::Face::thumbnail:
            drawThumbnail(painter, rect, badge.cornerRadius, *badge.image, images, dark);
            break;
        case ClipKindBadge::Face::fileIcon: {
            static QFileIconProvider provider;
            const QIcon icon = provider.icon(QFileInfo(HistoryLook::toQString(*badge.filePath)));
            icon.paint(&painter, rect.toRect());
            if (badge.fileCount) {
                const QFont countFont = HistoryLook::font(badge.countFontSize, QFont::Bold);
                const QString count = QString::number(*badge.fileCount);
                const double w = QFontMetricsF(countFont).horizontalAdvance(count) + 6;
                const double h = badge.countFontSize + 4;
                const QRectF pill(rect.right() - w, rect.bottom() - h, w, h);
                painter.setPen(Qt::NoPen);
                painter.setBrush(HistoryLook::system("blue", dark));
                painter.drawRoundedRect(pill, h / 2, h / 2);
                painter.setPen(Qt::white);
                painter.setFont(countFont);
                painter.drawText(pill, Qt::AlignCenter, count);
            }
            break;
        }
        case ClipKindBadge::Face::swatch: {
            const auto& c = *badge.color;
            painter.setBrush(QColor::fromRgbF(c.red, c.green, c.blue, c.alpha));
            QColor edge = HistoryLook::primary(dark);
            edge.setAlphaF(0.15);
            painter.setPen(QPen(edge, 0.5));
            painter.drawRoundedRect(rect, badge.cornerRadius, badge.cornerRadius);
            break;
        }
        case ClipKindBadge::Face::symbol: {
            const QColor tint = badge.colorName == "secondary" ? HistoryLook::secondary(dark)
                                                               : HistoryLook::system(badge.colorName, dark);
            QColor fill = badge.colorName == "secondary" ? HistoryLook::primary(dark) : tint;
            fill.setAlphaF(badge.fillOpacity);
            painter.setPen(Qt::NoPen);
            if (onSelection) {
                // A tint over the selection's own tint of the accent would melt into it.
                painter.setBrush(dark ? QColor(36, 36, 40) : QColor(Qt::white));
                painter.drawRoundedRect(rect, badge.cornerRadius, badge.cornerRadius);
            }
            painter.setBrush(fill);
            painter.drawRoundedRect(rect, badge.cornerRadius, badge.cornerRadius);
            const double side = badge.symbolFontSize;
            drawSymbol(painter, badge.symbolName,
                       QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), tint);
            break;
        }
    }
    painter.restore();
}

Card::Card(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Glass::paintCard(painter, QRectF(rect()), radius_, HistoryLook::isDark(*this));
}

GlassButton::GlassButton(QString title, QString key, bool prominent, QWidget* parent)
    : QAbstractButton(parent), key_(std::move(key)), prominent_(prominent) {
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(32);
}

void GlassButton::setProminent(bool prominent) {
    if (prominent == prominent_) return;
    prominent_ = prominent;
    update();
}

QSize GlassButton::sizeHint() const {
    const double w =
        QFontMetricsF(HistoryLook::font(13, QFont::Medium)).horizontalAdvance(text()) +
        (key_.isEmpty() ? 0 : 6 + QFontMetricsF(HistoryLook::font(11, QFont::Medium)).horizontalAdvance(key_));
    return {static_cast<int>(std::ceil(w)) + 28, std::max(32, minimumHeight())};
}

void GlassButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = HistoryLook::isDark(*this);
    QColor fill = prominent_ ? HistoryLook::accent(*this) : HistoryLook::primary(dark);
    if (!prominent_) fill.setAlphaF(isDown() ? 0.14 : underMouse() ? 0.1 : 0.07);
    if (prominent_ && isDown()) fill = fill.darker(110);
    painter.setOpacity(isEnabled() ? 1 : 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(r, std::min(9.0, r.height() / 2), std::min(9.0, r.height() / 2));
    const QColor ink = prominent_ ? QColor(Qt::white) : HistoryLook::primary(dark);
    const QFont titleFont = HistoryLook::font(13, QFont::Medium);
    const QFont keyFont = HistoryLook::font(11, QFont::Medium);
    const double tw = QFontMetricsF(titleFont).horizontalAdvance(text());
    const double kw = key_.isEmpty() ? 0 : 6 + QFontMetricsF(keyFont).horizontalAdvance(key_);
    const double x = r.center().x() - (tw + kw) / 2;
    painter.setFont(titleFont);
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (!key_.isEmpty()) {
        QColor faint = ink;
        faint.setAlphaF(0.55);
        painter.setFont(keyFont);
        painter.setPen(faint);
        painter.drawText(QRectF(x + tw + 6, 0, kw, height()), Qt::AlignLeft | Qt::AlignVCenter, key_);
    }
}

RoundButton::RoundButton(std::string symbol, QString help, std::optional<QColor> tint, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), tint_(tint) {
    setToolTip(help);
    setFixedSize(28, 28);
    setFocusPolicy(Qt::NoFocus);
}

void RoundButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = HistoryLook::isDark(*this);
    QColor fill = HistoryLook::primary(dark);
    fill.setAlphaF(isDown() ? 0.14 : underMouse() ? 0.1 : 0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    drawSymbol(painter, symbol_, QRectF(7, 7, 14, 14), tint_.value_or(HistoryLook::secondary(dark)));
}

}  // namespace tekstush
