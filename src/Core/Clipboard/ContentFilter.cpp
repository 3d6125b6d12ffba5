#include "Core/Clipboard/ContentFilter.h"

#include "Core/Foundation/IcuRegex.h"
#include "Core/Foundation/Text.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <set>

namespace tekstush {

namespace {

// Access tokens of well-known services, each at a word boundary and each in its publicly documented shape.
// Possessive runs are followed by nothing the run could take, so they only spare backtracking.
constexpr std::u16string_view apiTokenPattern =
    uR"(\b(?:)"
    // OpenAI, Anthropic secret keys; a random key has a long run without hyphens, a class name like
    // sk-button-primary-large does not.
    uR"(sk-(?:ant-|proj-)?(?=[A-Za-z0-9_-]*?[A-Za-z0-9]{20})[A-Za-z0-9_-]{20,}+)"
    uR"(|gh[pousr]_[A-Za-z0-9]{36,}+)"                    // GitHub tokens
    uR"(|github_pat_[A-Za-z0-9_]{40,}+)"                  // GitHub fine-grained tokens
    uR"(|glpat-[A-Za-z0-9_-]{20,}+)"                      // GitLab personal access tokens
    uR"(|xox(?:e\.xox[bp]|[abeprs])-[A-Za-z0-9-]{10,}+)"  // Slack tokens, refresh and rotating ones too
    uR"(|(?:https?://)?hooks\.slack\.com/(?:services|workflows|triggers)/T[A-Z0-9]{6,}+/[A-Za-z0-9/_-]{16,}+)"
    uR"(|(?:AKIA|ASIA)[A-Z0-9]{16}\b)"  // AWS access key ids
    // AWS secret access keys under their name, as the CLI's files, environment and JSON spell it; without
    // the name forty characters of base64 are no more a secret than a hash.
    uR"(|(?i:(?:aws[_ .-]?)?secret[_ .-]?access[_ .-]?key|aws[_ .-]?secret[_ .-]?key))"
    uR"(["']?\s{0,8}+(?:[:=]|=>)?\s{0,8}+["']?[A-Za-z0-9/+]{40}(?![A-Za-z0-9/+=]))"
    uR"(|AIza[0-9A-Za-z_-]{35})"                                                // Google API keys
    uR"(|GOCSPX-[A-Za-z0-9_-]{28})"                                             // Google OAuth client secrets
    uR"(|ya29\.[A-Za-z0-9_-]{30,}+)"                                            // Google OAuth access tokens
    uR"(|(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{24,}+)"                            // Stripe secret and restricted keys
    uR"(|npm_[A-Za-z0-9]{36})"                                                  // npm access tokens
    uR"(|eyJ[A-Za-z0-9_-]{10,}+\.eyJ[A-Za-z0-9_-]{10,}+\.[A-Za-z0-9_-]{10,}+)"  // JSON Web Tokens
    // AWS session tokens: base64 of the service's own header.
    uR"(|(?:IQoJb3JpZ2luX2Vj|F[Qw]oGZXIvYXdzE)[A-Za-z0-9/+]{80,}+)"
    uR"(|AccountKey=[A-Za-z0-9/+]{86}==)"                             // Azure storage account keys
    uR"(|glrt-[A-Za-z0-9_-]{20,}+)"                                   // GitLab runner tokens
    uR"(|xapp-[0-9]+-[A-Za-z0-9-]{20,}+)"                             // Slack app tokens
    uR"(|whsec_[A-Za-z0-9+/]{24,}+)"                                  // webhook signing secrets
    uR"(|hf_(?=(?:[a-z]*+[A-Z]){4})[A-Za-z]{34}\b)"                   // Hugging Face tokens (random, mixed case)
    uR"(|SG\.[A-Za-z0-9_-]{22}\.[A-Za-z0-9_-]{43}(?![A-Za-z0-9_-]))"  // SendGrid keys
    uR"(|pypi-AgE[A-Za-z0-9_-]{50,}+)"                                // PyPI tokens
    uR"())";

