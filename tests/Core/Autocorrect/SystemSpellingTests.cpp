#include "Core/Autocorrect/SystemSpelling.h"

#include "Core/Autocorrect/SpellingCandidates.h"

#include "Core/Foundation/Queue.h"
#include "Core/Keyboard/Languages.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Platform/Fake/FakeSpellChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tekstush {
namespace {

using testing::en;
using testing::ru;

using Text = std::optional<std::u16string>;

struct SystemSpellingFixture {
    std::shared_ptr<FakeSpellChecker> checker = std::make_shared<FakeSpellChecker>();
    std::map<std::u16string, TaggedLemma> lemmas;

    SystemSpelling spelling(std::vector<std::u16string> extra = {}) {
        return SystemSpelling(
            checker,
            [this](std::u16string_view word) -> std::optional<TaggedLemma> {
                const auto found = lemmas.find(std::u16string(word));
                if (found == lemmas.end()) return std::nullopt;
                return found->second;
            },
            extra);
    }
};

TEST(SystemSpelling, KnownWords) {
    SystemSpellingFixture f;
    f.checker->known["ru"] = {u"еж", u"ежик"};
    f.checker->known["en"] = {u"hello", u"e"};
    f.lemmas[u"москва"] = {u"Москва", 0, 6};
    f.lemmas[u"Москва"] = {u"Москва", 0, 6};
    f.lemmas[u"кошками"] = {u"кошка", 0, 7};
    f.lemmas[u"ктототам"] = {u"кто", 0, 3};  // the lemma covers only a part
    f.lemmas[u"хвостика"] = {u"", 0, 8};
    // The morphology lemmatises any mix of letter case.
    for (const std::u16string word : {u"ПРивет", u"Привет", u"ПРИВЕТ", u"прИвет"}) f.lemmas[word] = {u"привет", 0, 6};
    f.checker->known["ru"].insert(u"МГц");
    const SystemSpelling spelling = f.spelling({u"коммит", u"git"});
    EXPECT_EQ(f.checker->ignoredWords(), (std::vector<std::u16string>{u"коммит", u"git"}));

    const struct {
        std::u16string word;
        LayoutLanguage language;
        bool expected;
    } cases[] = {
        {u"еж", ru, true},      {u"ёж", ru, true},  // known only with е
        {u"ЁЖИК", ru, false},                       // the checker's word list is case-exact in this fake
        {u"ёжик", ru, true},    {u"hello", en, true},     {u"hëllo", en, false},
        {u"ё", en, false},                                                         // no ё folding for English
        {u"коммит", ru, true},  {u"git", en, true},       {u"кошками", ru, true},  // through its lemma
        {u"москва", ru, false},                                                    // a proper name typed in lower case
        {u"Москва", ru, true},  {u"ктототам", ru, false}, {u"хвостика", ru, false},  // an empty lemma is none
        {u"", ru, false},       {u"Привет", ru, true},    {u"ПРИВЕТ", ru, true},
        {u"ПРивет", ru, false}, {u"прИвет", ru, false},   {u"МГц", ru, true},  // written so in the checker's own list
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(spelling.isWord(cases[i].word, cases[i].language), cases[i].expected) << "case " << i;
    EXPECT_EQ(spelling.lemma(u"кошками"), Text(u"кошка"));
    EXPECT_EQ(spelling.lemma(u"ктототам"), std::nullopt);
    EXPECT_EQ(spelling.lemma(u""), std::nullopt);
}

TEST(SystemSpelling, Corrections) {
    SystemSpellingFixture f;
    f.checker->known["ru"] = {u"привет"};
    f.checker->corrections["ru"] = {{u"привет", u"превет"},
                                    {u"превед", u"привет"},
                                    {u"вовремя", u"во время"},
                                    {u"ёжек", u"ежик"},
                                    {u"пустое", u""}};
    f.checker->guessLists["ru"] = {{u"вовремя", {u"временно", u"во время"}},
                                   {u"ёжек", {u"ёжик", u"ежек", u"Ёжик"}},
                                   {u"превед", {u"превод", u"привод"}}};
    const SystemSpelling spelling = f.spelling();

    EXPECT_EQ(spelling.correction(u"привет", u"и", ru), std::nullopt);  // a known word, whatever the checker says
    EXPECT_EQ(spelling.correction(u"превед", std::nullopt, ru), Text(u"привет"));
    EXPECT_EQ(spelling.correction(u"превед", u"скажи", ru), Text(u"привет"));      // no guess folds to it
    EXPECT_EQ(spelling.correction(u"вовремя", u"пришёл", ru), Text(u"во время"));  // only inserts a space
    EXPECT_EQ(spelling.correction(u"ёжек", u"это", ru), Text(u"ёжик"));  // equal to the third guess: the first
    EXPECT_EQ(spelling.correction(u"пустое", u"это", ru), std::nullopt);
    EXPECT_EQ(spelling.correction(u"ыыы", u"это", ru), std::nullopt);

    EXPECT_EQ(spelling.guesses(u"вовремя", u"пришёл", ru), (std::vector<std::u16string>{u"временно", u"во время"}));
    EXPECT_TRUE(spelling.guesses(u"ыыы", std::nullopt, ru).empty());

    // The context reaches the checker; without one, no guesses are asked for.
    const auto calls = f.checker->calls();
    const auto asked = [&](const FakeSpellChecker::Call& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    EXPECT_TRUE(asked({"correction", u"превед", u"скажи", "ru"}));
    EXPECT_TRUE(asked({"guesses", u"превед", u"скажи", "ru"}));
    EXPECT_FALSE(asked({"guesses", u"превед", u"", "ru"}));
}

TEST(SystemSpelling, CorrectionsFromTheCandidatesOnceBuilt) {
    SystemSpellingFixture f;
    f.checker->known["ru"] = {u"здесь", u"смесь"};
    f.checker->known["en"] = {u"really"};
    f.checker->corrections["ru"] = {{u"сдесь", u"смесь"}};  // the checker's own, slow suggestion
    f.checker->guessLists["ru"] = {{u"сдесь", {u"смесь"}}};
    SystemSpelling spelling = f.spelling({u"коммит"});
    const FrequencyDictionary frequencies = FrequencyDictionary::parse("@ru\n0здесь 90\n0смесь 20\n");
    ManualQueue queue;
    int built = 0;
    spelling.buildCandidates(queue, frequencies, nullptr, [&] { ++built; });

    // While they are built, nothing is corrected rather than waiting for the checker.
    EXPECT_EQ(spelling.correction(u"сдесь", std::nullopt, ru), std::nullopt);
    EXPECT_TRUE(spelling.guesses(u"сдесь", std::nullopt, ru).empty());
    EXPECT_EQ(spelling.candidates(), nullptr);

    queue.runUntilIdle();
    EXPECT_EQ(built, 1);
    ASSERT_NE(spelling.candidates(), nullptr);
    EXPECT_EQ(spelling.correction(u"сдесь", std::nullopt, ru), Text(u"здесь"));
    EXPECT_EQ(spelling.guesses(u"сдесь", u"я", ru), (std::vector<std::u16string>{u"здесь", u"смесь"}));
    EXPECT_EQ(spelling.correction(u"здесь", std::nullopt, ru), std::nullopt);  // a known word
    // The checker's word lists and the extra words are candidates too, without a frequency of their own.
    EXPECT_EQ(spelling.correction(u"realy", std::nullopt, en), Text(u"really"));
    EXPECT_EQ(spelling.correction(u"комит", std::nullopt, ru), Text(u"коммит"));
    const auto calls = f.checker->calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const auto& call) { return call.kind != "knows"; }));
}

