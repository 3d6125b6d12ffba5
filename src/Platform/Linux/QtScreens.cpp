/*
 * Lists Qt's screens and the pointer in a space whose y runs up, and converts rectangles to it and
 * back by measuring from the primary screen's corner. An object built with a RootGeometry also
 * hands it the monitor list, once at the start and again when Qt signals a change to the screens.
 * The conversions read the primary screen afresh at each call, so results kept from before such a
 * change may no longer fit.
 */
#include "Platform/Linux/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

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
    // A y-up rectangle starts at its bottom edge: on a primary screen at (0, 0) and 1080 high, y
    // 100 with height 200 gives 1080 - 100 - 200 = 780.
    return {double(r.x() - p.x()), double(p.height() - (r.y() - p.y()) - r.height()), double(r.width()),
            double(r.height())};
}

QRect QtScreens::rootRect(const Rect& r) {
    const QRect p = primaryGeometry();
    const auto x = std::lround(r.x), w = std::lround(r.width), h = std::lround(r.height);
    // The far edge in y is the top on the screen: 1080 - (780 + 200) gives 100 back.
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

QtScreens::QtScreens(std::shared_ptr<RootGeometry> geometry)
    : geometry_(std::move(geometry)), watch_(std::make_unique<QObject>()) {
    // The raw pointer is kept good by geometry_; watch_, declared after it, is destroyed first and
    // takes the connections with it.
    auto update = [geometry = geometry_.get()] { geometry->setMonitors(monitors()); };
    auto watch = [this, update](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, watch_.get(), update);
        QObject::connect(s, &QScreen::physicalDotsPerInchChanged, watch_.get(), update);
        QObject::connect(s, &QScreen::logicalDotsPerInchChanged, watch_.get(), update);
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, watch_.get(), [watch, update](QScreen* s) {
        watch(s);
        update();
    });
    // Qt tells of a removed screen before it leaves the list.
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, watch_.get(),
                     [this, update] { QTimer::singleShot(0, watch_.get(), update); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, watch_.get(), update);
    update();
}

std::vector<RootGeometry::Monitor> QtScreens::monitors() {
    std::vector<RootGeometry::Monitor> all;
    auto add = [&all](const QScreen* s) {
        const QRect g = s->geometry();
        const double scale = s->devicePixelRatio();
        // Only the size is scaled, and rounding undoes the loss in Qt's whole numbers: 1707 at
        // scale 1.125 is 1920.375, stored as 1920.
        all.push_back({{double(g.x()), double(g.y()), std::round(g.width() * scale), std::round(g.height() * scale)},
                       {double(g.x()), double(g.y()), double(g.width()), double(g.height())}});
    };
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return all;
    add(primary);
    for (const QScreen* s : QGuiApplication::screens())
        if (s != primary) add(s);
    return all;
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
    // The pointer can lie on no screen, for instance in a gap beside monitors of unequal height.
    const QScreen* s = QGuiApplication::screenAt(QCursor::pos());
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    return info(s);
}

Point QtScreens::pointerLocation() {
    return cocoaPoint(QCursor::pos());
}

}  // namespace tekstush