// Every token begins with one of these; trying the pattern only there keeps the search of a long text fast
// (the letters the alternatives start with are among the commonest of English).
constexpr std::array<std::u16string_view, 35> apiTokenPrefixes{u"sk-",
                                                               u"gh",
                                                               u"github_pat_",
                                                               u"glpat-",
                                                               u"xox",
                                                               u"https://hooks.slack.com/",
                                                               u"http://hooks.slack.com/",
                                                               u"hooks.slack.com/",
                                                               u"AKIA",
                                                               u"ASIA",
                                                               u"aws",
                                                               u"Aws",
                                                               u"AWS",
                                                               u"secret",
                                                               u"Secret",
                                                               u"SECRET",
                                                               u"AIza",
                                                               u"sk_live_",
                                                               u"rk_live_",
                                                               u"sk_test_",
                                                               u"rk_test_",
                                                               u"npm_",
                                                               u"eyJ",
                                                               u"GOCSPX-",
                                                               u"ya29.",
                                                               u"IQoJb3JpZ2luX2Vj",
                                                               u"FQoGZXIvYXdzE",
                                                               u"FwoGZXIvYXdzE",
                                                               u"AccountKey=",
                                                               u"glrt-",
                                                               u"xapp-",
                                                               u"whsec_",
                                                               u"hf_",
                                                               u"SG.",
                                                               u"pypi-AgE"};

// Secrets known by where they stand rather than by their shape: the value of a settings line (.env, YAML,
// INI, JSON) whose key ends in a word for a password, secret or token; the password of an address; a
// Telegram bot token. A value that is a placeholder, a reference to another variable, a word of the
// configuration language or more than one word (a translation file's "password: Пароль" stays) is none.
constexpr std::u16string_view keyedSecretPattern =
    uR"((?m)(?:^|(?<=[{,]))[ \t]{0,16}+(?:export[ \t]++|-[ \t]++)?["']?)"
    uR"([A-Za-z0-9_.-]{0,48}?(?i:password|passwd|secret|token|(?<![A-Za-z])pass))"
    uR"(["']?[ \t]{0,8}+[:=][ \t]{0,8}+["']?)"
    uR"((?![$<{%*\[|>&!@(]|(?i:true|false|null|nil|none|yes|no|empty|string|required|optional|changeme|)"
    uR"(password|passwd|secret|token|redacted|hidden|xxxx)(?:["'\s,}]|$)|(?i:пароль|токен|секрет)))"
    uR"([^\s"',}]{4,}+["']?[ \t]*+(?:[,}#\r\n]|$))"
    // user:password@ in an address
    uR"(|\b[A-Za-z][A-Za-z0-9+.-]{1,20}+://[^\s/:@]{0,64}+:(?![$<{*])[^\s/@]{1,128}+@[^\s/@])"
    // Telegram bot tokens: the bot's number, a colon, 35 characters beginning with AA.
    uR"(|\b[0-9]{8,10}:AA[A-Za-z0-9_-]{33}(?![A-Za-z0-9_-]))";

// Private keys: the begin or end marker of a PEM or OpenPGP armoured key, a PuTTY key file, or a PEM body
// copied without its markers, known by the DER header every key of its kind starts with (RSA and PKCS #8 of
// any size and version 0, PKCS #8 encrypted, EC in SEC 1 and PKCS #8, Ed25519, Ed448, OpenSSH).
constexpr std::u16string_view privateKeyPattern =
    uR"(-----(?:BEGIN|END) (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----)"
    uR"(|PuTTY-User-Key-File-[0-9]+:|\bPrivate-Lines: *[0-9]+)"
    uR"(|(?<![A-Za-z0-9+/])(?:MII[A-Za-z0-9+/]{2}[AQgw]IBA[AD]|MII[A-Za-z0-9+/]{5}BgkqhkiG9w0BBQ0w)"
    uR"(|MHcCAQEE|MIGkAgEBBD|MIHcAgEBBE|MI[GH][A-Za-z0-9+/]AgEAM[A-Za-z0-9+/]{3}ByqGSM49AgE)"
    uR"(|MC4CAQAwBQYDK2Vw|MEcCAQAwBQYDK2Vx|b3BlbnNzaC1rZXktdjE)[A-Za-z0-9+/]{16})";

// The search is linear in the text; the limit only stops a runaway, scaled so that a long text is never
// given up on before it is read (a secret must not slip through on time).
constexpr std::int32_t searchTimeLimit = 400;

std::shared_ptr<const IcuRegex> compiled(std::u16string_view pattern) {
    // Compiled once per process: every filter with the preset shares it.
    auto regex = std::make_shared<const IcuRegex>(pattern, searchTimeLimit);
    return regex->isValid() ? regex : nullptr;
}

std::vector<std::size_t> startsOfPrefixes(std::u16string_view text, std::span<const std::u16string_view> prefixes) {
    std::array<bool, 128> firstLetters{};
    for (auto prefix : prefixes) firstLetters[prefix.front() & 0x7F] = true;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 128 || !firstLetters[c]) continue;
        const std::u16string_view rest = text.substr(i);
        for (auto prefix : prefixes) {
            if (rest.starts_with(prefix)) {
                starts.push_back(i);
                break;
            }
        }
    }
    return starts;
}

