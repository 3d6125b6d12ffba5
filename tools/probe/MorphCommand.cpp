// morph WORD...: the dictionary's lemma and tag of every reading of each word.
// morph-agree WORD... CANDIDATE: what the words before the candidate demand of it, and the verdict.

#include "probe/Probe.h"

#include "Core/Foundation/Text.h"
#include "Core/Morphology/RussianAgreement.h"
#include "Core/Morphology/RussianMorphology.h"

#include <cstdio>

namespace tekstush::probe {
namespace TEKSTUSH_PROBE_FILE {

// Two commands query the bundled Russian morphology. morph looks words up in its dictionary, while
// morph-agree derives a requirement from the leading words and tests the last word's readings
// against it, with describe putting the requirement into words. Both return 2 without a message
// when there are too few arguments.
int morph(const std::vector<std::string>& args) {
    if (args.empty()) return 2;
    const auto& morphology = RussianMorphology::bundled();
    if (!morphology.dictionary()) return 1;
    for (const auto& word : args) {
        if (args.size() > 1) std::printf("%s:\n", word.c_str());
        // The lookup uses the lowercased word. A word without entries prints nothing beyond its
        // heading, which appears only when several words were given.
        for (const auto& entry : morphology.dictionary()->lookup(lowercased(utf16(word))))
            std::printf("%s %s\n", utf8(entry.lemma.value_or(u"-")).c_str(), utf8(entry.tag.value_or(u"-")).c_str());
    }
    return 0;
}

// Cases and Adjective are tried first, and std::get then takes Subject for granted: it would throw
// for a further kind of requirement, which needs its own branch before it.
std::string describe(const RussianAgreement::Requirement& requirement) {
    using namespace RussianAgreement;
    std::string text;
    if (const auto* cases = std::get_if<Cases>(&requirement)) {
        text = "cases";
        for (auto c : cases->cases) text += " " + std::string(caseNames.name(c));
    } else if (const auto* adjective = std::get_if<Adjective>(&requirement)) {
        text = "adjective with " + std::to_string(adjective->readings.size()) + " readings";
    } else {
        const auto& s = std::get<Subject>(requirement);
        text = "subject person " + std::to_string(s.person) + (s.isPlural ? " plural" : " singular") +
               (s.gender ? " " + std::string(genderNames.name(*s.gender)) : "");
    }
    return text;
}

int agree(const std::vector<std::string>& args) {
    if (args.size() < 2) return 2;
    const auto& morphology = RussianMorphology::bundled();
    std::vector<std::u16string> words;
    // Stops one short of the end: for three arguments the first two are the context and the third
    // is the candidate.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) words.push_back(utf16(args[i]));
    const auto requirement = RussianAgreement::requirement(words, morphology);
    if (!requirement) {
        std::printf("requirement: none\n");
        return 0;
    }
    const auto verdict = RussianAgreement::verdict(morphology.readings(utf16(args.back())), *requirement);
    // Indexed by the verdict's numeric value, so the order must match that of the enumeration.
    static constexpr const char* verdicts[] = {"agrees", "disagrees", "unknown"};
    std::printf("requirement: %s\nverdict: %s\n", describe(*requirement).c_str(), verdicts[static_cast<int>(verdict)]);
    return 0;
}

const Registration morphRegistration{"morph", "WORD...", "lemma and tag of every dictionary reading", morph};
const Registration agreeRegistration{"morph-agree", "WORD... CANDIDATE",
                                     "agreement of a candidate with the words before it", agree};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush::probe
