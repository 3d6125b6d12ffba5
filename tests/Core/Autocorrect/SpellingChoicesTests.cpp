/*
 * Checks how SpellingChoices assembles a SpellingSource from a spell checker, two ё dictionaries
 * and a language model, and how the model's scores pick between corrections. Most tests build a
 * source with spelling() and probe its members; an empty choose or continuations means the model
 * has no part in that decision. The fake model answers from its table and records what it was
 * asked, so a test sets the table, makes the call and then reads the last question. The ranking
 * and logging tests call choose() directly, without the fixture.
 */
#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/SpellingChoices.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Foundation/Log.h"
#include "Core/Keyboard/Languages.h"
#include "Core/LanguageModel/FakeLanguageModelService.h"
#include "Core/Suggestions/SuggestionText.h"
#include "Platform/Fake/FakeSpellChecker.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::en;
using testing::ru;

using Text = std::optional<std::u16string>;
using Words = std::vector<std::u16string>;
using Scores = std::map<std::u16string, double>;

using FakeLanguageModel = testing::FakeLanguageModelService;

// Services carries bare pointers into this fixture, so the fixture has to outlive the sources
// built from it. The checker must stay declared above system: members are initialised in
// declaration order, and system is built from the checker.
struct ChoicesFixture {
    std::shared_ptr<FakeSpellChecker> checker = std::make_shared<FakeSpellChecker>();
    SystemSpelling system{checker, {}, {}};
    YoDictionary yo{u"ещё\nёж\n"};
    YoDictionary homographs{u"всё\n"};
    FakeLanguageModel model;

    // Passing false for neural stands for the setting being off. The last member stays empty here,
    // and a test that needs its own languageContext sets it on the returned copy.
    SpellingChoices::Services services(bool neural = true) { return {&system, &yo, &homographs, &model, neural, {}}; }
};

TEST(SpellingChoices, WithoutTheModelOnlyTheSpellChecker) {
    ChoicesFixture f;
    f.checker->known["ru"] = {u"дом"};
    const AutocorrectRules rules;
    for (const bool settingOn : {false, true}) {
        f.model.available = !settingOn;  // off in the settings, or on with no model to load
        const SpellingSource source = SpellingChoices::spelling(f.services(settingOn), rules, Words{u"мой"}, true);
        EXPECT_TRUE(source.isWord(u"дом", ru));
        EXPECT_EQ(source.yoForm(u"еж"), Text(u"ёж"));
        EXPECT_FALSE(source.choose);
        EXPECT_FALSE(source.continuations);
        // The homograph dictionary does contain всё, yet no form comes back for все: without the
        // model nothing could judge the context. The plain dictionary form ёж above needs no
        // context and still works.
        EXPECT_TRUE(source.guesses(u"дмо", std::nullopt, ru).empty());
        EXPECT_EQ(source.yoHomograph(u"все"), std::nullopt);
    }
    // Checked after both passes, so neither a disabled setting nor an unavailable model may cause
    // a warm-up or a question.
    EXPECT_EQ(f.model.warmUps, 0);
    EXPECT_TRUE(f.model.questions.empty());
}

TEST(SpellingChoices, MembersFollowTheRules) {
    ChoicesFixture f;
    f.checker->guessLists["ru"][u"дмо"] = {u"дом", u"дым"};
    AutocorrectRules rules;
    // Turning spelling off removes choose and the guesses, although the checker has a list for
    // дмо. The homograph and continuations still need the model, which is therefore warmed up and
    // kept once.
    rules.fixesSpelling = false;
    SpellingSource source = SpellingChoices::spelling(f.services(), rules, Words{}, true);
    EXPECT_FALSE(source.choose);
    EXPECT_TRUE(source.continuations);
    EXPECT_TRUE(source.guesses(u"дмо", std::nullopt, ru).empty());
    EXPECT_EQ(source.yoHomograph(u"все"), Text(u"всё"));
    EXPECT_EQ(f.model.warmUps, 1);
    EXPECT_EQ(f.model.keeps, 1);

    // Resetting first brings spelling fixes back, so this half is the mirror image: choose and the
    // guesses return, while continuations and the homograph vanish once the three rules are off.
    rules = {};
    rules.fixesWordChoice = rules.restoresYoByContext = rules.addsCommas = false;
    source = SpellingChoices::spelling(f.services(), rules, Words{}, true);
    EXPECT_TRUE(source.choose);
    EXPECT_FALSE(source.continuations);
    EXPECT_EQ(source.guesses(u"дмо", std::nullopt, ru), (Words{u"дом", u"дым"}));
    EXPECT_EQ(source.yoHomograph(u"все"), std::nullopt);
}

