/*
 * Repairs slips of Russian typing that can be told from word shape: an ordinal ending after
 * digits, a missing hyphen in words like кто-то, and не run into a verb. It also puts back the
 * space missing after a punctuation mark between two words. Each function returns the repaired
 * text or nothing, and changes no state. The endings alone are ambiguous, so separatedNegation and
 * missingSpace also ask the caller's word test, and looksLikeParticiple keeps не attached where
 * the rest may be a participle.
 */
#include "Core/Autocorrect/RussianTyping.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace tekstush {
namespace {

using Set = std::unordered_set<std::u16string_view>;

// Looks at the first code point only and accepts any character with a numeric value, which is
// wider than 0 to 9: ½ passes too.
bool isNumberCharacter(std::u16string_view character) {
    return !character.empty() &&
           u_getIntPropertyValue(static_cast<UChar32>(codePointAt(character, 0)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

const std::unordered_map<std::u16string_view, std::u16string_view>& ordinalEndings() {
    static const auto table = [] {
        const std::pair<std::u16string_view, std::array<std::u16string_view, 5>> rows[] = {
            {u"й", {u"й", u"ый", u"ий", u"ой"}},        {u"я", {u"я", u"ая", u"яя"}},
            {u"е", {u"е", u"ое", u"ее", u"ые", u"ие"}}, {u"х", {u"х", u"ых", u"их"}},
            {u"м", {u"м", u"ым", u"им", u"ом", u"ем"}}, {u"го", {u"го", u"ого", u"его"}},
            {u"му", {u"му", u"ому", u"ему"}},           {u"ю", {u"ю", u"ую", u"юю"}},
            {u"ми", {u"ми", u"ыми", u"ими"}},           {u"ти", {u"ти"}},
        };
        std::unordered_map<std::u16string_view, std::u16string_view> result;
        // The rows are turned round, from each typed ending to the short written one, so ый, ий
        // and ой all lead to й. Rows with fewer than five endings are filled up with empty views,
        // which must not become keys.
        for (const auto& [written, typed] : rows)
            for (std::u16string_view ending : typed)
                if (!ending.empty()) result.emplace(ending, written);
        return result;
    }();
    return table;
}

// Matched against lower-cased text without folding ё, which is why чьё and чье are both listed.
const Set& hyphenStems() {
    static const Set set{u"кто",    u"кого",   u"кому",  u"кем",    u"ком",    u"что",    u"чего",  u"чему",  u"чем",
                         u"какой",  u"какая",  u"какое", u"какие",  u"какого", u"каким",  u"каких", u"какую", u"каком",
                         u"какому", u"какими", u"чей",   u"чья",    u"чьё",    u"чье",    u"чьи",   u"где",   u"куда",
                         u"откуда", u"когда",  u"как",   u"почему", u"зачем",  u"сколько"};
    return set;
}

constexpr std::array<std::u16string_view, 3> hyphenParticles{u"то", u"либо", u"нибудь"};
constexpr std::array<std::u16string_view, 2> hyphenPrefixes{u"кое", u"кой"};

constexpr std::array<std::u16string_view, 20> adjectiveEndings{u"ый",  u"ий", u"ой", u"ей", u"ая",  u"яя",  u"ое",
                                                               u"ее",  u"ые", u"ие", u"юю", u"ого", u"его", u"ому",
                                                               u"ему", u"ым", u"ых", u"их", u"ыми", u"ими"};

constexpr std::array<std::u16string_view, 30> verbEndings{
    u"ть", u"ти", u"чь", u"ся", u"сь",  u"ла",  u"ло",  u"ли", u"ю",  u"у",  u"ешь", u"ёшь", u"ишь", u"ет",  u"ёт",
    u"ит", u"ем", u"ём", u"им", u"ете", u"ёте", u"ите", u"ут", u"ют", u"ат", u"ят",  u"й",   u"йте", u"ьте", u"ь"};

constexpr std::array<std::u16string_view, 7> participleSuffixes{u"н", u"т", u"щ", u"ш", u"ем", u"ом", u"им"};
constexpr std::array<std::u16string_view, 5> activeParticipleSuffixes{u"ющ", u"ущ", u"ащ", u"ящ", u"вш"};

template <std::size_t N>
bool endsWithAny(std::u16string_view text, const std::array<std::u16string_view, N>& endings) {
    return std::ranges::any_of(endings, [&](std::u16string_view e) { return text.ends_with(e); });
}

// The text lower-cased, or nothing when lower-casing changes its length and typed offsets would no
// longer line up (no Russian or English letter does that).
std::optional<std::u16string> lowerInPlace(std::u16string_view text) {
    std::u16string lower = lowercased(text);
    if (lower.size() != text.size()) return std::nullopt;
    return lower;
}

std::u16string joined(std::u16string_view first, std::u16string_view separator, std::u16string_view second) {
    std::u16string result(first);
    result += separator;
    result += second;
    return result;
}

}  // namespace

namespace RussianTyping {

// Returns only what follows the digits, hyphen included: 5 with ый gives "-й", and the digits stay
// as typed. The ending may be in any letter case, but the written one is in small letters.
std::optional<std::u16string> ordinal(std::u16string_view digits, std::u16string_view ending) {
    if (digits.empty() || !std::ranges::all_of(characters(digits), isNumberCharacter)) return std::nullopt;
    const auto found = ordinalEndings().find(lowercased(ending));
    if (found == ordinalEndings().end()) return std::nullopt;
    return joined(u"", u"-", found->second);
}

// Joins two separately typed words: a stem with a particle after it (кто, то) or a prefix before
// it (кое, что). Only the comparison is in lower case; the result keeps the typed letters.
std::optional<std::u16string> hyphenated(std::u16string_view previous, std::u16string_view word) {
    const std::u16string p = lowercased(previous), w = lowercased(word);
    const auto in = [](const auto& list, const std::u16string& text) {
        return std::ranges::find(list, text) != list.end();
    };
    if ((hyphenStems().contains(p) && in(hyphenParticles, w)) || (in(hyphenPrefixes, p) && hyphenStems().contains(w)))
        return joined(previous, u"-", word);
    return std::nullopt;
}

// Finds the missing hyphen inside one word. What remains after taking off the particle or prefix
// must itself be a listed stem, so ктото becomes кто-то, while то alone leaves an empty stem and
// is not touched.
std::optional<std::u16string> hyphenated(std::u16string_view merged) {
    const auto lower = lowerInPlace(merged);
    if (!lower) return std::nullopt;
    const std::u16string_view w = *lower;
    for (std::u16string_view particle : hyphenParticles) {
        if (!w.ends_with(particle) || !hyphenStems().contains(w.substr(0, w.size() - particle.size()))) continue;
        // The match was made on the lower-cased copy and the cut is made in the typed text. That
        // works only because lowerInPlace guarantees equal lengths.
        const std::size_t at = merged.size() - particle.size();
        return joined(merged.substr(0, at), u"-", merged.substr(at));
    }
    for (std::u16string_view prefix : hyphenPrefixes) {
        if (!w.starts_with(prefix) || !hyphenStems().contains(w.substr(prefix.size()))) continue;
        return joined(merged.substr(0, prefix.size()), u"-", merged.substr(prefix.size()));
    }
    return std::nullopt;
}

// A test by endings: the word must end like an adjective and the stem before that must end like a
// participle. In сделанный the ending ый leaves сделанн, which ends in н, so it matches. It is
// deliberately broad and also accepts ordinary adjectives with such stems.
bool looksLikeParticiple(std::u16string_view word, const std::optional<std::u16string>& lemma) {
    std::u16string w = lowercased(word);
    // The reflexive ending comes off first, since it hides the adjective ending: открывшийся is
    // tested as открывший.
    if (w.ends_with(u"ся") || w.ends_with(u"сь")) w.resize(w.size() - 2);
    // The stem before `ending`, when the word ends with it and at least two characters precede it.
    const auto stemBefore = [&](std::u16string_view ending) -> std::optional<std::u16string_view> {
        if (!w.ends_with(ending) || w.size() < ending.size() + 2) return std::nullopt;
        return std::u16string_view(w).substr(0, w.size() - ending.size());
    };
    for (std::u16string_view ending : adjectiveEndings)
        if (const auto stem = stemBefore(ending); stem && endsWithAny(*stem, participleSuffixes)) return true;
    // The ending им also belongs to verbs such as носим, so here only the active participle
    // suffixes count: делающим matches, носим does not.
    if (const auto stem = stemBefore(u"им")) return endsWithAny(*stem, activeParticipleSuffixes);
    if (const auto stem = stemBefore(u"ую")) {
        // The ending ую is shared with verbs in -овать and -евать, and the stem cannot always tell
        // them apart. Бинтую leaves бинт, which ends in т like a participle; its lemma бинтовать
        // shows that it is a verb.
        if (lemma) {
            const std::u16string l = lowercased(*lemma);
            if (l.ends_with(u"овать") || l.ends_with(u"евать")) return false;
        }
        return endsWithAny(*stem, participleSuffixes) || endsWithAny(*stem, activeParticipleSuffixes);
    }
    return false;
}

// Splits не from a verb, so незнаю becomes "не знаю". The whole must not be a word, which protects
// ненавижу, and the rest must be one of at least three characters. Words in недо are left alone,
// because there the prefix may be недо and not не. The typed letter case is kept.
std::optional<std::u16string> separatedNegation(std::u16string_view word, const WordTest& isWord,
                                                const LemmaLookup& lemma) {
    const auto lower = lowerInPlace(word);
    if (!lower || !lower->starts_with(u"не") || lower->starts_with(u"недо") || isWord(word)) return std::nullopt;
    const std::u16string_view rest = word.substr(2);
    if (characters(rest).size() < 3 || !isWord(rest)) return std::nullopt;
    const std::u16string lowerRest = lowercased(rest);
    const auto lem = lemma(lowerRest);
    if (looksLikeParticiple(rest, lem)) return std::nullopt;
    bool splits = false;
    if (lem) {
        static constexpr std::array<std::u16string_view, 6> infinitive{u"ть", u"ти", u"чь", u"ться", u"тись", u"чься"};
        const std::u16string l = lowercased(*lem);
        // A lemma decides by its infinitive ending. Nouns such as смелость also end in ть, so
        // lemmas in ость are excluded.
        splits = endsWithAny(l, infinitive) && !l.ends_with(u"ость");
    } else if (!endsWithAny(lowerRest, adjectiveEndings)) {
        splits = endsWithAny(lowerRest, verbEndings) || (lowerRest.ends_with(u"л") && characters(rest).size() >= 4);
    }
    if (!splits) return std::nullopt;
    return joined(word.substr(0, 2), u" ", rest);
}

}  // namespace RussianTyping

namespace PunctuationSpacing {

bool isMark(std::u16string_view character) {
    static constexpr std::u16string_view marks = u",.;:!?\u2026";
    return character.size() == 1 && marks.find(character.front()) != std::u16string_view::npos;
}

// Handles a single mark with at least three characters on each side, as in "привет,как", which
// becomes "привет, как". Both halves must be words of the given language, so an unknown half
// leaves the text as it is.
std::optional<std::u16string> missingSpace(std::u16string_view text, LayoutLanguage language, const WordTest& isWord) {
    const auto chars = characters(text);
    const auto mark = std::ranges::find_if(chars, isMark);
    // A second mark anywhere, as in three dots or several colons, means this is not simply two
    // words with a missing space.
    if (mark == chars.end() || std::count_if(mark + 1, chars.end(), isMark) != 0) return std::nullopt;
    const auto markIndex = static_cast<std::size_t>(mark - chars.begin());
    if (markIndex < 3 || chars.size() - markIndex - 1 < 3) return std::nullopt;
    // The characters are views into text, so the pointer difference gives the mark's offset in
    // code units. markIndex counts characters and could differ from it.
    const auto at = static_cast<std::size_t>(mark->data() - text.data());
    const std::u16string_view left = text.substr(0, at), right = text.substr(at + mark->size());
    // A dot needs a capital after it, as at the start of a sentence; otherwise the token may be a
    // file or domain name. The other marks have no such condition.
    if (*mark == u"." && !(isLetterCharacter(chars[markIndex + 1]) && isUppercaseCharacter(chars[markIndex + 1])))
        return std::nullopt;
    // Capitals on both sides of a dot are a name (ASP.NET), not a sentence run into the next one.
    const auto capitalsOnly = [](auto first, auto last) {
        return std::all_of(first, last,
                           [](std::u16string_view c) { return !isLetterCharacter(c) || isUppercaseCharacter(c); });
    };
    if (*mark == u"." && capitalsOnly(chars.begin(), mark) && capitalsOnly(mark + 1, chars.end())) return std::nullopt;
    for (std::u16string_view part : {left, right})
        if (!LayoutCorrector::consistsOfWordCharacters(part, language) || !isWord(part, language)) return std::nullopt;
    return joined(joined(left, *mark, u" "), u"", right);
}

}  // namespace PunctuationSpacing
}  // namespace tekstush
