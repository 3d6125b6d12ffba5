#include "ModelFixture.h"

#include <cmath>

using namespace tekstush;
using namespace tekstush::testing;

namespace {

const Vocabulary vocabulary{
    {"Я", " дом", " мир", "ик", " при", "вет", " привет", " Привет", "при", "При", "Скажи", "Ну", " вот", " и", "мир"}};

// A language told by the text a cell sees: for each text, the boundary, the next tokens (by token text) and
// the distribution's values for some tokens (every other token −20).
struct Script {
    std::map<std::u16string, double> boundary;
    std::map<std::u16string, std::vector<std::pair<std::string, double>>> next;
    std::map<std::u16string, std::map<std::string, float>> distribution;
};

struct ScriptedModel {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::unique_ptr<LoadedModel> loaded;

    ScriptedModel() {
        auto tokenizer =
            std::make_shared<BPETokenizer>(*BPETokenizer::create(vocabulary.vocabJSON(), vocabulary.mergesText()));
        auto script_ = script;
        const auto text = [tokenizer](const FakeModelRuntime::Sequence& seen) { return tokenizer->decode(seen); };
        FakeModelRuntime::Language language;
        language.logProbability = [](const FakeModelRuntime::Sequence&, std::int32_t target) {
            return -1.0 - (target % 7) / 10.0;
        };
        language.boundary = [=](const FakeModelRuntime::Sequence& seen) {
            const auto found = script_->boundary.find(text(seen));
            return found == script_->boundary.end() ? -1.0 : found->second;
        };
        language.next = [=](const FakeModelRuntime::Sequence& seen) {
            std::vector<std::pair<std::int32_t, double>> result;
            if (const auto found = script_->next.find(text(seen)); found != script_->next.end())
                for (const auto& [token, lp] : found->second) result.emplace_back(vocabulary.id(token), lp);
            return result;
        };
        language.distribution = [=](const FakeModelRuntime::Sequence& seen) {
            std::vector<float> values(261 + vocabulary.words.size(), -20.0f);
            if (const auto found = script_->distribution.find(text(seen)); found != script_->distribution.end())
                for (const auto& [token, lp] : found->second)
                    values[static_cast<std::size_t>(vocabulary.id(token))] = lp;
            return values;
        };
        loaded = std::make_unique<LoadedModel>(vocabulary, language);
    }
    LanguageModel& model() { return *loaded->model; }
    std::size_t calls() const { return loaded->calls(); }
};

double tokenLogProbability(TokenID target) {
    return -1.0 - (target % 7) / 10.0;
}

std::u16string letters(std::size_t n) {
    std::u16string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char16_t>(u'a' + i % 10);
    return text;
}

}  // namespace

TEST(LanguageModelQueries, ScoresPutASpaceBeforeWordsAfterAContext) {
    ScriptedModel m;
    for (const std::u16string context : {u"", u"Я"}) {
        // With the separator, seven tokens in all are scored, eight are not.
        const std::u16string seven = context.empty() ? u"abcdefg" : u"abcdef";
        const std::u16string eight = context.empty() ? u"abcdefgh" : u"abcdefg";
        auto scored = m.model().scores(context, {u"мир", seven, eight, u"мир"});
        ASSERT_TRUE(scored) << scored.error().message;
        const Tokens ids = m.model().tokenizer().encode(context.empty() ? u"мир" : u" мир");
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(ids[0], vocabulary.id(context.empty() ? "мир" : " мир"));
        ASSERT_TRUE(scored->contains(u"мир"));
        EXPECT_NEAR(scored->at(u"мир"), tokenLogProbability(ids[0]) - 1.0, 1e-5);
        EXPECT_TRUE(scored->contains(seven));
        EXPECT_FALSE(scored->contains(eight));
    }
}

TEST(LanguageModelQueries, LongContinuationsWalkInChunksOfSeven) {
    LoadedModel m(vocabulary, scriptedLanguage());
    const std::u16string text = letters(20);
    const Tokens ids = m.model->tokenizer().encode(text);
    ASSERT_EQ(ids.size(), 20u);
    auto scored = m.model->continuationScores(u"Я", {text, letters(30), letters(5)}, true, 28);
    ASSERT_TRUE(scored) << scored.error().message;
    EXPECT_FALSE(scored->contains(letters(30)));
    ASSERT_TRUE(scored->contains(text));
    // The short one in one run, the long one in chunks of 7, 7 and 6, each after the context grown by the last.
    EXPECT_EQ(m.calls(), 4u);
    Tokens seen{1, vocabulary.id("Я")};
    double expected = 0;
    for (TokenID t : ids) {
        expected += scriptedLogProbability(seen, t);
        seen.push_back(t);
    }
    expected += static_cast<float>(scriptedBoundary(seen));
    EXPECT_NEAR(scored->at(text), expected, 1e-4);

    auto unended = m.model->continuationScores(u"Я", {text}, false, 28);
    ASSERT_TRUE(unended);
    EXPECT_NEAR(unended->at(text), expected - static_cast<float>(scriptedBoundary(seen)), 1e-4);
}

