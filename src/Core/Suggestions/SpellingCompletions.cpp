/*
 * Answers a request for completions in two stages. The calling thread cuts the fragment off the
 * end of the text; the work queue then gathers candidates, first from the frequency table and
 * then, if places are left, from a sorted index of the checker's words. Both sources pass through
 * one filter for prefix, duplicates and the checker's consent. State is shared by the object and
 * its queued tasks, and the indexes it builds lazily are unlocked, so they must stay on the work
 * queue.
 */
#include "Core/Suggestions/SpellingCompletions.h"

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/Suggestions/SuggestionText.h"
#include "Platform/SpellChecker.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>

namespace tekstush {

namespace {

const char* code(LayoutLanguage language) {
    return language == LayoutLanguage::russian ? "ru" : "en";
}

// The checker's word list sorted by folded form. Only the written forms are kept (the folded ones are
// about as large); a search folds the few words it compares.
class WordIndex {
public:
    // The entries hold views into `lines`, which must live until the constructor returns; after
    // that words_ has its own copy.
    explicit WordIndex(std::u16string_view lines) {
        std::vector<std::pair<std::u16string, std::u16string_view>> entries;
        while (!lines.empty()) {
            std::size_t end = lines.find(u'\n');
            if (end == std::u16string_view::npos) end = lines.size();
            const std::u16string_view word = lines.substr(0, end);
            // A last line without a line break has nothing to skip after it: for "ab\ncd" the
            // second step removes min(3, 2) = 2 units, where 3 would run past the end.
            lines.remove_prefix(std::min(end + 1, lines.size()));
            if (!word.empty()) entries.emplace_back(SuggestionText::fold(word), word);
        }
        // range searches with the same codePointLess, so the two must agree. The written form
        // breaks ties, which puts equal entries side by side for std::unique.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return codePointLess(a.first, b.first) || (a.first == b.first && a.second < b.second);
        });
        // Only exact repeats go; spellings that merely fold alike all stay, since the checker may
        // know one and refuse another.
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        std::size_t total = 0;
        for (const auto& entry : entries) total += entry.second.size();
        words_.reserve(total);
        start_.reserve(entries.size() + 1);
        for (const auto& entry : entries) {
            start_.push_back(static_cast<std::uint32_t>(words_.size()));
            words_ += entry.second;
        }
        start_.push_back(static_cast<std::uint32_t>(words_.size()));
    }

    std::size_t size() const { return start_.empty() ? 0 : start_.size() - 1; }
    std::u16string_view word(std::size_t i) const {
        return std::u16string_view(words_).substr(start_[i], start_[i + 1] - start_[i]);
    }

    // The words whose folded form starts with `prefix` (folded), as a range of indices.
    std::pair<std::size_t, std::size_t> range(std::u16string_view prefix) const {
        // A word's head folded compares with the prefix as the whole folded word would.
        const auto head = [&](std::size_t i) { return SuggestionText::fold(word(i).substr(0, prefix.size())); };
        // Binary search for the first word not below the prefix; the matches follow it without a
        // gap because the words are sorted by folded form.
        std::size_t lo = 0, hi = size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (codePointLess(head(mid), prefix))
                lo = mid + 1;
            else
                hi = mid;
        }
        std::size_t end = lo, count = size();
        while (end < count && head(end) == prefix) ++end;
        return {lo, end};
    }

private:
    std::u16string words_;
    // The offset of each word in words_, closed by the end of the last: "ab" and "cde" give {0, 2,
    // 5}, so word(1) spans 2 to 5. Offsets are 32-bit, which bounds the joined text.
    std::vector<std::uint32_t> start_;
};

}  // namespace

struct SpellingCompletions::State {
    std::shared_ptr<SpellChecker> checker;
    const FrequencyDictionary* frequencies;
    // Touched on the work queue only.
    std::map<LayoutLanguage, std::unique_ptr<const WordIndex>> indexes;

    // Reached only when the frequency table leaves places free, so the costly build waits until
    // then. The returned reference stays good because no index is ever replaced or erased.
    const WordIndex& index(LayoutLanguage language) {
        auto& made = indexes[language];
        if (!made) made = std::make_unique<const WordIndex>(checker->dictionaryWords(code(language)));
        return *made;
    }

