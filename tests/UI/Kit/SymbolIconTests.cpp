/*
 * Checks that symbol names resolve to icons and that a drawn icon takes the requested colour. The
 * first test only looks names up, including two that must be refused; the second paints into an
 * offscreen image and reads its pixels back.
 */
#include "UI/Kit/SymbolIcon.h"

#include "Core/Panel/Values/CustomAction.h"
#include "Core/Panel/Values/TextAction.h"
#include "UI/Kit/KitApp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(SymbolIcons, EveryNameThePanelOffersResolves) {
    for (int i = 0; i < 10; ++i) {
        const auto action = static_cast<TextAction>(i);
        EXPECT_TRUE(hasSymbol(systemImage(action))) << systemImage(action);
    }
    for (const auto& group : CustomAction::symbolGroups()) {
        for (const auto symbol : group.symbols) EXPECT_TRUE(hasSymbol(symbol)) << symbol;
    }
    EXPECT_FALSE(hasSymbol("apple.logo"));
    EXPECT_FALSE(hasSymbol("../icons/doc.on.doc"));
}

TEST(SymbolIcons, DrawsTintedAndIgnoresUnknownNames) {
    testing::kitApp();
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the alpha check below means something only after
    // this fill.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawSymbol(painter, "no.such.symbol", QRectF(0, 0, 32, 32), Qt::red);
    }
    EXPECT_EQ(image.pixelColor(16, 16).alpha(), 0);
    {
        QPainter painter(&image);
        drawSymbol(painter, "ellipsis", QRectF(0, 0, 32, 32), QColor(255, 0, 0));
    }
    int red = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint edge pixels keep less colour precision in a premultiplied image, so only
            // nearly opaque ones are compared.
            if (c.alpha() > 200) {
                EXPECT_EQ(c.red(), 255);
                EXPECT_EQ(c.green(), 0);
                ++red;
            }
        }
    EXPECT_GT(red, 10);
}

}  // namespace
}  // namespace tekstush
