/*
 * Follows a dictionary entry on its way to a MorphReading in three layers: parsing a tag into
 * fields, turning the entries of a word into readings, and the contents of the shipped dictionary.
 * The first two use handwritten tags, a small fixture and a folder that doesn't exist, so they
 * hold whatever the shipped data says. The last mostly compares raw entries as "lemma tag" text,
 * which makes it sensitive to the order of pieces within a tag.
 */
#include "Core/Morphology/RussianMorphology.h"

#include "Core/Foundation/Log.h"
#include "Core/Morphology/MorphologyFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tekstush {
namespace {

using P = MorphReading::PartOfSpeech;
using G = MorphReading::Gender;
using C = MorphReading::Case;
using F = MorphReading::VerbForm;

// Fills the fields one by one instead of parsing, so the expected values don't depend on the
// constructor under test. An empty optional stands for a property that the tag doesn't state.
MorphReading reading(P pos, std::optional<G> gender, std::optional<bool> plural, std::optional<C> grammaticalCase,
                     std::optional<int> person = std::nullopt, std::optional<F> form = std::nullopt,
                     std::optional<std::u16string> lemma = u"x") {
    MorphReading r;
    r.lemma = std::move(lemma);
    r.partOfSpeech = pos;
    r.gender = gender;
    r.isPlural = plural;
    r.grammaticalCase = grammaticalCase;
    r.person = person;
    r.verbForm = form;
    return r;
}

// The first piece gives the part of speech and the later ones fill the fields, so "Masc:NN" is
// neither masculine nor a noun. An empty piece is passed over, as in NN:2R::PL. ADJ without a case
// comes out as other, though ADJ:Short:Fem:Sin keeps its gender and number. A tense on a noun is
// ignored, which leaves NN:Real without a verb form.
TEST(MorphReading, ParsesTheTagVocabulary) {
    const struct {
        std::u16string tag;
        MorphReading expected;
    } cases[] = {
        {u"ADJ:Masc:Sin:Nom", reading(P::adjective, G::masculine, false, C::nominative)},
        {u"ADJ", reading(P::other, {}, {}, {})},
        {u"ADJ:Short:Fem:Sin", reading(P::other, G::feminine, false, {})},
        {u"VB:Real:P1:Sin", reading(P::verb, {}, false, {}, 1, F::present)},
        {u"NN:Real", reading(P::noun, {}, {}, {})},
        {u"NN:Nom:T", reading(P::noun, {}, {}, C::instrumental)},  // the later case wins
        {u"NN:2R::PL", reading(P::noun, {}, true, C::genitive)},
        {u"PT:Neut:2P", reading(P::participle, G::neuter, {}, C::prepositional)},
        {u"Ord:D", reading(P::ordinal, {}, {}, C::dative)},
        {u"Num:V", reading(P::numeral, {}, {}, C::accusative)},
        {u"NumC:R", reading(P::numeral, {}, {}, C::genitive)},
        {u"PNN:P3:Fem", reading(P::pronoun, G::feminine, {}, {}, 3)},
        {u"VB:Fut:P2:PL", reading(P::verb, {}, true, {}, 2, F::future)},
        {u"VB:Past:Masc:Sin", reading(P::verb, G::masculine, false, {}, {}, F::past)},
        {u"VB:IMP", reading(P::verb, {}, {}, {}, {}, F::imperative)},
        {u"VB:INF", reading(P::verb, {}, {}, {}, {}, F::infinitive)},
        {u"PREP", reading(P::preposition, {}, {}, {})},
        {u"Masc:NN", reading(P::other, {}, {}, {})},  // the first piece is always the part of speech
        {u"nn:masc", reading(P::other, {}, {}, {})},  // pieces compare with their letter case
        {u"ADV", reading(P::other, {}, {}, {})},
        {u"", reading(P::other, {}, {}, {})},
        {u":::", reading(P::other, {}, {}, {})},
    };
    for (const auto& c : cases) EXPECT_EQ(MorphReading(u"x", c.tag), c.expected) << utf8(c.tag);
    EXPECT_EQ(MorphReading(std::nullopt, u"NN").lemma, std::nullopt);
}

TEST(RussianMorphology, WithoutTheResourceEveryWordHasNoReadingsAndOneLineIsLogged) {
    auto sink = std::make_shared<CapturingLogSink>();
    // The sink is global and has to be in place before open(), because it is open() that logs the
    // missing file.
    setLogSink(sink);
    const auto morphology = RussianMorphology::open(std::string(TEKSTUSH_FIXTURES_DIR) + "/no-such-folder");
    // Put back before the first check, so a failing ASSERT can't leave later tests writing into
    // the capturing sink.
    setLogSink(std::make_shared<StderrLogSink>());
    EXPECT_FALSE(morphology.dictionary());
    EXPECT_TRUE(morphology.readings(u"кошки").empty());
    EXPECT_TRUE(morphology.readings(u"").empty());
    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "suggestions");
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].message,
              "RussianMorphology.dict is unavailable: The file “RussianMorphology.dict” couldn’t be opened because "
              "there is no such file.");
}

