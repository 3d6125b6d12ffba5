/*
 * Checks how suggestions are chosen and how they live on from one keystroke to the next. The
 * engine tests call single proposal steps with a hand-made context, so a failure points at one
 * rule. The session tests go through Typing, which calls update for a key and complete for the
 * answer that follows it. Both calls read the same sources, and the session carries its current
 * suggestions and its streak between them, so each complete repeats the fragment and previous
 * words of the key before it. The last test turns accepted text into key strokes.
 */
#include "Core/Suggestions/SuggestionSession.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Languages.h"
#include "Core/Suggestions/SuggestionFixtures.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::ru;

using testing::context;
using testing::dictionary;
using testing::learn;
using Words = std::vector<std::u16string>;
using testing::today;

// Fills Suggestion by position, so it depends on the member order: the text already typed, the
// text still to insert, the source.
Suggestion suggestion(std::u16string typed, std::u16string remainder, SuggestionSource source) {
    return {std::move(typed), std::move(remainder), source};
}

// Learns a run of tokens once, each after the ones before it.
void learnRun(LearnedVocabulary& v, const Words& run, std::int64_t day = today) {
    // Holds at most the last four tokens. In a run of six, the sixth is learned after tokens two
    // to five, because the first was dropped when the fifth went in.
    Words after;
    for (const auto& token : run) {
        // Learning comes before the push, so the list passed here ends with the token before this
        // one and is empty for the first.
        v.learn(token, after, day, testing::acceptAll);
        after.push_back(token);
        if (after.size() > 4) after.erase(after.begin());
    }
}

