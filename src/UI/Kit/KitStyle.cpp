/*
 * Builds one application-wide style sheet from a palette and keeps it current. `install` sets the
 * Fusion style, applies the first sheet and hangs an event filter on the application; from then on
 * the filter calls `styleSheet` again at each application palette change. The same filter masks
 * tool tips as they show or resize. The sheet's colours are derived from palette roles, apart from
 * the fixed dark tool tip and a few whites, so a new palette needs no other change here.
 */
#include "UI/Kit/KitStyle.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>
#include <QResizeEvent>
#include <QStyleFactory>

namespace tekstush::KitStyle {

namespace {

// Writes a colour as style sheet text with the alpha as a fraction of three decimals: white at
// 0.12 becomes `rgba(255, 255, 255, 0.120)`. `QString::number` ignores the locale, so the decimal
// mark stays a point and cannot be taken for another comma.
QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// Must equal the `border-radius` of QToolTip in the sheet, or the mask and the drawn border part
// at the corners.
constexpr double toolTipRadius = 6;

// Keeps the sheet in step with the palette: a theme switch repaints every window in the new scheme. Cuts
// every stock tool tip to its rounded outline: the tip's window is opaque, so outside the sheet's rounded
// border its square corners would show in the tip's dark fill, with a compositing manager or without.
class PaletteFollower final : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, the filter sees the events of its objects before they do,
    // hence the cheap type tests first.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (watched == qApp && type == QEvent::ApplicationPaletteChange) {
            const QString sheet = styleSheet(QApplication::palette());
            // Setting an application sheet restyles the widgets, so an equal one is skipped; that
            // also ends the round should the restyling bring another palette change.
            if (qApp->styleSheet() != sheet) qApp->setStyleSheet(sheet);
        } else if ((type == QEvent::Resize || type == QEvent::Show) && watched->inherits("QTipLabel")) {
            // QTipLabel is a private class of Qt, so it is recognised by its class name and
            // handled as a plain QWidget.
            auto* tip = static_cast<QWidget*>(watched);
            // A resize event carries the new size; a show event carries none, so the tip is asked.
            const QSize size = type == QEvent::Resize ? static_cast<QResizeEvent*>(event)->size() : tip->size();
            QPainterPath outline;
            outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), toolTipRadius, toolTipRadius);
            tip->setMask(QRegion(outline.toFillPolygon().toPolygon()));
        }
        // The filter only watches: returning true would keep the event from its receiver.
        return false;
    }
};

}  // namespace

