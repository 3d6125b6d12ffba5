/*
 * Builds web addresses from a selected text and a template, and finds the first link in a text.
 * For a search or custom address the selection is escaped, put into the template and passed to
 * parsedURL, which checks the whole and escapes what is left. For detection, firstLink runs four
 * finders over each run between white space and passes the earliest candidate to the same
 * parsedURL; detectURL then accepts only a link that covers the whole text. The regex, the IDNA
 * converter and the domain set are built on first use and kept for the life of the process.
 */
#include "Core/Text/TextActionURLBuilder.h"

#include "Core/Foundation/IcuRegex.h"
#include "Core/Foundation/Text.h"

#include <unicode/idna.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <memory>
#include <string_view>
#include <unordered_set>

namespace tekstush {

// Names separated by line feeds, ended by a zero byte. They have to be in lower case, because
// domainEnd lowercases the label it looks up but topLevelDomains stores these names as they are.
extern const char topLevelDomainsText[];

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool isAsciiAlnum(char32_t c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}
bool isHexDigit(char32_t c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Whether the character may stand in a scheme after its first letter; callers test the first
// character with isAsciiLetter themselves.
bool isSchemeChar(char32_t c) {
    return isAsciiAlnum(c) || c == '+' || c == '.' || c == '-';
}

// Leaves out "&", "=", "+", "#", "%", "/" and "?", so a selection holding them cannot end its
// query value or start another part of the address.
bool isQueryUnescaped(char32_t c) {
    return isAsciiAlnum(c) ||
           std::u16string_view(u"!$'()*,-.:;@_~").find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

void appendEscapedByte(std::string& out, unsigned char byte) {
    out += '%';
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

// Appends the code point as UTF-8, each byte percent-escaped; a lone surrogate becomes U+FFFD.
void appendEscaped(std::string& out, char32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    std::u16string one;
    appendCodePoint(one, c);
    for (unsigned char byte : utf8(one)) appendEscapedByte(out, byte);
}

// The search goes on after each match in the source text, so inserted text is never searched
// again. `what` must not be empty, or `from` would not advance and the loop would not end.
std::u16string replacingAll(std::u16string_view text, std::u16string_view what, std::u16string_view with) {
    std::u16string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::u16string_view::npos; from = at + what.size()) {
        out.append(text.substr(from, at - from));
        out.append(with);
    }
    out.append(text.substr(from));
    return out;
}

// At most `limit` units, cut between graphemes: the grapheme the cut falls into goes whole.
std::u16string_view cappedBetweenGraphemes(std::u16string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    const std::u16string_view head = text.substr(0, limit);
    // The graphemes of the cut head are counted and the same number is taken from the full text.
    // If that is longer than the limit, the cut fell inside the last one, which is dropped. With a
    // limit of 4, "abc" and a two-unit emoji give 4 graphemes but 5 units, so "abc" is returned.
    const std::size_t count = graphemeCount(head);
    const std::u16string_view whole = graphemePrefix(text, count);
    return whole.size() <= limit ? whole : graphemePrefix(head, count - 1);
}

// Whether "{query}" or "{text}" stands in the template's authority (user, host or port), where an "@" or a
// ":" of the selection would change which host the address leads to.
bool placeholderInAuthority(std::u16string_view templateText) {
    const std::size_t slashes = templateText.find(u"//");
    if (slashes == std::u16string_view::npos) return false;
    const std::size_t from = slashes + 2;
    // Without a "/", "?" or "#" the search gives npos, and the minimum makes the authority run to
    // the end of the template.
    const std::size_t end = std::min(templateText.find_first_of(u"/?#", from), templateText.size());
    const std::u16string_view authority = templateText.substr(from, end - from);
    return authority.find(u"{query}") != std::u16string_view::npos ||
           authority.find(u"{text}") != std::u16string_view::npos;
}

// The selection escaped for the template: in the authority "@" and ":" are escaped too.
std::u16string escapedFor(std::u16string_view templateText, std::u16string_view text) {
    // The cap is applied before escaping, so it counts units of the selection and cannot cut a
    // "%XX" group in two.
    std::u16string escaped = utf16(TextActionURLBuilder::escapedQuery(
        cappedBetweenGraphemes(trimmed(text), TextActionURLBuilder::maxQueryLength)));
    // escapedQuery leaves "@" and ":" as they are, so they are replaced afterwards; doing it
    // before would escape the new "%" signs a second time.
    if (placeholderInAuthority(templateText)) escaped = replacingAll(replacingAll(escaped, u"@", u"%40"), u":", u"%3A");
    return escaped;
}

bool hasScheme(std::u16string_view urlTemplate) {
    static const IcuRegex scheme(uR"(^[A-Za-z][A-Za-z0-9+.\-]*:(?!\d+(?:[/?#]|$)))");
    return scheme.find(urlTemplate);
}

// Characters that may stand in a URL outside the host as they are (RFC 3986 unreserved and reserved).
bool isURLCharacter(char32_t c) {
    return isAsciiAlnum(c) ||
           std::u16string_view(u"-._~:/?#[]@!$&'()*+,;=").find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

// Path, query and fragment with everything a URL cannot hold escaped; a second "#" is escaped too.
std::string escapedURLPart(std::u16string_view part, bool& sawFragment) {
    std::string out;
    for (std::size_t i = 0; i < part.size();) {
        std::size_t next;
        const char32_t c = codePointAt(part, i, &next);
        // A complete escape such as "%41" is kept, its two digits following as ordinary
        // characters, so text escaped earlier is not escaped twice. Any other "%" falls through to
        // appendEscaped: "100%" becomes "100%25".
        if (c == '%' && i + 2 < part.size() && isHexDigit(part[i + 1]) && isHexDigit(part[i + 2])) {
            out += '%';
        } else if (c == '#') {
            if (sawFragment)
                appendEscapedByte(out, '#');
            else
                out += '#';
            sawFragment = true;
        } else if (c < 0x80 && isURLCharacter(c)) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
        i = next;
    }
    return out;
}

// Nontransitional processing keeps letters such as "ß" distinct instead of turning them into "ss".
// The STD3 rules limit the ASCII characters of a name to letters, digits and hyphens.
const icu::IDNA& idna() {
    static const std::unique_ptr<icu::IDNA> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::IDNA>(icu::IDNA::createUTS46Instance(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_USE_STD3_RULES, status));
    }();
    return *instance;
}

// A registered name or IP literal as a URL may hold it; non-ASCII names go to punycode.
std::optional<std::string> hostForURL(std::u16string_view host) {
    // Only the characters between the brackets are checked, not the form of the IP address; the
    // dot is allowed for an IPv4 tail.
    if (!host.empty() && host.front() == u'[') {
        if (host.size() < 3 || host.back() != u']') return std::nullopt;
        for (char16_t c : host.substr(1, host.size() - 2))
            if (!isHexDigit(c) && c != u':' && c != u'.') return std::nullopt;
        return utf8(host);
    }
    // ASCII characters are checked even in a name that also holds others. An all-ASCII name is
    // returned as written, with its case kept, and an empty host passes as an empty string;
    // parsedURL decides which schemes may have one.
    bool ascii = true;
    for (char16_t c : host) {
        if (c >= 0x80) {
            ascii = false;
            continue;
        }
        if (!isAsciiAlnum(c) && std::u16string_view(u"-._~!$&'()*+,;=%").find(c) == std::u16string_view::npos)
            return std::nullopt;
    }
    if (ascii) return utf8(host);
    UErrorCode status = U_ZERO_ERROR;
    icu::IDNAInfo info;
    icu::UnicodeString out;
    idna().nameToASCII(icu::UnicodeString(host.data(), static_cast<int32_t>(host.size())), out, info, status);
    // ICU reports faults in the name itself through `info`, not through `status`, so both have to
    // be tested.
    if (U_FAILURE(status) || info.hasErrors()) return std::nullopt;
    std::string result;
    out.toUTF8String(result);
    // The conversion also maps characters, so its result is checked again, against a narrower set
    // than the one for plain ASCII names.
    for (unsigned char c : result)
        if (!isAsciiAlnum(c) && c != '-' && c != '.') return std::nullopt;
    return result;
}

const std::unordered_set<std::u16string>& topLevelDomains() {
    static const std::unordered_set<std::u16string> names = [] {
        std::unordered_set<std::u16string> set;
        std::string_view all(topLevelDomainsText);
        while (!all.empty()) {
            const std::size_t end = std::min(all.find('\n'), all.size());
            if (end > 0) set.insert(utf16(all.substr(0, end)));
            // The minimum covers a last name without a line feed after it, where end + 1 would
            // pass the end of the view.
            all.remove_prefix(std::min(end + 1, all.size()));
        }
        return set;
    }();
    return names;
}

// The code point that ends just before `index`.
char32_t codePointBefore(std::u16string_view text, std::size_t index) {
    // `index` must be above zero. Two units are taken only for a full surrogate pair; otherwise
    // the single unit before `index` is read.
    const std::size_t start =
        index >= 2 && U16_IS_TRAIL(text[index - 1]) && U16_IS_LEAD(text[index - 2]) ? index - 2 : index - 1;
    return codePointAt(text, start);
}

// Nonspacing marks are let in beside letters and digits because names in some scripts are written
// with them.
bool isHostCharacter(char32_t c) {
    return c == '-' || c == '.' || isAsciiAlnum(c) ||
           (c >= 0x80 &&
            (u_isalnum(static_cast<UChar32>(c)) || u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK));
}

bool isEmailLocalCharacter(char32_t c) {
    return isAsciiAlnum(c) ||
           (c < 0x80 &&
            std::u16string_view(u".!#$%&'*+/=?^_`{|}~-").find(static_cast<char16_t>(c)) != std::u16string_view::npos) ||
           (c >= 0x80 && u_isalnum(static_cast<UChar32>(c)));
}

// The end of a domain name that starts at `from` (before any trailing dots or hyphens), or `from` when the
// characters there are no domain name under a known top-level domain.
std::size_t domainEnd(std::u16string_view text, std::size_t from, std::size_t limit) {
    std::size_t end = from;
    while (end < limit) {
        std::size_t next;
        const char32_t c = codePointAt(text, end, &next);
        if (!isHostCharacter(c)) break;
        end = next;
    }
    while (end > from && (text[end - 1] == u'.' || text[end - 1] == u'-')) --end;
    const std::u16string_view host = text.substr(from, end - from);
    if (host.empty() || host.front() == u'.' || host.front() == u'-') return from;
    std::size_t labels = 0;
    std::u16string_view last;
    // After the last label `start` is host.size() + 1, which ends the loop. Two dots in a row give
    // an empty label and refuse the name. The limit of 63 is counted in UTF-16 units of the label
    // as written, not of its punycode form.
    for (std::size_t start = 0; start <= host.size();) {
        const std::size_t dot = std::min(host.find(u'.', start), host.size());
        const std::u16string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-') return from;
        ++labels;
        last = label;
        start = dot + 1;
    }
    // One label is not enough, so an ordinary word is no domain even if it equals a top-level
    // name.
    if (labels < 2 || !topLevelDomains().contains(lowercased(last))) return from;
    return end;
}

// Where a link that runs to `limit` really ends: closing punctuation and unbalanced closing brackets after
// the link belong to the sentence.
std::size_t linkEnd(std::u16string_view text, std::size_t start, std::size_t limit) {
    constexpr std::u16string_view opening = u"([{";
    constexpr std::u16string_view closing = u")]}";
    // Brackets are counted from the link's own start, so one opened before it does not count. In
    // "a_(b))." the dot goes first, then one ")" because 2 are closed and 1 opened; the next ")"
    // is balanced and stays, leaving "a_(b)".
    std::array<std::size_t, 3> opened{};
    std::array<std::size_t, 3> closed{};
    for (std::size_t i = start; i < limit; ++i) {
        if (const auto k = opening.find(text[i]); k != std::u16string_view::npos) ++opened[k];
        if (const auto k = closing.find(text[i]); k != std::u16string_view::npos) ++closed[k];
    }
    std::size_t end = limit;
    while (end > start) {
        const char16_t c = text[end - 1];
        const auto k = closing.find(c);
        if (k != std::u16string_view::npos && opened[k] < closed[k]) {
            --closed[k];
            --end;
        } else if (k == std::u16string_view::npos &&
                   std::u16string_view(u".,;:!?'\"»›…“”’").find(c) != std::u16string_view::npos) {
            --end;
        } else {
            break;
        }
    }
    return end;
}

// A half-open range in UTF-16 units of the searched text, with the address to parse. `url` may
// carry a scheme that the text lacks, so the link's length must come from the range and not from
// `url`.
struct Candidate {
    std::size_t start;
    std::size_t end;
    std::u16string url;
};

std::optional<Candidate> schemeLink(std::u16string_view text, std::size_t a, std::size_t b) {
    for (std::size_t p = text.find(u"://", a); p != std::u16string_view::npos && p + 3 <= b;
         p = text.find(u"://", p + 1)) {
        std::size_t s = p;
        while (s > a && isSchemeChar(text[s - 1])) --s;
        while (s < p && !isAsciiLetter(text[s])) ++s;
        if (s == p) continue;
        const std::size_t e = linkEnd(text, s, b);
        // Nothing is left after "://" once the closing punctuation is gone, so the search moves to
        // the next "://".
        if (e <= p + 3) continue;
        return Candidate{s, e, std::u16string(text.substr(s, e - s))};
    }
    return std::nullopt;
}

std::optional<Candidate> mailtoLink(std::u16string_view text, std::size_t a, std::size_t b) {
    static const std::u16string_view prefix = u"mailto:";
    const auto isPrefixAt = [&](std::size_t m) {
        for (std::size_t k = 0; k < prefix.size(); ++k) {
            const char16_t c = text[m + k];
            if ((c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) != prefix[k]) return false;
        }
        return true;
    };
    // The strict bound keeps isPrefixAt inside the run and leaves at least one character after the
    // prefix.
    for (std::size_t m = a; m + prefix.size() < b; ++m) {
        if (!isPrefixAt(m)) continue;
        // The prefix must not continue a word, so the letters or digits right before it rule this
        // place out.
        if (m > a && isAsciiAlnum(text[m - 1])) continue;
        const std::size_t e = linkEnd(text, m, b);
        // The "@" must lie inside the trimmed link and have something before it; what follows it
        // is not checked here.
        const std::size_t at = text.find(u'@', m + prefix.size());
        if (at == std::u16string_view::npos || at >= e || at == m + prefix.size()) continue;
        return Candidate{m, e, std::u16string(text.substr(m, e - m))};
    }
    return std::nullopt;
}

// Grows the local part backwards from each "@" and lets domainEnd check what follows. A local part
// that is empty or ends in a dot moves the search to the next "@"; leading dots are left outside
// the link.
std::optional<Candidate> emailLink(std::u16string_view text, std::size_t a, std::size_t b) {
    for (std::size_t q = text.find(u'@', a); q != std::u16string_view::npos && q < b; q = text.find(u'@', q + 1)) {
        std::size_t l = q;
        while (l > a) {
            const char32_t c = codePointBefore(text, l);
            if (!isEmailLocalCharacter(c)) break;
            // A code point above U+FFFF takes two UTF-16 units, so `l` has to step back over both.
            l -= c > 0xFFFF ? 2 : 1;
        }
        while (l < q && text[l] == u'.') ++l;
        if (l == q || text[q - 1] == u'.') continue;
        const std::size_t e = domainEnd(text, q + 1, b);
        if (e == q + 1) continue;
        return Candidate{l, e, u"mailto:" + std::u16string(text.substr(l, e - l))};
    }
    return std::nullopt;
}

std::optional<Candidate> domainLink(std::u16string_view text, std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b;) {
        std::size_t next;
        const char32_t c = codePointAt(text, i, &next);
        // A name is tried only at the start of a run of host characters, so a refused run is not
        // tried again from its middle. The part after an "@" is skipped too, as it belongs to an
        // email address.
        const bool startsRun = isHostCharacter(c) && c != '.' && c != '-' &&
                               (i == a || (!isHostCharacter(codePointBefore(text, i)) && text[i - 1] != u'@'));
        if (startsRun) {
            std::size_t e = domainEnd(text, i, b);
            if (e > i) {
                // The colon is taken only with a digit after it; otherwise it is punctuation of
                // the sentence.
                if (e < b && text[e] == u':' && e + 1 < b && isAsciiDigit(text[e + 1])) {
                    e += 1;
                    while (e < b && isAsciiDigit(text[e])) ++e;
                }
                // Only a path, query or fragment needs linkEnd, as domainEnd has already left out
                // what follows a bare name. The maximum keeps the domain and port whatever linkEnd
                // trims.
                if (e < b && (text[e] == u'/' || text[e] == u'?' || text[e] == u'#'))
                    e = std::max(e, linkEnd(text, i, b));
                return Candidate{i, e, u"http://" + std::u16string(text.substr(i, e - i))};
            }
        }
        i = next;
    }
    return std::nullopt;
}

}  // namespace

// Gives the scheme in lower case without its colon, or an empty string when the text does not
// start with a valid one.
std::string urlScheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(static_cast<unsigned char>(url[0]))) return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        if (!isSchemeChar(static_cast<unsigned char>(c))) return {};
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

