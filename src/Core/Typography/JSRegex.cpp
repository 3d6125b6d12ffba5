#include "Core/Typography/JSRegex.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <mutex>
#include <unordered_map>
#include <variant>

namespace tekstush {

struct JSRegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Ticks of ICU's match engine (each about a tenth of a millisecond here) one search may take before it
// gives up: a guard against patterns that backtrack without end on some text.
constexpr int32_t matchTimeLimit = 2000;

using Scalars = std::u32string;

const std::u16string whitespaceBody = u"\\t\\n\\x{0B}\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";
const std::u16string asciiWord = u"A-Za-z0-9_";

Scalars scalarsOf(std::u16string_view s) {
    Scalars out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(codePointAt(s, i, &i));
    return out;
}

void appendHex(std::u16string& out, char32_t c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += u"\\x{";
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = digits[c & 0xF];
        c >>= 4;
    } while (c != 0);
    while (n > 0) out.push_back(static_cast<char16_t>(buffer[--n]));
    out += u'}';
}

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Exactly `count` hexadecimal digits starting at `from`, naming a scalar value.
std::optional<char32_t> hexScalar(const Scalars& p, std::size_t from, std::size_t count) {
    if (from + count > p.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char32_t c = p[i];
        int digit;
        if (c >= U'0' && c <= U'9') digit = static_cast<int>(c - U'0');
        else if (c >= U'a' && c <= U'f') digit = static_cast<int>(c - U'a') + 10;
        else if (c >= U'A' && c <= U'F') digit = static_cast<int>(c - U'A') + 10;
        else return std::nullopt;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
}

// The character an escape at `at` (a backslash with at least one scalar after it) stands for.
std::pair<char32_t, std::size_t> escapedCharacter(const Scalars& p, std::size_t at) {
    const char32_t c = p[at + 1];
    switch (c) {
    case U'0': return {0, 2};
    case U'b': return {0x08, 2};
    case U'f': return {0x0C, 2};
    case U'n': return {0x0A, 2};
    case U'r': return {0x0D, 2};
    case U't': return {0x09, 2};
    case U'v': return {0x0B, 2};
    case U'u':
        if (auto v = hexScalar(p, at + 2, 4)) return {*v, 6};
        return {c, 2};
    case U'x':
        if (auto v = hexScalar(p, at + 2, 2)) return {*v, 4};
        return {c, 2};
    default: return {c, 2};
    }
}

// Index of the "}" closing a valid quantifier opened at `at` ({n}, {n,}, {n,m}).
std::optional<std::size_t> quantifierEnd(const Scalars& p, std::size_t at) {
    std::size_t i = at + 1;
    std::size_t digits = 0;
    while (i < p.size() && isAsciiDigit(p[i])) ++i, ++digits;
    if (digits == 0) return std::nullopt;
    if (i < p.size() && p[i] == U',') {
        ++i;
        while (i < p.size() && isAsciiDigit(p[i])) ++i;
    }
    if (i < p.size() && p[i] == U'}') return i;
    return std::nullopt;
}

std::pair<std::u16string, std::size_t> translateEscape(const Scalars& p, std::size_t at) {
    const char32_t c = p[at + 1];
    if (c >= U'1' && c <= U'9') {
        std::u16string out = u"\\";
        std::size_t i = at + 1;
        while (i < p.size() && isAsciiDigit(p[i])) out.push_back(static_cast<char16_t>(p[i++]));
        return {out, i - at};
    }
    switch (c) {
    case U'd': return {u"[0-9]", 2};
    case U'D': return {u"[^0-9]", 2};
    case U'w': return {u"[" + asciiWord + u"]", 2};
    case U'W': return {u"[^" + asciiWord + u"]", 2};
    case U's': return {u"[" + whitespaceBody + u"]", 2};
    case U'S': return {u"[^" + whitespaceBody + u"]", 2};
    case U'b':
        return {u"(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))", 2};
    case U'B':
        return {u"(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))", 2};
    default: {
        auto [scalar, consumed] = escapedCharacter(p, at);
        std::u16string out;
        appendHex(out, scalar);
        return {out, consumed};
    }
    }
}

struct Dash {};
using ClassItem = std::variant<char32_t, std::u16string, Dash>;

std::pair<std::u16string, std::size_t> translateClass(const Scalars& p, std::size_t at) {
    std::size_t i = at + 1;
    bool negated = false;
    if (i < p.size() && p[i] == U'^') {
        negated = true;
        ++i;
    }
    std::vector<ClassItem> items;
    if (i < p.size() && p[i] == U']') {
        ++i;
    } else {
        while (i < p.size()) {
            const char32_t c = p[i];
            if (c == U']') {
                ++i;
                break;
            }
            if (c == U'-') {
                items.emplace_back(Dash{});
                ++i;
            } else if (c == U'\\') {
                if (i + 1 >= p.size()) {
                    items.emplace_back(U'\\');
                    ++i;
                    continue;
                }
                switch (p[i + 1]) {
                case U'd': items.emplace_back(std::u16string(u"0-9")); i += 2; break;
                case U'w': items.emplace_back(asciiWord); i += 2; break;
                case U's': items.emplace_back(whitespaceBody); i += 2; break;
                case U'D': items.emplace_back(std::u16string(u"[^0-9]")); i += 2; break;
                case U'W': items.emplace_back(u"[^" + asciiWord + u"]"); i += 2; break;
                case U'S': items.emplace_back(u"[^" + whitespaceBody + u"]"); i += 2; break;
                default: {
                    auto [scalar, consumed] = escapedCharacter(p, i);
                    items.emplace_back(scalar);
                    i += consumed;
                }
                }
            } else {
                items.emplace_back(c);
                ++i;
            }
        }
    }
    const std::size_t consumed = i - at;
    if (items.empty()) return {negated ? u"[\\s\\S]" : u"(?!)", consumed};

    std::u16string out = negated ? u"[^" : u"[";
    for (std::size_t k = 0; k < items.size(); ++k) {
        const ClassItem& item = items[k];
        if (const char32_t* scalar = std::get_if<char32_t>(&item)) {
            if (k + 2 < items.size() && std::holds_alternative<Dash>(items[k + 1]) &&
                std::holds_alternative<char32_t>(items[k + 2])) {
                appendHex(out, *scalar);
                out += u'-';
                appendHex(out, std::get<char32_t>(items[k + 2]));
                k += 2;
            } else {
                appendHex(out, *scalar);
            }
        } else if (std::holds_alternative<Dash>(item)) {
            appendHex(out, U'-');
        } else {
            out += std::get<std::u16string>(item);
        }
    }
    out += u']';
    return {out, consumed};
}

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::u16string, std::shared_ptr<const JSRegex::Compiled>> entries;  // null: rejected
    std::vector<std::u16string> rejected;
};

