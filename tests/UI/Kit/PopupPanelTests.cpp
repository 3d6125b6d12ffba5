#include "UI/Kit/KitApp.h"
#include "UI/Kit/PopupPanel.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(PopupPanel, PanelSpaceConvertsAtTheBoundary) {
    testing::kitApp();
    const Rect frame{100, 200, 300, 40};
    EXPECT_EQ(fromQt(toQt(frame)), frame);
    // Panel space starts at the primary screen's bottom-left; the screen on its left lies at negative x.
    EXPECT_EQ(toQt(frame), QRect(2020, 840, 300, 40));
    EXPECT_EQ(toQt({-1820, 0, 300, 40}), QRect(100, 1040, 300, 40));
}

}  // namespace
}  // namespace tekstush
