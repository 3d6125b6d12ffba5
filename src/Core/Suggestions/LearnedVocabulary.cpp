/*
 * Turns typed tokens into weighted counts of words, word pairs and phrases, answers lookups on
 * them and converts them to and from JSON. Typing comes in through learn(): word() vets the token,
 * the tables are updated, then prune() trims those that outgrew their limits. Words and pairs
 * share lower-case keys, while phrases and the prefix index go by folded text. Whatever adds or
 * removes words must keep prefixIndex_ in step with words_, and whatever changes pairs must keep
 * pairCount_ true, since neither follows by itself.
 */
#include "Core/Suggestions/LearnedVocabulary.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Suggestions/SuggestionText.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tekstush {
namespace {

constexpr double halfLife = 90;

char32_t firstScalar(std::u16string_view character) {
    return character.empty() ? 0 : codePointAt(character, 0);
}

bool isUpper(std::u16string_view character) {
    return u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_UPPERCASE);
}

// Goes by the Unicode numeric type, so ½ counts as a number as well as the digits 0 to 9.
bool isNumber(std::u16string_view character) {
    return u_getIntPropertyValue(static_cast<UChar32>(firstScalar(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isEdgePunctuation(std::u16string_view c) {
    static const std::unordered_set<std::u16string_view> set{u",", u".", u"!",  u"?", u":", u";", u"…",
                                                             u"«", u"»", u"\"", u"“", u"”", u"„", u"'",
                                                             u"’", u"(", u")",  u"—", u"–", u"-"};
    return set.contains(c);
}

// The first two characters of the folded key: its bucket in the prefix index.
std::u16string prefixOf(std::u16string_view folded) {
    return std::u16string(graphemePrefix(folded, 2));
}

std::u16string lowerKey(std::u16string_view text) {
    return lowercased(text);
}

struct Ranked {
    std::size_t index;  // into the caller's list
    double weight;
    std::int64_t day;
};

// The indices of the entries to drop so that `keep` remain: the lightest first, the older on a tie.
std::vector<std::size_t> weakest(std::vector<Ranked> entries, std::size_t keep) {
    if (entries.size() <= keep) return {};
    // Entries equal in weight and day keep the caller's order. With weights 0.5, 2 and 0.5 on days
    // 10, 3 and 8 and keep = 1, the third entry goes first, then the first.
    std::ranges::stable_sort(entries, [](const Ranked& a, const Ranked& b) {
        return a.weight != b.weight ? a.weight < b.weight : a.day < b.day;
    });
    std::vector<std::size_t> out;
    out.reserve(entries.size() - keep);
    for (std::size_t i = 0; i < entries.size() - keep; ++i) out.push_back(entries[i].index);
    return out;
}

// Accepts a whole number written as a float: 5.0 gives 5, while 5.5, a string or an absent key
// gives nothing, which fromJson() reports as damage.
std::optional<std::int64_t> integerValue(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // The bound lies just under the largest 64-bit value, about 9.22e18, so the cast cannot
        // overflow.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// "weight" may be absent (then it is the count); any other entry key is required.
std::optional<double> weightValue(const Json& json, std::int64_t count) {
    const auto it = json.find("weight");
    if (it == json.end()) return static_cast<double>(count);
    if (!it->is_number()) return std::nullopt;
    return it->get<double>();
}

// An absent or null section is simply empty. The flag is sticky: after one section of the wrong
// type, later calls return null too, so fromJson() can test it once for all three.
const Json* section(const Json& json, const char* key, bool& malformed) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return nullptr;
    if (!it->is_object()) malformed = true;
    return malformed ? nullptr : &*it;
}

// Only string() escapes its input, so typed text has to go through it or key(); raw() is for JSON
// syntax alone.
struct JsonWriter {
    std::string text;
    bool finite = true;

    JsonWriter& raw(std::string_view s) {
        text += s;
        return *this;
    }
    JsonWriter& integer(std::int64_t value) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        text.append(buffer, end);
        return *this;
    }
    // The shortest form that reads back to the same double.
    JsonWriter& number(double value) {
        // JSON has no notation for infinity or NaN. The zero keeps the text well formed, and the
        // cleared flag makes encoded() fail at the end.
        if (!std::isfinite(value)) {
            finite = false;
            value = 0;
        }
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        text.append(buffer, end);
        return *this;
    }
    JsonWriter& string(std::u16string_view value) {
        static constexpr char hex[] = "0123456789abcdef";
        text += '"';
        for (char c : utf8(value)) {
            // Bytes of multi-byte UTF-8 sequences are 0x80 and above; as signed chars they would
            // be negative and pass for control characters below.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (u < 0x20) {
                text += "\\u00";
                text += hex[u >> 4];
                text += hex[u & 15];
            } else {
                text += c;
            }
        }
        text += '"';
        return *this;
    }
    void key(std::u16string_view name, bool& first) {
        if (!first) text += ',';
        first = false;
        string(name);
        text += ':';
    }
};

Error unreadable(std::string what) {
    return Error{"Словарь набранных слов повреждён: " + std::move(what)};
}

}  // namespace

// One number character anywhere refuses the token, as does one unlisted character in the prefix or
// suffix that the split cuts off. The core's letter case is not changed here, because learn()
// counts capitals in it.
std::optional<LearnedVocabulary::Word> LearnedVocabulary::word(std::u16string_view token) {
    const auto chars = characters(token);
    if (std::ranges::any_of(chars, isNumber)) return std::nullopt;
    const auto parts = WordCorrector::split(token);
    if (parts.core.empty() || characters(parts.core).size() > maximumCoreLength) return std::nullopt;
    for (const auto* edge : {&parts.prefix, &parts.suffix})
        for (std::u16string_view c : characters(*edge))
            if (!isEdgePunctuation(c)) return std::nullopt;
    const auto language = WordCorrector::language(parts.core);
    if (!language || !LayoutCorrector::isWordShaped(parts.core, *language)) return std::nullopt;
    return Word{parts.core, *language};
}

std::uint64_t LearnedVocabulary::stableHash(std::u16string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : utf8(text)) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// A weight of 4 stored 90 days ago is worth 2 today, and one stored 180 days ago is worth 1. A day
// later than today leaves the weight as it is, where the formula would make it grow.
double LearnedVocabulary::decayed(double weight, std::int64_t day, std::int64_t today) {
    if (day >= today) return weight;
    return weight * std::exp2(-static_cast<double>(today - day) / halfLife);
}

// Files the key in the bucket where words() will look, so both must derive it alike: fold first,
// then take two characters. The key itself is stored unfolded.
void LearnedVocabulary::index(const std::u16string& key) {
    prefixIndex_.edit(prefixOf(SuggestionText::fold(key))).insert(key);
}

// The token is vetted before any table is touched, so a refusal changes nothing. Pruning comes
// last, when this sighting has already given its entries a fresh weight and day.
bool LearnedVocabulary::learn(std::u16string_view token, const std::vector<std::u16string>& after, std::int64_t today,
                              const Acceptance& accepts) {
    const auto learned = word(token);
    if (!learned || (accepts && !accepts(learned->core, learned->language))) return false;
    const std::u16string key = lowerKey(learned->core);

    // If the last earlier token is not a learnable word, `previous` stays empty and no pair is
    // recorded, yet the sentence may still go on. With no earlier token, the word counts as a
    // sentence start.
    std::optional<std::u16string> previous;
    bool continuesSentence = false;
    if (!after.empty()) {
        if (const auto last = word(after.back())) previous = lowerKey(last->core);
        continuesSentence = !SuggestionText::endsSentence(after.back());
    }

    bool inserted = false;
    WordEntry& entry = words_.edit(key, &inserted);
    if (inserted) {
        entry.day = today;
        index(key);
    }
    // The old weight is first brought to today, so entry.day must not be overwritten before this
    // line: 3 from 90 days ago becomes 1.5 + 1 = 2.5.
    entry.weight = inserted ? 1 : decayed(entry.weight, entry.day, today) + 1;
    entry.count += 1;
    // A word all in capitals counts as `uppercase` and leaves the mid-sentence figures alone. A
    // single capital letter could be either habit, so it goes to the other branch. That branch
    // skips sentence starts, where a capital says nothing about the word itself.
    std::size_t letters = 0, upper = 0;
    bool firstUpper = false;
    for (std::u16string_view c : characters(learned->core)) {
        if (!isLetterCharacter(c)) continue;
        const bool up = isUpper(c);
        if (letters == 0) firstUpper = up;
        ++letters;
        upper += up ? 1 : 0;
    }
    if (letters >= 2 && upper == letters) {
        entry.uppercase += 1;
    } else if (continuesSentence) {
        entry.midSentence += 1;
        if (firstUpper) entry.capitalized += 1;
    }
    entry.day = today;

    if (previous && continuesSentence) {
        PairMap& next = pairs_.edit(*previous);
        const auto [it, added] = next.try_emplace(key);
        if (added) ++pairCount_;
        PairEntry& pair = it->second;
        pair.weight = added ? 1 : decayed(pair.weight, pair.day, today) + 1;
        pair.count += 1;
        pair.day = today;
    }

    learnPhrases(token, after, today);
    prune(today);
    return true;
}

// Considers the phrases that end with the new token: with a, b and c before it, d gives "b c d"
// and "a b c d". Earlier tokens are taken as typed, so ones that word() would refuse can still be
// part of a phrase.
void LearnedVocabulary::learnPhrases(std::u16string_view token, const std::vector<std::u16string>& after,
                                     std::int64_t today) {
    std::vector<std::u16string_view> tokens;
    for (std::size_t i = after.size() > 4 ? after.size() - 4 : 0; i < after.size(); ++i) tokens.push_back(after[i]);
    tokens.push_back(token);
    for (std::size_t n = 3; n <= 5 && n <= tokens.size(); ++n) {
        const auto first = tokens.end() - static_cast<std::ptrdiff_t>(n);
        // The new token is left out of the test: a phrase may end a sentence but not run across
        // the end of one.
        if (std::any_of(first, tokens.end() - 1, [](std::u16string_view t) { return SuggestionText::endsSentence(t); }))
            continue;
        std::u16string text;
        for (auto it = first; it != tokens.end(); ++it) {
            if (it != first) text += u' ';
            text += *it;
        }
        const std::u16string key = SuggestionText::fold(text);
        if (phrases_.contains(key)) {
            PhraseEntry& phrase = phrases_.edit(key);
            phrase.count += 1;
            phrase.weight = decayed(phrase.weight, phrase.day, today) + 1;
            phrase.day = today;
            phrase.text = std::move(text);
            continue;
        }
        const std::uint64_t hash = stableHash(key);
        // On the second sighting the phrase moves from candidates_ to phrases_ with count 2. If
        // the first was 90 days ago, its weight is 0.5 + 1 = 1.5. That is worked out before the
        // erase, which leaves firstDay dangling.
        if (const auto* firstDay = candidates_.find(hash)) {
            const double weight = decayed(1, *firstDay, today) + 1;
            candidates_.erase(hash);
            phrases_.set(key, PhraseEntry{std::move(text), 2, weight, today});
        } else {
            // On the first sighting just the hash and the day are kept, not the text.
            candidates_.set(hash, today);
        }
    }
}

// Each table is cut well below its limit, not just to it: 20,001 words shrink to 18,000, so the
// full scan and sort is not repeated for every new word. Weights are compared as of today, since
// the stored ones date from different days.
void LearnedVocabulary::prune(std::int64_t today) {
    if (words_.size() > wordLimit) {
        std::vector<const std::u16string*> keys;
        std::vector<Ranked> ranked;
        words_.forEach([&](const std::u16string& key, const WordEntry& e) {
            ranked.push_back({keys.size(), decayed(e.weight, e.day, today), e.day});
            keys.push_back(&key);
        });
        // The pointers in `keys` lead into words_, where erasing may copy or free what they point
        // to, so the keys to drop are copied out first.
        std::vector<std::u16string> removed;
        for (std::size_t i : weakest(std::move(ranked), wordsKept)) removed.push_back(*keys[i]);
        for (const auto& key : removed) {
            words_.erase(key);
            if (prefixIndex_.contains(prefixOf(SuggestionText::fold(key))))
                prefixIndex_.edit(prefixOf(SuggestionText::fold(key))).erase(key);
        }
    }
    if (pairCount_ > static_cast<std::int64_t>(pairLimit)) {
        std::vector<std::pair<const std::u16string*, const std::u16string*>> keys;
        std::vector<Ranked> ranked;
        pairs_.forEach([&](const std::u16string& previous, const PairMap& next) {
            for (const auto& [key, e] : next) {
                ranked.push_back({keys.size(), decayed(e.weight, e.day, today), e.day});
                keys.emplace_back(&previous, &key);
            }
        });
        std::vector<std::pair<std::u16string, std::u16string>> removed;
        for (std::size_t i : weakest(std::move(ranked), pairsKept))
            removed.emplace_back(*keys[i].first, *keys[i].second);
        for (const auto& [previous, next] : removed) {
            // The inner map still exists for each listed pair, because it is erased only together
            // with its last one.
            PairMap& inner = pairs_.edit(previous);
            inner.erase(next);
            if (inner.empty()) pairs_.erase(previous);
        }
        countPairs();
    }
    if (phrases_.size() > phraseLimit) {
        std::vector<const std::u16string*> keys;
        std::vector<Ranked> ranked;
        phrases_.forEach([&](const std::u16string& key, const PhraseEntry& e) {
            ranked.push_back({keys.size(), decayed(e.weight, e.day, today), e.day});
            keys.push_back(&key);
        });
        std::vector<std::u16string> removed;
        for (std::size_t i : weakest(std::move(ranked), phrasesKept)) removed.push_back(*keys[i]);
        for (const auto& key : removed) phrases_.erase(key);
    }
    if (candidates_.size() > candidateLimit) {
        // Candidates carry no weight, so age alone decides: the 36,000 with the newest days stay.
        std::vector<std::pair<std::int64_t, std::uint64_t>> byDay;
        candidates_.forEach([&](std::uint64_t hash, std::int64_t day) { byDay.emplace_back(day, hash); });
        std::ranges::stable_sort(byDay, [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::size_t i = candidatesKept; i < byDay.size(); ++i) candidates_.erase(byDay[i].second);
    }
}

void LearnedVocabulary::countPairs() {
    pairCount_ = 0;
    pairs_.forEach(
        [this](const std::u16string&, const PairMap& next) { pairCount_ += static_cast<std::int64_t>(next.size()); });
}

std::vector<std::u16string> LearnedVocabulary::words(std::u16string_view fragment) const {
    const std::u16string folded = SuggestionText::fold(fragment);
    if (graphemeCount(folded) < 2) return {};
    const auto* keys = prefixIndex_.find(prefixOf(folded));
    if (!keys) return {};
    std::vector<std::u16string> out;
    // Keys are lower case already: folding them only reads ё as е.
    for (const auto& key : *keys) {
        // The bucket vouches for the first two characters only, so the whole fragment is compared.
        // "ёлк", folded to "елк", matches the key "ёлка", which is returned with its ё. Skipping
        // shorter keys keeps key[i] in range.
        if (key.size() < folded.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < folded.size() && match; ++i) match = (key[i] == u'ё' ? u'е' : key[i]) == folded[i];
        if (match) out.push_back(key);
    }
    return out;
}

// Either habit needs four cases in five: 4 of 5 in capitals gives 20 >= 20 and passes, 3 of 5
// gives 15 and fails. An unknown key comes back unchanged.
std::u16string LearnedVocabulary::displayForm(std::u16string_view key) const {
    const std::u16string k(key);
    const WordEntry* e = words_.find(k);
    if (!e) return k;
    if (5 * e->uppercase >= 4 * e->count && graphemeCount(k) > 1) return uppercased(k);
    // Without the first test, a word never seen mid-sentence would pass as 0 >= 0 and be
    // capitalized.
    if (e->midSentence > 0 && 5 * e->capitalized >= 4 * e->midSentence) return capitalizedFirst(k);
    return k;
}

std::vector<LearnedVocabulary::PhraseEntry> LearnedVocabulary::frequentPhrases() const {
    std::vector<PhraseEntry> out;
    phrases_.forEach([&out](const std::u16string&, const PhraseEntry& e) {
        // learnPhrases() stores a phrase with count 2, so it takes one more sighting to show up
        // here.
        if (e.count > 2) out.push_back(e);
    });
    return out;
}

void LearnedVocabulary::forgetWord(std::u16string_view word) {
    const std::u16string key = lowerKey(word);
    if (!words_.erase(key)) return;
    const std::u16string prefix = prefixOf(SuggestionText::fold(key));
    if (prefixIndex_.contains(prefix)) prefixIndex_.edit(prefix).erase(key);
    pairs_.erase(key);
    // The erase above drops the pairs that the word begins, this walk those that it ends. Inner
    // maps left empty are removed, as in prune().
    pairs_.editAll([&key](const std::u16string&, PairMap& next) {
        next.erase(key);
        return !next.empty();
    });
    countPairs();
}

// The candidate hash was erased when the phrase was stored, so a forgotten phrase needs two new
// sightings to return.
bool LearnedVocabulary::forgetPhrase(std::u16string_view text) {
    return phrases_.erase(SuggestionText::fold(text));
}

const LearnedVocabulary::PairEntry* LearnedVocabulary::pair(const std::u16string& previous,
                                                            const std::u16string& next) const {
    const PairMap* inner = pairs_.find(previous);
    if (!inner) return nullptr;
    const auto it = inner->find(next);
    return it == inner->end() ? nullptr : &it->second;
}

// The prefix index and the pair count are not written, as fromJson() rebuilds them. Nor are the
// candidates, so a phrase seen once before saving counts as unseen after loading.
Result<std::string> LearnedVocabulary::encoded() const {
    // Written by hand: the vocabulary at its caps is some 100,000 small objects, and building a JSON
    // tree of them first costs several times the writing.
    JsonWriter out;
    out.raw("{\"version\":2,\"words\":{");
    bool first = true;
    words_.forEach([&](const std::u16string& key, const WordEntry& e) {
        out.key(key, first);
        out.raw("{\"count\":").integer(e.count).raw(",\"weight\":").number(e.weight);
        out.raw(",\"midSentence\":").integer(e.midSentence).raw(",\"capitalized\":").integer(e.capitalized);
        out.raw(",\"uppercase\":").integer(e.uppercase).raw(",\"day\":").integer(e.day).raw("}");
    });
    out.raw("},\"pairs\":{");
    first = true;
    pairs_.forEach([&](const std::u16string& previous, const PairMap& next) {
        out.key(previous, first);
        out.raw("{");
        bool firstNext = true;
        for (const auto& [key, e] : next) {
            out.key(key, firstNext);
            out.raw("{\"count\":").integer(e.count).raw(",\"weight\":").number(e.weight);
            out.raw(",\"day\":").integer(e.day).raw("}");
        }
        out.raw("}");
    });
    out.raw("},\"phrases\":{");
    first = true;
    phrases_.forEach([&](const std::u16string& key, const PhraseEntry& e) {
        out.key(key, first);
        out.raw("{\"text\":").string(e.text).raw(",\"count\":").integer(e.count);
        out.raw(",\"weight\":").number(e.weight).raw(",\"day\":").integer(e.day).raw("}");
    });
    out.raw("}}");
    if (!out.finite) return failure("Вес слова не является конечным числом");
    return std::move(out.text);
}

// All or nothing: the first bad entry fails the load and the half-filled `v` is discarded. The
// size limits are not applied here; the next learned word runs prune().
Result<LearnedVocabulary> LearnedVocabulary::fromJson(const Json& json) {
    if (!json.is_object()) return std::unexpected(unreadable("not an object"));
    bool malformed = false;
    const Json* words = section(json, "words", malformed);
    const Json* pairs = section(json, "pairs", malformed);
    const Json* phrases = section(json, "phrases", malformed);
    if (malformed) return std::unexpected(unreadable("a section is not an object"));

    LearnedVocabulary v;
    if (words) {
        for (const auto& [name, e] : words->items()) {
            if (!e.is_object()) return std::unexpected(unreadable("word"));
            const auto count = integerValue(e, "count");
            const auto mid = integerValue(e, "midSentence");
            const auto capitalized = integerValue(e, "capitalized");
            const auto uppercase = integerValue(e, "uppercase");
            const auto day = integerValue(e, "day");
            if (!count || !mid || !capitalized || !uppercase || !day) return std::unexpected(unreadable("word"));
            const auto weight = weightValue(e, *count);
            if (!weight) return std::unexpected(unreadable("word weight"));
            const std::u16string key = utf16(name);
            v.words_.set(key, WordEntry{*count, *weight, *mid, *capitalized, *uppercase, *day});
            // The index is not in the file; without this call words() would never return the
            // loaded word.
            v.index(key);
        }
    }
    if (pairs) {
        for (const auto& [previous, inner] : pairs->items()) {
            if (!inner.is_object()) return std::unexpected(unreadable("pairs"));
            PairMap next;
            for (const auto& [name, e] : inner.items()) {
                if (!e.is_object()) return std::unexpected(unreadable("pair"));
                const auto count = integerValue(e, "count");
                const auto day = integerValue(e, "day");
                if (!count || !day) return std::unexpected(unreadable("pair"));
                const auto weight = weightValue(e, *count);
                if (!weight) return std::unexpected(unreadable("pair weight"));
                next[utf16(name)] = PairEntry{*count, *weight, *day};
            }
            v.pairs_.set(utf16(previous), std::move(next));
        }
    }
    if (phrases) {
        for (const auto& [name, e] : phrases->items()) {
            if (!e.is_object()) return std::unexpected(unreadable("phrase"));
            const auto text = e.find("text");
            const auto count = integerValue(e, "count");
            const auto day = integerValue(e, "day");
            if (text == e.end() || !text->is_string() || !count || !day) return std::unexpected(unreadable("phrase"));
            const auto weight = weightValue(e, *count);
            if (!weight) return std::unexpected(unreadable("phrase weight"));
            v.phrases_.set(utf16(name), PhraseEntry{utf16(text->get<std::string>()), *count, *weight, *day});
        }
    }
    v.countPairs();
    return v;
}

}  // namespace tekstush
