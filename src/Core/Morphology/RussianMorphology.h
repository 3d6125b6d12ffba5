#pragma once
// Grammatical readings of Russian word forms from the shipped RussianMorphology.dict / .info. Without
// the resource every word simply has no readings.

#include "Core/Morphology/MorfologikDictionary.h"
#include "Core/Morphology/MorphReading.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tekstush {

class RussianMorphology {
public:
    static constexpr std::string_view resourceName = "RussianMorphology";

    explicit RussianMorphology(std::optional<MorfologikDictionary> dictionary = std::nullopt)
        : dictionary_(std::move(dictionary)) {}

    // Opens RussianMorphology.dict / .info in `folder`; on failure logs one error line and has no dictionary.
    static RussianMorphology open(const std::filesystem::path& folder);

    // The shared instance, opened from the program's resources on first use (once, on any thread).
    static const RussianMorphology& bundled();

    std::vector<MorphReading> readings(std::u16string_view word) const;

    const std::optional<MorfologikDictionary>& dictionary() const { return dictionary_; }

private:
    std::optional<MorfologikDictionary> dictionary_;
};

}  // namespace tekstush
