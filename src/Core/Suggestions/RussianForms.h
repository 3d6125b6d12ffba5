#pragma once
// The other inflected forms of a Russian word that the frequency dictionary knows: every Russian dictionary
// word sharing a lemma with it, in the dictionary's order. The lemma of every entry is looked up once, when
// the index is built.

#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/FrequencyDictionary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tekstush {

class RussianForms {
public:
    // The table views its dictionary, which, like the morphology, must outlive this.
    RussianForms(std::optional<FrequencyDictionary::Table> table, const RussianMorphology& morphology);

    // Built from the shipped dictionary's Russian table and the shipped morphology, once, on first use.
    static const RussianForms& bundled();

    // Every dictionary word sharing a lemma with `word`, in table order, each once; empty when nothing is known.
    std::vector<std::u16string> forms(std::u16string_view word) const;

private:
    std::optional<FrequencyDictionary::Table> table_;
    const RussianMorphology& morphology_;
    // Lemma → ascending entry positions; 32-bit to keep the index small.
    std::unordered_map<std::u16string, std::vector<std::int32_t>> index_;
};

}  // namespace tekstush
