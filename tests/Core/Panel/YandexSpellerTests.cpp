/*
 * Checks the spelling client from the form request to the list of issues shown for a text. check()
 * refuses or skips some texts before sending, then turns a failed transfer, a bad status or an
 * unreadable answer into a message; correction() maps a good answer onto the source and can be
 * tested without a client. A fake HTTP client supplies the answers and records the requests. Both
 * functions accept a callback that can stop the work.
 */
#include "Core/Panel/YandexSpeller.h"

#include "Core/Foundation/Text.h"
#include "Platform/Fake/FakeHttpClient.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace tekstush;

namespace {

YandexSpeller::Failure failure(std::u16string message) {
    return {std::move(message)};
}

}  // namespace

TEST(YandexSpeller, BuildsTheFormRequest) {
    // The second letter is a Latin "a", which is why it stands unescaped between the escaped
    // Cyrillic ones in the body. A space becomes %20 and not a plus sign, an ampersand is escaped
    // so that it cannot end the field, and the tilde stays.
    auto request = YandexSpeller::request(u"мaлоко & tea~");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://speller.yandex.net/services/spellservice.json/checkText");
    EXPECT_EQ(request.timeout, 10);
    ASSERT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(request.headers[0].second, "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(request.body, "text=%D0%BCa%D0%BB%D0%BE%D0%BA%D0%BE%20%26%20tea~&lang=ru%2Cen&options=6");
}

TEST(YandexSpeller, SendsNothingForTextsWithoutLettersAndRefusesLongOnes) {
    FakeHttpClient client;
    client.respond(200, "[]");
    auto empty = YandexSpeller::check(RichText::plainText(u"12345 !!!"), client);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->issues.empty());
    EXPECT_FALSE(empty->isIncomplete);
    // The empty result alone could also come from the prepared "[]"; the empty request list proves
    // that nothing was sent.
    EXPECT_TRUE(client.requests().empty());

    // A text of exactly the longest length is still sent. One letter more is refused beforehand,
    // so the request count stays at 1.
    const std::u16string limit(YandexSpeller::longestText, u'ы');
    EXPECT_TRUE(YandexSpeller::check(RichText::plainText(limit), client));
    EXPECT_EQ(client.requests().size(), 1u);
    EXPECT_EQ(YandexSpeller::check(RichText::plainText(limit + u"ы"), client),
              std::unexpected(failure(u"текст длиннее 10 000 символов")));
    EXPECT_EQ(client.requests().size(), 1u);
}

TEST(YandexSpeller, ReportsStatusesTransferErrorsAndBadAnswers) {
    FakeHttpClient client;
    auto text = RichText::plainText(u"малоко");
    struct Case {
        int status;
        std::string body;
        std::u16string expected;
    };
    // The status is judged before the body: a valid "[]" with 429 is still an error. With 200, one
    // malformed element spoils the whole answer, such as a missing length, a word or suggestion
    // that is no string, or a bare number in the list.
    const Case cases[] = {
        {429, "[]", u"сервис ответил кодом 429"},
        {503, "", u"сервис ответил кодом 503"},
        {302, "[]", u"сервис ответил кодом 302"},
        {200, "not json", u"непонятный ответ сервиса"},
        {200, R"({"code":1})", u"непонятный ответ сервиса"},
        {200, R"([{"code":1,"pos":0}])", u"непонятный ответ сервиса"},
        {200, R"([{"code":1,"pos":0,"len":6,"word":5}])", u"непонятный ответ сервиса"},
        {200, R"([{"code":1,"pos":0,"len":6,"word":"малоко","s":[1]}])", u"непонятный ответ сервиса"},
        {200, R"([{"code":1,"pos":0,"len":6},7])", u"непонятный ответ сервиса"},
    };
    for (const auto& c : cases) {
        client.respond(c.status, c.body);
        EXPECT_EQ(YandexSpeller::check(text, client), std::unexpected(failure(c.expected))) << c.body;
    }
    client.fail("Время ожидания ответа истекло");
    EXPECT_EQ(YandexSpeller::check(text, client), std::unexpected(failure(u"Время ожидания ответа истекло")));
    // One byte over the limit. Blanks are no valid JSON either, so the expected message shows that
    // size is reported ahead of content.
    client.respond(200, std::string(YandexSpeller::largestAnswer + 1, ' '));
    EXPECT_EQ(YandexSpeller::check(text, client), std::unexpected(failure(utf16(HttpErrors::tooLarge))));
}