QString styleSheet(const QPalette& palette) {
    // Lightness runs from 0 to 255, so the scheme is read from the window colour itself: (40, 42,
    // 48) has lightness (48 + 40) / 2 = 44 and counts as dark.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor disabledText = palette.color(QPalette::Disabled, QPalette::WindowText);
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor onAccent = palette.color(QPalette::Active, QPalette::HighlightedText);
    const QColor button = palette.color(QPalette::Active, QPalette::Button);
    const QColor menu = palette.color(QPalette::Base);
    // The first `arg` call fills %1 to %9 and the second %10 to %14. Each call gives its values to
    // the lowest numbers still in the text, so dropping a placeholder shifts the later values
    // unless its argument goes too. A focused button's border grows from 1 to 2 pixels while its
    // padding shrinks from 4 and 14 to 3 and 13, which keeps the content in place. Flat buttons
    // carry a transparent 2 pixel border for the same reason.
    QString sheet = QStringLiteral(R"(
QToolTip { color: #f2f2f4; background-color: rgba(44, 44, 48, 0.97); border: 1px solid %1;
           border-radius: 6px; padding: 4px 8px; }

QScrollBar:vertical { background: transparent; width: 12px; margin: 0; border: none; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 0; border: none; }
QScrollBar::handle { background: %2; border-radius: 3px; margin: 3px; }
QScrollBar::handle:vertical { min-height: 28px; }
QScrollBar::handle:horizontal { min-width: 28px; }
QScrollBar::handle:hover { background: %3; }
QScrollBar::handle:pressed { background: %4; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QScrollBar::up-arrow, QScrollBar::down-arrow, QScrollBar::left-arrow, QScrollBar::right-arrow { width: 0; height: 0; }

QPushButton { background-color: %5; border: 1px solid %6; border-radius: 6px; padding: 4px 14px;
              min-height: 18px; }
QPushButton:hover { background-color: %7; }
QPushButton:pressed, QPushButton:checked { background-color: %8; }
QPushButton:default { color: %9; background-color: %10; border-color: %10; }
QPushButton:default:hover { background-color: %11; }
QPushButton:focus { border: 2px solid %10; padding: 3px 13px; }
QPushButton:default:focus { border-color: %12; }
QPushButton:disabled { background-color: %13; border-color: %13; }
QPushButton:flat { background: transparent; border: 2px solid transparent; padding: 2px 6px; }
QPushButton:flat:hover { background-color: %14; }
QPushButton:flat:focus { border-color: %10; }
QPushButton::menu-indicator { image: none; width: 0; }
)")
                        // No text colour but the default button's: a button drawn as a link keeps its palette's.
                        .arg(css(withAlpha(Qt::white, 0.12)), css(withAlpha(text, 0.3)), css(withAlpha(text, 0.45)),
                             css(withAlpha(text, 0.6)), css(button), css(withAlpha(text, dark ? 0.22 : 0.2)),
                             css(dark ? button.lighter(118) : button.darker(104)),
                             css(dark ? button.lighter(135) : button.darker(112)), css(onAccent))
                        .arg(css(accent), css(accent.lighter(112)), css(dark ? QColor(Qt::white) : accent.darker(150)),
                             css(withAlpha(text, 0.06)), css(withAlpha(text, 0.08)));
    // A separate template, so its numbers start at %1 again: nine values, then four for %10 to
    // %13. %12 is no colour but the word `dark` or `light` that completes the name of the arrow
    // picture. The focused combo box trades padding for border like the buttons: 1 + 3 becomes 2 +
    // 2, and 1 + 8 becomes 2 + 7.
    sheet +=
        QStringLiteral(R"(
QMenu { color: %1; background-color: %2; border: 1px solid %3; padding: 4px; }
QMenu::item { padding: 5px 28px 5px 10px; border-radius: 4px; background: transparent; }
QMenu::item:selected { color: %4; background-color: %5; }
QMenu::item:disabled { color: %6; background: transparent; }
QMenu::separator { height: 1px; background: %7; margin: 4px 6px; }
QMenu::section { color: %6; padding: 6px 10px 2px 10px; font-weight: 600; }
QMenu::icon { padding-left: 6px; }
QMenu::icon:checked { background: %13; border: 1px solid %5; border-radius: 4px; }
QMenu::indicator { width: 14px; height: 14px; padding-left: 6px; }

QComboBox { color: %8; background-color: %9; border: 1px solid %10; border-radius: 6px; padding: 3px 8px;
            min-height: 18px; }
QComboBox:hover { background-color: %11; }
QComboBox:focus { border: 2px solid %5; padding: 2px 7px; }
QComboBox:disabled { color: %6; }
QComboBox::drop-down { border: none; width: 20px; subcontrol-origin: padding; subcontrol-position: center right; }
QComboBox::down-arrow { image: url(:/kit/style/chevron-down-%12.svg); width: 12px; height: 12px; }
QComboBox QAbstractItemView { color: %1; background-color: %2; border: 1px solid %3; padding: 4px; outline: none;
                              selection-color: %4; selection-background-color: %5; }

QToolButton:focus { border: 2px solid %5; border-radius: 5px; }
)")
            .arg(css(text), css(menu), css(withAlpha(text, dark ? 0.25 : 0.18)), css(onAccent), css(accent),
                 css(disabledText), css(withAlpha(text, 0.12)), css(palette.color(QPalette::ButtonText)), css(button))
            .arg(css(withAlpha(text, dark ? 0.22 : 0.2)), css(dark ? button.lighter(118) : button.darker(104)),
                 dark ? QStringLiteral("dark") : QStringLiteral("light"), css(withAlpha(accent, 0.25)));
    return sheet;
}

// The first sheet is set here because the filter reacts only to later palette changes. The filter
// is the application's child and is deleted with it.
void install(QApplication& application) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setStyleSheet(styleSheet(QApplication::palette()));
    application.installEventFilter(new PaletteFollower(&application));
}

}  // namespace tekstush::KitStyle
