/*
 * Collects what is known about the words that could complete a typed fragment, merging several
 * sources into one Evidence keyed by the folded word. The evidence function rejects unsuitable
 * fragments, then a Builder made for that one call adds the dictionary, learned words, the
 * document, system completions and language-model words in that order. The order matters: the
 * first source to bring a word fixes its spelling, and later steps look at what earlier ones found
 * to decide on trust. Language-model scores can also be attached afterwards, to words already
 * collected.
 */
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/CompletionModel.h"

#include <algorithm>
#include <cmath>

namespace tekstush::CompletionModel {
namespace {

// Bounds how many long dictionary words become entries, since a short fragment may match a great
// many.
constexpr std::size_t heavyLimit = 16;
constexpr int rankedSystemCompletions = 3;
// The least dictionary weight at which a neighbouring word makes a learned word look like a typo
// of it.
constexpr double typoWeight = 200;

bool isCapitalized(std::u16string_view word) {
    if (word.empty()) return false;
    const char16_t c = word.front();
    // Basic Latin and the main Cyrillic letters are settled by range, which keeps the pass over
    // the dictionary cheap. Other first characters take the slower grapheme route, where a
    // non-letter counts as not capitalized.
    if ((c >= u'A' && c <= u'Z') || (c >= 0x400 && c <= 0x42F)) return true;
    if ((c >= u'a' && c <= u'z') || (c >= 0x430 && c <= 0x45F)) return false;
    const std::u16string_view first = graphemePrefix(word, 1);
    return isLetterCharacter(first) && isUppercaseCharacter(first);
}

std::size_t length(std::u16string_view text) {
    return graphemeCount(text);
}

// Whether a text has fewer than `n` characters, without counting them where the units settle it: no
// character is shorter than a unit, and Latin and Cyrillic letters are one unit each.
bool isShorter(std::u16string_view text, std::size_t n) {
    // Units are never fewer than characters, so too few units settles it: "кот" has 3 units and is
    // shorter than 4. A letter followed by the combining mark 0x306 has 2 units but needs the full
    // count, which gives 1.
    if (text.size() < n) return true;
    for (char16_t u : text)
        if (u >= 0x300 && (u < 0x400 || u > 0x482)) return length(text) < n;
    return false;
}

// The 16 heaviest entries offered, heaviest first once full; an equal weight never displaces one kept.
class HeavyList {
public:
    struct Entry {
        std::size_t index;
        double weight;
    };
    void offer(std::size_t index, double weight) {
        if (entries_.size() < heavyLimit) {
            entries_.push_back({index, weight});
            // Sorting happens once, when the list fills up; until then entries stay in the order
            // offered. The sort is stable, so equal weights keep that order.
            if (entries_.size() == heavyLimit)
                std::ranges::stable_sort(entries_, [](const Entry& a, const Entry& b) { return a.weight > b.weight; });
            return;
        }
        // The last entry is the lightest, so one comparison rejects most of a long range. A
        // heavier newcomer takes its place and moves up past strictly lighter entries, which keeps
        // the list sorted.
        if (weight <= entries_.back().weight) return;
        entries_.back() = {index, weight};
        for (std::size_t j = entries_.size() - 1; j > 0 && entries_[j - 1].weight < entries_[j].weight; --j)
            std::swap(entries_[j - 1], entries_[j]);
    }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Keeps references to the context and sources and a plain pointer to the dictionary table, so all
// of them must outlive it. It is good for a single build, which moves the result out.
class Builder {
public:
    Builder(const SuggestionContext& context, const SuggestionSources& sources)
        : context_(context),
          sources_(sources),
          table_(sources.dictionary ? sources.dictionary->table(context.language) : nullptr) {
        fragmentKey_ = SuggestionText::fold(context.fragment);
        // A completion must add at least two characters to be worth suggesting. For a
        // three-character fragment the limit is 5, so "привет" passes after "при" and "приз" does
        // not.
        suggestible_ = length(fragmentKey_) + 2;
        capitalized_ = isCapitalized(context.fragment);
        evidence_.letters = static_cast<int>(SuggestionText::letterCount(context.fragment));
        evidence_.fragmentLength = static_cast<int>(length(fragmentKey_));
        const auto* morphology = sources.morphology;
        const auto& previous = context.previousWords;
        // Agreement is worked out only for Russian with a loaded morphology and a previous word in
        // the same sentence. Otherwise requirement_ stays empty and verdict answers unknown.
        if (context.language == LayoutLanguage::russian && morphology && morphology->dictionary() &&
            !previous.empty() && !SuggestionText::endsSentence(previous.back()))
            requirement_ = RussianAgreement::requirement(previous, *morphology);
    }