// Checks the text from left to right and writes it anew in ASCII: scheme as written, user part
// escaped, host through hostForURL, port as written, the rest escaped. A malformed scheme, host or
// port gives nothing, while a space or a non-ASCII letter in the path is escaped.
std::optional<std::string> parsedURL(std::u16string_view text) {
    const std::size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos || colon == 0 || !isAsciiLetter(text[0])) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i)
        if (!isSchemeChar(text[i])) return std::nullopt;
    // Control characters and unpaired surrogates refuse the whole text before any part is
    // converted to UTF-8.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20 || c == 0x7F) return std::nullopt;
        if (U16_IS_LEAD(c) && (i + 1 == text.size() || !U16_IS_TRAIL(text[i + 1]))) return std::nullopt;
        if (U16_IS_TRAIL(c) && (i == 0 || !U16_IS_LEAD(text[i - 1]))) return std::nullopt;
    }
    const std::string scheme = urlScheme(utf8(text.substr(0, colon + 1)));
    std::string out = utf8(text.substr(0, colon + 1));
    std::u16string_view rest = text.substr(colon + 1);
    bool sawFragment = false;
    if (rest.starts_with(u"//")) {
        rest.remove_prefix(2);
        const std::size_t authorityEnd = std::min(rest.find_first_of(u"/?#"), rest.size());
        std::u16string_view authority = rest.substr(0, authorityEnd);
        rest.remove_prefix(authorityEnd);
        out += "//";
        // The last "@" ends the user part, so in "a@b@c" the host is "c".
        const std::size_t at = authority.rfind(u'@');
        if (at != std::u16string_view::npos) {
            out += escapedURLPart(authority.substr(0, at), sawFragment) + "@";
            authority.remove_prefix(at + 1);
        }
        std::u16string_view host = authority;
        std::u16string_view port;
        const std::size_t portColon = authority.rfind(u':');
        // A colon with a "]" after it belongs to an IPv6 address: "[::1]" has no port, while
        // "[::1]:80" has port 80.
        if (portColon != std::u16string_view::npos && authority.find(u']', portColon) == std::u16string_view::npos) {
            host = authority.substr(0, portColon);
            port = authority.substr(portColon + 1);
            for (char16_t c : port)
                if (!isAsciiDigit(c)) return std::nullopt;
            // Leading zeros do not count toward the range, so "00080" is checked as "80". Two
            // strings of five digits compare as their numbers do, so "65536" is refused. An empty
            // port is allowed.
            const std::size_t significant = std::min(port.find_first_not_of(u'0'), port.size());
            if (port.size() - significant > 5 ||
                (port.size() - significant == 5 && port.substr(significant) > u"65535"))
                return std::nullopt;
        }
        if (host.empty() && (scheme == "http" || scheme == "https" || scheme == "ftp")) return std::nullopt;
        const auto asciiHost = hostForURL(host);
        if (!asciiHost) return std::nullopt;
        out += *asciiHost;
        // The sizes differ only when a port was split off; a colon found inside brackets leaves
        // the host equal to the authority.
        if (portColon != std::u16string_view::npos && host.size() != authority.size()) out += ":" + utf8(port);
    }
    out += escapedURLPart(rest, sawFragment);
    return out;
}