// A tail is the fragment with zero or more of the words before it, and it needs at least three
// letters. "св" alone has two and is left out, while "до св" has four and stays; "а б" has two
// letters in total and gives nothing. An empty fragment gives no tails, whatever stands before it.
TEST(SuggestionEngine, TypedTailsLongestFirst) {
    const struct {
        Words previous;
        const char16_t* fragment;
        Words tails;
    } cases[] = {
        {{u"до"}, u"св", {u"до св"}},
        {{u"и", u"до"}, u"св", {u"и до св", u"до св"}},
        {{u"мы", u"до"}, u"свид", {u"мы до свид", u"до свид", u"свид"}},
        {{u"а"}, u"б", {}},
        {{}, u"при", {u"при"}},
        {{u"до"}, u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SuggestionEngine::typedTails(context(c.fragment, c.previous)), c.tails) << utf8(c.fragment);
}

// Tails are tried from the longest down, and the first phrase that continues one supplies the
// remainder. "мы сви" opens no phrase, so the shorter "сви" gets its turn and finds
// "свидетельство".
TEST(SuggestionEngine, UserPhrasesContinueTheLongestTail) {
    const Words phrases{u"до свидания", u"свидетельство"};
    // The typed part of the answer is the whole tail "до св", not just the fragment, so the
    // remainder starts after "св" inside the phrase.
    EXPECT_EQ(SuggestionEngine::phraseSuggestion(context(u"св", {u"до"}), phrases),
              suggestion(u"до св", u"идания", SuggestionSource::phrase));
    EXPECT_EQ(SuggestionEngine::phraseSuggestion(context(u"сви", {u"мы"}), phrases),
              suggestion(u"сви", u"детельство", SuggestionSource::phrase));
    EXPECT_EQ(SuggestionEngine::phraseSuggestion(context(u"свидания", {u"до"}), phrases), std::nullopt)
        << "the tail already is the whole phrase";
    EXPECT_EQ(SuggestionEngine::phraseSuggestion(context(u"св", {u"до"}), {}), std::nullopt);
}

TEST(SuggestionEngine, LearnedPhrasesNeedAFairShareOfTheirOpening) {
    LearnedVocabulary v;
    // Each run teaches the single words and the words that came before them, so after three rounds
    // "как" and every longer opening of the phrase have a count of three.
    for (int i = 0; i < 3; ++i) learnRun(v, {u"как", u"дела", u"у", u"тебя"});
    // "как дела у" was seen three times and "как" three times: a fair share.
    EXPECT_EQ(SuggestionEngine::learnedPhraseSuggestion(context(u"ка"), v), std::nullopt) << "two letters make no tail";
    // The fragment is already a complete word here, so the remainder has to begin with the space
    // that separates it from "дела".
    EXPECT_EQ(SuggestionEngine::learnedPhraseSuggestion(context(u"как"), v),
              suggestion(u"как", u" дела у тебя", SuggestionSource::learnedPhrase))
        << "the longer phrase extending the best one wins";
    EXPECT_EQ(SuggestionEngine::learnedPhraseSuggestion(context(u"д", {u"как"}), v),
              suggestion(u"как д", u"ела у тебя", SuggestionSource::learnedPhrase));

    // "как" used alone many more times: the phrase is no longer a fair share of its uses.
    learn(v, u"как", 10, today);
    // "как" now has 3 + 10 = 13 uses and the phrase still 3, so its share fell from 3/3 to 3/13.
    EXPECT_EQ(SuggestionEngine::learnedPhraseSuggestion(context(u"как"), v), std::nullopt);
    // After a typed previous word the pair decides, and "как дела" is still always followed so.
    EXPECT_TRUE(SuggestionEngine::learnedPhraseSuggestion(context(u"д", {u"как"}), v));
}

// A pair needs both a minimum count and a share of the first word's uses. 2 of 2 is a full share
// but too few, 3 of 8 is frequent enough but too small a share, and 5 of 10 and 3 of 3 pass.
TEST(SuggestionEngine, LearnedNextWordNeedsAStrongPair) {
    const struct {
        int word, pair;
        bool proposed;
    } cases[] = {{2, 2, false}, {8, 3, false}, {10, 5, true}, {3, 3, true}};
    for (const auto& c : cases) {
        LearnedVocabulary v;
        // Each run below learns "доброе" once more, so only the difference is learned alone. For
        // {10, 5} that is 5 lone uses plus 5 pairs, which makes 10 uses of the word.
        learn(v, u"доброе", c.word - c.pair, today);
        for (int i = 0; i < c.pair; ++i) learnRun(v, {u"доброе", u"утро"});
        EXPECT_EQ(SuggestionEngine::nextWordSuggestion(context(u"", {u"доброе"}), v).has_value(), c.proposed)
            << c.word << " / " << c.pair;
    }
    LearnedVocabulary v;
    // Each pair gets 4 of the 8 uses of "доброе", so both reach a half share and the tie has to be
    // broken by key. The capital in "Утро" and in the "Доброе" asked about must not matter for the
    // lookup.
    for (int i = 0; i < 4; ++i) learnRun(v, {u"доброе", u"Утро"});
    for (int i = 0; i < 4; ++i) learnRun(v, {u"доброе", u"дело"});
    EXPECT_EQ(SuggestionEngine::nextWordSuggestion(context(u"", {u"Доброе"}), v),
              suggestion(u"", u"дело", SuggestionSource::learned))
        << "equal counts: the key that sorts first";
    // A sentence that has ended breaks the pair, even with a closing quote after the mark.
    for (const auto* end : {u"доброе.", u"доброе?»"})
        EXPECT_EQ(SuggestionEngine::nextWordSuggestion(context(u"", {end}), v), std::nullopt) << utf8(end);
    EXPECT_EQ(SuggestionEngine::nextWordSuggestion(context(u"", {}), v), std::nullopt);
    EXPECT_EQ(SuggestionEngine::nextWordSuggestion(context(u"", {u"доброе"}, LayoutLanguage::english), v), std::nullopt)
        << "a word of the other script";
}

// The first guess that can be shown must reach 0.5, and without it nothing is shown: in the third
// row 0.9 in second place does not rescue 0.1 in first. Later guesses pass at a lower bar, since
// 0.2 is shown and 0.05 is not. Guesses of one letter, of the other script or on the blocked list
// are stepped over, so in the last row "раз" is reached behind three of them.
TEST(SuggestionEngine, LanguageNextWordsNeedEnoughProbability) {
    using Guess = LanguageModelGuess;
    const struct {
        std::vector<Guess> guesses;
        int variants;
        std::vector<std::u16string> shown;
    } cases[] = {
        {{{u"раз", 0.4, {}}, {u"два", 0.16, {}}, {u"три", 0.1, {}}}, 3, {}},
        {{{u"раз", 0.5, {u"и", u"два"}}, {u"два", 0.2, {}}, {u"три", 0.05, {}}}, 3, {u"раз и два", u"два"}},
        {{{u"раз", 0.1, {}}, {u"два", 0.9, {}}}, 3, {}},
        {{{u"раз", 0.5, {}}, {u"два", 0.4, {}}}, 1, {u"раз"}},
        {{{u"раз", 0.49, {}}}, 1, {}},
        {{{u"я", 0.5, {}}, {u"ok", 0.5, {}}, {u"блок", 0.3, {}}, {u"раз", 0.7, {}}}, 3, {u"раз"}},
    };
    for (const auto& c : cases) {
        SuggestionSources sources;
        sources.options.parameters.maximumVariants = c.variants;
        sources.nextWords = c.guesses;
        sources.blockedWords = {u"блок"};
        std::vector<std::u16string> shown;
        // The remainder holds the whole proposal, because nothing of the word has been typed yet;
        // continuation words are joined to it with spaces, as in "раз и два".
        for (const auto& s : SuggestionEngine::languageNextWords(context(u"", {u"вот"}), sources)) {
            EXPECT_EQ(s.source, SuggestionSource::languageModel);
            shown.push_back(s.remainder);
        }
        EXPECT_EQ(shown, c.shown) << c.guesses.size() << " guesses, first " << c.guesses[0].probability;
    }
    SuggestionSources sources;
    sources.nextWords = std::vector<Guess>{{u"раз", 0.9, {}}};
    // The guess of 0.9 would pass the probability test, so each empty answer from here on comes
    // from the context or the option alone.
    EXPECT_TRUE(SuggestionEngine::languageNextWords(context(u"", {}), sources).empty()) << "no previous words";
    EXPECT_TRUE(SuggestionEngine::languageNextWords(context(u"р", {u"вот"}), sources).empty());
    sources.options.suggestsNextWord = false;
    EXPECT_TRUE(SuggestionEngine::languageNextWords(context(u"", {u"вот"}), sources).empty());
}

// "прив" adds one character and "hello" does not continue the fragment, so the third word is
// taken, and it comes back in lower case. A word equal to the fragment adds nothing and does not
// count either.
TEST(SuggestionEngine, SystemTopIsAWordThatAddsMoreThanOneCharacter) {
    EXPECT_EQ(SuggestionEngine::systemTop(context(u"при"), {u"прив", u"hello", u"Привет"}), u"привет");
    EXPECT_EQ(SuggestionEngine::systemTop(context(u"при"), {u"при", u"дом"}), std::nullopt);
}

// A session over a small dictionary, typed key by key as the controller would drive it.
struct Typing {
    // The weights differ widely so that "привет" ranks clearly above the other words that begin
    // with "пр".
    FrequencyDictionary words = dictionary({{"привет", 400}, {"приход", 30}, {"пример", 20}});
    SuggestionSources sources;
    SuggestionSession session;

    Typing() {
        // Points at a member of this same object. A copied Typing would go on reading the
        // dictionary of the one it was copied from, so each test makes its own in place.
        sources.dictionary = &words;
        // The same day on which learnRun learns by default, so learned words have no age when they
        // are looked up.
        sources.today = today;
    }
    // Stands for one key press: the answer holds what can be shown at once and says whether
    // complete should follow.
    SuggestionSession::Update key(std::u16string fragment, Words previous = {}) {
        return session.update(context(std::move(fragment), std::move(previous)), sources);
    }
    // Stands for the later answer, with the system's words passed in by hand; an empty list means
    // the system had none.
    std::vector<Suggestion> complete(std::u16string fragment, Words previous = {}, Words system = {}) {
        return session.complete(context(std::move(fragment), std::move(previous)), sources, system);
    }
};

// A shown completion is shortened by the typed letter rather than worked out again: "ивет" after
// "пр" becomes "вет" after "при". It is dropped as soon as a letter disagrees.
TEST(SuggestionSession, KeepsWhatStillFitsAcrossKeys) {
    Typing t;
    auto first = t.key(u"пр");
    EXPECT_TRUE(first.needsSystem);
    EXPECT_TRUE(first.suggestions.empty());
    const auto completed = t.complete(u"пр", {}, {u"привет"});
    ASSERT_FALSE(completed.empty());
    // The source is copied from the answer itself, because this test fixes the text and not which
    // source won.
    EXPECT_EQ(completed[0], suggestion(u"пр", u"ивет", completed[0].source));

    const auto kept = t.key(u"при");
    EXPECT_TRUE(kept.needsSystem);
    ASSERT_FALSE(kept.suggestions.empty());
    EXPECT_EQ(kept.suggestions[0], suggestion(u"при", u"вет", completed[0].source))
        << "shown at once, before any source";
    EXPECT_TRUE(t.key(u"прид").suggestions.empty()) << "no longer fits";
    EXPECT_TRUE(t.session.current.empty());
}

// needsSystem asks for a completion pass. It needs a fragment made of letters of the current
// language, or an empty fragment with words before it.
TEST(SuggestionSession, WhenCompletionIsWanted) {
    Typing t;
    EXPECT_FALSE(t.key(u"").needsSystem) << "empty fragment, no previous words";
    EXPECT_TRUE(t.key(u"", {u"вот"}).needsSystem);
    EXPECT_FALSE(t.key(u"2").needsSystem);
    EXPECT_FALSE(t.key(u"pr").needsSystem) << "the other script";
    t.sources.options.completesWords = false;
    const auto off = t.key(u"при");
    EXPECT_FALSE(off.needsSystem);
    EXPECT_TRUE(off.suggestions.empty());
    // Calling complete although no pass was asked for must still give nothing, so the option holds
    // in both calls.
    EXPECT_TRUE(t.complete(u"при").empty());
}

// A phrase is found during the key itself. The key still asks for a completion pass, but that pass
// returns the phrase unchanged and leaves out the system's "свет".
TEST(SuggestionSession, LocalSuggestionsAreShownAlone) {
    Typing t;
    t.sources.phrases = {u"до свидания"};
    const auto local = t.key(u"св", {u"до"});
    EXPECT_EQ(local.suggestions, (std::vector{suggestion(u"до св", u"идания", SuggestionSource::phrase)}));
    EXPECT_TRUE(local.needsSystem);
    EXPECT_EQ(t.complete(u"св", {u"до"}, {u"свет"}), local.suggestions) << "the completion model is not consulted";
    EXPECT_EQ(t.key(u"сви", {u"до"}).suggestions[0].remainder, u"дания");
    // Phrases are looked up afresh for each key, so "до свк", which opens no phrase, shows
    // nothing.
    EXPECT_TRUE(t.key(u"свк", {u"до"}).suggestions.empty()) << "a phrase never survives a key by itself";
}

// Learned next words come with the key and do not depend on completesWords. Those of the language
// model come with complete, so switching completion off silences them too.
TEST(SuggestionSession, NextWordsWithCompletionOff) {
    Typing t;
    LearnedVocabulary v;
    for (int i = 0; i < 3; ++i) learnRun(v, {u"доброе", u"утро"});
    t.sources.vocabulary = v;
    t.sources.nextWords = std::vector<LanguageModelGuess>{{u"дело", 0.9, {}}};
    t.sources.options.completesWords = false;
    EXPECT_EQ(t.key(u"", {u"доброе"}).suggestions, (std::vector{suggestion(u"", u"утро", SuggestionSource::learned)}));
    const auto plain = t.key(u"", {u"вот"});
    EXPECT_EQ(plain.suggestions, std::vector<Suggestion>{}) << "no learned next word";
    EXPECT_FALSE(plain.needsSystem) << "no completion pass, so no next words of the model";
    t.sources.options.completesWords = true;
    t.key(u"", {u"вот"});
    EXPECT_EQ(t.complete(u"", {u"вот"}), (std::vector{suggestion(u"", u"дело", SuggestionSource::languageModel)}));
}

// The model's phrase names the word it follows. When the first completion is that word, the phrase
// is appended: "вет" plus " как дела".
TEST(SuggestionSession, ThePhraseOfTheModelFollowsTheFirstCompletion) {
    Typing t;
    t.sources.languagePhrase = LanguageEvidence::Phrase{u"привет", {u"как", u"дела"}};
    t.key(u"при");
    const auto answer = t.complete(u"при", {}, {u"привет"});
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0].remainder, u"вет как дела");
    t.sources.blockedWords = {u"привет"};
    t.key(u"при");
    // The first three letters are compared, so the blocked word is caught both alone and with the
    // phrase attached.
    for (const auto& s : t.complete(u"при", {}, {u"привет"})) EXPECT_NE(s.remainder.substr(0, 3), u"вет");
}

