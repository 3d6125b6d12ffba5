#include "Platform/Linux/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tekstush {

namespace {

QRect primaryGeometry() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

ScreenInfo info(const QScreen* screen) {
    return {screen->name().toStdString(), QtScreens::cocoaRect(screen->geometry()),
            QtScreens::cocoaRect(screen->availableGeometry())};
}

}  // namespace

Rect QtScreens::cocoaRect(const QRect& r) {
    const QRect p = primaryGeometry();
    return {double(r.x() - p.x()), double(p.height() - (r.y() - p.y()) - r.height()), double(r.width()),
            double(r.height())};
}

QRect QtScreens::rootRect(const Rect& r) {
    const QRect p = primaryGeometry();
    const auto x = std::lround(r.x), w = std::lround(r.width), h = std::lround(r.height);
    const auto y = std::lround(p.height() - r.maxY());
    return {int(x + p.x()), int(y + p.y()), int(w), int(h)};
}

Point QtScreens::cocoaPoint(QPoint root) {
    const QRect p = primaryGeometry();
    return {double(root.x() - p.x()), double(p.height() - (root.y() - p.y()))};
}

Point QtScreens::primaryOrigin() {
    const QRect p = primaryGeometry();
    return {double(p.x()), double(p.y())};
}

std::vector<ScreenInfo> QtScreens::screens() {
    std::vector<ScreenInfo> all;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return all;
    all.push_back(info(primary));
    for (const QScreen* s : QGuiApplication::screens())
        if (s != primary) all.push_back(info(s));
    return all;
}

std::optional<ScreenInfo> QtScreens::mainScreen() {
    const QScreen* s = QGuiApplication::screenAt(QCursor::pos());
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    return info(s);
}

Point QtScreens::pointerLocation() {
    return cocoaPoint(QCursor::pos());
}

}  // namespace tekstush
