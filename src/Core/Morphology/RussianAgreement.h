#pragma once
// Whether a candidate next word fits the Russian words typed before it: the case a preposition governs,
// agreement with an adjective, or a verb form that agrees with a personal-pronoun subject.

#include "Core/Morphology/MorphReading.h"

#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tekstush {

class RussianMorphology;

namespace RussianAgreement {

// After a preposition: the cases it governs.
struct Cases {
    std::set<MorphReading::Case> cases;
    bool operator==(const Cases&) const = default;
};
// After a declinable word: its readings.
struct Adjective {
    std::vector<MorphReading> readings;
    bool operator==(const Adjective&) const = default;
};
// After a personal pronoun.
struct Subject {
    int person;
    bool isPlural;
    std::optional<MorphReading::Gender> gender;
    bool operator==(const Subject&) const = default;
};
using Requirement = std::variant<Cases, Adjective, Subject>;

enum class Verdict { agrees, disagrees, unknown };

// `words` are the typed tokens before the candidate, oldest first.
std::optional<Requirement> requirement(std::span<const std::u16string> words, const RussianMorphology& morphology);
Verdict verdict(const std::vector<MorphReading>& readings, const Requirement& requirement);

}  // namespace RussianAgreement
}  // namespace tekstush
