// The stock controls drawn in the program's own style, light and dark.

#include "KitApp.h"
#include "Pixels.h"
#include "UI/Kit/KitStyle.h"
#include "UI/Kit/ShotPalette.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QToolTip>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

struct KitStyleTest : ::testing::Test {
    KitStyleTest() {
        static bool installed = [] {
            KitStyle::install(testing::kitApp());
            return true;
        }();
        (void)installed;
    }
};

// The pixels of a widget drawn alone.
QImage drawn(QWidget& widget) {
    widget.ensurePolished();
    widget.resize(widget.sizeHint().expandedTo(widget.size()));
    return widget.grab().toImage();
}

using testing::pixelsNear;

TEST_F(KitStyleTest, ScrollBarsHaveNoArrowButtons) {
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.resize(12, 200);
    bar.ensurePolished();
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 100;
    option.pageStep = 10;
    option.rect = bar.rect();
    for (const auto control : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
        const QRect arrow = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, control, &bar);
        EXPECT_TRUE(arrow.isEmpty() || arrow.height() <= 1) << control;
    }
    EXPECT_LE(bar.sizeHint().width(), 12);
}

TEST_F(KitStyleTest, ButtonTextKeepsRoomAtItsSides) {
    QPushButton button(QStringLiteral("Проверить сейчас"));
    const int text = button.fontMetrics().horizontalAdvance(button.text());
    EXPECT_GE(button.sizeHint().width(), text + 2 * 12);
}

// A flat button drawn as a link keeps the colour its palette gives it.
TEST_F(KitStyleTest, AFlatButtonKeepsItsOwnTextColour) {
    QPushButton link(QStringLiteral("Настроить подробнее…"));
    link.setFlat(true);
    QPalette palette = link.palette();
    palette.setColor(QPalette::ButtonText, QColor(0, 160, 0));
    link.setPalette(palette);
    EXPECT_GT(pixelsNear(drawn(link), QColor(0, 160, 0), 90), 10);
}

// Keyboard focus shows as the accent colour around the control, in both schemes.
TEST_F(KitStyleTest, FocusIsVisibleOnButtonsAndComboBoxes) {
    for (const bool dark : {false, true}) {
        const QPalette before = QApplication::palette();
        if (dark) QApplication::setPalette(shotDarkPalette());
        const QColor accent = QApplication::palette().color(QPalette::Highlight);
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("Открыть"), &window);
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("Один"), QStringLiteral("Два")});
        button->move(10, 10);
        combo->move(10, 60);
        window.resize(240, 120);
        window.show();
        for (QWidget* control : {static_cast<QWidget*>(button), static_cast<QWidget*>(combo)}) {
            const int unfocused = pixelsNear(drawn(*control), accent);
            control->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(control->hasFocus());
            const int focused = pixelsNear(drawn(*control), accent);
            EXPECT_GT(focused, unfocused + control->width())
                << (dark ? "dark " : "light ") << control->metaObject()->className();
            control->clearFocus();
        }
        QApplication::setPalette(before);
    }
}

// A stock tool tip is dark and rounded as the panel's, not a yellow box, whatever the scheme.
TEST_F(KitStyleTest, ToolTipsAreDark) {
    QWidget anchor;
    anchor.resize(100, 40);
    anchor.show();
    QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), QStringLiteral("Подсказка"), &anchor);
    QApplication::processEvents();
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->inherits("QTipLabel")) tip = widget;
    ASSERT_NE(tip, nullptr);
    const QImage image = tip->grab().toImage();
    const QColor middle = image.pixelColor(image.width() / 2, 2);
    EXPECT_LT(middle.lightness(), 80) << middle.name().toStdString();
    // Its window is cut to the rounded outline: an opaque window's corners would show square.
    const QRegion outline = tip->mask();
    ASSERT_FALSE(outline.isEmpty());
    EXPECT_TRUE(outline.contains(tip->rect().center()));
    for (const QPoint corner : {QPoint(0, 0), QPoint(tip->width() - 1, 0), QPoint(0, tip->height() - 1),
                                QPoint(tip->width() - 1, tip->height() - 1)})
        EXPECT_FALSE(outline.contains(corner)) << corner.x() << "," << corner.y();
    // Another text makes another size: the outline follows it.
    QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), QStringLiteral("Подсказка длиннее прежней"), &anchor);
    QApplication::processEvents();
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
    EXPECT_EQ(tip->mask().boundingRect().width(), tip->width());
    QToolTip::hideText();
}

// A checked entry with an icon shows it checked: a flat accent frame around the icon, not a sunken one and
// not nothing.
TEST_F(KitStyleTest, ACheckedMenuEntryWithAnIconShowsItIsChecked) {
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    const auto entry = [&](bool checked) {
        QMenu menu;
        auto* action = menu.addAction(QIcon(picture), QStringLiteral("Текст"));
        action->setCheckable(true);
        action->setChecked(checked);
        menu.popup(QPoint(10, 10));
        QApplication::processEvents();
        const int accented = pixelsNear(menu.grab().toImage(), accent, 60);
        menu.hide();
        return accented;
    };
    EXPECT_GT(entry(true), entry(false) + 20);
}

}  // namespace
}  // namespace tekstush
