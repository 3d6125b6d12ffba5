#pragma once
// The vocabulary learned from the user's typing: words with their letter-case habits, word pairs and
// phrases of three to five words. Weights fade with a 90-day half-life; every table is capped with
// hysteresis. A plain value: copies share storage, so a snapshot per keystroke is cheap.

#include "Core/Foundation/Error.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Core/Suggestions/SharedMap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tekstush {

class LearnedVocabulary {
public:
    struct WordEntry {
        std::int64_t count = 0;
        double weight = 0;
        std::int64_t midSentence = 0;  // seen mid-sentence, not in capitals
        std::int64_t capitalized = 0;  // of those, with a capital first letter
        std::int64_t uppercase = 0;    // typed in capitals (two letters or more)
        std::int64_t day = 0;          // of the last sighting
        bool operator==(const WordEntry&) const = default;
    };
    struct PairEntry {
        std::int64_t count = 0;
        double weight = 0;
        std::int64_t day = 0;
        bool operator==(const PairEntry&) const = default;
    };
    struct PhraseEntry {
        std::u16string text;  // as last typed
        std::int64_t count = 0;
        double weight = 0;
        std::int64_t day = 0;
        bool operator==(const PhraseEntry&) const = default;
    };
    using PairMap = std::unordered_map<std::u16string, PairEntry>;  // next key → pair
    struct Word {
        std::u16string core;
        LayoutLanguage language;
    };
    using Acceptance = std::function<bool(const std::u16string& core, LayoutLanguage language)>;

    static constexpr std::size_t wordLimit = 20000, wordsKept = 18000;
    static constexpr std::size_t pairLimit = 50000, pairsKept = 45000;
    static constexpr std::size_t phraseLimit = 4000, phrasesKept = 3600;
    static constexpr std::size_t candidateLimit = 40000, candidatesKept = 36000;
    static constexpr std::size_t maximumCoreLength = 30;  // characters

    // Whether a typed token is a learnable word, and its letter core.
    static std::optional<Word> word(std::u16string_view token);
    // 64-bit FNV-1a over UTF-8: the same across runs and machines.
    static std::uint64_t stableHash(std::u16string_view text);
    // Weight `weight` stored on `day`, as worth on `today`.
    static double decayed(double weight, std::int64_t day, std::int64_t today);

    // Learns a token typed after `after` (the run's earlier tokens, oldest first). False when refused.
    bool learn(std::u16string_view token, const std::vector<std::u16string>& after, std::int64_t day,
               const Acceptance& accepts);
    // Word keys whose folded form starts with the folded fragment (two characters at least); no order.
    std::vector<std::u16string> words(std::u16string_view fragment) const;
    // The word in the letter case the user habitually gives it.
    std::u16string displayForm(std::u16string_view key) const;
    // Phrases seen three times or more; no order.
    std::vector<PhraseEntry> frequentPhrases() const;
    // Removes the word and every pair it takes part in.
    void forgetWord(std::u16string_view word);
    // Removes the phrase stored under the folded key; false when there was none.
    bool forgetPhrase(std::u16string_view text);

    const WordEntry* wordEntry(const std::u16string& key) const { return words_.find(key); }
    const PairEntry* pair(const std::u16string& previous, const std::u16string& next) const;
    const PairMap* pairs(const std::u16string& previous) const { return pairs_.find(previous); }
    const PhraseEntry* phrase(const std::u16string& key) const { return phrases_.find(key); }
    std::size_t wordCount() const { return words_.size(); }
    std::size_t phraseCount() const { return phrases_.size(); }
    std::size_t candidateCount() const { return candidates_.size(); }
    std::int64_t pairCount() const { return pairCount_; }
    template <class F>
    void forEachWord(F&& f) const {
        words_.forEach(f);
    }
    template <class F>
    void forEachPhrase(F&& f) const {
        phrases_.forEach(f);
    }

    // The file record, vocabulary.json, as compact JSON; fails on a weight that is not a finite number.
    Result<std::string> encoded() const;
    static Result<LearnedVocabulary> fromJson(const Json& json);

    // Words, pairs and phrases; the derived tables take no part.
    bool operator==(const LearnedVocabulary& other) const {
        return words_ == other.words_ && pairs_ == other.pairs_ && phrases_ == other.phrases_;
    }

private:
    void index(const std::u16string& key);
    void learnPhrases(std::u16string_view token, const std::vector<std::u16string>& after, std::int64_t today);
    void prune(std::int64_t today);
    void countPairs();

    SharedMap<std::u16string, WordEntry> words_;
    SharedMap<std::u16string, PairMap> pairs_;
    SharedMap<std::u16string, PhraseEntry> phrases_;
    SharedMap<std::uint64_t, std::int64_t> candidates_;  // stable hash of the folded phrase → first day
    SharedMap<std::u16string, std::unordered_set<std::u16string>> prefixIndex_;
    std::int64_t pairCount_ = 0;
};

}  // namespace tekstush