TEST(SpellingChoices, ChoiceRule) {
    FakeLanguageModel model;
    const Words candidates{u"первый", u"второй"};
    const struct {
        Scores scores;
        Text expected;
    } cases[] = {
        {{{u"первый", -5.0}, {u"второй", -4.5}}, u"первый"},  // the bonus: -4.0 against -4.5
        {{{u"первый", -5.0}, {u"второй", -3.9}}, u"второй"},
        {{{u"первый", -5.0}, {u"второй", -4.0}}, u"первый"},                     // equal rank: the earlier stays
        {{{u"первый", -5.0}, {u"второй", -3.0}, {u"пирвый", -3.0}}, u"пирвый"},  // typed as good as the best
        {{{u"первый", -5.0}, {u"пирвый", -4.5}}, u"пирвый"},                     // compared without the bonus
        {{{u"первый", -5.0}, {u"пирвый", -5.5}}, u"первый"},
        {{{u"второй", -7.0}}, u"второй"},     // an unscored candidate is skipped
        {{{u"пирвый", -1.0}}, std::nullopt},  // no candidate scored
    };
    for (const auto& c : cases) {
        model.table = c.scores;
        EXPECT_EQ(SpellingChoices::choose(model, u"мой", u"пирвый", candidates, ru, 0.08), c.expected);
    }
    ASSERT_FALSE(model.questions.empty());
    // The typed word is scored in the same question as the candidates and comes first, followed by
    // them in their given order.
    EXPECT_EQ(model.questions.back().texts, (Words{u"пирвый", u"первый", u"второй"}));
    EXPECT_EQ(model.questions.back().context, u"мой");

    model.questions.clear();
    EXPECT_EQ(SpellingChoices::choose(model, u"my", u"frist", {u"first"}, en, 0.08), std::nullopt);
    EXPECT_TRUE(model.questions.empty());  // English never reaches the model
    // A model that gives no answer leads to no choice, which differs from returning the typed word
    // to keep it.
    model.answers = false;
    EXPECT_EQ(SpellingChoices::choose(model, u"", u"пирвый", candidates, ru, 0.08), std::nullopt);
}

TEST(SpellingChoices, ChoiceLogsWhatItDid) {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    FakeLanguageModel model;
    model.table = {{u"первый", -5.0}, {u"второй", -1.0}};
    EXPECT_EQ(SpellingChoices::choose(model, u"", u"пирвый", {u"первый", u"второй"}, ru, 0.08), Text(u"второй"));
    model.table = {{u"первый", -5.0}, {u"пирвый", -1.0}};
    EXPECT_EQ(SpellingChoices::choose(model, u"", u"пирвый", {u"первый", u"второй"}, ru, 0.08), Text(u"пирвый"));
    // The log sink is global, so it is put back before the ASSERT below, which could leave the
    // test early and keep the capturing sink installed for later tests.
    setLogSink(std::make_shared<StderrLogSink>());
    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Language model picked another correction");
    EXPECT_EQ(entries[1].message, "Language model kept the typed word");
}

TEST(SpellingChoices, BudgetsAndContexts) {
    ChoicesFixture f;
    f.model.table = {{u"друг", -1.0}, {u"днуг", -9.0}};
    const AutocorrectRules rules;
    SpellingSource source = SpellingChoices::spelling(f.services(), rules, Words{u"мой", u"старый"}, true);
    EXPECT_EQ(source.choose(u"днуг", {u"друг"}, ru), Text(u"друг"));
    EXPECT_EQ(f.model.questions.back().context, u"мой старый");
    EXPECT_DOUBLE_EQ(f.model.questions.back().timeout, 0.08);

    // The first argument is how many of the latest words to leave out of the context: dropping one
    // from "мой старый" leaves "мой". Asking for more than there are gives an empty context.
    source.continuations(1, {u" а", u" б"});
    EXPECT_EQ(f.model.questions.back().context, u"мой");
    EXPECT_EQ(f.model.questions.back().texts, (Words{u" а", u" б"}));
    EXPECT_EQ(f.model.questions.back().maximumTokens, 7);
    source.continuations(5, {u" а"});  // more words than there are
    EXPECT_EQ(f.model.questions.back().context, u"");

    // The last argument of spelling() sets the time budget: true gave 0.08 above, and false halves
    // it to 0.04.
    source = SpellingChoices::spelling(f.services(), rules, Words{u"мой"}, false);
    source.continuations(0, {u" а"});
    EXPECT_DOUBLE_EQ(f.model.questions.back().timeout, 0.04);  // before a line break

    // The typed sentence of the suggestions supplies the context.
    auto services = f.services();
    // When languageContext is set, its result is used as the context in place of the joined words,
    // so the added prefix must show up in the question.
    services.languageContext = [](const SuggestionContext& context, std::size_t dropping) {
        return u"Раньше. " + TypedSentence{}.languageContext(context, dropping);
    };
    source = SpellingChoices::spelling(services, rules, Words{u"мой"}, true);
    source.continuations(0, {u" а"});
    EXPECT_EQ(f.model.questions.back().context, u"Раньше. мой");
}

TEST(SpellingChoices, WordsReadFromKeys) {
    ChoicesFixture f;
    // Key 0 types a or A and key 11 types b or B. Key 99 is absent from the layout, so a word
    // containing it cannot be read back and is left out of the context, which becomes just "ab".
    const KeyboardLayoutMap layout("us", u"U.S.", en, {{0, {u"a", u"A", u"A", u"a"}}, {11, {u"b", u"B", u"B", u"b"}}});
    const std::vector<TypedKey> previous{{0, false, false}, {11, false, false}};
    const std::vector<TypedKey> unreadable{{99, false, false}};
    SpellingSource source =
        SpellingChoices::spelling(f.services(), AutocorrectRules{}, &previous, &unreadable, &layout, true);
    source.continuations(0, {u" x"});
    EXPECT_EQ(f.model.questions.back().context, u"ab");
    // The same key with its first flag set reads as A. The earlier word is passed after the
    // previous one but comes first in the context, giving "A ab".
    const std::vector<TypedKey> earlier{{0, true, false}};
    source = SpellingChoices::spelling(f.services(), AutocorrectRules{}, &previous, &earlier, &layout, true);
    source.continuations(0, {u" x"});
    EXPECT_EQ(f.model.questions.back().context, u"A ab");
}

}  // namespace
}  // namespace tekstush
