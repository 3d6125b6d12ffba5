/*
 * Checks that the texts before and after a replacement are the characters of their strokes, joined
 * in order.
 */
#include "Core/Keyboard/StrokeReplacement.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(StrokeReplacement, TextsJoinTheStrokesAcrossWords) {
    // spaceStroke supplies the space, so two words become one.
    const StrokeReplacement replacement{
        .original = {{0, false, u"в"}, spaceStroke, {1, false, u"о"}},
        .replacement = {{0, true, u"В"}, {1, false, u"о"}},
    };
    EXPECT_EQ(replacement.originalText(), u"в о");
    EXPECT_EQ(replacement.replacementText(), u"Во");
}

}  // namespace
}  // namespace tekstush
