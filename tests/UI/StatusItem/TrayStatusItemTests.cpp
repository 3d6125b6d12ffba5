/*
 * Checks how a tray icon's face is drawn and how its menu is filled, mostly through the static
 * image(), trayImage() and fill(). Image tests turn pixmaps into QImages and judge single pixels,
 * by alpha for the drawing itself and by contrast for how it reads on a panel. Menu tests give
 * fill() a list of entries and a callback that records what was run. The fixture makes the shared
 * QApplication first, because pixmaps and menus cannot be used without one.
 */
#include "UI/StatusItem/TrayStatusItem.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace tekstush {
namespace {

// QApplication keeps references to argc and argv, so both are static and outlive this call. Later
// calls return the same application, which is never deleted.
QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test_UIStatusItem";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct Tray : ::testing::Test {
    Tray() { qtApp(); }
};

// Takes the place as fractions of the size and cuts the products to whole pixels: on 44 pixels
// (0.98, 0.02) gives 43.12 and 0.88, so pixel (43, 0). Fractions must stay below 1, or the pixel
// falls outside the image.
int alphaAt(const QPixmap& pixmap, double x, double y) {
    const QImage image = pixmap.toImage();
    return qAlpha(image.pixel(int(x * image.width()), int(y * image.height())));
}

TEST_F(Tray, FacesLoadAndTheBadgeSitsInTheTopRightCorner) {
    for (const char* name : {"CRTFace", "CRTFaceResting", "CRTFaceConfused"}) {
        const QPixmap face = TrayStatusItem::image({.imageName = name}, Qt::black, 44);
        ASSERT_FALSE(face.isNull()) << name;
        EXPECT_EQ(alphaAt(face, 0.98, 0.02), 0) << name;  // the corner is empty without a badge
    }
    const QPixmap plain = TrayStatusItem::image({.imageName = "CRTFace"}, Qt::black, 44);
    const QPixmap badged = TrayStatusItem::image({.imageName = "CRTFace", .badged = true}, Qt::black, 44);
    // On 44 pixels this is (36.96, 7.04), cut to pixel (36, 7).
    EXPECT_EQ(alphaAt(badged, 1 - 0.16, 0.16), 255);  // the badge's middle
    EXPECT_NE(plain.toImage(), badged.toImage());
    // The ring around the badge cuts the face's outline: where the frame showed, nothing shows.
    const QImage p = plain.toImage(), b = badged.toImage();
    int cleared = 0;
    // Searches columns 26 to 43 and rows 0 to 17, the 18 by 18 pixels of the top right corner. One
    // pixel drawn without the badge and fully clear with it is enough.
    for (int x = 26; x < 44; ++x) {
        for (int y = 0; y < 18; ++y) {
            if (qAlpha(p.pixel(x, y)) > 0 && qAlpha(b.pixel(x, y)) == 0) ++cleared;
        }
    }
    EXPECT_GT(cleared, 0);

    // A name with no face, a name that is a path and an empty name each give a null pixmap.
    EXPECT_TRUE(TrayStatusItem::image({.imageName = "NoSuchFace"}, Qt::black, 44).isNull());
    EXPECT_TRUE(TrayStatusItem::image({.imageName = "../icons/gearshape"}, Qt::black, 44).isNull());
    EXPECT_TRUE(TrayStatusItem::image({}, Qt::black, 44).isNull());
}

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb rgb) {
    // Undoes the sRGB curve of one channel: small values are divided, larger ones go through the
    // power. 0x20 is 32 / 255 = 0.125, above the limit, and comes out near 0.014.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    // Sorting the luminances makes the result the same whichever colour comes first, and at least
    // 1. Black and white give 1.05 / 0.05 = 21.
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The pixels of the icon laid on a panel that stand out from it at least 3:1.
int legiblePixels(const QPixmap& icon, QColor panel) {
    // Laying the icon on an opaque image makes a half-transparent pixel count by the colour it
    // blends to, as it is seen on the panel.
    QImage laid(icon.size(), QImage::Format_RGB32);
    laid.fill(panel);
    QPainter painter(&laid);
    painter.drawPixmap(0, 0, icon);
    painter.end();
    int count = 0;
    for (int y = 0; y < laid.height(); ++y)
        for (int x = 0; x < laid.width(); ++x) count += contrast(laid.pixel(x, y), panel.rgb()) >= 3.0;
    return count;
}

// The tray's own panel may be dark or light whatever the application's theme; the face reads on both.
TEST_F(Tray, TheFaceIsLegibleOnADarkPanelAndALightOne) {
    constexpr int size = 22;
    // The strokes of the face alone, as a measure of how much of it must stand out.
    const QImage strokes = TrayStatusItem::image({.imageName = "CRTFace"}, Qt::black, size).toImage();
    int strokePixels = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) strokePixels += qAlpha(strokes.pixel(x, y)) >= 128;
    // Keeps the thresholds below from shrinking to nothing: with at least 41 stroke pixels, three
    // quarters is 30 or more and a third is 13 or more.
    ASSERT_GT(strokePixels, 40);
    for (const char* name : {"CRTFace", "CRTFaceResting", "CRTFaceConfused"}) {
        for (const bool badged : {false, true}) {
            const QPixmap icon = TrayStatusItem::trayImage({.imageName = name, .badged = badged}, size);
            ASSERT_FALSE(icon.isNull()) << name;
            for (const QColor panel : {QColor(0x20, 0x20, 0x20), QColor(0xf0, 0xf0, 0xf0)})
                EXPECT_GE(legiblePixels(icon, panel), strokePixels * 3 / 4)
                    << name << (badged ? " badged" : "") << " on " << panel.name().toStdString();
        }
    }
    // Disabled, the face fades but still reads.
    const QPixmap disabled = TrayStatusItem::trayImage({.imageName = "CRTFace", .appearsDisabled = true}, size);
    for (const QColor panel : {QColor(0x20, 0x20, 0x20), QColor(0xf0, 0xf0, 0xf0)})
        EXPECT_GE(legiblePixels(disabled, panel), strokePixels / 3) << panel.name().toStdString();
    EXPECT_TRUE(TrayStatusItem::trayImage({.imageName = "NoSuchFace"}, size).isNull());
}