bool isKeyCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' ||
           c == u'-';
}

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Whether a settings key ends in a word the keyed-secret pattern looks for, in any case.
bool endsWithSecretWord(std::u16string_view key) {
    for (const std::u16string_view word : {u"password", u"passwd", u"secret", u"token", u"pass"}) {
        if (key.size() < word.size()) continue;
        const std::u16string_view end = key.substr(key.size() - word.size());
        if (std::equal(end.begin(), end.end(), word.begin(),
                       [](char16_t c, char16_t w) { return (c >= u'A' && c <= u'Z' ? c + 32 : c) == w; }))
            return true;
    }
    return false;
}

// Where a match of the keyed-secret pattern can begin, found without the regular expression (searching
// a long text with it from every place would cost the main thread too much): a settings line's start (a
// line's, or after "{" or "," for JSON) that a key and then ":" or "=" follow; the scheme of an address
// before "://"; the number before a Telegram token's ":AA".
std::vector<std::size_t> keyedSecretStarts(std::u16string_view text) {
    std::vector<std::size_t> starts;
    const auto settingsLineAt = [&](std::size_t at) {
        std::size_t i = at;
        for (std::size_t n = 0; n < 16 && i < text.size() && (text[i] == u' ' || text[i] == u'\t'); ++n) ++i;
        if (text.substr(i).starts_with(u"export")) i += 6;
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'-')) ++i;
        if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) ++i;
        const std::size_t key = i;
        while (i < text.size() && i - key < 64 && isKeyCharacter(text[i])) ++i;
        if (!endsWithSecretWord(text.substr(key, i - key))) return false;
        if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) ++i;
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
        return i < text.size() && (text[i] == u':' || text[i] == u'=');
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t before = i ? text[i - 1] : u'\n';
        if ((isLineBreak(before) || before == u'{' || before == u',') && settingsLineAt(i)) starts.push_back(i);
        if (text[i] != u':') continue;
        if (text.substr(i).starts_with(u"://")) {
            for (std::size_t back = 1; back <= 21 && back <= i && isKeyCharacter(text[i - back]); ++back)
                starts.push_back(i - back);
        } else if (text.substr(i).starts_with(u":AA")) {
            std::size_t digits = 0;
            while (digits < 11 && digits < i && text[i - digits - 1] >= u'0' && text[i - digits - 1] <= u'9') ++digits;
            if (digits >= 8 && digits <= 10) starts.push_back(i - digits);
        }
    }
    return starts;
}

// The issuer ranges of the card schemes (Visa, Mastercard, Мир, American Express, UnionPay, JCB, Maestro,
// Discover with Diners Club) and the lengths each issues: one number in ten passes the Luhn sum, so an order
// or account number of card length is taken for a card only where a scheme issues cards.
struct IssuerRange {
    int low, high;  // the number's first `digits` digits, as a number
    int digits;
    std::uint32_t lengths;  // bit n: cards of n digits
};

constexpr std::uint32_t lengths(int shortest, int longest) {
    std::uint32_t bits = 0;
    for (int n = shortest; n <= longest; ++n) bits |= 1u << n;
    return bits;
}

constexpr IssuerRange issuerRanges[] = {
    {4, 4, 1, 1u << 13 | 1u << 16 | 1u << 19},  // Visa
    {51, 55, 2, 1u << 16},
    {2221, 2720, 4, 1u << 16},         // Mastercard
    {2200, 2204, 4, lengths(16, 19)},  // Мир
    {34, 34, 2, 1u << 15},
    {37, 37, 2, 1u << 15},  // American Express
    {62, 62, 2, lengths(16, 19)},
    {81, 81, 2, lengths(16, 19)},      // UnionPay
    {3528, 3589, 4, lengths(16, 19)},  // JCB
    {5018, 5018, 4, lengths(12, 19)},
    {5020, 5020, 4, lengths(12, 19)},  // Maestro
    {5038, 5038, 4, lengths(12, 19)},
    {5893, 5893, 4, lengths(12, 19)},
    {6304, 6304, 4, lengths(12, 19)},
    {6759, 6759, 4, lengths(12, 19)},
    {6761, 6763, 4, lengths(12, 19)},
    {6011, 6011, 4, lengths(16, 19)},
    {644, 649, 3, lengths(16, 19)},  // Discover
    {65, 65, 2, lengths(16, 19)},
    {300, 305, 3, lengths(14, 19)},
    {3095, 3095, 4, lengths(14, 19)},  // Diners Club
    {36, 36, 2, lengths(14, 19)},
    {38, 39, 2, lengths(16, 19)},
};