// A space becomes "%20" and "+" becomes "%2B", so the two stay distinct; "я" becomes its two UTF-8
// bytes, "%D1%8F".
std::string TextActionURLBuilder::escapedQuery(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next;
        const char32_t c = codePointAt(text, i, &next);
        if (isQueryUnescaped(c))
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
        i = next;
    }
    return out;
}

std::optional<std::string> TextActionURLBuilder::searchURL(std::u16string_view query,
                                                           std::u16string_view searchTemplate) {
    std::u16string_view templateText = trimmed(searchTemplate);
    // A template without "{query}" would drop the query, so the default one is used in its place.
    if (templateText.find(u"{query}") == std::u16string_view::npos) templateText = defaultSearchTemplate;
    const std::u16string escaped = escapedFor(templateText, query);
    // The scheme is looked for in the template, before the selection is put in.
    std::u16string url = hasScheme(templateText) ? std::u16string() : u"https://";
    url += replacingAll(templateText, u"{query}", escaped);
    return parsedURL(url);
}

std::optional<std::string> TextActionURLBuilder::customURL(std::u16string_view urlTemplate, std::u16string_view text) {
    const std::u16string_view templateText = trimmed(urlTemplate);
    if (templateText.empty()) return std::nullopt;
    const std::u16string escaped = escapedFor(templateText, text);
    std::u16string url = hasScheme(templateText) ? std::u16string() : u"https://";
    // The second pass cannot match inside the inserted selection, because escapedQuery has turned
    // its braces into "%7B" and "%7D". A template with neither placeholder gives the same address
    // for any selection.
    url += replacingAll(replacingAll(templateText, u"{text}", escaped), u"{query}", escaped);
    return parsedURL(url);
}