TEST(LanguageModelQueries, SequenceScoresArePacked) {
    LoadedModel m(vocabulary, scriptedLanguage());
    auto scored = m.model->sequenceScores({u"", letters(128), letters(127)});
    ASSERT_TRUE(scored);
    EXPECT_FALSE((*scored)[0]);
    EXPECT_FALSE((*scored)[1]);
    ASSERT_TRUE((*scored)[2]);
    EXPECT_EQ((*scored)[2]->size(), 127u);
    EXPECT_EQ(m.calls(), 1u);

    m.runtime->clearCalls();
    const std::vector<std::u16string> texts{letters(60), u"abcdefghij" + letters(50), letters(60)};
    auto three = m.model->sequenceScores(texts);
    ASSERT_TRUE(three);
    EXPECT_EQ(m.calls(), 2u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE((*three)[i]);
        Tokens seen{1};
        const Tokens ids = m.model->tokenizer().encode(texts[i]);
        ASSERT_EQ((*three)[i]->size(), ids.size());
        for (std::size_t j = 0; j < ids.size(); ++j) {
            EXPECT_NEAR((*(*three)[i])[j], scriptedLogProbability(seen, ids[j]), 1e-5);
            seen.push_back(ids[j]);
        }
    }
    EXPECT_TRUE(m.model->remembered().empty());
    EXPECT_EQ(m.model->cachedContexts(), 0u);
}

TEST(LanguageModelQueries, NextWords) {
    ScriptedModel m;
    auto& s = *m.script;
    s.next[u"Я"] = {{" дом", -1}, {"ик", -0.1}, {" мир", -1.5}, {" при", -2}, {" привет", -2.5}};
    s.boundary[u"Я дом"] = -0.2;
    s.next[u"Я дом"] = {{"ик", -3}};
    s.boundary[u"Я мир"] = -2;
    s.next[u"Я мир"] = {{" дом", -0.1}, {"ик", -0.5}};
    s.boundary[u"Я мирик"] = -0.1;
    s.next[u"Я мирик"] = {{"ик", -5}};
    s.boundary[u"Я при"] = -3;
    s.next[u"Я при"] = {{"вет", -0.2}};
    s.boundary[u"Я привет"] = -0.1;

    auto none = m.model().nextWords(u"Я", 6, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    auto guesses = m.model().nextWords(u"Я", 6, 3);
    ASSERT_TRUE(guesses) << guesses.error().message;
    using Guess = LanguageModel::Guess;
    const std::vector<Guess> expected{{u"дом", std::exp(-1.2), {}},
                                      {u"мирик", std::exp(-2.1), {}},
                                      {u"привет", std::exp(-2.3), {}},
                                      {u"привет", std::exp(-2.6), {}}};
    ASSERT_EQ(guesses->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*guesses)[i].word, expected[i].word) << i;
        EXPECT_NEAR((*guesses)[i].probability, expected[i].probability, 1e-5) << i;
        EXPECT_TRUE((*guesses)[i].continuation.empty());
    }

    // With one step only the word whose boundary beats its continuation ends.
    auto short_ = m.model().nextWords(u"Я", 2, 1);
    ASSERT_TRUE(short_);
    ASSERT_EQ(short_->size(), 1u);
    EXPECT_EQ((*short_)[0].word, u"дом");
}

TEST(LanguageModelQueries, NextTokensOutsideTheTablesAreIgnored) {
    LoadedModel m(vocabulary,
                  {{},
                   {},
                   [](const FakeModelRuntime::Sequence&) {
                       return std::vector<std::pair<std::int32_t, double>>{{-4, -0.1}, {1 << 20, -0.2}, {30000, -0.3}};
                   },
                   {}});
    auto guesses = m.model->nextWords(u"Я", 6, 3);
    ASSERT_TRUE(guesses);
    EXPECT_TRUE(guesses->empty());
    auto phrase = m.model->phrase(u"", u"Я", 3, 0);
    ASSERT_TRUE(phrase);
    EXPECT_TRUE(phrase->empty());
}

TEST(LanguageModelQueries, PhraseIsCachedAndStopsBelowTheMinimum) {
    ScriptedModel m;
    auto& s = *m.script;
    s.next[u"Ну"] = {{" вот", -0.1}};
    s.boundary[u"Ну вот"] = -0.05;
    s.next[u"Ну вот"] = {{" и", -1}};
    s.boundary[u"Ну вот и"] = -0.1;

    auto strict = m.model().phrase(u"", u"Ну", 3, 0.75);
    ASSERT_TRUE(strict) << strict.error().message;
    EXPECT_EQ(*strict, std::vector<std::u16string>{u"вот"});
    const std::size_t calls = m.calls();
    auto again = m.model().phrase(u"", u"Ну", 3, 0.75);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *strict);
    EXPECT_EQ(m.calls(), calls);

    auto loose = m.model().phrase(u"", u"Ну", 3, 0);
    ASSERT_TRUE(loose);
    EXPECT_EQ(*loose, (std::vector<std::u16string>{u"вот", u"и"}));
    auto afterContext = m.model().phrase(u"Ну", u"вот", 3, 0);
    ASSERT_TRUE(afterContext);
    EXPECT_EQ(*afterContext, std::vector<std::u16string>{u"и"});
}

