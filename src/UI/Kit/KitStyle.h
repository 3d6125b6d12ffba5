#pragma once
// The look of Qt's stock controls in every window of the program, in the palette's light or dark scheme:
// dark rounded tool tips, slim scroll bars without arrow buttons, rounded buttons with room at their sides,
// plain menus with a filled highlight, combo boxes to match, and a visible accent ring on keyboard focus.

#include <QString>

class QApplication;
class QPalette;

namespace tekstush::KitStyle {

// The style sheet of the stock controls for a palette.
QString styleSheet(const QPalette& palette);

// Puts the application on Fusion under the sheet, and makes the sheet again whenever the palette changes.
void install(QApplication& application);

}  // namespace tekstush::KitStyle
