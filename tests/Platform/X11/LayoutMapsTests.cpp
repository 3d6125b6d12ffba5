#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

class LayoutMapsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        ASSERT_TRUE(testing::useKeyboardLayouts("us,ru"));
    }
};

// The maps the detector works with, built from the X server's keymap, agree with the fake tables
// the rest of the tests use on the main block, and carry a word typed on the wrong layout across.
TEST_F(LayoutMapsX11, MapsOfTheServerKeymap) {
    XkbKeyboardLayout keyboard(XConnection::open());
    const auto sources = keyboard.sources();
    ASSERT_EQ(sources.size(), 2u);
    const auto us = makeLayout(keyboard, sources[0]);
    const auto ru = makeLayout(keyboard, sources[1]);
    ASSERT_TRUE(us && ru);
    EXPECT_EQ(us->language(), LayoutLanguage::english);
    EXPECT_EQ(ru->language(), LayoutLanguage::russian);
    EXPECT_FALSE(us->table().contains(51));  // Backspace types a control character

    const std::pair<const KeyboardLayoutMap*, FakeKeyboardLayout::KeyTable> expected[] = {
        {&*us, FakeKeyboardLayout::usTable()}, {&*ru, FakeKeyboardLayout::russianTable()}};
    for (const auto& [map, table] : expected)
        for (const auto& [keyCode, columns] : table) {
            if (keyCode > 50) continue;  // the keypad's Shift level types no digits on X
            EXPECT_EQ(map->table().at(keyCode),
                      (KeyboardLayoutMap::Columns{columns[0], columns[1], columns[2], columns[3]}))
                << map->sourceID() << " " << keyCode;
        }

    std::vector<TypedKey> keys;
    for (const KeyStroke& s : us->strokes(u"Ghbdtn")) keys.push_back({s.keyCode, s.shift, false});
    const SpellingCheck isWord = [](const std::u16string& word, LayoutLanguage) { return word == u"Привет"; };
    const auto conversion =
        LayoutCorrector::correction(keys, nullptr, true, *us, *ru, {}, isWord, {}, FrequentWords::none());
    ASSERT_TRUE(conversion);
    EXPECT_EQ(conversion->replacementText(), u"Привет ");
}

}  // namespace
}  // namespace tekstush