Cache& cache() {
    static Cache* instance = new Cache;  // lives to the very end: static expressions may outlive main()
    return *instance;
}

bool contains(std::string_view flags, char flag) { return flags.find(flag) != std::string_view::npos; }

// A parsed JavaScript replacement template.
struct Template {
    enum class Kind { literal, group, twoDigits, match, before, after };
    struct Part {
        Kind kind;
        std::u16string text;
        int value = 0;
    };
    std::vector<Part> parts;

    explicit Template(std::u16string_view t) {
        auto literal = [&](std::u16string_view s) {
            if (parts.empty() || parts.back().kind != Kind::literal) parts.push_back({Kind::literal, {}});
            parts.back().text += s;
        };
        auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
        for (std::size_t i = 0; i < t.size();) {
            const char16_t c = t[i];
            if (c != u'$' || i + 1 >= t.size()) {
                literal(t.substr(i, 1));
                ++i;
                continue;
            }
            const char16_t next = t[i + 1];
            if (next == u'$') {
                literal(u"$");
                i += 2;
            } else if (next == u'&') {
                parts.push_back({Kind::match, {}});
                i += 2;
            } else if (next == u'`') {
                parts.push_back({Kind::before, {}});
                i += 2;
            } else if (next == u'\'') {
                parts.push_back({Kind::after, {}});
                i += 2;
            } else if (digit(next)) {
                if (i + 2 < t.size() && digit(t[i + 2])) {
                    parts.push_back({Kind::twoDigits, {}, (next - u'0') * 10 + (t[i + 2] - u'0')});
                    i += 3;
                } else {
                    parts.push_back({Kind::group, {}, next - u'0'});
                    i += 2;
                }
            } else {
                literal(u"$");
                ++i;
            }
        }
    }

    void expand(const JSRegex::Match& m, std::u16string& out) const {
        const auto groups = static_cast<int>(m.groupCount());
        for (const Part& part : parts) {
            switch (part.kind) {
            case Kind::literal: out += part.text; break;
            case Kind::group:
                if (part.value >= 1 && part.value <= groups) out += m.group(static_cast<std::size_t>(part.value));
                else out += u"$" + utf16(std::to_string(part.value));
                break;
            case Kind::twoDigits:
                if (part.value >= 1 && part.value <= groups) {
                    out += m.group(static_cast<std::size_t>(part.value));
                } else if (part.value >= 10 && part.value / 10 <= groups) {
                    out += m.group(static_cast<std::size_t>(part.value / 10));
                    out += static_cast<char16_t>(u'0' + part.value % 10);
                } else {
                    out += u'$';
                    out += static_cast<char16_t>(u'0' + part.value / 10);
                    out += static_cast<char16_t>(u'0' + part.value % 10);
                }
                break;
            case Kind::match: out += m.text(); break;
            case Kind::before: out += m.source().substr(0, m.start()); break;
            case Kind::after: out += m.source().substr(m.end()); break;
            }
        }
    }
};

}  // namespace