bool isIssued(std::u16string_view digits) {
    return std::ranges::any_of(issuerRanges, [&](const IssuerRange& range) {
        if (!(range.lengths >> digits.size() & 1)) return false;
        int prefix = 0;
        for (int i = 0; i < range.digits; ++i) prefix = prefix * 10 + (digits[static_cast<std::size_t>(i)] - u'0');
        return prefix >= range.low && prefix <= range.high;
    });
}

}  // namespace

ContentFilter::ContentFilter(std::span<const SensitiveContentPreset> presets) {
    static const auto apiTokens = compiled(apiTokenPattern);
    static const auto privateKeys = compiled(privateKeyPattern);
    static const auto keyedSecrets = compiled(keyedSecretPattern);
    std::set<std::string_view> names;
    for (auto preset : presets) names.insert(rawValue(preset));
    for (auto name : names) {
        switch (*sensitiveContentPreset(name)) {
            case SensitiveContentPreset::cardNumbers:
                checksCardNumbers_ = true;
                break;
            case SensitiveContentPreset::apiTokens:
                if (apiTokens) expressions_.push_back({std::u16string(apiTokensRule), apiTokens, apiTokenPrefixes});
                if (keyedSecrets)
                    expressions_.push_back({std::u16string(apiTokensRule), keyedSecrets, {}, keyedSecretStarts});
                break;
            case SensitiveContentPreset::privateKeys:
                if (privateKeys) expressions_.push_back({std::u16string(privateKeysRule), privateKeys, {}});
                break;
        }
    }
}

const ContentFilter& ContentFilter::empty() {
    static const ContentFilter filter{std::span<const SensitiveContentPreset>{}};
    return filter;
}

std::optional<std::u16string> ContentFilter::match(std::u16string_view text) const {
    if (checksCardNumbers_ && isCardNumber(text)) return std::u16string(cardNumbersRule);
    if (expressions_.empty()) return std::nullopt;
    std::u16string_view searched = text;
    if (searched.size() > searchLimit) {
        searched = searched.substr(0, searchLimit);
        // Never split a surrogate pair; one unit less keeps nearly all of the text in view.
        if (U16_IS_LEAD(searched.back())) searched.remove_suffix(1);
    }
    for (const auto& expression : expressions_) {
        const bool found =
            expression.starts ? expression.regex->lookingAtAny(searched, expression.starts(searched))
            : expression.prefixes.empty()
                ? expression.regex->find(searched)
                : expression.regex->lookingAtAny(searched, startsOfPrefixes(searched, expression.prefixes));
        if (found) return expression.name;
    }
    return std::nullopt;
}

bool ContentFilter::isCardNumber(std::u16string_view text) {
    const std::u16string_view number = trimmed(text);
    if (number.size() > 23) return false;
    // Cards print their number in groups of four (Amex and Diners 4-6-5 and 4-6-4) with one kind of
    // separator; web pages and typesetting put no-break, figure, narrow or thin spaces in place of plain ones.
    auto separatorKind = [](char16_t c) -> char16_t {
        switch (c) {
            case u' ':
            case u'\u00A0':
            case u'\u2007':
            case u'\u2009':
            case u'\u202F':
                return u' ';
            case u'-':
            case u'.':
                return c;
            default:
                return 0;
        }
    };
    std::u16string digits;
    std::vector<std::size_t> groups{0};
    char16_t separator = 0;
    for (char16_t c : number) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
            ++groups.back();
            continue;
        }
        const char16_t kind = separatorKind(c);
        if (kind == 0 || (separator != 0 && kind != separator)) return false;
        separator = kind;
        if (groups.back() != 0) groups.push_back(0);
    }
    if (digits.size() < 13 || digits.size() > 19) return false;
    if (groups.size() > 1) {
        if (groups.front() != 4 || groups.back() > 6) return false;
        for (std::size_t i = 1; i + 1 < groups.size(); ++i)
            if (groups[i] != 4 && groups[i] != 6) return false;
    }
    if (std::all_of(digits.begin(), digits.end(), [&](char16_t d) { return d == digits.front(); })) return false;
    if (!isIssued(digits)) return false;
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it - u'0';
        if (doubled) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

}  // namespace tekstush
