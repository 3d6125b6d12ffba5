/*
 * Checks the text rules under the suggestions: comparing words, splitting off what is still to be
 * typed, recognising fragments and sentence ends, and following the sentence being typed.
 * TypedSentence keeps a limited list of recent words plus the earlier text as one string, and
 * update moves words from the list into that string. The language model's context is then built
 * from both.
 */
#include "Core/Suggestions/SuggestionText.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Languages.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::en;
using testing::ru;

using Words = std::vector<std::u16string>;

// Folding makes words comparable: lower case, with ё turned into е.
TEST(SuggestionText, Fold) {
    EXPECT_EQ(SuggestionText::fold(u"ЁЛКА"), u"елка");
    EXPECT_EQ(SuggestionText::fold(u""), u"");
    EXPECT_EQ(SuggestionText::fold(u"Привет, World ёЁ"), u"привет, world ее");
    // Outside the fast path: Greek and a decomposed ё (its diaeresis stays).
    EXPECT_EQ(SuggestionText::fold(u"ΣΟΦΙΑ Ёж"), u"σοφια еж");
    // The decomposed letter keeps its diaeresis, so it does not fold to the same text as the
    // single-character ё.
    EXPECT_EQ(SuggestionText::fold(u"Е\u0308ж"), u"е\u0308ж");
}