// A queue that goes away before the build is done drops it: the program is quitting and nobody would use it.
TEST(SystemSpelling, AQueueThatStopsDropsTheCandidatesBuild) {
    SystemSpellingFixture f;
    f.checker->known["ru"] = {u"здесь"};
    SystemSpelling spelling = f.spelling({});
    const FrequencyDictionary frequencies = FrequencyDictionary::parse("@ru\n0здесь 90\n");
    ManualQueue queue;
    int built = 0;
    spelling.buildCandidates(queue, frequencies, nullptr, [&] { ++built; });
    queue.requestStop();
    queue.runUntilIdle();
    EXPECT_EQ(built, 0);
    EXPECT_EQ(spelling.candidates(), nullptr);
    EXPECT_EQ(spelling.correction(u"сдесь", std::nullopt, ru), std::nullopt);

    std::stop_source stop;
    stop.request_stop();
    const std::vector<SpellingIndex::Entry> entries{{u"здесь", 1}, {u"смесь", 1}};
    EXPECT_EQ(SpellingIndex::build(entries, stop.get_token()).size(), 0u);
    EXPECT_EQ(SpellingCandidates::build(frequencies, u"смесь\n", u"", nullptr, stop.get_token()), nullptr);
    EXPECT_EQ(SpellingIndex::build(entries).size(), 2u);
}

TEST(SystemSpelling, LemmasFromTheShippedMorphology) {
    const LemmaTagger lemmas = morphologyLemmas(RussianMorphology::bundled());
    const auto lemma = [&](std::u16string_view word) -> Text {
        auto tagged = lemmas(word);
        if (!tagged) return std::nullopt;
        EXPECT_EQ(tagged->length, word.size());
        return tagged->lemma;
    };
    EXPECT_EQ(lemma(u"кошками"), Text(u"кошка"));
    EXPECT_EQ(lemma(u"москвой"), Text(u"Москва"));
    EXPECT_EQ(lemma(u"Москвой"), Text(u"Москва"));
    EXPECT_EQ(lemma(u"zzz"), std::nullopt);
}

}  // namespace
}  // namespace tekstush
