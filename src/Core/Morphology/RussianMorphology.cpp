/*
 * Opens a Morfologik dictionary and turns each lookup of a lowercased word into a list of
 * readings, one per tagged entry.
 */
#include "Core/Morphology/RussianMorphology.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Resources.h"
#include "Core/Foundation/Text.h"

namespace tekstush {

RussianMorphology RussianMorphology::open(const std::filesystem::path& folder) {
    auto dictionary = MorfologikDictionary::open(folder, resourceName);
    if (!dictionary) {
        Log::suggestions.error("RussianMorphology.dict is unavailable: {}",
                               MorfologikDictionary::describe(dictionary.error()));
        return RussianMorphology();
    }
    return RussianMorphology(std::move(*dictionary));
}

const RussianMorphology& RussianMorphology::bundled() {
    static const auto& instance = keptForTheRun(open(resourcesFolder()));
    return instance;
}

std::vector<MorphReading> RussianMorphology::readings(std::u16string_view word) const {
    std::vector<MorphReading> result;
    if (!dictionary_) return result;
    for (auto& entry : dictionary_->lookup(lowercased(word))) {
        // An entry without a tag says nothing about grammar, so it is left out. A word that is in
        // the dictionary can therefore still give an empty list, just like an unknown word.
        if (!entry.tag) continue;
        result.emplace_back(std::move(entry.lemma), *entry.tag);
    }
    return result;
}

}  // namespace tekstush
