/*
 * Draws SVG files from the resources folder in a given colour. Both drawing functions meet in
 * `draw`, which gets a parsed picture from the cache in `renderer` and fits it into the rectangle.
 */
#include "UI/Kit/SymbolIcon.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Resources.h"

#include <QPainter>
#include <QSvgRenderer>

#include <map>
#include <memory>
#include <string>

namespace tekstush {

namespace {

constexpr std::size_t maxIconBytes = 64 * 1024;

// One renderer per picture and colour: the colour is written into the SVG text, so tinting costs
// nothing per frame.
QSvgRenderer* renderer(const std::string& resource, const QColor& color) {
    // Entries are kept until the program ends. A file that could not be read or parsed is stored
    // as null, so it is not tried again in that colour. The map has no lock, so drawing must stay
    // on one thread.
    static std::map<std::pair<std::string, QRgb>, std::unique_ptr<QSvgRenderer>> cache;
    const auto key = std::make_pair(resource, color.rgba());
    if (const auto found = cache.find(key); found != cache.end()) return found->second.get();
    std::unique_ptr<QSvgRenderer> made;
    if (const auto data = readFile(resourceFile(resource), maxIconBytes)) {
        QByteArray svg(data->data(), static_cast<qsizetype>(data->size()));
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        made = std::make_unique<QSvgRenderer>(svg);
        if (!made->isValid()) made.reset();
    }
    return (cache[key] = std::move(made)).get();
}

void draw(QPainter& painter, const std::string& resource, const QRectF& rect, const QColor& color) {
    // The alpha is left out of the cache key and applied as opacity below, so a fading icon reuses
    // one renderer.
    auto* svg = renderer(resource, QColor(color.red(), color.green(), color.blue()));
    if (!svg) return;
    QSizeF size = svg->defaultSize();
    // A 24x24 picture in a 40x20 rectangle becomes 20x20, centred with 10 free on either side.
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    // Multiplied, not replaced: a painter at 0.5 and a colour at 0.5 draw at 0.25.
    painter.setOpacity(painter.opacity() * color.alphaF());
    svg->render(&painter, target);
    painter.restore();
}

// The name becomes part of a path, so one with a slash or `..` is refused to keep the lookup
// within the icons folder.
bool isSafeName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

}  // namespace

void drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color) {
    if (!isSafeName(name)) return;
    draw(painter, "icons/" + std::string(name) + ".svg", rect, color);
}

void drawTemplateImage(QPainter& painter, std::string_view resource, const QRectF& rect, const QColor& color) {
    draw(painter, std::string(resource), rect, color);
}

bool hasSymbol(std::string_view name) {
    // With an error code, a failed lookup gives false instead of throwing.
    std::error_code error;
    return isSafeName(name) &&
           std::filesystem::is_regular_file(resourceFile("icons/" + std::string(name) + ".svg"), error);
}

}  // namespace tekstush
