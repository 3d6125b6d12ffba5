#pragma once
// The small pictures the history's views share: an item's content-kind badge, the key-cap label, and
// the system colours the badges are tinted with.

#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/ClipboardItem.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <string_view>

class QPainter;

namespace tekstush {

// "blue", "teal", "pink", ... and "secondary" (the foreground at 0.55).
QColor systemColor(std::string_view name, bool dark);

// The square badge of an item's kind: its thumbnail, its first file's icon, its colour, or the
// kind's symbol on a tinted tile. `images` may be null: an image then shows the "photo" symbol.
void paintKindBadge(QPainter& painter, const ClipboardItem& item, const QRectF& square, const ClipImageStore* images,
                    bool dark);

// An image file read once and kept (a few at a time); null when it does not load.
QImage cachedImage(const std::filesystem::path& file);

namespace KeyCap {
QSizeF size(const QString& text);
void paint(QPainter& painter, const QString& text, const QRectF& rect, bool dark);
}  // namespace KeyCap

}  // namespace tekstush