TEST(YandexSpeller, MapsTheAnswerOntoTheText) {
    // «малоко» at 2, «сабака» at 12; the text holds a letter outside the basic plane before the second word.
    RichText source = RichText::plainText(u"Я малоко 𝔸 сабака пил");
    struct Case {
        const char* name;
        std::string answer;
        std::vector<TextIssue> issues;
        bool incomplete = false;
    };
    // An issue is kept when its range lies in the text, its word equals the text there and no
    // earlier issue overlaps it. In the overlap case "око" really stands at 5, but 2 to 7 is
    // already taken. Among suggestions, empty ones, repeats and the word itself are dropped. With
    // code 4 there is no issue, and the result is marked incomplete.
    const Case cases[] = {
        {"empty", "[]", {}},
        {"sorted by position, suggestions cleaned",
         R"([{"code":1,"pos":12,"len":6,"word":"сабака","s":["собака"]},
             {"code":1,"pos":2,"len":6,"word":"малоко","s":["","молоко","молоко","малоко"],"row":0,"col":2}])",
         {{{2, 6}, u"малоко", {u"молоко"}}, {{12, 6}, u"сабака", {u"собака"}}}},
        {"the first of two at one place wins",
         R"([{"code":1,"pos":2,"len":6,"word":"малоко","s":["молоко"]},
             {"code":1,"pos":2,"len":6,"word":"малоко","s":["малако"]}])",
         {{{2, 6}, u"малоко", {u"молоко"}}}},
        {"overlap dropped",
         R"([{"code":1,"pos":2,"len":6,"word":"малоко"},{"code":1,"pos":5,"len":3,"word":"око"}])",
         {{{2, 6}, u"малоко", {}}}},
        {"word differs from the text", R"([{"code":1,"pos":2,"len":6,"word":"молоко","s":["x"]}])", {}},
        {"no word, null members",
         R"([{"code":1,"pos":2,"len":6,"word":null},{"code":1,"pos":12,"len":6,"word":"сабака","s":null}])",
         {{{12, 6}, u"сабака", {}}}},
        {"out of range",
         R"([{"code":1,"pos":-1,"len":2,"word":"Я"},{"code":1,"pos":2,"len":0,"word":""},
             {"code":1,"pos":18,"len":9,"word":"пил"}])",
         {}},
        {"too many errors", R"([{"code":4,"pos":0,"len":0}])", {}, true},
    };
    for (const auto& c : cases) {
        auto correction = YandexSpeller::correction(c.answer, source);
        ASSERT_TRUE(correction) << c.name;
        EXPECT_EQ(correction->issues, c.issues) << c.name;
        EXPECT_EQ(correction->isIncomplete, c.incomplete) << c.name;
        // There is one choice for each issue, and each starts at 0.
        EXPECT_EQ(correction->choices, std::vector<int>(c.issues.size(), 0)) << c.name;
        EXPECT_EQ(correction->source, source) << c.name;
    }
}

// A service may answer with any number of suggestions for a word: the pane keeps the first usable ones, and
// the rest, however many, cost no more than reading them.
TEST(YandexSpeller, KeepsTheFirstUsableSuggestionsOfALongList) {
    const RichText source = RichText::plainText(u"Я малоко пил");
    std::string list = R"("", "малоко")";
    // Each new one after a repeat of an earlier one.
    for (int i = 0; i < 50'000; ++i) list += fmt::format(R"(, "молоко{}", "молоко{}", "")", i / 2, i);
    const auto correction =
        YandexSpeller::correction(R"([{"code":1,"pos":2,"len":6,"word":"малоко","s":[)" + list + "]}]", source);
    ASSERT_TRUE(correction);
    ASSERT_EQ(correction->issues.size(), 1u);
    std::vector<std::u16string> expected;
    for (std::size_t i = 0; i < YandexSpeller::mostSuggestions; ++i)
        expected.push_back(utf16(fmt::format("молоко{}", i)));
    EXPECT_EQ(correction->issues[0].suggestions, expected);

    // Those past the kept ones must still be strings.
    EXPECT_FALSE(
        YandexSpeller::correction(R"([{"code":1,"pos":2,"len":6,"word":"малоко","s":[)" + list + ", 5]}]", source));
}

// A stop asked while the answer is worked on (at quit) ends the work, and the pane is not told of a bad answer.
TEST(YandexSpeller, AStopEndsTheMapping) {
    const RichText source = RichText::plainText(u"Я малоко пил");
    std::string answer = "[";
    // All elements name the same place, so without a stop the mapping would end normally with a
    // single issue.
    for (int i = 0; i < 1000; ++i)
        answer += std::string(i ? "," : "") + R"({"code":1,"pos":2,"len":6,"word":"малоко","s":["молоко"]})";
    answer += "]";
    int asked = 0;
    // The callback first answers true on its 11th call. The bound of 100 leaves some room for
    // further calls but not for one per element.
    EXPECT_FALSE(YandexSpeller::correction(answer, source, [&] { return ++asked > 10; }));
    EXPECT_LT(asked, 100);

    FakeHttpClient client;
    client.respond(200, answer);
    bool arrived = false;
    // The stop turns true once the whole answer has been received, so the transfer itself
    // completes and the cancellation has to come from the work that follows it.
    client.afterEachPiece([&](std::size_t bytes) { arrived = bytes == answer.size(); });
    EXPECT_EQ(YandexSpeller::check(source, client, [&] { return arrived; }),
              std::unexpected(failure(utf16(HttpErrors::cancelled))));
}
