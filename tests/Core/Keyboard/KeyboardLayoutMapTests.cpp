/*
 * Covers the layout map from both ends: building it from a platform keyboard's table, and using it
 * to go between characters, keys and strokes. A table gives each key four columns: plain, Shift,
 * Caps Lock, and Caps Lock with Shift. The reverse map is derived from the first two, and convert
 * joins two layouts by finding the key in one and reading its character in the other. Looking up
 * keys can fail as a whole, whereas looking up text always gives strokes.
 */
#include "Core/Keyboard/KeyboardLayoutMap.h"

#include "Core/Keyboard/LayoutSupport.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::russianLayout;
using testing::usLayout;

KeyboardLayoutMap::Columns column0(std::u16string c) {
    // With only the plain column filled, the key has no character under Shift or Caps Lock.
    return {c, u"", u"", u""};
}

TEST(LayoutLanguage, ParsesTheLanguagePartOfACode) {
    // The code is cut at "-" and "_" and empty parts are skipped, so "_ru" still gives Russian
    // while "-_" gives nothing. The comparison is exact: "EN" and "english" do not match.
    const std::pair<const char*, std::optional<LayoutLanguage>> cases[] = {
        {"en", LayoutLanguage::english},
        {"ru", LayoutLanguage::russian},
        {"en-GB", LayoutLanguage::english},
        {"ru_RU", LayoutLanguage::russian},
        {"_ru", LayoutLanguage::russian},
        {"EN", std::nullopt},
        {"Ru-RU", std::nullopt},
        {"uk", std::nullopt},
        {"", std::nullopt},
        {"-_", std::nullopt},
        {"english", std::nullopt},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(layoutLanguage(code), expected) << code;
    EXPECT_EQ(rawValue(LayoutLanguage::english), "en");
    EXPECT_EQ(rawValue(LayoutLanguage::russian), "ru");
}

TEST(KeyboardLayoutMap, ReverseMapPrefersUnshiftedMainBlockThenShiftedThenKeypad) {
    KeyboardLayoutMap::Table table{
        {18, {u"1", u"!", u"1", u"!"}}, {83, {u"1", u"1", u"1", u"1"}}, {84, {u"2", u"2", u"2", u"2"}},
        {20, {u"x", u"X", u"X", u"x"}}, {7, {u"x", u"X", u"Q", u"q"}},  // the lower code types "x" too; Caps Lock
                                                                        // columns never count
    };
    const KeyboardLayoutMap map("test", u"Test", LayoutLanguage::english, table);
    const auto& keys = map.keysByCharacter();
    // Both 18 and the keypad key 83 type "1", and the main block wins. "2" exists only on keypad
    // key 84, so that key is used.
    EXPECT_EQ(keys.at(u"1"), (TypedKey{18, false, false}));
    EXPECT_EQ(keys.at(u"!"), (TypedKey{18, true, false}));
    EXPECT_EQ(keys.at(u"2"), (TypedKey{84, false, false}));
    // Keys 7 and 20 both type "x"; the lower code is chosen whatever the order in the table.
    EXPECT_EQ(keys.at(u"x"), (TypedKey{7, false, false}));
    EXPECT_EQ(keys.at(u"X"), (TypedKey{7, true, false}));
    EXPECT_FALSE(keys.contains(u"Q"));
}

TEST(KeyboardLayoutMap, StrokesForKeysNeedEveryCharacter) {
    const KeyboardLayoutMap& us = usLayout();
    EXPECT_EQ(us.strokes(std::vector<TypedKey>{}), std::vector<KeyStroke>{});
    // Caps Lock alone gives "A", and together with Shift it gives "a" again. A stroke has no Caps
    // Lock field, so the third one carries "A" with Shift off.
    EXPECT_EQ(us.strokes(std::vector<TypedKey>{{0, false, false}, {0, true, false}, {0, false, true}, {0, true, true}}),
              (std::vector<KeyStroke>{{0, false, u"a"}, {0, true, u"A"}, {0, false, u"A"}, {0, true, u"a"}}));
    // One key that cannot be typed voids the whole list, including the "a" before it.
    EXPECT_EQ(us.strokes(std::vector<TypedKey>{{0, false, false}, {10, false, false}}), std::nullopt);  // no key 10
    const KeyboardLayoutMap sparse("s", u"S", LayoutLanguage::english, {{0, column0(u"a")}});
    EXPECT_EQ(sparse.strokes(std::vector<TypedKey>{{0, true, false}}), std::nullopt);  // empty column
    EXPECT_EQ(sparse.text(std::vector<TypedKey>{{0, false, false}}), u"a");
    EXPECT_EQ(sparse.text(std::vector<TypedKey>{{0, true, false}}), std::nullopt);
}

TEST(KeyboardLayoutMap, StrokesForTextNeverFail) {
    const KeyboardLayoutMap& us = usLayout();
    EXPECT_TRUE(us.strokes(u"").empty());
    // A character with no key becomes key 0 without Shift and carries itself as text. The emoji
    // takes two UTF-16 units yet stays one stroke.
    EXPECT_EQ(us.strokes(u"a!😀"), (std::vector<KeyStroke>{{0, false, u"a"}, {18, true, u"!"}, {0, false, u"😀"}}));
}

TEST(KeyboardLayoutMap, ConvertRetypesOnTheSameKeys) {
    // "G" is Shift with the key that types "П" in Russian, so capitals survive; the space and "!"
    // come out the same in both layouts.
    EXPECT_EQ(usLayout().convert(u"Ghbdtn vbh!", russianLayout()), u"Привет мир!");
    // A punctuation key may hold a letter in the other layout: the comma becomes "б".
    EXPECT_EQ(usLayout().convert(u"z,", russianLayout()), u"яб");
    EXPECT_EQ(russianLayout().convert(u"Руддщ№", usLayout()), u"Hello#");
    EXPECT_EQ(usLayout().convert(u"ab€ё", russianLayout()), u"фи€ё");  // no key here: unchanged
}

TEST(KeyboardLayoutMap, MakeLayoutFromThePlatformKeyboard) {
    FakeKeyboardLayout keyboard = FakeKeyboardLayout::usAndRussian();
    const auto us = makeLayout(keyboard, keyboard.sources()[0]);
    ASSERT_TRUE(us);
    EXPECT_EQ(us->sourceID(), "us");
    EXPECT_EQ(us->name(), u"English (US)");
    EXPECT_EQ(us->language(), LayoutLanguage::english);
    EXPECT_EQ(us->table().at(0), (KeyboardLayoutMap::Columns{u"a", u"A", u"A", u"a"}));

    // A dead key and control characters leave their columns empty; a key with nothing is left out.
    FakeKeyboardLayout::KeyTable table{{0, {u"a", u"A", u"A", u"a"}},
                                       {1, {u"", u"", u"", u""}},
                                       {2, {u"\u00B4", u"\u0007", u"", u"ab"}},
                                       {3, {u"\u0001", u"\u200E", u"", u""}},
                                       {4, {u"e\u0301", u"", u"", u""}}};
    // "en_US" settles the language although "de" follows it, and the empty name is replaced by the
    // ID.
    keyboard.addSource({"de", "", {"en_US", "de"}, KeyboardSource::Kind::keyboardLayout}, table);
    const auto dead = makeLayout(keyboard, keyboard.sources()[2]);
    ASSERT_TRUE(dead);
    EXPECT_EQ(dead->name(), u"de");
    EXPECT_FALSE(dead->table().contains(1));
    // The bell character and the two-character "ab" are dropped, but the rest of the key stays.
    EXPECT_EQ(dead->table().at(2), (KeyboardLayoutMap::Columns{u"\u00B4", u"", u"", u""}));
    EXPECT_FALSE(dead->table().contains(3));
    // A letter with a combining accent is two code points but one character, so unlike "ab" it is
    // kept.
    EXPECT_EQ(dead->table().at(4)[0], u"e\u0301");

    EXPECT_FALSE(makeLayout(keyboard, {"uk", "", {"uk"}, KeyboardSource::Kind::keyboardLayout}));
    EXPECT_FALSE(makeLayout(keyboard, {"zz", "", {"en"}, KeyboardSource::Kind::keyboardLayout}));  // no data
    // The fake does have a table for "us", so the empty language list is what causes the refusal.
    EXPECT_FALSE(makeLayout(keyboard, {"us", "", {}, KeyboardSource::Kind::keyboardLayout}));
    EXPECT_FALSE(makeLayout(keyboard, {"", "", {"en"}, KeyboardSource::Kind::keyboardLayout}));
    keyboard.addSource({"empty", "", {"ru"}, KeyboardSource::Kind::keyboardLayout}, {});
    // A table without keys makes no layout, even for a supported language.
    EXPECT_FALSE(makeLayout(keyboard, keyboard.sources()[3]));
}

}  // namespace
}  // namespace tekstush
