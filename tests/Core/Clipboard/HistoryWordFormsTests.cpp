/*
 * Checks the word-form index of clipboard items with two hand-run queues: prepare() puts the
 * indexing on one, and the result is applied on the other, so a test decides when an index becomes
 * visible. Lookups go to a small fake dictionary, except in the test that loads the real one. The
 * helpers for language, lemma, the index of one text and searchable text are called directly,
 * without queues. The search test joins the two halves: the forms indexed for an item widen a
 * search token until the item matches.
 */
#include "Core/Clipboard/HistoryWordForms.h"

#include "Core/Clipboard/HistorySearch.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tekstush {
namespace {

using Forms = std::set<std::u16string>;

// A small dictionary of Russian forms; counts the words it was asked about.
class FakeLemmatizer final : public WordLemmatizer {
public:
    std::optional<std::u16string> lemma(std::u16string_view word, WordLanguage language) const override {
        ++calls;
        std::u16string lower = lowercased(word);
        // English words are their own lemma once lowercased, so "Cats" gives "cats" and not "cat".
        if (language == WordLanguage::english) return lower;
        static const std::map<std::u16string, std::u16string> lemmas = {
            {u"кошка", u"кошка"}, {u"кошки", u"кошка"}, {u"кошку", u"кошка"},
            {u"дом", u"дом"},     {u"дома", u"дом"},    {u"серая", u"серый"},
        };
        auto it = lemmas.find(lower);
        if (it == lemmas.end()) return std::nullopt;
        return it->second;
    }
    // Mutable because lemma() is const and still has to count.
    mutable std::atomic<int> calls{0};
};

ClipboardItem textItem(std::u16string text) {
    ClipboardItem item;
    item.id = UUID::random();
    item.text = std::move(text);
    return item;
}

TEST(WordForms, LanguageAndLemma) {
    EXPECT_EQ(WordForms::language(u""), WordLanguage::russian);
    // Three Latin letters against three Cyrillic ones is a tie and gives Russian, while five
    // against three in "hello мир" gives English. Text without letters falls to Russian too.
    EXPECT_EQ(WordForms::language(u"abc где"), WordLanguage::russian);
    EXPECT_EQ(WordForms::language(u"123"), WordLanguage::russian);
    EXPECT_EQ(WordForms::language(u"hello мир"), WordLanguage::english);
    EXPECT_EQ(WordForms::language(std::u16string(2000, u'ж') + u"abc"), WordLanguage::russian);
    EXPECT_EQ(WordForms::language(std::u16string(2000, u'.') + u"abc"),
              WordLanguage::russian);  // past the scalars read

    FakeLemmatizer lemmatizer;
    EXPECT_EQ(WordForms::lemma(lemmatizer, u"он"), std::nullopt);
    EXPECT_EQ(WordForms::lemma(lemmatizer, u"кот1"), std::nullopt);
    EXPECT_EQ(WordForms::lemma(lemmatizer, u"из-за"), std::nullopt);
    EXPECT_EQ(WordForms::lemma(lemmatizer, u"Кошки"), u"кошка");
    // The language is chosen from the word itself: looked up as Russian, "Cats" would miss the
    // table and give nullopt.
    EXPECT_EQ(WordForms::lemma(lemmatizer, u"Cats"), u"cats");
    EXPECT_EQ(WordForms::lemma(lemmatizer, u"неизвестное"), std::nullopt);
}

TEST(WordForms, Index) {
    FakeLemmatizer lemmatizer;
    // Keys are lemmas, values the lowercased forms found in the text, so "КОШКУ" is kept as
    // "кошку". Words without a lemma, here "и", "до" and "ок", leave no key.
    auto index = WordForms::index(lemmatizer, u"Кошка, кошки и КОШКУ: до дома — дом! ок");
    EXPECT_EQ(index, (std::map<std::u16string, Forms>{{u"кошка", {u"кошка", u"кошки", u"кошку"}},
                                                      {u"дом", {u"дом", u"дома"}}}));
    EXPECT_TRUE(WordForms::index(lemmatizer, u"").empty());
}

TEST(WordForms, MorphologyLemmatizer) {
    MorphologyLemmatizer lemmatizer;
    auto lemma = WordForms::lemma(lemmatizer, u"Кошки");
    // The dictionary ships with the program: without it the build is broken, not the test environment.
    ASSERT_TRUE(lemma) << "the shipped morphology dictionary is missing";
    EXPECT_EQ(*lemma, u"кошка");
    EXPECT_EQ(WordForms::lemma(lemmatizer, u"кошку"), u"кошка");
}

struct HistoryWordFormsTest : ::testing::Test {
    std::shared_ptr<FakeLemmatizer> lemmatizer = std::make_shared<FakeLemmatizer>();
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> work = std::make_shared<ManualQueue>();
    // Declared after the lemmatizer and the queues because it is built from them.
    HistoryWordForms forms{lemmatizer, main, work};

