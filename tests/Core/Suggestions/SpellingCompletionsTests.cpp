/*
 * Checks how completions for the word being typed are drawn from a frequency list and a spell
 * checker's own words, and how the answer travels. A request does its work on one queue and
 * answers on another; both are manual here, so nothing is delivered until a test drains them, work
 * first and main second. The fixture holds the dictionary, a fake checker with a known word list
 * and the object under test.
 */
#include "Core/Suggestions/SpellingCompletions.h"

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Languages.h"
#include "Platform/Fake/FakeSpellChecker.h"

#include <gtest/gtest.h>

#include <optional>

namespace tekstush {
namespace {

using testing::en;
using testing::ru;

struct CompletionsFixture {
    // A line's leading number says how many letters it keeps from the word before: "5т" after
    // "привед" gives "привет", and "6ствую" after that "приветствую". The last number is the
    // weight that orders the frequent words.
    FrequencyDictionary frequencies =
        FrequencyDictionary::parse("@ru\n0ёлка 40\n0привед 40\n5т 64\n6ствую 48\n6ы 8\n@en\n0hello 40\n3p 48\n");
    std::shared_ptr<FakeSpellChecker> checker = std::make_shared<FakeSpellChecker>();
    std::shared_ptr<ManualQueue> work = std::make_shared<ManualQueue>(), main = std::make_shared<ManualQueue>();
    // Optional so that a test can destroy it while a request is still queued.
    std::optional<SpellingCompletions> completions;

    CompletionsFixture() {
        // "привед" is a frequent word the checker does not know.
        checker->known["ru"] = {u"привет",      u"приветствую", u"приветы", u"приветик",
                                u"приветливый", u"приветный",   u"ёлка",    u"ёлочка"};
        checker->known["en"] = {u"hello", u"help", u"helm"};
        completions.emplace(checker, frequencies, work, main);
    }

    std::optional<std::vector<std::u16string>> ask(std::u16string text, LayoutLanguage language) {
        std::optional<std::vector<std::u16string>> answer;
        completions->request(std::move(text), language, [&](std::vector<std::u16string> found) {
            EXPECT_FALSE(answer) << "answered twice";
            answer = std::move(found);
        });
        // Draining work first lets its answer reach the main queue. Both are drained before
        // returning, because the callback writes to a local variable. No answer at all stays
        // distinct from an empty list.
        work->runUntilIdle();
        main->runUntilIdle();
        return answer;
    }
};

std::string completionList(const std::optional<std::vector<std::u16string>>& words) {
    if (!words) return "no answer";
    std::string out;
    for (const auto& word : *words) out += (out.empty() ? "" : " ") + utf8(word);
    return out;
}

// For "приве" the frequent words come as "привет" (64), "приветствую" (48) and "приветы" (8), then
// "приветик" with 8 letters and "приветный" with 9; "приветливый" with 11 no longer fits in five.
TEST(SpellingCompletions, CompleteTheLastWordWithKnownFrequentWordsThenTheCheckersOwn) {
    const struct {
        std::u16string text;
        LayoutLanguage language;
        const char* expected;
    } cases[] = {
        // Heaviest first, the unknown frequent word left out, then the checker's own words shortest first,
        // none twice, at most five.
        {u"приве", ru, "привет приветствую приветы приветик приветный"},
        {u"Приве", ru, "привет приветствую приветы приветик приветный"},
        {u"я говорю приве", ru, "привет приветствую приветы приветик приветный"},
        {u"ну\u00A0приветс", ru, "приветствую"},
        {u"приветл", ru, "приветливый"},
        // ё and е are one letter to the completions.
        {u"ел", ru, "ёлка ёлочка"},
        {u"hel", en, "help hello helm"},
        {u"hel", ru, ""},
        {u"привет", ru, "привет приветствую приветы приветик приветный"},
        {u"првет", ru, ""},
        {u"😀", ru, ""},
        // No word being typed.
        {u"", ru, ""},
        {u"привет ", ru, ""},
        {u"привет\n", ru, ""},
        {std::u16string(41, u'п'), ru, ""},
    };
    for (const auto& c : cases) {
        // A new fixture for each row, because a language's checker words are read once and kept.
        CompletionsFixture f;
        EXPECT_EQ(completionList(f.ask(c.text, c.language)), c.expected) << utf8(c.text);
    }
}

TEST(SpellingCompletions, AskTheCheckerNothingWithoutAFragmentAndInTheRequestsLanguage) {
    CompletionsFixture f;
    f.ask(u"привет ", ru);
    f.ask(std::u16string(41, u'a'), en);
    EXPECT_TRUE(f.checker->calls().empty());
    f.ask(u"hel", en);
    for (const auto& call : f.checker->calls()) EXPECT_EQ(call.language, "en") << utf8(call.word);
    // Without this the loop above would pass on an empty call list.
    EXPECT_FALSE(f.checker->calls().empty());
}

TEST(SpellingCompletions, ReadTheCheckersWordsOnceALanguage) {
    CompletionsFixture f;
    EXPECT_EQ(completionList(f.ask(u"приветл", ru)), "приветливый");
    // A word the checker learns later is known, but its list was read already.
    f.checker->known["ru"].insert(u"приветливость");
    EXPECT_EQ(completionList(f.ask(u"приветл", ru)), "приветливый");
    // No English request has been made yet, so that list is still unread and picks up the new
    // word.
    f.checker->known["en"].insert(u"helium");
    EXPECT_EQ(completionList(f.ask(u"heli", en)), "helium");
}

TEST(SpellingCompletions, AnswerOnceOnTheMainQueueAfterTheWork) {
    CompletionsFixture f;
    int answers = 0;
    std::vector<std::u16string> found;
    f.completions->request(u"приве", ru, [&](std::vector<std::u16string> words) {
        ++answers;
        found = std::move(words);
    });
    // A request with nothing to complete is answered too, and through the queues like the other,
    // not during the call.
    f.completions->request(u"", ru, [&](std::vector<std::u16string>) { ++answers; });
    EXPECT_EQ(answers, 0);
    f.work->runUntilIdle();
    EXPECT_EQ(answers, 0);
    f.main->runUntilIdle();
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(found.size(), SpellingCompletions::maximumCompletions);

    // Still answered when the completions are gone before the work ran.
    f.completions->request(u"ел", ru, [&](std::vector<std::u16string> words) {
        ++answers;
        found = std::move(words);
    });
    // The queued work must hold what it needs by itself, since the object that took the request is
    // gone before it runs.
    f.completions.reset();
    f.work->runUntilIdle();
    f.main->runUntilIdle();
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(found, (std::vector<std::u16string>{u"ёлка", u"ёлочка"}));
    f.work->runUntilIdle();
    f.main->runUntilIdle();
    EXPECT_EQ(answers, 3);
}

}  // namespace
}  // namespace tekstush