TEST(RussianMorphology, SkipsEntriesWithoutATag) {
    auto dictionary = MorfologikDictionary::open(std::string(TEKSTUSH_FIXTURES_DIR) + "/Morphology", "small");
    ASSERT_TRUE(dictionary);
    const RussianMorphology morphology(std::move(*dictionary));
    EXPECT_TRUE(morphology.readings(u"нет").empty());
    // A missing lemma is kept as an absent value, whereas an entry without a tag is dropped: every
    // field but the lemma comes from the tag.
    EXPECT_EQ(morphology.readings(u"Оно"), (std::vector{MorphReading(std::nullopt, u"PNN:Neut:Sin:Nom")}));
    EXPECT_EQ(morphology.readings(u"КОТ"), (std::vector{MorphReading(u"кот", u"NN:Masc:Sin:Nom")}));
}

// Raw dictionary entries as text, with "-" for a missing part. Sorting frees the comparisons from
// the order of lookup, and duplicates stay visible. The shipped dictionary must have opened.
std::vector<std::string> entries(std::u16string_view word) {
    std::vector<std::string> out;
    for (const auto& e : test::shippedMorphology().dictionary()->lookup(word))
        out.push_back(utf8(e.lemma.value_or(u"-")) + " " + utf8(e.tag.value_or(u"-")));
    std::sort(out.begin(), out.end());
    return out;
}

bool has(std::u16string_view word, const std::string& entry) {
    const auto all = entries(word);
    return std::find(all.begin(), all.end(), entry) != all.end();
}

TEST(ShippedMorphology, OpensAndAnswersTheFamiliarWords) {
    const auto& morphology = test::shippedMorphology();
    ASSERT_TRUE(morphology.dictionary());
    EXPECT_EQ(morphology.dictionary()->metadata().encoding, "windows-1251");
    // This is the complete list, so an extra or a lost reading fails here, while has() below asks
    // for one entry and ignores the rest.
    EXPECT_EQ(entries(u"кошки"),
              (std::vector<std::string>{"кошка NN:Fem:PL:Nom", "кошка NN:Fem:PL:V", "кошка NN:Fem:Sin:R"}));
    EXPECT_TRUE(has(u"люди", "человек NN:Masc:PL:Nom"));
    EXPECT_TRUE(has(u"иду", "идти VB:Real:Sin:P1"));
    EXPECT_TRUE(has(u"шла", "идти VB:Past:Fem:Sin"));
    EXPECT_TRUE(has(u"шли", "идти VB:Past:PL"));
    EXPECT_TRUE(has(u"сделаем", "сделать VB:Fut:PL:P1"));
    EXPECT_TRUE(has(u"читать", "читать VB:INF"));
    EXPECT_TRUE(has(u"синего", "синий ADJ:Masc:Sin:R"));
    EXPECT_TRUE(has(u"в", "в PREP"));
    EXPECT_TRUE(has(u"она", "она PNN:Fem:Sin:Nom:P3"));
    EXPECT_TRUE(has(u"читающая", "читать PT:Fem:Sin:Nom"));
    EXPECT_TRUE(has(u"двое", "двое NumC:Nom"));
    EXPECT_TRUE(has(u"пять", "пять Num:Nom"));
}

TEST(ShippedMorphology, KeepsTheDataDecisions) {
    // Ordinals keep their own lemma; proper names are capitalised; every ё form has an е twin.
    EXPECT_TRUE(has(u"пятого", "пятый Ord:Masc:Sin:R"));
    EXPECT_FALSE(has(u"пятого", "пять Ord:Masc:Sin:R"));
    EXPECT_TRUE(has(u"москве", "Москва NN:Fem:Sin:P"));
    EXPECT_TRUE(has(u"ивана", "Иван NN:Masc:Sin:R"));
    EXPECT_TRUE(has(u"ссср", "СССР NN:Masc:Sin:Nom"));
    // Both spellings lead to the same entries, and the lemma keeps its ё: "елки" still answers
    // with "ёлка".
    EXPECT_EQ(entries(u"ёлки"), entries(u"елки"));
    EXPECT_TRUE(has(u"елки", "ёлка NN:Fem:Sin:R"));
    EXPECT_TRUE(has(u"шел", "идти VB:Past:Masc:Sin"));
    EXPECT_TRUE(entries(u"ёлкиъ").empty());
    EXPECT_TRUE(entries(u"cat").empty());
}

TEST(ShippedMorphology, ReadingsIgnoreLetterCase) {
    const auto& morphology = test::shippedMorphology();
    const auto lower = morphology.readings(u"кошки");
    // Without this, three empty lists would compare equal, and front() needs an element.
    ASSERT_FALSE(lower.empty());
    EXPECT_EQ(morphology.readings(u"Кошки"), lower);
    EXPECT_EQ(morphology.readings(u"КОШКИ"), lower);
    EXPECT_EQ(lower.front().partOfSpeech, P::noun);
    EXPECT_EQ(lower.front().gender, G::feminine);
}

}  // namespace
}  // namespace tekstush