    std::vector<std::u16string> complete(std::u16string_view fragment, LayoutLanguage language) {
        std::vector<std::u16string> out;
        std::vector<std::u16string> keys;  // folded, for the duplicates
        const std::u16string key = SuggestionText::fold(fragment);
        // The checker is asked last, after the cheaper tests. A refused word leaves no key behind,
        // so another spelling with the same folded form still gets its chance.
        const auto take = [&](std::u16string_view word) {
            if (out.size() >= maximumCompletions) return;
            std::u16string folded = SuggestionText::fold(word);
            if (!folded.starts_with(key) || std::find(keys.begin(), keys.end(), folded) != keys.end()) return;
            if (!checker->knows(word, code(language))) return;
            keys.push_back(std::move(folded));
            out.emplace_back(word);
        };

        // A language without a table is served by the word index alone.
        if (const auto* table = frequencies->table(language)) {
            const auto range = table->range(key);
            std::vector<std::size_t> order(range.size());
            std::iota(order.begin(), order.end(), range.lo);
            // Equal weights fall back to the table index, because partial_sort alone would leave
            // their order open.
            const auto heavier = [table](std::size_t a, std::size_t b) {
                return table->weights[a] > table->weights[b] || (table->weights[a] == table->weights[b] && a < b);
            };
            // A short fragment continues into thousands of words, and the first few heaviest nearly
            // always hold enough that the checker knows.
            std::size_t sorted = 0;
            while (out.size() < maximumCompletions && sorted < order.size()) {
                // Batches end at 32, 128, 512 and so on: 1000 matches are sorted up to 32, 128,
                // 512 and 1000, stopping as soon as enough words are taken.
                const std::size_t next = std::min(order.size(), std::max<std::size_t>(sorted * 4, 32));
                // Everything before `sorted` is already the heaviest part in final order, so only
                // the rest competes for the next batch.
                std::partial_sort(order.begin() + static_cast<std::ptrdiff_t>(sorted),
                                  order.begin() + static_cast<std::ptrdiff_t>(next), order.end(), heavier);
                for (std::size_t i = sorted; i < next && out.size() < maximumCompletions; ++i)
                    take(table->word(order[i]));
                sorted = next;
            }
        }

        if (out.size() < maximumCompletions) {
            const WordIndex& words = index(language);
            const auto [lo, hi] = words.range(key);
            std::vector<std::size_t> order(hi - lo);
            // Ascending indices let the stable sort keep words of equal length in the index's own
            // order.
            std::iota(order.begin(), order.end(), lo);
            // The nearest completions first: of a short fragment, the shortest words.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return words.word(a).size() < words.word(b).size(); });
            for (std::size_t i : order) {
                if (out.size() >= maximumCompletions) break;
                take(words.word(i));
            }
        }
        return out;
    }
};

SpellingCompletions::SpellingCompletions(std::shared_ptr<SpellChecker> checker, const FrequencyDictionary& frequencies,
                                         std::shared_ptr<TaskQueue> workQueue, std::shared_ptr<TaskQueue> mainQueue)
    : state_(std::make_shared<State>(State{std::move(checker), &frequencies, {}})),
      workQueue_(std::move(workQueue)),
      mainQueue_(std::move(mainQueue)) {}

SpellingCompletions::~SpellingCompletions() = default;

// Walks back from the end, so "see cat" gives "cat" and a text ending in white space gives an
// empty view. The result points into `text`.
std::u16string_view SpellingCompletions::fragment(std::u16string_view text) {
    std::size_t start = text.size();
    while (start > 0) {
        std::size_t previous = start - 1;
        char32_t c = text[previous];
        const bool low = text[previous] >= 0xDC00 && text[previous] <= 0xDFFF;
        // Only a complete surrogate pair is read as one character; a lone half is judged by
        // itself. `start` moves after the test, so a pair is never split.
        if (low && previous > 0 && text[previous - 1] >= 0xD800 && text[previous - 1] <= 0xDBFF) {
            c = codePointAt(text, previous - 1);
            --previous;
        }
        if (isWhitespace(c, WhitespaceSet::whitespacesAndNewlines)) break;
        start = previous;
    }
    return text.substr(start);
}

void SpellingCompletions::request(std::u16string text, LayoutLanguage language,
                                  std::function<void(std::vector<std::u16string>)> completion) {
    const std::u16string_view typed = fragment(text);
    // The refusal goes straight to the main queue, so it can arrive before the answer to an
    // earlier request still being worked on.
    if (typed.empty() || typed.size() > maximumFragmentLength) {
        mainQueue_->post([completion = std::move(completion)] { completion({}); });
        return;
    }
    // The task owns a copy of the fragment, since `text` ends with this call, and holds its own
    // references to the state and the main queue.
    workQueue_->post([state = state_, main = mainQueue_, word = std::u16string(typed), language,
                      completion = std::move(completion)]() mutable {
        auto found = state->complete(word, language);
        main->post(
            [found = std::move(found), completion = std::move(completion)]() mutable { completion(std::move(found)); });
    });
}

}  // namespace tekstush
