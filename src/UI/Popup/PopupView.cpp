/*
 * Draws the popup from one PopupState and turns mouse input into handler calls. Painting, hit
 * tests and the size hint all go through layout(), so what is drawn and what can be clicked come
 * from the same rectangles. The detail pane is a separate child widget inside a clipping one. Its
 * content is refreshed before a layout is taken, because the pane's height feeds that layout.
 */
#include "UI/Popup/PopupView.h"

#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Popup/DetailPanes.h"
#include "UI/Popup/MenuDetailView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tekstush {

namespace {

constexpr double symbolSide = 16;  // a 13-point symbol
constexpr double buttonRadius = 7;

QRectF qt(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

std::string tooltipID(const PopupButton& button) {
    return button.id.rawValue();
}

}  // namespace

PopupView::PopupView(QWidget* parent) : QWidget(parent), paneClip_(new QWidget(this)) {
    paneClip_->hide();
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QString::fromUtf16(u"Действия с выделением"));
}

void PopupView::setState(PopupState state) {
    state_ = std::move(state);
    // setHovered reads the item at the old index, so an index past the new row must go: with 3
    // items, 3 is dropped and 2 stays. The press is dropped in every case, so a state that arrives
    // between press and release cancels a button's click.
    if (hovered_ && *hovered_ >= state_.items.size()) hovered_.reset();
    pressed_.reset();
    updatePane();
    updateGeometry();
    update();
}

void PopupView::setHandlers(std::optional<PopupHandlers> handlers) {
    handlers_ = std::move(handlers);
    // The pane gets its handlers only through fillPane, so one already shown is filled again.
    if (paneView()) fillPane();
}

MenuDetailView* PopupView::menuPane() const {
    return dynamic_cast<MenuDetailView*>(paneView());
}

QWidget* PopupView::paneView() const {
    // The old widget counts only while its kind matches the state's. After a change of kind this
    // gives null although pane_ is still set, and that is what makes updatePane build a new view.
    return pane_ && state_.detail && state_.detail->pane.index() == paneKind_ ? pane_ : nullptr;
}

double PopupView::paneHeight(double width) const {
    if (!paneView()) return 0;
    // Rounds down so that the pane is not measured wider than the width on offer: 250.7 is asked
    // as 250.
    return pane_->heightForWidth(static_cast<int>(std::floor(width)));
}

// Needs a detail in the state and a pane of the same kind, since std::get throws if the detail
// holds something other than a menu. Both callers make sure of this first.
void PopupView::fillPane() {
    if (auto* menu = dynamic_cast<MenuDetailView*>(pane_))
        menu->setMenu(std::get<PanelMenu>(state_.detail->pane), handlers_);
    else if (auto* pane = dynamic_cast<DetailPaneView*>(pane_))
        pane->setPane(*state_.detail, state_.isEditable, handlers_);
}

void PopupView::updatePane() {
    // A new view is built only for the first pane or a change of kind; a detail of the same kind
    // is filled into the view already there.
    if (state_.detail && !paneView()) {
        if (pane_) {
            pane_->hide();
            // A pane may be replaced from inside its own click.
            pane_->deleteLater();
        }
        paneKind_ = state_.detail->pane.index();
        if (std::holds_alternative<PanelMenu>(state_.detail->pane))
            pane_ = new MenuDetailView(paneClip_);
        else
            pane_ = makeDetailPaneView(*state_.detail, paneClip_);
    }
    // Without a detail the last pane is kept, hidden along with its clip, and serves again if the
    // same kind comes back.
    if (state_.detail && pane_) fillPane();
    // Taken after the fill, since layout() measures the pane with its new content.
    const auto l = layout();
    // The pane is a widget of its own and does not follow the scale and opacity that paintEvent
    // gives the panel, so it waits until the popup is fully unfolded.
    if (!paneView() || !l.column || state_.expansion < 1) {
        paneClip_->hide();
        return;
    }
    // The column holds the pane and, on the row's side, the one-point divider.
    QRectF pane = qt(*l.column);
    if (state_.detailAbove)
        pane.setBottom(pane.bottom() - PopupMetrics::dividerThickness);
    else
        pane.setTop(pane.top() + PopupMetrics::dividerThickness);
    const QRect clip = pane.toAlignedRect();
    paneClip_->setGeometry(clip);
    // The pane gets its full height even where the clip is shorter; the surplus is cut off at the
    // bottom.
    pane_->setGeometry(0, 0, clip.width(), pane_->heightForWidth(clip.width()));
    pane_->show();
    paneClip_->show();
}

