/*
 * Stretches one content widget over its whole area, paints the panel background beneath it, and
 * passes pointer entry and exit to onHoverChange as true and false when that callback is set.
 */
#include "UI/Popup/PopupContainerView.h"

#include "UI/Kit/GlassStyle.h"

#include <QPainter>

namespace tekstush {

PopupContainerView::PopupContainerView(QWidget* content, double cornerRadius, QWidget* parent)
    : QWidget(parent), content_(content), cornerRadius_(cornerRadius) {
    content_->setParent(this);
    setAttribute(Qt::WA_Hover);
}

void PopupContainerView::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    update();
}

void PopupContainerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without the dynamic property "opaqueBackground" the last argument is true, since an unset
    // property converts to false.
    Glass::paintPanelBackground(painter, rect(), cornerRadius_, Glass::isDark(*this),
                                !property("opaqueBackground").toBool());
}

void PopupContainerView::resizeEvent(QResizeEvent*) {
    content_->setGeometry(rect());
}

void PopupContainerView::enterEvent(QEnterEvent*) {
    if (onHoverChange) onHoverChange(true);
}

void PopupContainerView::leaveEvent(QEvent*) {
    if (onHoverChange) onHoverChange(false);
}

}  // namespace tekstush