    void settle() {
        // Work goes first because its batch posts the result to main; the other way round the
        // result would stay queued.
        work->runUntilIdle();
        main->runUntilIdle();
    }
};

TEST_F(HistoryWordFormsTest, IndexesOnceAndForgetsRemovedItems) {
    auto cats = textItem(u"Кошка и кошки");
    auto other = textItem(u"дома");
    ClipboardItem picture;
    picture.id = UUID::random();
    picture.image = ClipImage{};
    std::vector<ClipboardItem> items{cats, other, picture};

    forms.prepare(items);
    forms.prepare(items);
    EXPECT_TRUE(forms.forms(cats, u"кошка").empty());  // not applied yet
    EXPECT_EQ(work->runUntilIdle(), 1u);               // one batch for both calls
    EXPECT_EQ(forms.version.peek(), 0);
    main->runUntilIdle();
    // The version rises once for the whole batch, not once for each of the three items.
    EXPECT_EQ(forms.version.peek(), 1);
    EXPECT_EQ(forms.forms(cats, u"кошка"), (Forms{u"кошка", u"кошки"}));
    EXPECT_TRUE(forms.forms(picture, u"кошка").empty());
    // The typed token comes first and keeps its capital. The item's forms are "кошка" and "кошки";
    // the second equals the token apart from case, so it is not repeated.
    EXPECT_EQ(forms.term(cats, u"Кошки", u"кошка"), (std::vector<std::u16string>{u"Кошки", u"кошка"}));
    EXPECT_EQ(forms.term(cats, u"кошку", std::nullopt), (std::vector<std::u16string>{u"кошку"}));

    forms.prepare(items);
    settle();
    EXPECT_EQ(forms.version.peek(), 1);  // nothing new

    // New text under the same id replaces the old forms, and the version moves on.
    items[0].text = u"кошку";
    forms.prepare(items);
    settle();
    EXPECT_EQ(forms.version.peek(), 2);
    EXPECT_EQ(forms.forms(items[0], u"кошка"), (Forms{u"кошку"}));

    // A list without the cats item drops its forms at once, before a queue runs, while the index
    // of the other item stays usable.
    forms.prepare({other});
    EXPECT_TRUE(forms.forms(cats, u"кошка").empty());
    EXPECT_EQ(forms.forms(other, u"дом"), (Forms{u"дома"}));
}

TEST_F(HistoryWordFormsTest, SearchFindsOtherForms) {
    auto item = textItem(u"Купили кошку");
    forms.prepare({item});
    settle();
    auto token = HistorySearch::tokens(u"кошки").front();
    auto lemma = WordForms::lemma(*lemmatizer, token);
    // The text has "кошку" but not "кошки", so the bare token fails. Both share the lemma "кошка",
    // which lets term() add the form that matches.
    EXPECT_FALSE(HistorySearch::matches(item, {{token}}));
    EXPECT_TRUE(HistorySearch::matches(item, {forms.term(item, token, lemma)}));
}

TEST(HistoryWordForms, ResultsAfterTheIndexIsGoneAreDropped) {
    auto main = std::make_shared<ManualQueue>();
    auto work = std::make_shared<ManualQueue>();
    {
        HistoryWordForms forms{std::make_shared<FakeLemmatizer>(), main, work};
        forms.prepare({textItem(u"кошка")});
        // The indexing must finish while the index is alive, so that its result is already waiting
        // on main when the scope ends.
        work->runUntilIdle();
    }
    EXPECT_EQ(main->runUntilIdle(), 1u);
}

TEST(HistoryWordForms, SearchableText) {
    auto item = textItem(u"текст");
    item.title = u"";
    item.recognizedText = u"";
    // An empty title still adds its line break, while an empty recognised text adds nothing. With
    // "скан" set, the empty title shows as a blank line between the two texts.
    EXPECT_EQ(HistoryWordForms::searchableText(item), u"текст\n");
    item.recognizedText = u"скан";
    EXPECT_EQ(HistoryWordForms::searchableText(item), u"текст\n\nскан");
    ClipboardItem picture;
    picture.image = ClipImage{};
    EXPECT_EQ(HistoryWordForms::searchableText(picture), u"");
}

}  // namespace
}  // namespace tekstush