void PopupView::resizeEvent(QResizeEvent*) {
    updatePane();
}

// Gives one size per item, separators included, so that an item's index is also the index of its
// rectangle in the layout.
std::vector<Size> PopupView::itemSizes(const std::vector<PopupItem>& items) {
    std::vector<Size> sizes;
    sizes.reserve(items.size());
    for (const auto& item : items) {
        if (item.isSeparator())
            sizes.push_back({1 + 2 * PopupMetrics::separatorPadding, PopupMetrics::separatorHeight});
        else
            sizes.push_back(PopupMetrics::buttonSize({symbolSide, symbolSide}, false));
    }
    return sizes;
}

PopupViewLayout PopupView::layout() const {
    // Panes are drawn by their own views; a pane without one holds only the divider.
    return layoutPopup(state_, itemSizes(state_.items), [this](double width) { return paneHeight(width); });
}

QSize PopupView::sizeHint() const {
    const auto size = layout().size;
    return {int(std::ceil(size.width)), int(std::ceil(size.height))};
}

void PopupView::paintEvent(QPaintEvent*) {
    const auto l = layout();
    const bool dark = Glass::isDark(*this);
    const QColor primary = Glass::primary(dark);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());

    if (l.reveal.panelOpacity > 0) {
        painter.save();
        painter.setOpacity(l.reveal.panelOpacity);
        const QPointF centre = qt(l.panel).center();
        // The three steps scale the row about the panel's centre instead of the view's corner.
        // buttonAt undoes the same mapping, so the two must change together.
        painter.translate(centre);
        painter.scale(l.reveal.panelScale, l.reveal.panelScale);
        painter.translate(-centre);
        for (std::size_t i = 0; i < state_.items.size(); ++i) {
            const QRectF r = qt(l.items[i]);
            const auto* button = state_.items[i].asButton();
            if (!button) {
                // A whole coordinate keeps the one-point line on a single pixel column at full
                // scale: a centre of 20.5 gives 20.
                const double x = std::floor(r.center().x());
                painter.fillRect(QRectF(x, r.top(), 1, r.height()), Glass::dividerColor(dark));
                continue;
            }
            // An empty optional never equals an index, so having no press or hover needs no test
            // of its own.
            const double fill = Glass::buttonFillOpacity(pressed_ == i, state_.isActive(button->id), hovered_ == i);
            if (fill > 0) {
                QColor c = primary;
                c.setAlphaF(fill);
                painter.setPen(Qt::NoPen);
                painter.setBrush(c);
                painter.drawRoundedRect(r, buttonRadius, buttonRadius);
            }
            QColor ink = primary;
            ink.setAlphaF(0.85);
            const QRectF icon(r.center() - QPointF(symbolSide / 2, symbolSide / 2), QSizeF(symbolSide, symbolSide));
            drawSymbol(painter, button->systemImage, icon, ink);
        }
        if (l.column) {
            const QRectF c = qt(*l.column);
            // The divider lies on the column's edge towards the row, in the strip that updatePane
            // leaves out of the pane.
            const double y = state_.detailAbove ? c.bottom() - PopupMetrics::dividerThickness : c.top();
            painter.fillRect(QRectF(c.left(), y, c.width(), PopupMetrics::dividerThickness), Glass::dividerColor(dark));
        }
        painter.restore();
    }

    if (l.badge && l.reveal.badgeOpacity > 0) {
        const QRectF badge = qt(*l.badge);
        const double side = PopupMetrics::badgeFaceSide(state_.icon.size);
        const QRectF face(badge.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.save();
        // The two faces cross-fade: with the badge fully opaque, a copyMark of 0.25 draws the
        // plain face at 0.75 and the winking one at 0.25.
        painter.setOpacity(l.reveal.badgeOpacity * (1 - state_.copyMark));
        drawTemplateImage(painter, "popup/BadgeFace.svg", face, primary);
        if (state_.copyMark > 0) {
            painter.setOpacity(l.reveal.badgeOpacity * state_.copyMark);
            drawTemplateImage(painter, "popup/BadgeFaceWink.svg", face, primary);
        }
        painter.restore();
    }
}

