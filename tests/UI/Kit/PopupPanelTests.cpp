#include "UI/Kit/KitApp.h"
#include "UI/Kit/PopupPanel.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(PopupPanel, PanelSpaceConvertsAtTheBoundary) {
    testing::kitApp();
    const Rect frame{100, 200, 300, 40};
    EXPECT_EQ(fromQt(toQt(frame)), frame);
}

}  // namespace
}  // namespace tekstush