    Evidence build(const std::optional<std::vector<std::u16string>>& system,
                   const std::optional<std::u16string>& previousSystemTop, int systemTopStreak) {
        addDictionary();
        addLearned();
        addDocument();
        if (system) addSystem(*system);
        if (previousSystemTop) {
            // The streak goes only to a word that the steps above have collected, and counts as at
            // least 1, so a streak of 0 is stored as 1. Words that come in later from the language
            // model do not get one.
            if (auto it = evidence_.words.find(*previousSystemTop); it != evidence_.words.end())
                it->second.systemTopStreak = std::max(1, systemTopStreak);
        }
        // Scores are attached before language words are added, because addLanguageWords keeps a
        // score that is already there.
        if (sources_.languageScores) evidence_.attachLanguageScores(*sources_.languageScores);
        if (sources_.languageWords) addLanguageWords(*sources_.languageWords);
        return std::move(evidence_);
    }

private:
    Evidence::Word& entry(const std::u16string& key, std::u16string_view text) {
        auto [it, inserted] = evidence_.words.try_emplace(key);
        Evidence::Word& word = it->second;
        // Spelling, length test and agreement are set once, by the first source that brings the
        // key. Later sources only add their own figures to the same entry.
        if (inserted) {
            word.key = key;
            word.word.assign(text);
            word.isSuggestible = !isShorter(key, suggestible_);
            word.agreement = verdict(key, text);
        }
        return word;
    }

    RussianAgreement::Verdict verdict(const std::u16string& key, std::u16string_view text) {
        // This test also guards the morphology pointer below, which is known to be set only when
        // there is a requirement.
        if (!requirement_) return RussianAgreement::Verdict::unknown;
        if (auto it = verdicts_.find(key); it != verdicts_.end()) return it->second;
        const auto v = RussianAgreement::verdict(sources_.morphology->readings(text), *requirement_);
        verdicts_.emplace(key, v);
        return v;
    }

    void addDictionary() {
        if (!table_) return;
        const auto range = table_->range(fragmentKey_);
        std::vector<std::size_t> shortOnes;
        HeavyList heavy;
        for (std::size_t i = range.lo; i < range.hi; ++i) {
            // Capitalized dictionary words are offered only when the user began with a capital;
            // otherwise they add nothing to the mass either.
            if (!capitalized_ && isCapitalized(table_->word(i))) continue;
            const double weight = table_->weights[i];
            // The mass sums the whole accepted range, including words that the list of 16 later
            // drops, so it can exceed the sum over the entries.
            evidence_.dictionaryMass += weight;
            if (isShorter(table_->key(i), suggestible_)) {
                // Words too short to suggest are all kept, outside the limit of 16, so they still
                // count as evidence about the fragment.
                shortOnes.push_back(i);
            } else {
                heavy.offer(i, weight);
            }
        }
        for (const auto& [i, weight] : heavy.entries()) {
            Evidence::Word& word = entry(std::u16string(table_->key(i)), table_->word(i));
            word.dictionary += weight;
            // Only the heavy words kept are counted here, so this sum covers less than
            // dictionaryMass does.
            if (word.agreement == RussianAgreement::Verdict::disagrees) evidence_.disagreeingDictionaryMass += weight;
        }
        for (std::size_t i : shortOnes)
            entry(std::u16string(table_->key(i)), table_->word(i)).dictionary += table_->weights[i];
    }

    std::optional<std::u16string> previousKey() const {
        const auto& previous = context_.previousWords;
        // A word that ended a sentence says nothing about the next one, so no pair is looked up
        // across the boundary.
        if (previous.empty() || SuggestionText::endsSentence(previous.back())) return std::nullopt;
        const auto word = LearnedVocabulary::word(previous.back());
        if (!word) return std::nullopt;
        return lowercased(word->core);
    }

    double decayed(double weight, std::int64_t day) const {
        // Without a current day there is no age to work from, and the stored weight is used as it
        // is.
        return sources_.today ? LearnedVocabulary::decayed(weight, day, *sources_.today) : weight;
    }

