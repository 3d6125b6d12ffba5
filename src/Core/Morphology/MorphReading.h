/*
 * Holds one reading as a plain value, together with tables that give its enumerators text names.
 * Attributes are optional, so a reading can tell a feature its tag leaves out from one the tag
 * states. Agreement checks rely on that difference, and the tables have to be kept in step with
 * the enums.
 */
#pragma once
// One grammatical reading of a Russian word form, parsed from a dictionary tag such as "NN:Fem:PL:Nom".

#include "Core/Foundation/Enum.h"

#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

struct MorphReading {
    enum class PartOfSpeech { noun, adjective, participle, ordinal, numeral, pronoun, verb, preposition, other };
    enum class Gender { masculine, feminine, neuter };
    enum class Case { nominative, genitive, dative, accusative, instrumental, prepositional };
    enum class VerbForm { present, future, past, imperative, infinitive };

    std::optional<std::u16string> lemma;
    // Stays other for an empty tag or a first piece the parser does not recognise.
    PartOfSpeech partOfSpeech = PartOfSpeech::other;
    std::optional<Gender> gender;
    // Three states: true for plural, false for singular, and empty when the tag names no number.
    // Testing only for true would merge the last two.
    std::optional<bool> isPlural;
    std::optional<Case> grammaticalCase;
    // The parser sets 1, 2 or 3.
    std::optional<int> person;
    std::optional<VerbForm> verbForm;  // only for verbs

    MorphReading() = default;
    MorphReading(std::optional<std::u16string> lemma, std::u16string_view tag);

    // The lemma takes part in the comparison, so two readings with the same grammar but different
    // lemmas are unequal.
    bool operator==(const MorphReading&) const = default;
};

// The size argument equals the number of rows, here and in the tables below. A new enumerator
// needs a row and a larger count.
inline constexpr EnumNames<MorphReading::PartOfSpeech, 9> partOfSpeechNames{{{
    {MorphReading::PartOfSpeech::noun, "noun"},
    {MorphReading::PartOfSpeech::adjective, "adjective"},
    {MorphReading::PartOfSpeech::participle, "participle"},
    {MorphReading::PartOfSpeech::ordinal, "ordinal"},
    {MorphReading::PartOfSpeech::numeral, "numeral"},
    {MorphReading::PartOfSpeech::pronoun, "pronoun"},
    {MorphReading::PartOfSpeech::verb, "verb"},
    {MorphReading::PartOfSpeech::preposition, "preposition"},
    {MorphReading::PartOfSpeech::other, "other"},
}}};
inline constexpr EnumNames<MorphReading::Gender, 3> genderNames{{{
    {MorphReading::Gender::masculine, "masculine"},
    {MorphReading::Gender::feminine, "feminine"},
    {MorphReading::Gender::neuter, "neuter"},
}}};
inline constexpr EnumNames<MorphReading::Case, 6> caseNames{{{
    {MorphReading::Case::nominative, "nominative"},
    {MorphReading::Case::genitive, "genitive"},
    {MorphReading::Case::dative, "dative"},
    {MorphReading::Case::accusative, "accusative"},
    {MorphReading::Case::instrumental, "instrumental"},
    {MorphReading::Case::prepositional, "prepositional"},
}}};
inline constexpr EnumNames<MorphReading::VerbForm, 5> verbFormNames{{{
    {MorphReading::VerbForm::present, "present"},
    {MorphReading::VerbForm::future, "future"},
    {MorphReading::VerbForm::past, "past"},
    {MorphReading::VerbForm::imperative, "imperative"},
    {MorphReading::VerbForm::infinitive, "infinitive"},
}}};

}  // namespace tekstush
