/*
 * Builds a fixed dark palette in which the text roles share one light colour, with separate dimmer
 * values for the disabled state.
 */
#include "UI/Kit/ShotPalette.h"

namespace tekstush {

QPalette shotDarkPalette() {
    QPalette p;
    const QColor text(236, 236, 240), dimmed(120, 120, 128);
    // `setColor` without a group writes the active, inactive and disabled groups alike. The
    // disabled colours therefore have to come last; set earlier, they would be overwritten by
    // these calls.
    p.setColor(QPalette::Window, QColor(40, 42, 48));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(54, 56, 63));
    p.setColor(QPalette::AlternateBase, QColor(48, 50, 56));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(62, 64, 72));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 146));
    p.setColor(QPalette::Link, QColor(64, 156, 255));
    p.setColor(QPalette::ToolTipBase, QColor(54, 56, 63));
    p.setColor(QPalette::ToolTipText, text);
    // Without these a switched-off control would look as live as the rest.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(50, 52, 58));
    return p;
}

}  // namespace tekstush