    void addLearned() {
        if (!sources_.vocabulary) return;
        const LearnedVocabulary& vocabulary = *sources_.vocabulary;
        const auto previous = previousKey();
        for (const std::u16string& learnedKey : vocabulary.words(context_.fragment)) {
            const auto* stored = vocabulary.wordEntry(learnedKey);
            if (!stored) continue;
            double pairWeight = 0;
            if (previous)
                if (const auto* pair = vocabulary.pair(*previous, learnedKey))
                    pairWeight = decayed(pair->weight, pair->day);
            // A word learned after this same previous word counts three times over: a pair weight
            // of 2 and an own weight of 4 give 3 * 2 + 4 = 10. With no previous word or no stored
            // pair, only the own weight remains.
            const double score = 3 * pairWeight + decayed(stored->weight, stored->day);
            evidence_.learnedMass += score;
            const std::u16string display = vocabulary.displayForm(learnedKey);
            const std::u16string key = SuggestionText::fold(learnedKey);
            // Two learned words may fold to one key. Their scores and counts add up, while the
            // display form of the later one replaces the earlier.
            Evidence::Word& word = entry(key, display);
            word.learned += score;
            word.learnedCount += stored->count;
            word.personalWord = display;
            // The trust test is run only for words that got no weight from the dictionary, which
            // is why addDictionary has to come first.
            if (word.dictionary == 0) word.isTrusted = isTrustedLearned(key, stored->count);
        }
    }

    // Known words are trusted at once. An unknown word used fewer than 3 times is not; from 3 to 9
    // uses it must not be one edit from a frequent word; from 10 on it is accepted as the user's
    // own. Without a table the typo test is skipped and 3 uses are enough.
    bool isTrustedLearned(const std::u16string& key, std::int64_t count) const {
        // Not a repeat of the caller's check: a capitalized dictionary word is skipped for a
        // lower-case fragment, so it may have no weight in its entry and still be in the table.
        if (table_ && table_->weight(key) > 0) return true;
        if (sources_.isKnownWord && sources_.isKnownWord(key, context_.language)) return true;
        if (count < 3) return false;
        if (count <= 9 && table_) return !isOneEditAway(key, *table_, context_.language);
        return true;
    }

    void addDocument() {
        if (!sources_.document) return;
        for (const auto& found : sources_.document->words(fragmentKey_)) {
            if (auto it = evidence_.words.find(found.key); it != evidence_.words.end()) {
                it->second.document += found.count;
                // A learned spelling is kept in preference to the one found in the document.
                if (!it->second.personalWord) it->second.personalWord = found.display;
            } else {
                Evidence::Word& word = entry(found.key, found.display);
                word.personalWord = found.display;
                word.document = found.count;
            }
            evidence_.documentMass += found.count;
        }
    }

    void addSystem(const std::vector<std::u16string>& system) {
        // The pairs point into the caller's list, which stays alive and unchanged during this
        // call.
        std::vector<std::pair<std::u16string, const std::u16string*>> accepted;
        for (const auto& completion : system) {
            if (!LayoutCorrector::consistsOfWordCharacters(completion, context_.language)) continue;
            std::u16string key = SuggestionText::fold(completion);
            if (!key.starts_with(fragmentKey_)) continue;
            accepted.emplace_back(std::move(key), &completion);
        }
        if (accepted.empty()) return;
        // True when the first usable completion adds fewer than two characters, as when the system
        // offers the fragment itself.
        evidence_.systemKeepsTyped = length(accepted.front().first) < suggestible_;
        int rank = 0;
        // Only the first three accepted completions are looked at, and short ones use up a place
        // without taking a rank. For "при", the list "при", "привет", "пример" gives "привет" rank
        // 0 and "пример" rank 1.
        for (std::size_t i = 0; i < accepted.size() && i < rankedSystemCompletions; ++i) {
            const auto& [key, completion] = accepted[i];
            Evidence::Word& word = entry(key, *completion);
            if (length(key) < suggestible_) continue;
            // If two completions fold to one key, the earlier and better rank stays.
            if (!word.systemRank) word.systemRank = rank;
            ++rank;
        }
    }

    void addLanguageWords(const LanguageScores& languageWords) {
        for (const auto& [text, score] : languageWords) {
            const std::u16string key = SuggestionText::fold(text);
            if (!key.starts_with(fragmentKey_) || !LayoutCorrector::consistsOfWordCharacters(text, context_.language))
                continue;
            if (!capitalized_ && isCapitalized(text)) continue;
            Evidence::Word& word = entry(key, text);
            if (!word.languageScore) word.languageScore = score;
            // No other source vouched for this word, perhaps because it fell outside the 16
            // heaviest. Its weight is looked up directly and decides trust, with isKnownWord as
            // the fallback. The dictionary mass is left alone, as addDictionary has already summed
            // the range.
            if (word.dictionary == 0 && word.learned == 0 && word.document == 0 && !word.systemRank) {
                word.dictionary = table_ ? table_->weight(key) : 0;
                word.isTrusted =
                    word.dictionary > 0 || (sources_.isKnownWord && sources_.isKnownWord(key, context_.language));
            }
            // Set only once a word has passed the filters, so a list with nothing usable does not
            // turn the flag on here.
            evidence_.hasLanguageModel = true;
        }
    }

