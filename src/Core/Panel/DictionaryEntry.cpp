/*
 * Parses one article from its tail inwards. The parser flattens line feeds, peels titled sections
 * off the end, takes the headword from what is left and hands the rest to the splitter for
 * numbered senses. If that finds no senses, the grammar splitter gets the same text, so the
 * grammar note comes from one of the two. Display layout is applied last, to pieces already cut,
 * so the line feeds it adds never reach the marker searches.
 */
#include "Core/Panel/DictionaryEntry.h"

#include "Core/Foundation/IcuRegex.h"
#include "Core/Foundation/Text.h"

#include <memory>
#include <mutex>
#include <string>

namespace tekstush {
namespace {

// Space separators and tab: line breaks are already spaces when these trims run.
std::u16string trimmedInline(std::u16string_view text) {
    return std::u16string(trimmed(text, WhitespaceSet::spacesAndTabs));
}

// `from` must not be empty: an empty pattern matches at every position and the loop would not end.
// The search resumes behind the inserted text, so a replacement is never itself replaced.
std::u16string replacingAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Separators become middle dots and every bullet starts a line.
std::u16string laidOut(std::u16string_view text) {
    // "a • b" becomes "a" and "• b" on two lines. The callers pass trimmed text, so a bullet at
    // the very front has no space before it and gets no empty line above.
    return trimmedInline(replacingAll(replacingAll(std::u16string(text), u" | ", u" · "), u" • ", u"\n• "));
}

struct Marker {
    std::size_t start = 0;
    std::size_t length = 0;
    // Views the static title table, so it stays valid while `parsing` rewrites the text it
    // searches.
    std::u16string_view title;
};

// Searches for every marker, because the table's order says nothing about positions in the text.
// The comparison is exact in case, so "Origin" in running text is no marker.
std::optional<Marker> lastSectionMarker(std::u16string_view text) {
    std::optional<Marker> latest;
    for (const auto& [marker, title] : DictionaryEntry::sectionTitles()) {
        std::size_t at = text.rfind(marker);
        if (at == std::u16string_view::npos) continue;
        if (!latest || at > latest->start) latest = Marker{at, marker.size(), title};
    }
    return latest;
}

// `number` counts from 1. The reference outlives later growth of the cache: the vector moves its
// pointers, not the expressions they own.
const IcuRegex& senseMarker(std::size_t number) {
    // Numbers past a handful are rare; their expressions are made once each and kept.
    static std::mutex mutex;
    static std::vector<std::unique_ptr<IcuRegex>> cache;
    std::lock_guard lock(mutex);
    while (cache.size() < number) {
        std::size_t n = cache.size() + 1;
        // Only the first number may open the text; later ones need white space before them.
        std::u16string prefix = n == 1 ? u"(?:^|\\s)" : u"\\s";
        // The lookahead wants a letter or an opening bracket but leaves it to the sense: " 2 run"
        // matches for 2, " 2 000" does not.
        cache.push_back(std::make_unique<IcuRegex>(prefix + utf16(std::to_string(n)) + u"\\s(?=[\\p{L}\\[(])"));
    }
    return *cache[number - 1];
}

}  // namespace

const std::vector<std::pair<std::u16string_view, std::u16string_view>>& DictionaryEntry::sectionTitles() {
    static const std::vector<std::pair<std::u16string_view, std::u16string_view>> titles = {
        {u"ПРОИЗВОДНЫЕ", u"Производные"}, {u"ФРАЗЫ", u"Фразы"},
        {u"PHRASES", u"Phrases"},         {u"PHRASAL VERBS", u"Phrasal verbs"},
        {u"DERIVATIVES", u"Derivatives"}, {u"ORIGIN", u"Origin"},
    };
    return titles;
}

// Looks for 1, 2, 3 and so on, each behind the one before, and stops at the first number it
// misses. "noun 1 run 2 walk" has markers at 4–7 and 10–13, which gives the intro "noun" and the
// senses "run" and "walk". Without a 1 the whole text is the intro and the senses are empty.
DictionaryEntry::NumberedSenses DictionaryEntry::splitNumberedSenses(std::u16string_view text) {
    struct Found {
        std::size_t start, end;
    };
    std::vector<Found> markers;
    std::size_t from = 0;
    for (std::size_t n = 1; from <= text.size(); ++n) {
        // The text before `from` is never looked at again, and no marker needs to see it.
        auto match = senseMarker(n).firstMatch(text.substr(from));
        if (!match) break;
        markers.push_back({from + match->start, from + match->start + match->length});
        from = markers.back().end;
    }
    if (markers.empty()) return {std::u16string(text), {}};
    NumberedSenses result;
    result.intro = trimmedInline(text.substr(0, markers.front().start));
    for (std::size_t i = 0; i < markers.size(); ++i) {
        std::size_t end = i + 1 < markers.size() ? markers[i + 1].start : text.size();
        result.senses.push_back(trimmedInline(text.substr(markers[i].end, end - markers[i].end)));
    }
    return result;
}

// Tries the Russian form first: the shortest opening that ends in a full stop or bracket before a
// capital, so "м. Большое здание" splits after "м.". The English form is a transcription between
// bars and a part of speech. If neither fits, everything is the sense.
DictionaryEntry::GrammarSplit DictionaryEntry::splitGrammar(std::u16string_view text) {
    static const IcuRegex russianNote(u"^.{1,160}?[.)]\\s(?=[А-ЯЁ])");
    static const IcuRegex englishNote(
        u"^\\|[^|]*\\|\\s*(?:noun|verb|adjective|adverb|pronoun|preposition|conjunction|exclamation|determiner|"
        u"abbreviation|prefix|suffix)\\b");
    auto match = russianNote.firstMatch(text);
    if (!match) match = englishNote.firstMatch(text);
    if (!match) return {u"", std::u16string(text)};
    return {trimmedInline(text.substr(match->start, match->length)),
            trimmedInline(text.substr(match->start + match->length))};
}

std::optional<DictionaryEntry> DictionaryEntry::parsing(std::u16string_view article) {
    std::u16string flat = trimmedInline(replacingAll(std::u16string(article), u"\n", u" "));
    if (flat.empty()) return std::nullopt;

    DictionaryEntry entry;
    std::u16string head = flat;
    // Each pass cuts the text at its last marker, so it shrinks until none is left. Sections come
    // out last first, and inserting at the front restores the article's order.
    while (auto marker = lastSectionMarker(head)) {
        std::u16string body = trimmedInline(std::u16string_view(head).substr(marker->start + marker->length));
        // A marker with nothing behind it gives no section, but is still cut off below.
        if (!body.empty())
            entry.sections.insert(entry.sections.begin(), {std::u16string(marker->title), laidOut(body)});
        head = trimmedInline(std::u16string_view(head).substr(0, marker->start));
    }

    // Without a space the whole head is the headword, since `substr` accepts `npos` as a length,
    // and the remainder is empty.
    std::size_t space = head.find(u' ');
    entry.headword = head.substr(0, space);
    std::u16string remainder =
        space == std::u16string::npos ? u"" : trimmedInline(std::u16string_view(head).substr(space));

    auto numbered = splitNumberedSenses(remainder);
    if (!numbered.senses.empty()) {
        entry.grammar = std::move(numbered.intro);
        for (const auto& sense : numbered.senses) entry.senses.push_back(laidOut(sense));
    } else {
        auto split = splitGrammar(remainder);
        entry.grammar = std::move(split.grammar);
        if (!split.sense.empty()) entry.senses.push_back(laidOut(split.sense));
    }
    return entry;
}

}  // namespace tekstush
