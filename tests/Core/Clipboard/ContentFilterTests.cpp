#include "Core/Clipboard/ContentFilter.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using P = SensitiveContentPreset;

std::u16string run(char16_t c, std::size_t n) { return std::u16string(n, c); }
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

const std::u16string apiRule(ContentFilter::apiTokensRule);
const std::u16string keyRule(ContentFilter::privateKeysRule);
const std::u16string cardRule(ContentFilter::cardNumbersRule);

TEST(ContentFilter, CardNumbers) {
    const struct {
        std::u16string text;
        bool card;
    } cases[] = {
        {u"4111 1111 1111 1111", true},
        {u"4111-1111-1111-1111", true},
        {u"4111111111111111", true},
        {u"  4111 1111 1111 1111\n", true},
        {u"4111 1111 1111 1112", false},         // one digit changed: the Luhn sum fails
        {u"0000 0000 0000 0000", false},         // passes the sum, but every digit is the same
        {u"4111 1111 1111", false},              // twelve digits
        {u"4111 1111 1111 1111 1111", false},    // twenty digits
        {u"4 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", false},
        {u"4111 1111 1111 1111 110 ", true},     // 19 digits, 23 characters after trimming
        {u"4111 1111 1111 1111 111", false},
        {u"378282246310005", true},              // fifteen digits
        {u"4111\t1111 1111 1111", false},
        {u"4111 1111 1111 1111a", false},
        {u"４１１１ 1111 1111 1111", false},      // full-width digits
        {u"Карта 4111 1111 1111 1111", false},   // inside a sentence
        {u"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentFilter::isCardNumber(c.text), c.card) << utf8(c.text);
}

TEST(ContentFilter, TokensOfWellKnownServices) {
    const struct {
        std::u16string text;
        bool caught;
    } cases[] = {
        {u"sk-" + run(u'a', 20), true},
        {u"sk-ant-api03-" + run(u'B', 20), true},
        {u"sk-proj-" + run(u'c', 24), true},
        {u"sk-" + run(u'a', 19), false},
        {u"ghp_" + run(u'A', 36), true},
        {u"ghs_" + run(u'1', 40), true},
        {u"ghx_" + run(u'A', 36), false},
        {u"ghp_" + run(u'A', 35), false},
        {u"github_pat_" + run(u'Z', 22) + u"_" + run(u'9', 59), true},
        {u"glpat-" + run(u'x', 20), true},
        {u"xoxb-1234567890-abc", true},
        {u"xoxq-1234567890-abc", false},
        {u"AKIA" + run(u'Q', 16), true},
        {u"ASIA" + run(u'7', 16), true},
        {u"AKIA" + run(u'Q', 16) + u"X", false},  // a word boundary must follow
        {u"AKIA" + run(u'q', 16), false},
        {u"AIza" + run(u'k', 35), true},
        {u"AIza" + run(u'k', 50), true},
        {u"AIza" + run(u'k', 34), false},
        {u"sk_live_" + run(u'4', 24), true},
        {u"rk_live_" + run(u'4', 30), true},
        {u"sk_test_" + run(u'4', 24), false},
        {u"npm_" + run(u'n', 36), true},
        {u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U", true},
        {u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIi.dozjgNryP4J3jVmNHl0w5N", false},  // second segment too short
        // Only at a word boundary.
        {u"mask-" + run(u'a', 30), false},
        {u"Ключ: ghp_" + run(u'A', 36) + u", никому не показывать.", true},
        {u"A normal sentence about skiing and Slack.", false},
    };
    const ContentFilter filter{P::apiTokens};
    for (const auto& c : cases)
        EXPECT_EQ(filter.match(c.text), c.caught ? std::optional(apiRule) : std::nullopt) << utf8(c.text);
}

TEST(ContentFilter, PrivateKeyMarkers) {
    const struct {
        std::u16string text;
        bool caught;
    } cases[] = {
        {u"-----BEGIN PRIVATE KEY-----\nMIIE...", true},
        {u"-----BEGIN RSA PRIVATE KEY-----", true},
        {u"-----BEGIN OPENSSH PRIVATE KEY-----", true},
        {u"-----BEGIN ENCRYPTED PRIVATE KEY-----", true},
        {u"-----BEGIN EC PRIVATE KEY-----", true},
        {u"-----BEGIN PGP PRIVATE KEY BLOCK-----", true},
        {u"config:\n  key: |\n    -----BEGIN PRIVATE KEY-----\n", true},
        {u"-----BEGIN PUBLIC KEY-----", false},
        {u"-----BEGIN CERTIFICATE-----", false},
        {u"-----BEGIN rsa PRIVATE KEY-----", false},
        {u"-----BEGIN PGP PUBLIC KEY BLOCK-----", false},
    };
    const ContentFilter filter{P::privateKeys};
    for (const auto& c : cases)
        EXPECT_EQ(filter.match(c.text), c.caught ? std::optional(keyRule) : std::nullopt) << utf8(c.text);
}

TEST(ContentFilter, RulesApplyInTheirFixedOrder) {
    const std::u16string token = u"ghp_" + run(u'A', 36);
    const std::u16string key = u"-----BEGIN PRIVATE KEY-----";
    const ContentFilter all{P::privateKeys, P::cardNumbers, P::apiTokens};
    EXPECT_EQ(all.match(key + u"\n" + token), apiRule);  // API tokens are tried before private keys
    EXPECT_EQ(all.match(u"4111 1111 1111 1111"), cardRule);
    ASSERT_EQ(all.expressions().size(), 2u);
    EXPECT_EQ(all.expressions()[0].name, apiRule);
    EXPECT_TRUE(all.checksCardNumbers());

    const ContentFilter repeated{P::apiTokens, P::apiTokens, P::privateKeys, P::cardNumbers, P::privateKeys};
    const ContentFilter sorted{P::apiTokens, P::cardNumbers, P::privateKeys};
    for (const auto* f : {&repeated, &sorted}) {
        EXPECT_EQ(f->expressions().size(), 2u);
        EXPECT_EQ(f->match(key + token), apiRule);
    }

    const ContentFilter cardsOnly{P::cardNumbers};
    EXPECT_EQ(cardsOnly.match(key), std::nullopt);
    EXPECT_EQ(cardsOnly.match(token), std::nullopt);
    EXPECT_EQ(cardsOnly.match(u"4111 1111 1111 1111"), cardRule);

    EXPECT_EQ(ContentFilter::empty().match(u"4111 1111 1111 1111"), std::nullopt);
    EXPECT_EQ(ContentFilter::empty().match(key), std::nullopt);
    EXPECT_FALSE(ContentFilter::empty().checksCardNumbers());
}

TEST(ContentFilter, SearchesTheFirst200000Units) {
    const ContentFilter filter{P::apiTokens, P::privateKeys};
    const std::u16string token = u" ghp_" + run(u'A', 36);
    std::u16string prose;
    while (prose.size() < 150000) prose += u"Обычный абзац текста, в котором нет ничего тайного. ";
    EXPECT_EQ(filter.match(prose + token + prose), apiRule);

    const std::u16string filler = run(u'.', ContentFilter::searchLimit);
    EXPECT_EQ(filter.match(filler + token), std::nullopt);
    EXPECT_EQ(filter.match(filler.substr(0, ContentFilter::searchLimit - token.size()) + token), apiRule);

    // A cut that would split a surrogate pair moves back one unit, not to a much shorter prefix.
    std::u16string split = run(u'.', 150000) + token + u" ";
    split += run(u'.', ContentFilter::searchLimit - 1 - split.size());
    split += u"🦔 tail";
    ASSERT_TRUE(isHighSurrogate(split[ContentFilter::searchLimit - 1]));
    EXPECT_EQ(filter.match(split), apiRule);
    std::u16string keyAtEnd = run(u'.', ContentFilter::searchLimit - 28) + u"-----BEGIN PRIVATE KEY-----" + u"🦔";
    ASSERT_TRUE(isHighSurrogate(keyAtEnd[ContentFilter::searchLimit - 1]));
    EXPECT_EQ(filter.match(keyAtEnd), keyRule);
}

TEST(SensitiveContentPreset, RawValues) {
    EXPECT_EQ(sensitiveContentPreset("apiTokens"), P::apiTokens);
    EXPECT_EQ(sensitiveContentPreset("cardNumbers"), P::cardNumbers);
    EXPECT_EQ(sensitiveContentPreset("ApiTokens"), std::nullopt);
    EXPECT_EQ(rawValue(P::privateKeys), "privateKeys");
    EXPECT_EQ(sensitiveContentPresetNames.all(), (std::array{P::apiTokens, P::privateKeys, P::cardNumbers}));
}

}  // namespace
}  // namespace tekstush