TEST(LanguageModelQueries, PhraseFailureIsNotCached) {
    ScriptedModel m;
    m.script->next[u"Ну"] = {{" вот", -0.1}};
    m.loaded->runtime->failNext(Error{"prediction failed"});
    auto failed = m.model().phrase(u"", u"Ну", 3, 0);
    ASSERT_FALSE(failed);
    auto answered = m.model().phrase(u"", u"Ну", 3, 0);
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, std::vector<std::u16string>{u"вот"});
}

TEST(LanguageModelQueries, Completions) {
    ScriptedModel m;
    auto& s = *m.script;
    s.distribution[u"Скажи"] = {{" при", -1}, {" привет", -2}, {" Привет", -0.5}};
    s.boundary[u"Скажи при"] = -3;
    s.next[u"Скажи при"] = {{" дом", -0.1}, {"вет", -0.5}};
    s.distribution[u"Скажи при"] = {{"вет", -0.4}};
    s.boundary[u"Скажи привет"] = -0.3;
    s.boundary[u"Скажи Привет"] = -1;
    s.distribution[u""] = {{"при", -1.2}, {"При", -0.2}, {" при", -0.1}};

    // A word found by two beams keeps its best log-probability.
    auto words = m.model().completions(u"Скажи", u"при", 8, 16, 4);
    ASSERT_TRUE(words) << words.error().message;
    const std::map<std::u16string, double> expected{{u"привет", -1.8}, {u"при", -4}};
    ASSERT_EQ(words->size(), expected.size());
    for (const auto& [word, value] : expected) EXPECT_NEAR(words->at(word), value, 1e-3) << utf8(word);

    auto best = m.model().completions(u"Скажи", u"при", 1, 16, 4);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->size(), 1u);
    EXPECT_TRUE(best->contains(u"привет"));

    // A fragment that a token covers only in part grows by tokens that spell the rest.
    auto partial = m.model().completions(u"Скажи", u"прив", 8, 16, 4);
    ASSERT_TRUE(partial);
    ASSERT_TRUE(partial->contains(u"привет"));
    EXPECT_NEAR(partial->at(u"привет"), std::max(-2 - 0.3, -1 - 0.4 - 0.3), 1e-3);
    EXPECT_FALSE(partial->contains(u"при"));

    // One capital letter is completed from capitalised tokens only.
    for (const std::u16string fragment : {u"При", u"П"}) {
        auto capital = m.model().completions(u"Скажи", fragment, 8, 16, 4);
        ASSERT_TRUE(capital);
        ASSERT_EQ(capital->size(), 1u) << utf8(fragment);
        EXPECT_NEAR(capital->at(u"Привет"), -1.5, 1e-3);
    }
    // At the very beginning of a text the words start with tokens without a leading space.
    auto first = m.model().completions(u"", u"при", 8, 16, 4);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_NEAR(first->at(u"при"), -1.2 - 1.0, 1e-3);

    const std::size_t calls = m.calls();
    for (const std::u16string fragment : {u"ПРИ", u"ПР", u"123", u"...", u""}) {
        auto nothing = m.model().completions(u"Скажи", fragment, 8, 16, 4);
        ASSERT_TRUE(nothing);
        EXPECT_TRUE(nothing->empty()) << utf8(fragment);
    }
    EXPECT_EQ(m.calls(), calls);
}

TEST(LanguageModelQueries, CompletionsWithoutDistributionAnswerNothing) {
    LoadedModel m(vocabulary);
    auto words = m.model->completions(u"Скажи", u"при", 8, 16, 4);
    ASSERT_TRUE(words);
    EXPECT_TRUE(words->empty());
}

TEST(LanguageModelQueries, FailuresArePassedOn) {
    ScriptedModel m;
    m.script->next[u"Я"] = {{" дом", -1}};
    m.loaded->runtime->failNext(Error{"prediction failed"});
    auto guesses = m.model().nextWords(u"Я", 6, 3);
    ASSERT_FALSE(guesses);
    EXPECT_EQ(guesses.error().message, "prediction failed");
    m.loaded->runtime->failNext(Error{"prediction failed"});
    EXPECT_FALSE(m.model().sequenceScores({u"Я"}));
    m.loaded->runtime->failNext(Error{"prediction failed"});
    EXPECT_FALSE(m.model().scores(u"Я", {u"дом"}));
}
