/*
 * Checks how a document's text is split around the caret and what is drawn from it: word counts
 * under folded keys, the word at the caret, the words just before it and the text further back.
 * Each test builds its documents from the text before and after the caret, then reads their fields
 * or queries them.
 */
#include "Core/Suggestions/DocumentVocabulary.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tekstush {
namespace {

using Words = std::vector<std::u16string>;

// Words numbered from up to but not including to, told apart by their last letter. The letters
// leave out ё, which would fold into the same key as е, and repeat after 32, so forty words in a
// row give only 32 keys.
std::u16string numbered(int from, int to) {
    std::u16string out;
    const std::u16string letters = u"абвгдежзийклмнопрстуфхцчшщъыьэюя";
    for (int i = from; i < to; ++i) out += u"слово" + std::u16string(1, letters[i % 32]) + u" ";
    return out;
}

TEST(DocumentVocabulary, SplitsTheTextAroundTheCaret) {
    // Letters that touch the caret from the right belong to the word at the caret and are not
    // counted: ра is skipped in "ра дальше" but counted in " ра дальше". The rows also show 2024-й
    // and a run of 33 letters left out.
    const struct {
        const char16_t* before;
        const char16_t* after;
        const char16_t* wordAtCaret;
        Words counted;  // folded keys
    } cases[] = {
        {u"Привет, мир", u"", u"мир", {u"привет"}},
        {u"Привет, мир ", u"", u"", {u"мир", u"привет"}},
        {u"ми", u"ра дальше", u"ми", {u"дальше"}},
        {u"ми", u" ра дальше", u"ми", {u"дальше", u"ра"}},
        {u"", u"дом", u"", {}},
        {u"в 2024-й год", u"", u"год", {u"в"}},
        {u"ещё\tодно\nслово ", u"", u"", {u"еще", u"одно", u"слово"}},
        {u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя слово ", u"", u"", {u"слово"}},
    };
    for (const auto& c : cases) {
        const DocumentVocabulary document(c.before, c.after);
        EXPECT_EQ(document.wordAtCaret, c.wordAtCaret) << utf8(c.before);
        Words keys;
        for (const auto& [key, count] : document.counts) keys.push_back(key);
        // The order of counts is not relied on, so the expected keys in each row have to be listed
        // sorted.
        std::ranges::sort(keys);
        EXPECT_EQ(keys, c.counted) << utf8(c.before) << " | " << utf8(c.after);
    }
    const DocumentVocabulary greeting(u"Привет, мир", u"");
    EXPECT_EQ(greeting.counts.at(u"привет"), 1);
    EXPECT_EQ(greeting.forms.at(u"привет"), u"Привет");
}

TEST(DocumentVocabulary, CountsEveryOccurrenceAndKeepsTheLastForm) {
    const DocumentVocabulary document(u"Дом у дома. дом ", u" ДОМ стоит");
    EXPECT_EQ(document.counts.at(u"дом"), 3);
    EXPECT_EQ(document.forms.at(u"дом"), u"ДОМ") << "the text after the caret is read last";
    EXPECT_EQ(document.counts.at(u"дома"), 1);
}

TEST(DocumentVocabulary, KeepsThirtyWordsBeforeTheCaretAndTheTextBeforeThem) {
    const std::u16string first = numbered(0, 10), last = numbered(10, 40);
    const DocumentVocabulary document(first + last, u"");
    ASSERT_EQ(document.wordsBefore.size(), 30u);
    EXPECT_EQ(document.wordsBefore.front(), u"словок");
    EXPECT_EQ(document.earlierText, first.substr(0, first.size() - 1)) << "trailing space trimmed";
    int total = 0;
    for (const auto& [key, count] : document.counts) total += count;
    EXPECT_EQ(total, 40) << "every token before the caret is counted, not only the last 30";

    std::u16string longText(3000, u'ж');
    longText += u" ";
    const DocumentVocabulary cut(u"  " + longText + numbered(0, 30), u"");
    EXPECT_EQ(cut.earlierText, std::u16string(2499, u'ж')) << "the last 2500 characters, the space after them trimmed";

    const DocumentVocabulary few(u"  раз два  ", u"");
    EXPECT_EQ(few.wordsBefore, (Words{u"раз", u"два"}));
    EXPECT_EQ(few.earlierText, u"");
}

TEST(DocumentVocabulary, PrecedingWordsStartAfterTheLastSentenceEnd) {
    const struct {
        const char16_t* before;
        Words preceding;
    } cases[] = {
        {u"Это конец. Новая фраза ", {u"Новая", u"фраза"}},
        {u"Конец. ", {}},
        {u"Раз два три четыре ", {u"три", u"четыре"}},
        {u"Он сказал: «Да!» и ", {u"и"}},
        {u"один два тре", {u"один", u"два"}},
    };
    // At most two words are kept, without the one still being typed: "Раз два три четыре " gives
    // три and четыре, "один два тре" gives один and два. A closing quote after the exclamation
    // mark does not hide the sentence end.
    for (const auto& c : cases)
        EXPECT_EQ(DocumentVocabulary(c.before, u"").precedingWords, c.preceding) << utf8(c.before);
}

TEST(DocumentVocabulary, TellsTypingInsideAWord) {
    const struct {
        const char16_t* before;
        const char16_t* fragment;
        bool midWord;
    } cases[] = {
        {u"строка", u"ка", true}, {u"ка", u"ка", false},     {u"-ка", u"ка", false}, {u"строка", u"", false},
        {u"строка", u"КА", true}, {u"строка", u"ко", false}, {u"ёлка", u"ка", true},
    };
    // True needs two things: the text ends with the fragment, compared by folded letters, and a
    // letter stands right before it. So строка with КА is true, while ка alone and -ка are false.
    for (const auto& c : cases)
        EXPECT_EQ(DocumentVocabulary(c.before, u"").startsMidWord(c.fragment), c.midWord)
            << utf8(c.before) << " / " << utf8(c.fragment);
}

TEST(DocumentVocabulary, FindsWordsByFoldedPrefix) {
    const DocumentVocabulary document(u"Ёлка, ель и дом ", u"");
    EXPECT_EQ(document.words(u"").size(), 4u) << "the empty prefix finds every counted word";
    // Ёлка is found by ел because ё folds to е in the key, while display keeps the form as
    // written.
    auto found = document.words(u"ел");
    std::ranges::sort(found, [](const auto& a, const auto& b) { return a.key < b.key; });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].key, u"елка");
    EXPECT_EQ(found[0].display, u"Ёлка");
    EXPECT_EQ(found[0].count, 1);
    EXPECT_EQ(found[1].key, u"ель");
}

}  // namespace
}  // namespace tekstush
