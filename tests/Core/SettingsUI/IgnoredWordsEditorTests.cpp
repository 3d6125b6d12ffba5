/*
 * Checks the editing of a word list: adding with clean-up, removing a selection, and the count and
 * height shown with the list. The editor works through a getter and a setter supplied by Words,
 * which also counts writes, so a refused word can be shown to leave the storage untouched.
 */
#include "Core/SettingsUI/IgnoredWordsEditor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;

struct Words {
    std::vector<std::u16string> stored;
    int writes = 0;
    // The getter returns a copy and the setter replaces the whole list. Both point at this object,
    // so it must not be moved.
    IgnoredWordsEditor editor{{[this] { return stored; },
                               [this](std::vector<std::u16string> words) {
                                   stored = std::move(words);
                                   ++writes;
                               }}};
};

TEST(IgnoredWordsEditor, AddsTheTrimmedLowerCasedWordOnceAndRefusesBlanks) {
    Words w;
    EXPECT_TRUE(w.editor.add(u"  CFG\n"));
    EXPECT_THAT(w.stored, ElementsAre(u"cfg"));
    // Repeats are compared after trimming and lower-casing, so " cfg " equals the stored "cfg".
    for (std::u16string_view again : {u"Cfg", u" cfg ", u"", u"   ", u"\n\t"}) {
        EXPECT_FALSE(w.editor.canAdd(again));
        EXPECT_FALSE(w.editor.add(again));
    }
    EXPECT_EQ(w.writes, 1);
    // Inner spaces and punctuation stay; capitals of other scripts are lowered too, and new words go last.
    EXPECT_TRUE(w.editor.add(u"Ёлки-Палки  Ok"));
    EXPECT_TRUE(w.editor.add(u"ab"));
    EXPECT_THAT(w.stored, ElementsAre(u"cfg", u"ёлки-палки  ok", u"ab"));
}

TEST(IgnoredWordsEditor, RemovesTheSelectionKeepingTheOrderOfTheRest) {
    Words w;
    w.stored = {u"a", u"b", u"c", u"d"};
    // The selection order does not matter; the remaining words keep theirs.
    w.editor.setSelection({u"d", u"b"});
    w.editor.removeSelected();
    EXPECT_THAT(w.stored, ElementsAre(u"a", u"c"));
    EXPECT_TRUE(w.editor.selection().empty());
}

TEST(IgnoredWordsEditor, CountAndHeight) {
    // The last digit picks the form, except that 11 to 14 take "слов", also within 111. Thousands
    // are split by a no-break space.
    const std::pair<int, std::u16string_view> counts[] = {
        {1, u"1 слово"},           {21, u"21 слово"}, {101, u"101 слово"}, {2, u"2 слова"},
        {3, u"3 слова"},           {4, u"4 слова"},   {22, u"22 слова"},   {5, u"5 слов"},
        {11, u"11 слов"},          {12, u"12 слов"},  {14, u"14 слов"},    {111, u"111 слов"},
        {1000, u"1\u00a0000 слов"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(IgnoredWordsEditor::countTitle(n), text) << n;
    // The values fit 26 for each row plus 10: one row gives 36 and five give 140. Six would give
    // 166, so the limit of 160 applies.
    EXPECT_EQ(IgnoredWordsEditor::listHeight(1), 36);
    EXPECT_EQ(IgnoredWordsEditor::listHeight(5), 140);
    EXPECT_EQ(IgnoredWordsEditor::listHeight(6), 160);
    EXPECT_EQ(IgnoredWordsEditor::listHeight(60), 160);
}

}  // namespace
}  // namespace tekstush
