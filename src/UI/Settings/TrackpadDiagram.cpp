/*
 * Draws the trackpad's outline, its zones, the fingers on it and a hint text, all worked out
 * afresh from the shared settings and state at every paint. The view stores only the highlighted
 * set; a change of what it follows leads to refresh(), which renews the accessible description and
 * schedules a repaint. Painting and tooltips both take a zone's place from zoneRect(), so what is
 * drawn and what answers the pointer agree. That geometry rests on area(), which maps the
 * trackpad's 0 to 1 coordinates, with y pointing up, into the widget.
 */
#include "UI/Settings/TrackpadDiagram.h"

#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/TrackpadPage.h"
#include "Core/Trackpad/TrackpadSettings.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace tekstush {

namespace {

// The padding is the room above and below the outline; a finger dot of radius 8 centred on the top
// or bottom edge still fits in it.
constexpr double outlineRadius = 16, zoneRadius = 6, padding = 8;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// A rectangle with its own radius at each corner: top-left, top-right, bottom-right, bottom-left.
QPainterPath roundedPath(const QRectF& r, std::array<double, 4> radii) {
    // No radius exceeds half the shorter side, so two arcs on one edge cannot overlap: in a zone
    // 20 by 10 a radius of 16 becomes 5.
    for (double& radius : radii) radius = std::min({radius, r.width() / 2, r.height() / 2});
    QPainterPath path;
    path.moveTo(r.left() + radii[0], r.top());
    path.lineTo(r.right() - radii[1], r.top());
    // Qt counts angles counter-clockwise from three o'clock, so each sweep of -90 turns clockwise,
    // in step with the lines: this arc runs from the top edge to the right one.
    path.arcTo(QRectF(r.right() - 2 * radii[1], r.top(), 2 * radii[1], 2 * radii[1]), 90, -90);
    path.lineTo(r.right(), r.bottom() - radii[2]);
    path.arcTo(QRectF(r.right() - 2 * radii[2], r.bottom() - 2 * radii[2], 2 * radii[2], 2 * radii[2]), 0, -90);
    path.lineTo(r.left() + radii[3], r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * radii[3], 2 * radii[3], 2 * radii[3]), 270, -90);
    path.lineTo(r.left(), r.top() + radii[0]);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radii[0], 2 * radii[0]), 180, -90);
    path.closeSubpath();
    return path;
}

// The zone's corner that lies on the outline's takes the outline's radius.
std::array<double, 4> zoneRadii(TrackpadZone zone) {
    // The order of the radii must match the one roundedPath() reads; zones outside the four
    // corners keep the small radius throughout.
    std::array<double, 4> radii{zoneRadius, zoneRadius, zoneRadius, zoneRadius};
    switch (zone) {
        case TrackpadZone::topLeft:
            radii[0] = outlineRadius;
            break;
        case TrackpadZone::topRight:
            radii[1] = outlineRadius;
            break;
        case TrackpadZone::bottomRight:
            radii[2] = outlineRadius;
            break;
        case TrackpadZone::bottomLeft:
            radii[3] = outlineRadius;
            break;
        default:
            break;
    }
    return radii;
}

std::pair<double, double> deviceSize(const std::optional<TrackpadTouchFrame>& frame) {
    return frame ? std::pair(frame->deviceWidth, frame->deviceHeight) : std::pair(0.0, 0.0);
}

}  // namespace

