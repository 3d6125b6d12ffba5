/*
 * Draws two still pictures of the selection panel for the settings pages: the expanded row as the
 * current settings would build it, and the collapsed badge at a chosen size. The row preview hands
 * a composed PopupState to the panel's own view, centres the container around it, and swaps in a
 * text when there are no items. Changes of the followed preferences rebuild the state, while a
 * resize only repeats the placement. Both widgets paint their shadow with the same helper, beneath
 * the panel or badge itself.
 */
#include "UI/Settings/PopupPreview.h"

#include "Core/Popup/PopupLayout.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/PanelPage.h"
#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Popup/PopupContainerView.h"
#include "UI/Popup/PopupView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tekstush {

namespace {

// Used both for the container's corners and for the shadow under it, so the two outlines match.
constexpr double rowCornerRadius = 10;

// A soft black shadow of a rounded rectangle: rings of falling opacity out to `radius`.
void paintShadow(QPainter& painter, const QRectF& shape, double cornerRadius, double radius, double dy,
                 double opacity) {
    // save() and restore() give the caller its pen, brush and render hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int rings = std::max(1, int(std::ceil(radius)));
    for (int i = rings; i >= 1; --i) {
        // Each ring is wider than the shape by half of `grow` on a side. For radius 6 and opacity
        // 0.18 there are 6 rings: the outermost reaches 3 out with alpha 0.0075, the innermost 0.5
        // out with alpha 0.045. Where the rings overlap the alphas build up, which darkens the
        // shadow towards the shape.
        const double grow = radius * i / rings;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, opacity / rings * 1.5 * (1 - double(i - 1) / rings)));
        painter.drawRoundedRect(shape.translated(0, dy).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                cornerRadius + grow / 2, cornerRadius + grow / 2);
    }
    painter.restore();
}

}  // namespace

PopupPreview::PopupPreview(std::shared_ptr<AppSettings> settings, const std::shared_ptr<TaskQueue>& mainQueue,
                           QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
    setObjectName("popupPreview");
    setFixedHeight(62);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view_ = new PopupView;
    container_ = new PopupContainerView(view_, rowCornerRadius, this);
    // A picture of the panel: clicks and hovers go to no button and show no tooltip.
    container_->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty_ = new QLabel(QStringLiteral("Все кнопки выключены — панель не появится"), this);
    empty_->setObjectName("popupPreviewEmpty");
    empty_->setAlignment(Qt::AlignCenter);
    QPalette p = empty_->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    empty_->setPalette(p);
    // The tracking callback reads with get() the same two preferences that update() reads with
    // peek(). A further preference used in update() has to be read here too, or its changes will
    // not redraw the row.
    follow(
        this, mainQueue,
        [settings = settings_] {
            (void)settings->enabledActions.get();
            (void)settings->customActions.get();
        },
        [this] { update(true); });
    update(true);
}

// isVisibleTo(this) asks only whether the container was hidden within the preview, so the answer
// is right even while the page itself is not on screen.
PopupView* PopupPreview::row() const {
    return container_->isVisibleTo(this) ? view_ : nullptr;
}

// With `resolve` the items are read anew and either the row or the text is chosen; without it only
// the positions are worked out.
void PopupPreview::update(bool resolve) {
    if (resolve) {
        PopupState state;
        state.items = PanelPage::previewItems(settings_->enabledActions.peek(), settings_->customActions.peek());
        state.isEditable = false;
        state.detailAbove = true;
        state.expansion = 1;
        state.icon = PopupIcon{26};
        state.copyMark = 0;
        // Has to be read before the state is moved into the view on the next line.
        const bool none = state.items.empty();
        view_->setState(std::move(state));
        container_->setVisible(!none);
        empty_->setVisible(none);
    }
    // Measured after setState, so the hint belongs to the state just given. A 260 by 40 row in a
    // preview 400 wide and 62 high lands at 70, 11; a row wider than the preview gets a negative x
    // and is cut equally at both ends.
    const QSize size = view_->sizeHint();
    container_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    empty_->setGeometry(rect());
    // Qualified because this class's own update(bool) hides the repaint of QWidget.
    QWidget::update();
}

void PopupPreview::resizeEvent(QResizeEvent*) {
    update(false);
}

// A parent paints before its children, so the shadow ends up under the container. While the text
// stands in for the row there is nothing to cast one.
void PopupPreview::paintEvent(QPaintEvent*) {
    if (!container_->isVisibleTo(this)) return;
    QPainter painter(this);
    paintShadow(painter, QRectF(container_->geometry()), rowCornerRadius, 6, 2, 0.18);
}

PopupIconPreview::PopupIconPreview(double iconSize, QWidget* parent) : QWidget(parent), size_(iconSize) {
    setObjectName("popupIconPreview");
    setFixedSize(40, 40);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PopupIconPreview::setIconSize(double size) {
    if (size == size_) return;
    size_ = size;
    update();
}

void PopupIconPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Glass::isDark(*this);
    // Centred in the fixed 40 by 40 widget: size 26 spans 7 to 33. The shadow below adds 2 of
    // spread and 1 of offset at the bottom, so a badge up to 34 keeps its whole shadow inside the
    // widget.
    const QRectF badge(QPointF(20 - size_ / 2, 20 - size_ / 2), QSizeF(size_, size_));
    const double radius = PopupMetrics::badgeCornerRadius(size_);
    paintShadow(painter, badge, radius, 4, 1, 0.18);
    Glass::paintPanelBackground(painter, badge, radius, dark);
    const double side = PopupMetrics::badgeFaceSide(size_);
    drawTemplateImage(painter, "popup/BadgeFace.svg",
                      QRectF(badge.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), Glass::primary(dark));
}

}  // namespace tekstush