// Joins parts that are already escaped, so parsedURL is not needed and a value is always returned.
// The text goes in whole, without the trimming and cap of escapedFor.
std::optional<std::string> TextActionURLBuilder::translateURL(std::u16string_view text,
                                                              std::u16string_view targetLanguage) {
    std::u16string_view language = trimmed(targetLanguage);
    if (language.empty()) language = u"ru";
    std::string url(translatorPage);
    url += "?sl=auto&tl=" + escapedQuery(language) + "&text=" + escapedQuery(text) + "&op=translate";
    return url;
}

// The range returned is in UTF-16 units of `text`, while the address is the form written by
// parsedURL and may differ from the text in that range.
std::optional<DetectedLink> firstLink(std::u16string_view text) {
    for (std::size_t a = 0; a < text.size();) {
        // One run of text between white space: links never span white space.
        while (a < text.size() && isWhitespace(codePointAt(text, a), WhitespaceSet::whitespacesAndNewlines)) ++a;
        std::size_t b = a;
        while (b < text.size() && !isWhitespace(codePointAt(text, b), WhitespaceSet::whitespacesAndNewlines)) ++b;
        if (a == b) break;
        std::optional<Candidate> best;
        for (auto finder : {schemeLink, mailtoLink, emailLink, domainLink}) {
            auto found = finder(text, a, b);
            if (found && (!best || found->start < best->start)) best = std::move(found);
        }
        if (best) {
            // If the chosen candidate does not parse, the search goes on with the next run and not
            // with the other candidates of this one.
            if (auto url = parsedURL(best->url)) return DetectedLink{best->start, best->end - best->start, *url};
        }
        a = b;
    }
    return std::nullopt;
}

std::optional<std::string> TextActionURLBuilder::detectURL(std::u16string_view text) {
    const std::u16string_view candidate = trimmed(text);
    if (candidate.empty()) return std::nullopt;
    for (std::size_t i = 0; i < candidate.size();) {
        std::size_t next;
        if (isWhitespace(codePointAt(candidate, i, &next), WhitespaceSet::whitespacesAndNewlines)) return std::nullopt;
        i = next;
    }
    // A grapheme is at least one unit; past this many units no text is 2,048 graphemes worth a look.
    if (candidate.size() > 2048 && (candidate.size() > 2048 * 16 || graphemeCount(candidate) > 2048))
        return std::nullopt;
    auto link = firstLink(candidate);
    // The link has to cover the whole trimmed text, so a closing dot, which linkEnd and domainEnd
    // leave out, is enough to refuse it.
    if (!link || link->start != 0 || link->length != candidate.size()) return std::nullopt;
    const std::string scheme = urlScheme(link->url);
    // firstLink accepts any scheme before "://"; here only these four count as an address.
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "ftp") return std::nullopt;
    return link->url;
}

}  // namespace tekstush