TrackpadDiagramView::TrackpadDiagramView(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppState> state,
                                         std::shared_ptr<KeyboardLayout> layout,
                                         const std::shared_ptr<TaskQueue>& mainQueue, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), state_(std::move(state)), layout_(std::move(layout)) {
    setObjectName("trackpadDiagram");
    setAccessibleName(QStringLiteral("Схема трекпада"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(TrackpadDiagram::height + 2 * padding));
    // The values are thrown away because only the reads matter: they tell follow() what to watch.
    // Anything new that the painting or the hint depends on has to be read here too, or its change
    // will not redraw the diagram. The lambda holds the shared pointers themselves and needs no
    // access to the view.
    follow(
        this, mainQueue,
        [settings = settings_, state = state_] {
            (void)state->trackpadTouches.get();
            (void)state->isAccessibilityTrusted.get();
            (void)state->touchpadAccess.get();
            (void)trackpadZoneLayout(*settings);
            (void)settings->trackpadZoneActions.get();
            (void)settings->threeFingerClickAction.get();
        },
        [this] { refresh(); });
    // Gives the view its accessible description from the start, before anything changes.
    refresh();
}

QSize TrackpadDiagramView::sizeHint() const {
    return {int(TrackpadDiagram::width), int(TrackpadDiagram::height + 2 * padding)};
}

void TrackpadDiagramView::setHighlightedZones(std::set<TrackpadZone> zones) {
    if (zones == highlighted_) return;
    highlighted_ = std::move(zones);
    update();
}

QRectF TrackpadDiagramView::area() const {
    // The diagram keeps its size and is centred across the widget: 40 points of extra width leave
    // 20 on each side.
    return {(width() - TrackpadDiagram::width) / 2, padding, TrackpadDiagram::width, TrackpadDiagram::height};
}

QRectF TrackpadDiagramView::zoneRect(TrackpadZone zone) const {
    const auto [w, h] = deviceSize(state_->trackpadTouches.peek());
    const NormalizedRect r = trackpadZoneLayout(*settings_).rect(zone, w, h);
    // Written as a negation so that a NaN size also gives the empty rectangle, which callers skip.
    if (!(r.width > 0 && r.height > 0)) return {};
    const QRectF a = area();
    // The trackpad's origin is at the lower left; the widget's at the upper left.
    return {a.left() + r.x * a.width(), a.top() + (1 - r.y - r.height) * a.height(), r.width * a.width(),
            r.height * a.height()};
}

QString TrackpadDiagramView::zoneTooltip(TrackpadZone zone) const {
    return qstring(TrackpadPage::zoneTitle(zone)) + QStringLiteral(": ") +
           qstring(TrackpadPage::actionTitle(TrackpadPage::zoneAction(*settings_, zone), *layout_));
}

QString TrackpadDiagramView::hint() const {
    const auto& frame = state_->trackpadTouches.peek();
    return qstring(
        TrackpadDiagram::hint(*settings_, state_->isAccessibilityTrusted.peek(), state_->touchpadAccess.peek(), frame,
                              TrackpadDiagram::touchedZone(frame, trackpadZoneLayout(*settings_)), *layout_));
}

void TrackpadDiagramView::refresh() {
    setAccessibleDescription(hint());
    update();
}

bool TrackpadDiagramView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const TrackpadZone zone : trackpadZoneNames.all()) {
            // The test uses the plain rectangle, so the tips cut off by the rounded corners still
            // show the tooltip.
            const QRectF r = zoneRect(zone);
            if (!r.isEmpty() && r.contains(help->pos())) {
                // Given this rectangle, Qt hides the tooltip once the pointer leaves the zone, and
                // a neighbouring zone can then show its own.
                QToolTip::showText(help->globalPos(), zoneTooltip(zone), this, r.toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void TrackpadDiagramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF a = area();
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(primary, 0.05));
    painter.drawRoundedRect(a, outlineRadius, outlineRadius);
    painter.setPen(QPen(withAlpha(primary, 0.18), 1));
    painter.setBrush(Qt::NoBrush);
    // Moving in by half the pen's width keeps the line inside the filled shape, and the radius
    // shrinks equally so that the curves stay parallel.
    painter.drawRoundedRect(a.adjusted(0.5, 0.5, -0.5, -0.5), outlineRadius - 0.5, outlineRadius - 0.5);

    const auto& frame = state_->trackpadTouches.peek();
    const TrackpadZoneLayout zones = trackpadZoneLayout(*settings_);
    const auto touched = TrackpadDiagram::touchedZone(frame, zones);
    for (const TrackpadZone zone : trackpadZoneNames.all()) {
        const QRectF r = zoneRect(zone);
        if (r.isEmpty()) continue;
        const TrackpadAction action = TrackpadPage::zoneAction(*settings_, zone);
        const bool assigned = action.isSet(zone);
        const bool highlighted = highlighted_.contains(zone);
        const QColor fill = assigned ? accent : primary;
        const QPainterPath shape = roundedPath(r, zoneRadii(zone));
        // A touched zone gets the fill of a highlighted one, but not its solid border.
        painter.fillPath(shape,
                         withAlpha(fill, TrackpadDiagram::fillOpacity(assigned, highlighted || touched == zone)));
        // Highlighting wins over the dashes: a highlighted zone has a solid border even when
        // unassigned, and an assigned zone without highlight has none.
        if (highlighted) {
            painter.strokePath(roundedPath(r.adjusted(1, 1, -1, -1), zoneRadii(zone)), QPen(withAlpha(fill, 0.9), 2));
        } else if (!assigned) {
            QPen dashed(withAlpha(primary, 0.2), 1, Qt::CustomDashLine);
            dashed.setDashPattern({3, 3});
            painter.strokePath(roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), zoneRadii(zone)), dashed);
        }
        if (assigned) {
            // The symbol keeps a point free on each side and is left out at 4 points or less: a
            // zone 40 by 12 gets a symbol of 10, one 40 by 6 gets none.
            const double side = std::min({15.0, r.width() - 2, r.height() - 2});
            if (side > 4)
                drawSymbol(painter, TrackpadPage::actionSymbol(action),
                           QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), accent);
        }
    }

    if (frame) {
        for (const TouchPoint& touch : frame->touches) {
            // A touch reported beyond the range is drawn on the edge. The y axis is flipped here
            // as well: 0.25 lies three quarters of the way down.
            const QPointF centre(a.left() + std::clamp(touch.x, 0.0, 1.0) * a.width(),
                                 a.top() + (1 - std::clamp(touch.y, 0.0, 1.0)) * a.height());
            const QRectF dot(centre - QPointF(8, 8), QSizeF(16, 16));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12));
            painter.drawEllipse(dot.translated(0, 1).adjusted(-1, -1, 1, 1));
            painter.setBrush(accent);
            painter.setPen(QPen(Qt::white, 2));
            // The white ring is 2 wide, so the inset of 1 keeps its outer edge at the dot's 16
            // points.
            painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
        }
    }

    const QString text = hint();
    if (!text.isEmpty()) {
        const auto [w, h] = deviceSize(frame);
        const double cornerWidth = zones.rect(TrackpadZone::topLeft, w, h).width;
        // The text stays between the corner zones, taking the right one to be as wide as the left,
        // with 8 points free on each side. With corners 0.25 wide it gets half the diagram's width
        // less 16, and never under 40.
        const double textWidth = std::max(40.0, (1 - 2 * cornerWidth) * TrackpadDiagram::width - 16);
        QFont font = this->font();
        font.setPointSizeF(font.pointSizeF() * 0.92);
        painter.setFont(font);
        painter.setPen(secondaryTextColor(palette()));
        const QRectF box(a.center().x() - textWidth / 2, a.top(), textWidth, a.height());
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
    }
}

}  // namespace tekstush
