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
    uR"(sk-(?:ant-|proj-)?[A-Za-z0-9_-]{20,}+)"     // OpenAI, Anthropic secret keys
    uR"(|gh[pousr]_[A-Za-z0-9]{36,}+)"              // GitHub tokens
    uR"(|github_pat_[A-Za-z0-9_]{40,}+)"            // GitHub fine-grained tokens
    uR"(|glpat-[A-Za-z0-9_-]{20,}+)"                // GitLab personal access tokens
    uR"(|xox[baprs]-[A-Za-z0-9-]{10,}+)"            // Slack tokens
    uR"(|(?:AKIA|ASIA)[A-Z0-9]{16}\b)"              // AWS access key ids
    uR"(|AIza[0-9A-Za-z_-]{35})"                    // Google API keys
    uR"(|(?:sk|rk)_live_[A-Za-z0-9]{24,}+)"         // Stripe live secret and restricted keys
    uR"(|npm_[A-Za-z0-9]{36})"                      // npm access tokens
    uR"(|eyJ[A-Za-z0-9_-]{10,}+\.eyJ[A-Za-z0-9_-]{10,}+\.[A-Za-z0-9_-]{10,}+)"  // JSON Web Tokens
    uR"())";

// Every token begins with one of these; trying the pattern only there keeps the search of a long text fast
// (the letters the alternatives start with are among the commonest of English).
constexpr std::array<std::u16string_view, 12> apiTokenPrefixes{
    u"sk-", u"gh", u"github_pat_", u"glpat-", u"xox", u"AKIA", u"ASIA", u"AIza", u"sk_live_", u"rk_live_", u"npm_", u"eyJ"};

// The begin marker of a PEM or OpenPGP armoured private key.
constexpr std::u16string_view privateKeyPattern = uR"(-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----)";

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

}  // namespace

ContentFilter::ContentFilter(std::span<const SensitiveContentPreset> presets) {
    static const auto apiTokens = compiled(apiTokenPattern);
    static const auto privateKeys = compiled(privateKeyPattern);
    std::set<std::string_view> names;
    for (auto preset : presets) names.insert(rawValue(preset));
    for (auto name : names) {
        switch (*sensitiveContentPreset(name)) {
        case SensitiveContentPreset::cardNumbers: checksCardNumbers_ = true; break;
        case SensitiveContentPreset::apiTokens:
            if (apiTokens) expressions_.push_back({std::u16string(apiTokensRule), apiTokens, apiTokenPrefixes});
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
        const bool found = expression.prefixes.empty()
                               ? expression.regex->find(searched)
                               : expression.regex->lookingAtAny(searched, startsOfPrefixes(searched, expression.prefixes));
        if (found) return expression.name;
    }
    return std::nullopt;
}

bool ContentFilter::isCardNumber(std::u16string_view text) {
    const std::u16string_view number = trimmed(text);
    if (number.size() > 23) return false;
    std::u16string digits;
    for (char16_t c : number) {
        if (c >= u'0' && c <= u'9') digits += c;
        else if (c != u' ' && c != u'-') return false;
    }
    if (digits.size() < 13 || digits.size() > 19) return false;
    if (std::all_of(digits.begin(), digits.end(), [&](char16_t d) { return d == digits.front(); })) return false;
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
