/*
 * Draws an item's badge by asking ClipKindBadge for a face and its measures at the square's width,
 * then painting the one branch that face selects. Thumbnails pass through a small in-memory cache,
 * so repainting a row does not read the file again while its image is kept. The key cap shares the
 * border helper and the colour lookup with the badges. Both painting functions restore the painter
 * before they return.
 */
#include "UI/Kit/ItemBadge.h"

#include "Core/History/ItemVisuals.h"
#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/StoredImage.h"
#include "UI/Kit/SymbolIcon.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <deque>
#include <utility>

namespace tekstush {

QColor systemColor(std::string_view name, bool dark) {
    struct Named {
        std::string_view name;
        QColor light, darkColor;
    };
    static const Named colors[] = {
        {"blue", QColor(0, 122, 255), QColor(10, 132, 255)},    {"teal", QColor(48, 176, 199), QColor(64, 200, 224)},
        {"pink", QColor(255, 45, 85), QColor(255, 55, 95)},     {"orange", QColor(255, 149, 0), QColor(255, 159, 10)},
        {"brown", QColor(162, 132, 94), QColor(172, 142, 104)}, {"purple", QColor(175, 82, 222), QColor(191, 90, 242)},
        {"indigo", QColor(88, 86, 214), QColor(94, 92, 230)},   {"cyan", QColor(50, 173, 230), QColor(100, 210, 255)},
        {"green", QColor(52, 199, 89), QColor(48, 209, 88)},
    };
    for (const auto& color : colors)
        if (color.name == name) return dark ? color.darkColor : color.light;
    // "secondary" has no row in the table: it is reached by falling through, as is any other name
    // not listed.
    QColor secondary = Glass::primary(dark);
    secondary.setAlphaF(0.55);
    return secondary;
}

QImage cachedImage(const std::filesystem::path& file) {
    // Only loads that worked are kept, so a file written later is found on the next draw.
    static std::deque<std::pair<std::filesystem::path, QImage>> cache;
    // A hit is returned as it was first read, so a file rewritten under the same path keeps
    // showing its old image until its entry is dropped.
    for (const auto& [path, image] : cache)
        if (path == file) return image;
    QImage image = readStoredImage(file);
    if (image.isNull()) return image;
    cache.emplace_back(file, image);
    // The thirteenth image pushes out the one loaded first; hits do not reorder the entries, so
    // this goes by age and not by last use.
    if (cache.size() > 12) cache.pop_front();
    return image;
}

namespace {

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void innerBorder(QPainter& painter, const QRectF& rect, double radius, QColor color) {
    painter.setPen(QPen(color, 0.5));
    painter.setBrush(Qt::NoBrush);
    // A quarter point in, half the pen's width, so the stroke's outer edge lies on the rectangle's
    // edge instead of beyond it.
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
}

}  // namespace

void paintKindBadge(QPainter& painter, const ClipboardItem& item, const QRectF& square, const ClipImageStore* images,
                    bool dark) {
    // Only the width is measured, so the callers must pass a true square.
    const double size = square.width();
    const auto badge = ClipKindBadge::of(item, size);
    const double radius = badge.cornerRadius;
    QColor primary = Glass::primary(dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    switch (badge.face) {
        case ClipKindBadge::Face::thumbnail: {
            primary.setAlphaF(0.06);
            painter.setBrush(primary);
            painter.drawPath(rounded(square, radius));
            const QImage image =
                images && badge.image ? cachedImage(ClipImageFiles::thumbnail(*images, *badge.image)) : QImage();
            if (!image.isNull()) {
                painter.setClipPath(rounded(square, radius));
                // Scaled to cover the square, not to fit in it: a 200 by 100 image on a 20-point
                // square becomes 40 by 20, centred, and the clip cuts 10 points off either side.
                const QSizeF filled = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
                painter.drawImage(QRectF(square.center().x() - filled.width() / 2,
                                         square.center().y() - filled.height() / 2, filled.width(), filled.height()),
                                  image);
                painter.setClipping(false);
            } else {
                // A quarter of the size is left free on each side, so the symbol takes the middle
                // half: 10 points of a 20-point square.
                drawSymbol(painter, "photo", square.adjusted(size * 0.25, size * 0.25, -size * 0.25, -size * 0.25),
                           systemColor("secondary", dark));
            }
            primary.setAlphaF(0.12);
            innerBorder(painter, square, radius, primary);
            break;
        }
        case ClipKindBadge::Face::fileIcon: {
            // Made at the first file badge and then reused, which also keeps it from being built
            // before the application object exists.
            static QFileIconProvider provider;
            const auto icon = provider.icon(QFileInfo(QString::fromStdU16String(badge.filePath.value_or(u""))));
            icon.paint(&painter, square.toRect());
            if (badge.fileCount) {
                QFont font = painter.font();
                // Pixel sizes are whole numbers, so a fraction is dropped: 9.6 becomes 9.
                font.setPixelSize(static_cast<int>(badge.countFontSize));
                font.setBold(true);
                const QString count = QString::number(*badge.fileCount);
                const QFontMetricsF metrics(font);
                const QSizeF capsule(metrics.horizontalAdvance(count) + 6, metrics.height());
                // The count hangs 3 points past the right edge and 2 below the bottom, so a caller
                // that clips tightly to the square would cut it.
                const QRectF where(square.right() - capsule.width() + 3, square.bottom() - capsule.height() + 2,
                                   capsule.width(), capsule.height());
                painter.setBrush(systemColor("blue", dark));
                painter.drawRoundedRect(where, where.height() / 2, where.height() / 2);
                painter.setFont(font);
                painter.setPen(Qt::white);
                painter.drawText(where, Qt::AlignCenter, count);
            }
            break;
        }
        case ClipKindBadge::Face::swatch: {
            // The colour is read without a test: a swatch face must come with one.
            const auto& c = *badge.color;
            painter.setBrush(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
            painter.drawPath(rounded(square, radius));
            primary.setAlphaF(0.15);
            innerBorder(painter, square, radius, primary);
            break;
        }
        case ClipKindBadge::Face::symbol: {
            const QColor tint = systemColor(badge.colorName, dark);
            QColor fill = tint;
            fill.setAlphaF(float(badge.fillOpacity));
            painter.setBrush(fill);
            painter.drawPath(rounded(square, radius));
            // The symbol's box is a tenth larger than its font size: 10 gives a side of 11,
            // centred on the tile.
            const double side = badge.symbolFontSize * 1.1;
            drawSymbol(painter, badge.symbolName,
                       QRectF(square.center().x() - side / 2, square.center().y() - side / 2, side, side), tint);
            break;
        }
    }
    painter.restore();
}

namespace KeyCap {

namespace {
// Used for both measuring and painting; a different font in either would make the label miss the
// size worked out for it.
QFont font() {
    QFont f;
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    return f;
}
}  // namespace

QSizeF size(const QString& text) {
    const QFontMetricsF metrics(font());
    // The minimums keep a single narrow letter on a nearly square cap; a text 20 wide gets 4
    // points on each side, 28 in all.
    return {std::max(17.0, metrics.horizontalAdvance(text) + 8), std::max(16.0, metrics.height())};
}

void paint(QPainter& painter, const QString& text, const QRectF& rect, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor primary = Glass::primary(dark);
    primary.setAlphaF(0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary);
    painter.drawRoundedRect(rect, 4, 4);
    // The brush holds its own copy of the colour, so the stronger opacity reaches only the border.
    primary.setAlphaF(0.1);
    innerBorder(painter, rect, 4, primary);
    painter.setFont(font());
    painter.setPen(systemColor("secondary", dark));
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace KeyCap

}  // namespace tekstush