    const SuggestionContext& context_;
    const SuggestionSources& sources_;
    const FrequencyDictionary::Table* table_;
    std::u16string fragmentKey_;
    std::size_t suggestible_ = 0;
    bool capitalized_ = false;
    std::optional<RussianAgreement::Requirement> requirement_;
    std::map<std::u16string, RussianAgreement::Verdict> verdicts_;
    Evidence evidence_;
};

}  // namespace

// Adds no words: scores for keys not collected are ignored, and an existing score is overwritten.
// The flag is set even when the scores are empty or match nothing.
void Evidence::attachLanguageScores(const LanguageScores& scores) {
    hasLanguageModel = true;
    for (const auto& [key, score] : scores)
        if (auto it = words.find(key); it != words.end()) it->second.languageScore = score;
}

std::optional<Evidence> evidence(const SuggestionContext& context, const SuggestionSources& sources,
                                 const std::optional<std::vector<std::u16string>>& system,
                                 const std::optional<std::u16string>& previousSystemTop, int systemTopStreak) {
    // No result means the fragment is not fit for completion at all, which differs from a result
    // that holds no words.
    if (!SuggestionText::isWordFragment(context.fragment, context.language)) return std::nullopt;
    if (static_cast<int>(SuggestionText::letterCount(context.fragment)) < sources.options.parameters.minimumLetters)
        return std::nullopt;
    return Builder(context, sources).build(system, previousSystemTop, systemTopStreak);
}

std::map<std::u16string, std::u16string> languageTexts(const Evidence& evidence, std::u16string_view fragment) {
    const bool capitalized = isCapitalized(fragment);
    std::map<std::u16string, std::u16string> texts;
    for (const auto& [key, word] : evidence.words) {
        // Untrusted words are left out, so likely typos are not among the returned texts.
        if (!word.isTrusted) continue;
        std::u16string text = word.personalWord.value_or(word.word);
        if (capitalized) {
            const std::u16string_view first = graphemePrefix(text, 1);
            // The view points into the string being replaced. This works because the right-hand
            // side is built in full before the assignment; the view must not be used after it. A
            // fragment "Мо" turns "москва" into "Москва".
            text = uppercased(first) + text.substr(first.size());
        }
        texts.emplace(key, std::move(text));
    }
    return texts;
}

// Tries the four single edits in turn: drop a letter, swap two neighbours, replace one, insert
// one. So "превет" is one edit away from "привет", provided that word weighs at least 200. A
// five-letter Russian word spelled with this alphabet can take 5 + 4 + 155 + 192 = 356 lookups, so
// cheaper tests belong before the call.
bool isOneEditAway(std::u16string_view word, const FrequencyDictionary::Table& table, LayoutLanguage language) {
    static const std::u16string russian = u"абвгдежзийклмнопрстуфхцчшщъыьэюя";
    static const std::u16string english = u"abcdefghijklmnopqrstuvwxyz";
    const std::u16string& alphabet = language == LayoutLanguage::russian ? russian : english;
    const auto chars = characters(word);
    const auto joined = [&](std::size_t from, std::size_t to) {
        std::u16string out;
        for (std::size_t i = from; i < to; ++i) out += chars[i];
        return out;
    };
    const auto frequent = [&](const std::u16string& variant) { return table.weight(variant) >= typoWeight; };
    const std::size_t n = chars.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::u16string head = joined(0, i), tail = joined(i + 1, n);
        // A one-letter word is not shortened, as that would look up an empty string.
        if (n > 1 && frequent(head + tail)) return true;
        if (i + 1 < n && frequent(head + std::u16string(chars[i + 1]) + std::u16string(chars[i]) + joined(i + 2, n)))
            return true;
        for (char16_t letter : alphabet) {
            if (chars[i] == std::u16string_view(&letter, 1)) continue;
            if (frequent(head + letter + tail)) return true;
        }
    }
    // Runs up to and including n, because a letter may also be missing at the very end.
    for (std::size_t i = 0; i <= n; ++i) {
        const std::u16string head = joined(0, i), tail = joined(i, n);
        for (char16_t letter : alphabet)
            if (frequent(head + letter + tail)) return true;
    }
    return false;
}

}  // namespace tekstush::CompletionModel