// The comparison ignores case and ё, but the remainder comes from the word. It is put in capitals
// when the typed text is, and one capital letter is not enough for that: "ПРИ" gives "ВЕТ", "П"
// gives "ривет". A fully typed word leaves an empty remainder, whereas text that does not open the
// word gives no value.
TEST(SuggestionText, Remainder) {
    const struct {
        const char16_t* word;
        const char16_t* typed;
        std::optional<std::u16string> remainder;
    } cases[] = {
        {u"Привет", u"при", u"вет"},       {u"Привет", u"ПРИ", u"ВЕТ"},           {u"Привет", u"П", u"ривет"},
        {u"Привет", u"прb", std::nullopt}, {u"Привет", u"привет", u""},           {u"Привет", u"приветы", std::nullopt},
        {u"ёлка", u"ел", u"ка"},           {u"как дела", u"OK ка", std::nullopt}, {u"hello", u"", u"hello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SuggestionText::remainder(c.word, c.typed), c.remainder)
            << utf8(c.word) << " after " << utf8(c.typed);
}

// One hyphen may end a fragment, since the second half of a compound can follow, but it may not
// start one or be doubled.
TEST(SuggestionText, WordFragments) {
    EXPECT_TRUE(SuggestionText::isWordFragment(u"кто-", ru));
    EXPECT_FALSE(SuggestionText::isWordFragment(u"кто--", ru));
    EXPECT_FALSE(SuggestionText::isWordFragment(u"-кто", ru));
    EXPECT_TRUE(SuggestionText::isWordFragment(u"hello", en));
    EXPECT_FALSE(SuggestionText::isWordFragment(u"hello", ru));
    EXPECT_FALSE(SuggestionText::isWordFragment(u"привет1", ru));
    EXPECT_FALSE(SuggestionText::isWordFragment(u"", en));
    EXPECT_TRUE(SuggestionText::isWordFragment(u"don't", en));
    EXPECT_FALSE(SuggestionText::isWordFragment(u"е\u0308ж", ru));  // a letter of two scalars
}

TEST(SuggestionText, CapitalsAndSentenceEnds) {
    // The last word decides, and it needs at least two letters: "ok NASA" counts, "NASA ok" and
    // "A" do not.
    EXPECT_TRUE(SuggestionText::isTypedInCapitals(u"ok NASA"));
    EXPECT_TRUE(SuggestionText::isTypedInCapitals(u"ПРИ-"));
    EXPECT_FALSE(SuggestionText::isTypedInCapitals(u"Ok"));
    EXPECT_FALSE(SuggestionText::isTypedInCapitals(u"A"));
    EXPECT_FALSE(SuggestionText::isTypedInCapitals(u"NASA ok"));

    // Closing quotes are skipped to find the mark before them; a quote alone ends nothing, nor
    // does a full stop inside a word.
    EXPECT_TRUE(SuggestionText::endsSentence(u"Да?»"));
    EXPECT_TRUE(SuggestionText::endsSentence(u"так…"));
    EXPECT_FALSE(SuggestionText::endsSentence(u"»"));
    EXPECT_FALSE(SuggestionText::endsSentence(u""));
    EXPECT_FALSE(SuggestionText::endsSentence(u"т.е"));

    EXPECT_EQ(SuggestionText::letterCount(u"к-то 12"), 3u);
}

TEST(SuggestionText, ContextTextAndPhrases) {
    EXPECT_EQ((SuggestionContext{{u"как", u"дела"}, u"у", ru}.text()), u"как дела у");
    // The space stays at the end when the fragment is empty, which tells a finished word from one
    // still being typed.
    EXPECT_EQ((SuggestionContext{{u"как"}, u"", ru}.text()), u"как ");
    EXPECT_EQ((SuggestionContext{{}, u"ка", ru}.text()), u"ка");
    EXPECT_TRUE((Suggestion{u"", u"x", SuggestionSource::learnedPhrase}.isPhrase()));
    EXPECT_FALSE((Suggestion{u"", u"x", SuggestionSource::learned}.isPhrase()));
    EXPECT_EQ(suggestionSourceNames.from("languageModel"), SuggestionSource::languageModel);
    // Names are matched with their exact case.
    EXPECT_EQ(suggestionSourceNames.from("Phrase"), std::nullopt);
}

// The window is the few words last read around the caret. Where it overlaps the known words, it
// extends them or, after a deletion, cuts them: "а б" drops "в". An empty window changes nothing,
// and a single new word is appended. Two unknown words mean another place in the text, so the old
// words and the earlier text are both discarded.
TEST(TypedSentence, UpdateFollowsTheWindow) {
    const struct {
        Words window;
        Words words;
    } cases[] = {
        {{u"б", u"в"}, {u"а", u"б", u"в"}}, {{u"а", u"б"}, {u"а", u"б"}}, {{u"в", u"г"}, {u"а", u"б", u"в", u"г"}},
        {{u"x", u"y"}, {u"x", u"y"}},       {{}, {u"а", u"б", u"в"}},     {{u"г"}, {u"а", u"б", u"в", u"г"}},
    };
    for (const auto& c : cases) {
        TypedSentence sentence({u"а", u"б", u"в"}, u"раньше");
        sentence.update(c.window);
        EXPECT_EQ(sentence.words, c.words);
        const bool lost = c.window == Words{u"x", u"y"};
        EXPECT_EQ(sentence.earlier, lost ? u"" : u"раньше");
    }
}

TEST(TypedSentence, OldWordsMoveIntoEarlierText) {
    Words thirty;
    // The letters repeat after 26, so the last word "wd" also stands fourth in the list. The
    // window must be matched at its latest place; matched at the fourth word, it would leave five
    // words instead of thirty.
    for (int i = 0; i < 30; ++i) thirty.push_back(u"w" + std::u16string(1, char16_t(u'a' + i % 26)));
    TypedSentence sentence(thirty, u"");
    sentence.update({thirty.back(), u"new"});
    ASSERT_EQ(sentence.words.size(), 30u);
    EXPECT_EQ(sentence.words.back(), u"new");
    EXPECT_EQ(sentence.earlier, u"wa");

    // 2499 characters plus " wa" make 2502, so two are cut from the front to keep the limit of
    // 2500.
    TypedSentence full(thirty, std::u16string(2499, u'x'));
    full.update({thirty.back(), u"new"});
    EXPECT_EQ(full.earlier.size(), 2500u);
    EXPECT_EQ(full.earlier.substr(2496), u"x wa");

    Words many = thirty;
    many.insert(many.begin(), {u"one", u"two"});
    TypedSentence built(many, u"start");
    // The constructor applies the same limit: of 32 words the two oldest move to the end of the
    // earlier text.
    EXPECT_EQ(built.words, thirty);
    EXPECT_EQ(built.earlier, u"start one two");
}

TEST(TypedSentence, SentenceTextAndLanguageContext) {
    const TypedSentence sentence({u"Привет.", u"Как"}, u"");
    EXPECT_EQ(sentence.sentence(), Words{u"Как"});
    // The context's words must match the end of the current sentence, or there is no text. Words
    // from the sentence before do not match, while an empty list fits any sentence.
    EXPECT_EQ(sentence.text({{u"Как"}, u"де", ru}), u"Как де");
    EXPECT_EQ(sentence.text({{u"Привет."}, u"де", ru}), std::nullopt);
    EXPECT_EQ(sentence.text({{u"Привет.", u"Как"}, u"де", ru}), std::nullopt);
    EXPECT_EQ(sentence.text({{}, u"де", ru}), u"Как де");
    EXPECT_TRUE(TypedSentence({u"Да."}, u"").sentence().empty());

    const TypedSentence lines({u"как", u"дела"}, u"Письмо\n");
    // The number says how many of the last words to leave out. Leaving out more than there are
    // keeps just the earlier text.
    EXPECT_EQ(lines.languageContext({{u"дела"}, u"", ru}, 0), u"Письмо\nкак дела");
    EXPECT_EQ(lines.languageContext({{u"дела"}, u"", ru}, 1), u"Письмо\nкак");
    EXPECT_EQ(lines.languageContext({{u"дела"}, u"", ru}, 5), u"Письмо\n");
    const TypedSentence spaced({u"как", u"дела"}, u"Ну");
    // A space is put in because "Ну" does not end in white space; after the line break above none
    // is added.
    EXPECT_EQ(spaced.languageContext({{u"дела"}, u"", ru}, 0), u"Ну как дела");
    // These words do not match the sentence, so the context's own words are used, without the
    // earlier text.
    EXPECT_EQ(spaced.languageContext({{u"x", u"y", u"z"}, u"", ru}, 1), u"x y");
    EXPECT_EQ(TypedSentence({u"как"}, u"").languageContext({{u"как"}, u"", ru}, 0), u"как");
}

}  // namespace
}  // namespace tekstush