std::u16string JSRegex::translate(std::u16string_view pattern, bool multiline) {
    const Scalars p = scalarsOf(pattern);
    std::u16string out;
    out.reserve(pattern.size() * 2);
    for (std::size_t i = 0; i < p.size();) {
        const char32_t c = p[i];
        switch (c) {
        case U'\\':
            if (i + 1 < p.size()) {
                auto [text, consumed] = translateEscape(p, i);
                out += text;
                i += consumed;
            } else {
                out += u"\\\\";
                ++i;
            }
            continue;
        case U'[': {
            auto [text, consumed] = translateClass(p, i);
            out += text;
            i += consumed;
            continue;
        }
        case U'.': out += u"[^\\n\\r\\u2028\\u2029]"; break;
        case U'^': out += multiline ? u"(?:^|(?<=[\\n\\r\\u2028\\u2029]))" : u"^"; break;
        case U'$': out += multiline ? u"(?=[\\n\\r\\u2028\\u2029]|(?![\\s\\S]))" : u"(?![\\s\\S])"; break;
        case U'{':
            if (auto end = quantifierEnd(p, i)) {
                for (std::size_t k = i; k <= *end; ++k) out.push_back(static_cast<char16_t>(p[k]));
                i = *end + 1;
                continue;
            }
            out += u"\\{";
            break;
        case U'}': out += u"\\}"; break;
        default: appendCodePoint(out, c); break;
        }
        ++i;
    }
    return out;
}

JSRegex::JSRegex(std::u16string_view pattern, std::string_view flags) : isGlobal_(contains(flags, 'g')) {
    std::u16string key = utf16(flags);
    key += u'/';
    key += pattern;
    Cache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (auto it = c.entries.find(key); it != c.entries.end()) {
            pattern_ = it->second;
            return;
        }
    }
    const std::u16string icuPattern = translate(pattern, contains(flags, 'm'));
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const uint32_t options = contains(flags, 'i') ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(false, icuPattern.data(), static_cast<int32_t>(icuPattern.size())), options, parseError,
        status));
    std::shared_ptr<const Compiled> value;
    if (U_SUCCESS(status) && compiled) {
        value = std::make_shared<const Compiled>(Compiled{std::move(compiled)});
    } else {
        Log::app.error("Typography pattern rejected by ICU ({}): {}", u_errorName(status), utf8(key));
    }
    std::lock_guard lock(c.mutex);
    const bool inserted = c.entries.insert_or_assign(key, value).second;
    if (!value && inserted) c.rejected.push_back(key);
    pattern_ = std::move(value);
}

std::vector<std::u16string> JSRegex::rejectedKeys() {
    std::lock_guard lock(cache().mutex);
    return cache().rejected;
}

std::size_t JSRegex::cacheSize() {
    std::lock_guard lock(cache().mutex);
    return cache().entries.size();
}

std::u16string_view JSRegex::Match::group(std::size_t n) const {
    const auto r = range(n);
    if (!r) return {};
    return source_.substr(r->first, r->second - r->first);
}

std::optional<std::pair<std::size_t, std::size_t>> JSRegex::Match::range(std::size_t n) const {
    if (2 * n + 1 >= bounds_.size() || bounds_[2 * n] < 0) return std::nullopt;
    return std::pair{static_cast<std::size_t>(bounds_[2 * n]), static_cast<std::size_t>(bounds_[2 * n + 1])};
}

template <class Visit>
bool JSRegex::forEachMatch(std::u16string_view text, bool all, Visit&& visit) const {
    if (!pattern_) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return false;
    matcher->setTimeLimit(matchTimeLimit, status);
    const int32_t groups = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match m;
        m.source_ = text;
        m.bounds_.resize(static_cast<std::size_t>(groups + 1) * 2);
        for (int32_t g = 0; g <= groups; ++g) {
            m.bounds_[2 * g] = matcher->start(g, status);
            m.bounds_[2 * g + 1] = matcher->end(g, status);
        }
        visit(m);
        if (!all) break;
    }
    if (U_FAILURE(status)) {
        Log::app.error("Typography pattern search stopped ({})", u_errorName(status));
        return false;
    }
    return true;
}

bool JSRegex::test(std::u16string_view text) const { return firstMatch(text).has_value(); }

std::optional<JSRegex::Match> JSRegex::firstMatch(std::u16string_view text) const {
    std::optional<Match> found;
    if (!forEachMatch(text, false, [&](const Match& m) { found = m; })) return std::nullopt;
    return found;
}

std::vector<JSRegex::Match> JSRegex::matches(std::u16string_view text) const {
    std::vector<Match> found;
    if (!forEachMatch(text, true, [&](const Match& m) { found.push_back(m); })) return {};
    return found;
}

std::u16string JSRegex::replace(std::u16string_view text,
                                const std::function<std::u16string(const Match&)>& replacement) const {
    std::u16string out;
    std::size_t last = 0;
    bool any = false;
    const bool complete = forEachMatch(text, isGlobal_, [&](const Match& m) {
        if (!any) out.reserve(text.size());
        any = true;
        out += text.substr(last, m.start() - last);
        out += replacement(m);
        last = m.end();
    });
    // A search that gave up leaves the text as it was rather than half replaced.
    if (!any || !complete) return std::u16string(text);
    out += text.substr(last);
    return out;
}

std::u16string JSRegex::replace(std::u16string_view text, std::u16string_view replacementTemplate) const {
    const Template parsed(replacementTemplate);
    return replace(text, [&](const Match& m) {
        std::u16string out;
        parsed.expand(m, out);
        return out;
    });
}

}  // namespace tekstush
