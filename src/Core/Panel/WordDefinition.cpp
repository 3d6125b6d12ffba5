/*
 * Decides whether a selection can be looked up, finds its article in the local databases and
 * reshapes that article for the entry parser. lookUp trims the text, checks it with canLookUp,
 * asks the databases in order and passes the first article found through flattened to
 * DictionaryEntry::parsing. The link helpers stand apart and only build or check strings.
 */
#include "Core/Panel/WordDefinition.h"

#include "Core/Foundation/IcuRegex.h"
#include "Core/Foundation/Text.h"

#include <fmt/format.h>

#include <algorithm>

namespace tekstush {
namespace {

// Counted in graphemes, so a letter with combining marks counts once.
constexpr std::size_t longestLookUp = 60;

bool isBreakUnit(char16_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Steps by code point, so a letter stored as a surrogate pair is tested whole and not as two
// halves.
bool anyLetter(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = 0;
        if (isLetter(codePointAt(text, i, &next))) return true;
        i = next;
    }
    return false;
}

// flattened passes only these four abbreviations; another one would come back as given.
std::u16string_view partOfSpeech(std::u16string_view abbreviation) {
    if (abbreviation == u"n") return u"noun";
    if (abbreviation == u"v") return u"verb";
    if (abbreviation == u"adj") return u"adjective";
    if (abbreviation == u"adv") return u"adverb";
    return abbreviation;
}

// Also true for empty text, which flattened relies on to drop blank lines.
bool isSpaces(std::u16string_view text) {
    return std::ranges::all_of(text, [](char16_t c) { return c == u' ' || c == u'\t'; });
}

// The limit of three digits keeps an indented line that begins with a year, such as "1913. ", from
// being taken for a numbered sense.
bool isDigits(std::u16string_view text) {
    return !text.empty() && text.size() <= 3 &&
           std::ranges::all_of(text, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

WordDefinition::WordDefinition(const std::vector<std::filesystem::path>& databases) {
    for (const auto& base : databases) databases_.emplace_back(base);
}

// Only the .index file is tested, and the error-code form of exists makes a path that cannot be
// checked count as absent instead of throwing. The order of the names is the order of lookup.
WordDefinition WordDefinition::installed(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> databases;
    for (const char* name : {"wn", "gcide", "freedict-eng-rus"}) {
        std::error_code ignored;
        if (std::filesystem::exists(folder / (std::string(name) + ".index"), ignored))
            databases.push_back(folder / name);
    }
    return WordDefinition(databases);
}

bool WordDefinition::canLookUp(std::u16string_view text) {
    std::u16string_view core = trimmed(text);
    if (core.empty() || graphemeCount(core) > longestLookUp) return false;
    if (std::ranges::any_of(core, isBreakUnit)) return false;
    return anyLetter(core);
}

// A database that gives no result or no article is passed over. The first one with an article ends
// the search, and its further articles are not used.
std::optional<DictionaryEntry> WordDefinition::lookUp(std::u16string_view text) const {
    std::u16string_view core = trimmed(text);
    if (!canLookUp(core)) return std::nullopt;
    const std::string word = utf8(core);
    for (const auto& database : databases_) {
        auto articles = database.articles(word);
        if (!articles || articles->empty()) continue;
        return DictionaryEntry::parsing(flattened(utf16(articles->front())));
    }
    return std::nullopt;
}

// Escapes UTF-8 bytes, not characters: é becomes %C3%A9 and a space %20. The result always holds a
// value, even for an empty word.
std::optional<std::string> WordDefinition::dictionaryURL(std::u16string_view word) {
    // The query characters of a URL, less the ones that would end or split the word.
    static constexpr std::string_view allowed =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$'()*,;:@";
    std::string encoded;
    for (unsigned char c : utf8(trimmed(word))) {
        if (allowed.find(static_cast<char>(c)) != std::string_view::npos)
            encoded.push_back(static_cast<char>(c));
        else
            encoded += fmt::format("%{:02X}", c);
    }
    return "dict://" + encoded;
}

bool WordDefinition::isOpenableLink(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (scheme == "mailto") return colon + 1 < url.size();
    return (scheme == "http" || scheme == "https") && url.substr(colon + 1).starts_with("//") && url.size() > colon + 3;
}

// Rewrites the article line by line. After the first line, the indented lines "n 1: a pet", "2: a
// man" and "v 1: to follow" become "noun 1 a pet", "2 a man" and "3 (verb) to follow".
std::u16string WordDefinition::flattened(std::u16string_view article) {
    static const IcuRegex sourceNote(u"\\[(?:\\d{4} Webster|PJC|WordNet [0-9.]+|Webster [0-9]+)\\]");
    std::u16string result;
    std::size_t sense = 0;
    bool firstLine = true;
    for (std::size_t start = 0; start <= article.size();) {
        std::size_t end = article.find(u'\n', start);
        if (end == std::u16string_view::npos) end = article.size();
        std::u16string_view line = article.substr(start, end - start);
        start = end + 1;
        std::u16string text;
        if (!firstLine) {
            // "    n 1: text", "    2: text", "   1. text"
            std::size_t lead = line.find_first_not_of(u" \t");
            if (lead != std::u16string_view::npos && lead > 0) {
                std::u16string_view rest = line.substr(lead);
                std::u16string_view label;
                // The label is cut off first so that the number behind it can be read. If no
                // marker follows, line is still untouched and the label stays in the text.
                if (auto space = rest.find(u' '); space != std::u16string_view::npos && space <= 3 &&
                                                  (rest.starts_with(u"n ") || rest.starts_with(u"v ") ||
                                                   rest.starts_with(u"adj ") || rest.starts_with(u"adv "))) {
                    label = rest.substr(0, space);
                    rest = rest.substr(space + 1);
                }
                std::size_t digits = 0;
                while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9') ++digits;
                if (isDigits(rest.substr(0, digits)) && digits + 1 < rest.size() &&
                    (rest[digits] == u':' || rest[digits] == u'.') && rest[digits + 1] == u' ') {
                    // The article's own number is dropped for a running count, so numbers stay
                    // unique when the article starts again at 1 for another part of speech.
                    ++sense;
                    text = utf16(std::to_string(sense)) + u" ";
                    if (!label.empty()) {
                        if (sense == 1)
                            text = std::u16string(partOfSpeech(label)) + u" " + text;
                        else
                            text += u"(" + std::u16string(partOfSpeech(label)) + u") ";
                    }
                    line = rest.substr(digits + 2);
                } else if (!label.empty() && rest.starts_with(u": ")) {
                    // A single sense: "n : text".
                    text = std::u16string(partOfSpeech(label)) + u" ";
                    line = rest.substr(2);
                }
            }
        }
        // Indentation would pile up once the lines are joined.
        if (!firstLine) line = line.substr(std::min(line.size(), line.find_first_not_of(u" \t")));
        firstLine = false;
        // A marker with nothing after it keeps its line, because text already holds the number.
        if (isSpaces(line) && text.empty()) continue;
        for (char16_t c : line) {
            if (c != u'{' && c != u'}') text.push_back(c);
        }
        if (!result.empty()) result.push_back(u'\n');
        result += text;
    }
    // Source notes carry nothing for the reader.
    while (auto match = sourceNote.firstMatch(result)) result.erase(match->start, match->length);
    return result;
}

}  // namespace tekstush