// The streak counts how many complete calls in a row had the same top word. Another word sets it
// to 1, no top word sets it to 0 and clears previousTop.
TEST(SuggestionSession, TheTopCompletionStreakBelongsToThePreviousWords) {
    Typing t;
    t.key(u"пр", {u"вот"});
    t.complete(u"пр", {u"вот"}, {u"привет"});
    EXPECT_EQ(t.session.previousTop, u"привет");
    EXPECT_EQ(t.session.topStreak, 1);
    t.key(u"при", {u"вот"});
    t.complete(u"при", {u"вот"}, {u"привет"});
    EXPECT_EQ(t.session.topStreak, 2);
    t.key(u"прим", {u"вот"});
    t.complete(u"прим", {u"вот"}, {u"пример"});
    EXPECT_EQ(t.session.topStreak, 1);
    // The system offers no words this time. The dictionary still knows "привет", but that alone
    // does not feed the streak.
    t.key(u"при", {u"вот"});
    t.complete(u"при", {u"вот"}, {});
    EXPECT_EQ(t.session.topStreak, 0);
    EXPECT_EQ(t.session.previousTop, std::nullopt);
    t.key(u"пр", {u"вот"});
    t.complete(u"пр", {u"вот"}, {u"привет"});
    // The reset happens in the key itself, before any complete, so a streak earned after other
    // words cannot influence the next choice.
    t.key(u"пр", {u"и", u"вот"});
    EXPECT_EQ(t.session.topStreak, 0) << "new previous words start the streak again";
    EXPECT_EQ(t.session.previousTop, std::nullopt);
}

// Each of the five characters gives one stroke, in text order. The line break becomes a shifted
// Return, since a plain one would send the message in many programs.
TEST(SuggestionTyping, StrokesForAnAcceptedRemainder) {
    FakeKeyboardLayout keyboard = FakeKeyboardLayout::usAndRussian();
    const auto layout = *makeLayout(keyboard, keyboard.sources().at(1));
    const auto strokes = SuggestionTyping::strokes(u"ет\nЖ☃", layout);
    ASSERT_EQ(strokes.size(), 5u);
    EXPECT_EQ(strokes[0], layout.strokes(u"е").front());
    EXPECT_EQ(strokes[2], (KeyStroke{36, true, u"\r"})) << "never a plain Return";
    EXPECT_TRUE(strokes[3].shift);
    // No key of the layout types this character, so the stroke has key code 0 and carries the
    // character as its text.
    EXPECT_EQ(strokes[4], (KeyStroke{0, false, u"☃"}));
}

}  // namespace
}  // namespace tekstush