// An icon shown before its face is an empty slot in the panel (and a warning from Qt).
TEST_F(Tray, TheIconShowsOnlyOnceItHasAFace) {
    TrayStatusItem item;
    const auto* icon = item.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    item.setAppearance({.imageName = "NoSuchFace"});
    EXPECT_FALSE(icon->isVisible());
    item.setAppearance({.imageName = "CRTFace"});
    EXPECT_TRUE(icon->isVisible());
}

TEST_F(Tray, TheMenuShowsEntriesKeysChecksAndRunsActions) {
    std::vector<StatusMenuItem> items{
        {.title = u"Включён", .action = StatusMenuAction::toggleEnabled, .checked = true},
        StatusMenuItem::separator(),
        {.title = u"История буфера…",
         .action = StatusMenuAction::openHistory,
         .symbolName = "list.clipboard",
         .keyEquivalent = StatusMenuKeyEquivalent{u'v', StatusMenuKeyEquivalent::super | StatusMenuKeyEquivalent::alt}},
        {.title = u"Настройки…", .action = StatusMenuAction::openGeneralSettings, .symbolName = "no.such.symbol"},
    };
    std::vector<StatusMenuAction> performed;
    QMenu menu;
    TrayStatusItem::fill(menu, items, Qt::black, [&](StatusMenuAction a) { performed.push_back(a); });
    // Filling again replaces, never appends.
    TrayStatusItem::fill(menu, items, Qt::black, [&](StatusMenuAction a) { performed.push_back(a); });

    const auto actions = menu.actions();
    // The separator is an action too, so four entries make four actions; two fills that appended
    // would give eight.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8("Включён"));
    EXPECT_TRUE(actions[0]->isCheckable());
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isSeparator());
    // The keys follow a tab in the text, which QMenu draws in its shortcut column.
    EXPECT_EQ(actions[2]->text(), QString::fromUtf8("История буфера…\tSuper+Alt+V"));
    EXPECT_FALSE(actions[2]->icon().isNull());
    EXPECT_FALSE(actions[2]->isCheckable());
    EXPECT_TRUE(actions[3]->icon().isNull());

    actions[2]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(performed,
              (std::vector<StatusMenuAction>{StatusMenuAction::openHistory, StatusMenuAction::toggleEnabled}));
}

// The keys the menu shows beside its entries work while it is open, as the menu says.
TEST_F(Tray, TheKeysShownInTheOpenMenuRunTheirEntries) {
    using Key = StatusMenuKeyEquivalent;
    // The last entry names no modifiers and is pressed with Ctrl below, so Ctrl is what a key
    // equivalent takes by default.
    const std::vector<StatusMenuItem> items{
        {.title = u"История буфера…", .action = StatusMenuAction::openHistory, .keyEquivalent = Key{u'h', Key::super}},
        {.title = u"Что я умею…",
         .action = StatusMenuAction::showWelcome,
         .keyEquivalent = Key{u'k', Key::shift | Key::ctrl}},
        {.title = u"Настройки…", .action = StatusMenuAction::openGeneralSettings, .keyEquivalent = Key{u','}},
    };
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        StatusMenuAction action;
    };
    for (const auto& c : {Case{Qt::Key_Comma, Qt::ControlModifier, StatusMenuAction::openGeneralSettings},
                          Case{Qt::Key_H, Qt::MetaModifier, StatusMenuAction::openHistory},
                          Case{Qt::Key_K, Qt::ShiftModifier | Qt::ControlModifier, StatusMenuAction::showWelcome}}) {
        std::vector<StatusMenuAction> performed;
        QMenu menu;
        TrayStatusItem::fill(menu, items, Qt::black, [&](StatusMenuAction a) { performed.push_back(a); });
        // popup() returns at once, where exec() would block the test. The key is sent after the
        // window is exposed, so that it reaches an open menu.
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QTest::keyClick(&menu, c.key, c.modifiers);
        EXPECT_EQ(performed, std::vector<StatusMenuAction>{c.action});
        EXPECT_FALSE(menu.isVisible());
    }
}

}  // namespace
}  // namespace tekstush
