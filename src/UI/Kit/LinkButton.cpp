#include "UI/Kit/LinkButton.h"

#include <QEvent>

namespace tekstush {

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    followLinkColour();
}

void LinkButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) followLinkColour();
}

void LinkButton::followLinkColour() {
    QPalette p = palette();
    const QColor link = p.color(QPalette::Link);
    bool changed = false;
    // The text roles only: the link colour itself is left to come from the window, scheme by scheme.
    for (const auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        if (p.color(QPalette::Active, role) == link && p.color(QPalette::Inactive, role) == link) continue;
        p.setColor(role, link);
        changed = true;
    }
    // Setting it sends another palette change, which then finds nothing to do.
    if (changed) setPalette(p);
}

}  // namespace tekstush
