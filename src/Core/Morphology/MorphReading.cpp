/*
 * Turns a colon-separated tag into the fields of a reading. The constructor splits the tag,
 * applies every piece after the first as an attribute, and only then derives the part of speech
 * from the first piece.
 */
#include "Core/Morphology/MorphReading.h"

#include <array>
#include <utility>
#include <vector>

namespace tekstush {
namespace {

using PartOfSpeech = MorphReading::PartOfSpeech;
using Case = MorphReading::Case;

// Empty pieces are dropped, so "NN::Fem" gives "NN" and "Fem", and an empty tag gives nothing. The
// views point into tag and must not outlive it.
std::vector<std::u16string_view> pieces(std::u16string_view tag) {
    std::vector<std::u16string_view> result;
    std::size_t start = 0;
    while (start <= tag.size()) {
        const std::size_t end = std::min(tag.find(u':', start), tag.size());
        if (end > start) result.push_back(tag.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Pieces match exactly, including letter case, so "P" is a case while "P1" is a person. Unknown
// pieces are ignored, and a later piece overwrites an earlier one for the same field.
void applyAttribute(MorphReading& r, std::u16string_view piece) {
    static constexpr std::array<std::pair<std::u16string_view, Case>, 8> cases{{
        {u"Nom", Case::nominative},
        {u"R", Case::genitive},
        {u"2R", Case::genitive},
        {u"D", Case::dative},
        {u"V", Case::accusative},
        {u"T", Case::instrumental},
        {u"P", Case::prepositional},
        {u"2P", Case::prepositional},
    }};
    for (const auto& [name, c] : cases)
        if (piece == name) {
            r.grammaticalCase = c;
            return;
        }
    using G = MorphReading::Gender;
    using F = MorphReading::VerbForm;
    if (piece == u"Masc")
        r.gender = G::masculine;
    else if (piece == u"Fem")
        r.gender = G::feminine;
    else if (piece == u"Neut")
        r.gender = G::neuter;
    else if (piece == u"Sin")
        r.isPlural = false;
    else if (piece == u"PL")
        r.isPlural = true;
    else if (piece == u"P1")
        r.person = 1;
    else if (piece == u"P2")
        r.person = 2;
    else if (piece == u"P3")
        r.person = 3;
    else if (piece == u"Real")
        r.verbForm = F::present;
    else if (piece == u"Fut")
        r.verbForm = F::future;
    else if (piece == u"Past")
        r.verbForm = F::past;
    else if (piece == u"IMP")
        r.verbForm = F::imperative;
    else if (piece == u"INF")
        r.verbForm = F::infinitive;
}

PartOfSpeech partOfSpeech(std::u16string_view piece, bool hasCase) {
    if (piece == u"NN") return PartOfSpeech::noun;
    // An adjective tag without a case counts as other, so "ADJ:Sin:Neut" is not an adjective.
    if (piece == u"ADJ") return hasCase ? PartOfSpeech::adjective : PartOfSpeech::other;
    if (piece == u"PT") return PartOfSpeech::participle;
    if (piece == u"Ord") return PartOfSpeech::ordinal;
    if (piece == u"Num" || piece == u"NumC") return PartOfSpeech::numeral;
    if (piece == u"PNN") return PartOfSpeech::pronoun;
    if (piece == u"VB") return PartOfSpeech::verb;
    if (piece == u"PREP") return PartOfSpeech::preposition;
    return PartOfSpeech::other;
}

}  // namespace

MorphReading::MorphReading(std::optional<std::u16string> lemma, std::u16string_view tag) : lemma(std::move(lemma)) {
    const auto parts = pieces(tag);
    // Without a tag the lemma is kept and the part of speech stays other.
    if (parts.empty()) return;
    for (std::size_t i = 1; i < parts.size(); ++i) applyAttribute(*this, parts[i]);
    // Runs after the attributes because the "ADJ" choice depends on the case. The qualified name
    // is needed since the member partOfSpeech hides the function.
    partOfSpeech = tekstush::partOfSpeech(parts[0], grammaticalCase.has_value());
    // Participles can carry a tense too: "PT:Past:Masc:Nom" keeps its gender and case but loses
    // the past form.
    if (partOfSpeech != PartOfSpeech::verb) verbForm.reset();
}

}  // namespace tekstush
