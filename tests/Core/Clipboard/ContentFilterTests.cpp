#include "Core/Clipboard/ContentFilter.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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
    // Tokens by their shape, then secrets by where they stand (settings lines, addresses), then keys.
    ASSERT_EQ(all.expressions().size(), 3u);
    EXPECT_EQ(all.expressions()[0].name, apiRule);
    EXPECT_EQ(all.expressions()[1].name, apiRule);
    EXPECT_EQ(all.expressions()[2].name, keyRule);
    EXPECT_TRUE(all.checksCardNumbers());

    const ContentFilter repeated{P::apiTokens, P::apiTokens, P::privateKeys, P::cardNumbers, P::privateKeys};
    const ContentFilter sorted{P::apiTokens, P::cardNumbers, P::privateKeys};
    for (const auto* f : {&repeated, &sorted}) {
        EXPECT_EQ(f->expressions().size(), 3u);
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

// Random-looking characters, the same on every run: the samples below are made up here, none is real.
std::u16string noise(std::mt19937& random, std::size_t length, std::u16string_view alphabet) {
    std::u16string out;
    for (std::size_t i = 0; i < length; ++i) out += alphabet[random() % alphabet.size()];
    return out;
}
constexpr std::u16string_view letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::u16string_view alphanumeric = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::u16string_view base64 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::u16string_view base64url = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::u16string_view hex = u"0123456789abcdef";
constexpr std::u16string_view digits = u"0123456789";

// The digits followed by the one check digit that makes their Luhn sum valid.
std::u16string withLuhnDigit(std::u16string number) {
    int sum = 0;
    bool doubled = true;
    for (auto it = number.rbegin(); it != number.rend(); ++it, doubled = !doubled) {
        int d = *it - u'0';
        if (doubled) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return number + char16_t(u'0' + (10 - sum % 10) % 10);
}

// How the filter does on what people copy: secrets of the kinds services issue (and the settings lines and
// addresses that hold them), and texts of the same look that must stay in the history.
TEST(ContentFilter, CatchesSecretsAndSparesTheirLookalikes) {
    std::mt19937 random(75);
    const auto n = [&](std::size_t length, std::u16string_view alphabet) { return noise(random, length, alphabet); };
    const std::vector<std::u16string> secrets{
        u"IQoJb3JpZ2luX2Vj" + n(320, base64),  // AWS session tokens
        u"aws_session_token = FwoGZXIvYXdzE" + n(240, base64) + u"==",
        u"{\n  \"AccessKeyId\": \"ASIA" + n(16, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567") + u"\",\n  \"SessionToken\": \"" +
            n(280, base64) + u"\"\n}",
        u"GOCSPX-" + n(28, base64url),                           // Google OAuth client secret
        u"Authorization: Bearer ya29.a0Af" + n(160, base64url),  // Google access token
        u"DefaultEndpointsProtocol=https;AccountName=shopfiles;AccountKey=" + n(86, base64) +
            u"==;EndpointSuffix=core.windows.net",
        u"glrt-" + n(20, base64url),
        u"xapp-1-A0" + n(9, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") + u"-" + n(13, digits) + u"-" + n(64, hex),
        u"whsec_" + n(32, alphanumeric),
        u"hf_" + n(34, letters),
        u"TELEGRAM_BOT=" + n(1, u"123456789") + n(9, digits) + u":AA" + n(33, base64url),
        u"SG." + n(22, base64url) + u"." + n(43, base64url),
        u"pypi-AgEIcHlwaS5vcmc" + n(160, base64url),
        // Settings files.
        u"DB_HOST=localhost\nDB_PASSWORD=Xk9#mQ2!vL\n",
        u"export API_TOKEN=\"" + n(32, alphanumeric) + u"\"",
        u"database:\n  user: app\n  password: s3cr3t-P4ss\n",
        u"oauth:\n  client_id: 1234.apps\n  client_secret: '" + n(24, base64url) + u"'\n",
        u"[mysql]\nuser = root\npass = hunter2x\n",
        u"{\"username\": \"admin\", \"password\": \"Adm1n!2024\"}",
        u"    environment:\n      - POSTGRES_PASSWORD=" + n(16, alphanumeric) + u"\n",
        u"JWT_SECRET=" + n(40, alphanumeric),
        u"GITHUB_TOKEN: " + n(40, hex),
        // Addresses with a password.
        u"postgres://app:Zq8vT2mW@db.internal:5432/app",
        u"git clone https://deploy:" + n(20, alphanumeric) + u"@git.example.com/team/repo.git",
        u"amqp://guest:guest@localhost:5672/",
        u"redis://:" + n(24, alphanumeric) + u"@cache:6379/0",
        // Cards of every scheme, with and without groups.
        withLuhnDigit(u"411111111111111"),
        u"4111 1111 1111 1111",
        withLuhnDigit(u"5555555555555" + n(2, digits)),
        withLuhnDigit(u"222300312200322"),
        u"2200 7000 0000 0009",
        withLuhnDigit(u"22040" + n(13, digits)),
        u"3782 822463 10005",
        withLuhnDigit(u"62509410065285" + n(1, digits)),
        withLuhnDigit(u"35660020203605" + n(1, digits)),
        withLuhnDigit(u"67596498264384" + n(1, digits)),
        withLuhnDigit(u"60111111111111" + n(1, digits)),
        withLuhnDigit(u"6445" + n(11, digits)),
        u"3056 930902 5904",
    };
    std::vector<std::u16string> lookalikes{
        u"123e4567-e89b-12d3-a456-426614174000",
        n(8, hex) + u"-" + n(4, hex) + u"-4" + n(3, hex) + u"-a" + n(3, hex) + u"-" + n(12, hex),
        n(40, hex),
        n(64, hex),
        n(32, hex),  // hashes
        u"sha256-" + n(43, base64) + u"=",
        u"47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=",
        u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAA" + n(600, base64) + u"==",
        u"<img src=\"data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ" + n(400, base64) + u"\">",
        u".sk-button-primary, .hf_container, .token-list__item { color: red }",  // class names
        u"<div class=\"sg-form-control whsec-info glrt-banner tw-bg-gray-100\">",
        u"hf_transformers_model_config",
        u"hf_" + n(34, u"abcdefghijklmnopqrstuvwxyz"),
        u"Заказ № 4610-3345-8812 от 12.03.2024",
        u"Order #112-4356789-1234567",  // order numbers
        withLuhnDigit(u"900000" + n(9, digits)),
        withLuhnDigit(u"7" + n(14, digits)),
        withLuhnDigit(u"1" + n(15, digits)),
        withLuhnDigit(u"99" + n(16, digits)),
        u"+7 916 123-45-67",
        u"89161234567",
        u"+1 (415) 555-2671",
        u"8 800 555-35-35",  // phone numbers
        u"ISBN 978-5-381-00003-0",
        u"12:30:45",
        u"Встреча в 10:00, зал 2",
        // Settings lines that hold no secret.
        u"PASSWORD_MIN_LENGTH=8",
        u"max_tokens: 4096",
        u"token_type: bearer",
        u"password: ${DB_PASSWORD}",
        u"secret: false",
        u"csrf_token: {{ csrf_token() }}",
        u"forgot_password: Забыли пароль?",
        u"  password: Пароль",
        u"PWD=/home/user",
        u"show_password: true",
        u"password:\n  min_length: 8",
        u"token: <your token here>",
        u"DB_PASSWORD=",
        u"bypass: cache",
        u"\"password\": \"string\"",
        u"use_tokens_from_env = yes",
        // Addresses without a password.
        u"https://user@example.com/",
        u"https://example.com:8443/path?a=b&c=d",
        u"http://[::1]:8080/",
        u"mailto:anna@example.com",
        u"git@github.com:team/repo.git",
        u"postgres://app:${DB_PASSWORD}@db/app",
        u"https://web.telegram.org/k/#@durov",
        u"Смотрите https://ru.wikipedia.org/wiki/Пароль",
        u"Telegram: 123456789:ABC",
        u"A normal sentence about tokens, secrets and passwords.",
    };
    const ContentFilter filter{P::apiTokens, P::privateKeys, P::cardNumbers};
    std::size_t caught = 0, falseAlarms = 0;
    for (const auto& text : secrets) {
        const bool found = filter.match(text).has_value();
        caught += found;
        EXPECT_TRUE(found) << "missed: " << utf8(text);
    }
    for (const auto& text : lookalikes) {
        const bool found = filter.match(text).has_value();
        falseAlarms += found;
        EXPECT_FALSE(found) << "false alarm: " << utf8(text);
    }
    RecordProperty("caught", std::to_string(caught) + " of " + std::to_string(secrets.size()));
    RecordProperty("falseAlarms", std::to_string(falseAlarms) + " of " + std::to_string(lookalikes.size()));
    EXPECT_EQ(caught, secrets.size());
    EXPECT_EQ(falseAlarms, 0u);
}

// One number of card length in ten passes the Luhn sum: only those in a scheme's issuer ranges are cards.
TEST(ContentFilter, FewLuhnValidNumbersAreTakenForCards) {
    std::mt19937 random(75);
    std::size_t cards = 0;
    constexpr std::size_t tries = 20'000;
    for (std::size_t i = 0; i < tries; ++i) {
        const std::size_t length = 13 + random() % 7;
        const std::u16string number = withLuhnDigit(noise(random, 1, u"123456789") + noise(random, length - 2, digits));
        cards += ContentFilter::isCardNumber(number);
    }
    RecordProperty("takenForCards", std::to_string(cards) + " of " + std::to_string(tries));
    EXPECT_LT(cards, tries / 5);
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
