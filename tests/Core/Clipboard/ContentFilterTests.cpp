#include "Core/Clipboard/ContentFilter.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using P = SensitiveContentPreset;

std::u16string run(char16_t c, std::size_t n) {
    return std::u16string(n, c);
}
bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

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
        {u"4111 1111 1111 1112", false},       // one digit changed: the Luhn sum fails
        {u"0000 0000 0000 0000", false},       // passes the sum, but every digit is the same
        {u"4111 1111 1111", false},            // twelve digits
        {u"4111 1111 1111 1111 1111", false},  // twenty digits
        {u"4 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", false},
        {u"4111 1111 1111 1111 110 ", true},  // 19 digits, 23 characters after trimming
        {u"4111 1111 1111 1111 111", false},
        {u"378282246310005", true},  // fifteen digits
        {u"4111\t1111 1111 1111", false},
        {u"4111 1111 1111 1111a", false},
        // Spaces of other widths and dots, as web pages and typesetting group the digits.
        {u"4111\u00A01111\u00A01111\u00A01111", true},
        {u"5555\u20075555\u20075555\u20074444", true},
        {u"2200\u202F7000\u202F0000\u202F0009", true},
        {u"4111.1111.1111.1111", true},
        {u"3782 822463 10005", true},     // Amex as printed
        {u"3056 930902 5904", true},      // Diners as printed
        {u"4111 1111-1111.1111", false},  // mixed separators
        {u"4111\u00A01111\u00A01111\u00A01112", false},
        // Numbers of the same length that are no cards, with a valid Luhn sum.
        {u"978-5-381-00003-0", false},  // an ISBN
        {u"9785381000030", false},
        {u"41 1111 1111 1111 11", false},  // grouped unlike any card
        {u"0411 1111 1111 1111 6", false},
        {u"４１１１ 1111 1111 1111", false},    // full-width digits
        {u"Карта 4111 1111 1111 1111", false},  // inside a sentence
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
        {u"sk_test_" + run(u'4', 24), true},
        {u"sk_tset_" + run(u'4', 24), false},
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

// Samples in the shapes the services issue them (made up, never real) and texts of the same look that are
// no secret, each against every preset at once.
TEST(ContentFilter, SecretsCopiedDailyAndTheirLookalikes) {
    const std::u16string awsSecret = u"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    const struct {
        std::u16string text;
        std::optional<std::u16string> rule;
    } cases[] = {
        {u"aws_secret_access_key = " + awsSecret, apiRule},
        {u"export AWS_SECRET_ACCESS_KEY=\"" + awsSecret + u"\"", apiRule},
        {u"{\"AccessKeyId\": \"ASIAY34FZKBOKMUTVV7A\",\n \"SecretAccessKey\": \"" + awsSecret + u"\"}", apiRule},
        {u"Secret access key\n" + awsSecret, apiRule},
        {u"{\"SecretAccessKey\": \"" + awsSecret + u"\"}", apiRule},
        {u"AKIAIOSFODNN7EXAMPLE," + awsSecret, apiRule},
        {u"aws_secret_key: " + awsSecret, apiRule},
        {u"xoxe-1-My0xLTIzNDU2Nzg5MDEyMy0xMjM0NTY3ODkwMTI", apiRule},
        {u"xoxe.xoxp-1-Mi0yLTEyMzQ1Njc4OTAxMi0xMjM0NTY3ODkwMTIz", apiRule},
        {u"curl -X POST https://hooks.slack.com/services/T024BE7LD/B01ABCDEF12/abcdEFGHijklMNOPqrstUVWX", apiRule},
        {u"hooks.slack.com/workflows/T024BE7LD/A05BCDE12FG/481234567890123456/xY9zAbCdEfGh", apiRule},
        {u"STRIPE_KEY=sk_test_4eC39HqLyjWDarjtT1zdp7dc", apiRule},
        {u"rk_test_51H8xYzAbCdEfGhIjKlMnOpQrStUvWx", apiRule},
        {u"sk-" + run(u'x', 20) + u"-" + u"T3BlbkFJ" + run(u'y', 20), apiRule},
        {u"PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: eddsa-key-20240101\n", keyRule},
        {u"Private-Lines: 1\nAAAAIHDxMXe2Y3HP6hMc+6yVfmQNtJg7Z3tc9mj0hQqYcN7F\n", keyRule},
        {u"MIIEvAIBADANBgkqhkiG9w0BAQEFAASCBKYwggSi", keyRule},      // PKCS #8, RSA 2048
        {u"MIIJQgIBADANBgkqhkiG9w0BAQEFAASCCSwwggko", keyRule},      // PKCS #8, RSA 4096
        {u"  MIIEpAIBAAKCAQEA5b3XuTYw8Hqux3BvKgFzuMlH\n", keyRule},  // PKCS #1
        {u"MIIFLTBXBgkqhkiG9w0BBQ0wSjApBgkqhkiG9w0B", keyRule},      // encrypted PKCS #8
        {u"MHcCAQEEIJAdexutrJh1RdpcUPYuC+Fq0Zp1", keyRule},          // EC, SEC 1
        {u"MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0w", keyRule},      // EC, PKCS #8
        {u"MC4CAQAwBQYDK2VwBCIEIFECzBNJ15EndrCE/dmN", keyRule},      // Ed25519
        {u"b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9u", keyRule},      // OpenSSH
        {u"...Fq0Zp1\n-----END RSA PRIVATE KEY-----\n", keyRule},
        // Lookalikes that stay recordable.
        {awsSecret, std::nullopt},  // forty characters of base64 alone
        {u"aws_secret_access_key = " + awsSecret + u"Z", std::nullopt},
        {u"secret_key = da39a3ee5e6b4b0d3255bfef95601890afd80709", std::nullopt},
        {u"da39a3ee5e6b4b0d3255bfef95601890afd80709", std::nullopt},
        {u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", std::nullopt},
        {u"123e4567-e89b-12d3-a456-426614174000", std::nullopt},
        {u"<button class=\"sk-button-primary\">", std::nullopt},
        {u".sk-button-primary-large-hover, .sk-nav-item--active-dropdown-toggle { color: red }", std::nullopt},
        {u"xoxo-hugs-and-kisses-forever", std::nullopt},
        {u"https://hooks.slack.com/services/", std::nullopt},
        {u"sk_test_", std::nullopt},
        {u"ISBN 978-5-381-00003-0", std::nullopt},
        {u"9785381000030", std::nullopt},
        {u"+7 916 123-45-67", std::nullopt},
        {u"8 800 555-35-35", std::nullopt},
        {u"+1 (415) 555-2671", std::nullopt},
        {u"-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA", std::nullopt},
        {u"-----END CERTIFICATE-----", std::nullopt},
        {u"MIIDdzCCAl+gAwIBAgIEAgAAuTANBgkqhkiG9w0BAQUFADBaMQswCQYD", std::nullopt},  // certificate
        {u"MIIKPAIBAzCCCfYGCSqGSIb3DQEHAaCCCecEggnjMIIJ", std::nullopt},              // PKCS #12 bundle
        {u"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHDxMXe2Y3HP6hMc+6yVfmQNtJg7 me@host", std::nullopt},
        {u"---- BEGIN SSH2 PUBLIC KEY ----\nComment: \"rsa-key\"\nAAAAB3NzaC1yc2EAAAADAQABAAABAQ", std::nullopt},
        {u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk", std::nullopt},
    };
    const ContentFilter filter{P::apiTokens, P::privateKeys, P::cardNumbers};
    for (const auto& c : cases) EXPECT_EQ(filter.match(c.text), c.rule) << utf8(c.text);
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