std::optional<std::size_t> PopupView::buttonAt(QPointF point) const {
    const auto l = layout();
    // No button can be hit while the badge takes the clicks, so a press never belongs to both.
    if (l.reveal.panelOpacity <= 0 || l.badgeTakesClicks) return std::nullopt;
    // The row is drawn scaled about the panel's centre.
    const QPointF c = qt(l.panel).center();
    // Takes the point back to unscaled coordinates: at scale 0.5 and centre 100, a click at 110 is
    // looked up at 120.
    point = c + (point - c) / l.reveal.panelScale;
    for (std::size_t i = 0; i < state_.items.size(); ++i) {
        if (state_.items[i].asButton() && qt(l.items[i]).contains(point)) return i;
    }
    return std::nullopt;
}

bool PopupView::badgeHit(QPointF point) const {
    const auto l = layout();
    if (!l.badge || !l.badgeTakesClicks) return false;
    const double r = PopupMetrics::badgeCornerRadius(state_.icon.size);
    QPainterPath shape;
    shape.addRoundedRect(qt(*l.badge), r, r);
    return shape.contains(point);
}

void PopupView::setHovered(std::optional<std::size_t> index) {
    if (index == hovered_) return;
    // The old button's tooltip is withdrawn before the new one is announced. The item is checked
    // again for being a button because a new state may have put a separator at the remembered
    // index.
    if (hovered_ && handlers_ && handlers_->hideTooltip) {
        if (const auto* b = state_.items[*hovered_].asButton()) handlers_->hideTooltip(tooltipID(*b));
    }
    hovered_ = index;
    if (hovered_ && handlers_ && handlers_->showTooltip) {
        if (const auto* b = state_.items[*hovered_].asButton()) {
            const auto r = layout().items[*hovered_];
            handlers_->showTooltip(tooltipID(*b), b->title, r);
        }
    }
    update();
}

void PopupView::mouseMoveEvent(QMouseEvent* event) {
    setHovered(buttonAt(event->position()));
}

void PopupView::leaveEvent(QEvent*) {
    setHovered(std::nullopt);
}

void PopupView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !handlers_) return;
    badgePressed_ = badgeHit(event->position());
    // A press arms either the badge or a button; the release then acts only on what was armed.
    pressed_ = badgePressed_ ? std::nullopt : buttonAt(event->position());
    update();
}

void PopupView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Taken out before any early return or handler call, so a press is used up by its release
    // whatever follows.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    const bool badge = std::exchange(badgePressed_, false);
    update();
    if (!handlers_) return;
    if (badge && badgeHit(event->position())) {
        if (handlers_->expand) handlers_->expand();
        return;
    }
    // The click counts only if it ends on the button where it began; dragging off cancels it.
    if (!pressed || buttonAt(event->position()) != pressed) return;
    const PopupButton button = *state_.items[*pressed].asButton();  // the handler may replace the state
    // Copied because a handler may lead back to setHandlers and replace the set while it is still
    // in use.
    const auto handlers = *handlers_;
    if (handlers.hideTooltip) handlers.hideTooltip(tooltipID(button));
    if (handlers.action) handlers.action(button.id);
}

}  // namespace tekstush
