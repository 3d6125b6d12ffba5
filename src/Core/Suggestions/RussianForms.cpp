/*
 * Finds the dictionary words that share a lemma with a given word. The constructor turns the table
 * round into a map from lemma to entry positions, and forms() joins the lists for the word's
 * lemmas and reads the words back from the table.
 */
#include "Core/Suggestions/RussianForms.h"

#include "Core/Foundation/Resources.h"

#include <algorithm>
#include <limits>

namespace tekstush {
namespace {

// Several readings of a word can share a lemma; keeping each once stops the index from listing a
// position twice under it.
std::vector<std::u16string> lemmas(const RussianMorphology& morphology, std::u16string_view word) {
    std::vector<std::u16string> result;
    for (auto& reading : morphology.readings(word))
        if (reading.lemma && std::find(result.begin(), result.end(), *reading.lemma) == result.end())
            result.push_back(std::move(*reading.lemma));
    return result;
}

}  // namespace

RussianForms::RussianForms(std::optional<FrequencyDictionary::Table> table, const RussianMorphology& morphology)
    : table_(std::move(table)), morphology_(morphology) {
    // With the index left empty, forms() returns nothing.
    if (!table_ || !morphology_.dictionary()) return;
    const std::size_t count =
        std::min<std::size_t>(table_->size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    for (std::size_t i = 0; i < count; ++i)
        for (auto& lemma : lemmas(morphology_, table_->key(i)))
            index_[std::move(lemma)].push_back(static_cast<std::int32_t>(i));
}

const RussianForms& RussianForms::bundled() {
    static const auto& instance = keptForTheRun([] {
        const auto* table = FrequencyDictionary::bundled().table(LayoutLanguage::russian);
        return RussianForms(table ? std::optional(*table) : std::nullopt, RussianMorphology::bundled());
    }());
    return instance;
}

std::vector<std::u16string> RussianForms::forms(std::u16string_view word) const {
    if (!table_) return {};
    std::vector<std::int32_t> positions;
    for (const auto& lemma : lemmas(morphology_, word))
        if (const auto found = index_.find(lemma); found != index_.end())
            positions.insert(positions.end(), found->second.begin(), found->second.end());
    // Two lemmas can lead to the same entry: lists 2, 7 and 2, 5 become 2, 5, 7, which is also
    // table order. unique() drops only neighbours, so the sort must come first.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<std::u16string> words;
    words.reserve(positions.size());
    for (const auto position : positions)
        words.push_back(std::u16string(table_->word(static_cast<std::size_t>(position))));
    return words;
}

}  // namespace tekstush
