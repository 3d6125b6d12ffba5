/*
 * Pins down the two steps of the agreement check. requirement() looks back over the preceding
 * words and says what the next word must satisfy: a subject's person, number and gender, a set of
 * cases, or an adjective to match. verdict() then holds the readings of a candidate word against
 * that. The requirement tests need the shipped dictionary, while the verdict tests mostly use
 * handwritten tags, so a change in the data leaves them alone.
 */
#include "Core/Morphology/RussianAgreement.h"

#include "Core/Morphology/MorphologyFixtures.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using namespace RussianAgreement;
using P = MorphReading::PartOfSpeech;
using G = MorphReading::Gender;
using C = MorphReading::Case;
using F = MorphReading::VerbForm;

// The verdicts here turn on the tag, so the lemma is a fixed filler.
MorphReading r(std::u16string_view tag) {
    return MorphReading(u"x", tag);
}

std::optional<Requirement> after(std::vector<std::u16string> words) {
    return requirement(words, test::shippedMorphology());
}

// The last word decides, except that the listed particles and adverbs are stepped over: "дом я не"
// reaches "я" and asks for a first person singular verb. An ordinary noun ends the search, so "я
// дом" gives nothing although a pronoun stands before it.
TEST(RussianAgreementRequirement, PronounsPrepositionsAndTransparentWords) {
    const Requirement me = Subject{1, false, std::nullopt};
    const Requirement she = Subject{3, false, G::feminine};
    const Requirement inside = Cases{{C::accusative, C::prepositional}};
    EXPECT_EQ(after({u"я"}), me);
    EXPECT_EQ(after({u"Она"}), she);
    EXPECT_EQ(after({u"мы"}), (Requirement{Subject{1, true, std::nullopt}}));
    EXPECT_EQ(after({u"в"}), inside);
    EXPECT_EQ(after({u"из-за"}), (Requirement{Cases{{C::genitive}}}));
    EXPECT_EQ(after({u"между"}), (Requirement{Cases{{C::genitive, C::instrumental}}}));
    EXPECT_EQ(after({u"по"}), (Requirement{Cases{{C::dative, C::accusative, C::prepositional}}}));
    for (const auto* transparent :
         {u"не", u"тоже", u"уже", u"ещё", u"еще", u"же", u"просто", u"только", u"всё", u"все"})
        EXPECT_EQ(after({u"дом", u"я", transparent}), me) << utf8(transparent);
    EXPECT_EQ(after({u"тоже"}), std::nullopt);  // what "тоже" gives on its own: an adverb demands nothing
    EXPECT_EQ(after({u"дом", u"тоже"}), std::nullopt);
    EXPECT_EQ(after({u"я", u"дом"}), std::nullopt);
    EXPECT_EQ(after({}), std::nullopt);
}

// Punctuation after a word cuts it off from what follows, so "в," demands nothing. Opening marks
// such as « ( „ and a straight quote are ignored at the front, but a square bracket is not.
TEST(RussianAgreementRequirement, TokensMustEndInALetter) {
    const Requirement inside = Cases{{C::accusative, C::prepositional}};
    EXPECT_EQ(after({u"в,"}), std::nullopt);
    EXPECT_EQ(after({u"я."}), std::nullopt);
    EXPECT_EQ(after({u"«в"}), inside);
    EXPECT_EQ(after({u"(я"}), (Requirement{Subject{1, false, std::nullopt}}));
    EXPECT_EQ(after({u"„\"в"}), inside);
    EXPECT_EQ(after({u"[в"}), std::nullopt);
    EXPECT_EQ(after({u"123"}), std::nullopt);
    EXPECT_EQ(after({u"я", u"уже,"}), std::nullopt);
    // Stepping back over "уже" meets the comma after "я", and the result is the same as with no
    // word before it.
    EXPECT_EQ(after({u"я,", u"уже"}), after({u"уже"}));
}

TEST(RussianAgreementRequirement, DeclinableWordsButNotPronounsOrRelatives) {
    const auto blue = after({u"синего"});
    ASSERT_TRUE(blue);
    // Points into blue, which has to stay alive as long as the pointer is used.
    const auto* adjective = std::get_if<Adjective>(&*blue);
    ASSERT_TRUE(adjective);
    EXPECT_FALSE(adjective->readings.empty());
    for (const auto& reading : adjective->readings) EXPECT_EQ(reading.partOfSpeech, P::adjective);
    // Ordinals and participles decline like adjectives and give the same kind of requirement.
    EXPECT_TRUE(std::holds_alternative<Adjective>(*after({u"пятого"})));
    EXPECT_TRUE(std::holds_alternative<Adjective>(*after({u"читающая"})));
    EXPECT_EQ(after({u"который"}), std::nullopt);  // a relative pronoun
    EXPECT_EQ(after({u"какой"}), std::nullopt);
    EXPECT_EQ(after({u"его"}), std::nullopt);    // also a personal pronoun
    EXPECT_EQ(after({u"кошка"}), std::nullopt);  // no declinable reading
}

// One fitting reading is enough to agree. A genitive noun alone disagrees, but with an adverb
// reading beside it the answer is unknown, because the adverb can't be judged by case. Having no
// readings at all is unknown too.
TEST(RussianAgreementVerdict, CasesAfterAPreposition) {
    const Requirement inside = Cases{{C::accusative, C::prepositional}};
    EXPECT_EQ(verdict({r(u"NN:Fem:Sin:R"), r(u"NN:Fem:PL:R")}, inside), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"NN:Fem:Sin:R"), r(u"ADV")}, inside), Verdict::unknown);
    EXPECT_EQ(verdict({r(u"NN:Fem:Sin:R"), r(u"NN:Masc:Sin:P")}, inside), Verdict::agrees);
    EXPECT_EQ(verdict({r(u"NN:Masc")}, inside), Verdict::agrees);  // a caseless noun
    EXPECT_EQ(verdict({r(u"VB:INF")}, inside), Verdict::unknown);
    EXPECT_EQ(verdict({}, inside), Verdict::unknown);
}

// Present forms must match in person and number, and a missing number counts as a mismatch. Past
// forms carry no person, so number and gender decide: "я" leaves the gender open and accepts even
// a bare VB:Past, "она" needs a stated feminine, and "мы" needs a stated plural.
TEST(RussianAgreementVerdict, SubjectAndVerb) {
    const Requirement me = Subject{1, false, std::nullopt};
    const Requirement she = Subject{3, false, G::feminine};
    const Requirement we = Subject{1, true, std::nullopt};
    EXPECT_EQ(verdict({r(u"VB:Real:P1:Sin")}, me), Verdict::agrees);
    EXPECT_EQ(verdict({r(u"VB:Real:P3:Sin")}, me), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"VB:Real:P1")}, me), Verdict::disagrees);  // number unknown
    EXPECT_EQ(verdict({r(u"VB:Fut:P1:Sin")}, me), Verdict::agrees);
    for (const auto* past : {u"VB:Past:Masc:Sin", u"VB:Past:Fem:Sin", u"VB:Past:Neut:Sin", u"VB:Past"})
        EXPECT_EQ(verdict({r(past)}, me), Verdict::agrees) << utf8(past);
    EXPECT_EQ(verdict({r(u"VB:Past:Masc:Sin")}, she), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"VB:Past:Fem:Sin")}, she), Verdict::agrees);
    EXPECT_EQ(verdict({r(u"VB:Past:Sin")}, she), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"VB:Past:PL")}, we), Verdict::agrees);
    EXPECT_EQ(verdict({r(u"VB:Past:Masc:Sin")}, we), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"VB:Past")}, we), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"VB:IMP:Sin"), r(u"VB:INF")}, me), Verdict::unknown);
    EXPECT_EQ(verdict({r(u"VB:Real:P3:Sin"), r(u"NN:Fem:Sin:Nom")}, me), Verdict::unknown);
}

TEST(RussianAgreementVerdict, AdjectiveAndNoun) {
    auto adjective = [](std::initializer_list<const char16_t*> tags) {
        Adjective a;
        for (const auto* tag : tags) a.readings.push_back(r(tag));
        return Requirement{a};
    };
    // A noun has to fit one adjective reading in case, number and gender together. What the noun
    // leaves out counts as fitting for this singular adjective, so NN:Masc:R passes, while
    // NN:Fem:Sin:R fails on gender alone.
    const auto masculineGenitive = adjective({u"ADJ:Masc:Sin:R", u"ADJ:Neut:Sin:R"});
    EXPECT_EQ(verdict({r(u"NN:Masc:Sin:R")}, masculineGenitive), Verdict::agrees);
    EXPECT_EQ(verdict({r(u"NN:Fem:Sin:R")}, masculineGenitive), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"NN:Masc:Sin:D")}, masculineGenitive), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"NN:Masc:PL:R")}, masculineGenitive), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"NN:Masc:R")}, masculineGenitive), Verdict::agrees);  // number unknown
    EXPECT_EQ(verdict({r(u"NN:Sin:R")}, masculineGenitive), Verdict::agrees);   // gender unknown
    EXPECT_EQ(verdict({r(u"NN")}, masculineGenitive), Verdict::agrees);         // nothing known
    EXPECT_EQ(verdict({r(u"ADJ:Neut:Sin:R")}, masculineGenitive), Verdict::agrees);
    EXPECT_EQ(verdict({r(u"NN:Fem:Sin:R"), r(u"ADV")}, masculineGenitive), Verdict::unknown);

    const auto plural = adjective({u"ADJ:PL:T"});
    EXPECT_EQ(verdict({r(u"NN:Fem:PL:T")}, plural), Verdict::agrees);
    EXPECT_EQ(verdict({r(u"NN:Fem:Sin:T")}, plural), Verdict::disagrees);
    EXPECT_EQ(verdict({r(u"NN:Fem:T")}, plural), Verdict::disagrees);  // a plural adjective needs a known plural

    EXPECT_EQ(verdict({r(u"NN:Fem:Sin:T")}, adjective({u"ADJ:T"})), Verdict::agrees);         // no number or gender
    EXPECT_EQ(verdict({r(u"NN:Fem:PL:T")}, adjective({u"ADJ:Masc:T"})), Verdict::disagrees);  // counts as singular
    EXPECT_EQ(verdict({r(u"NN:Fem:Sin:T")}, adjective({u"ADJ:Sin:T"})), Verdict::agrees);

    // From the shipped dictionary.
    const auto& morphology = test::shippedMorphology();
    const auto blue = *after({u"синего"});
    EXPECT_EQ(verdict(morphology.readings(u"дома"), blue), Verdict::agrees);
    // "кошки" can be plural nominative, plural accusative or singular genitive. Only the genitive
    // shares case and number with "синего", and it is feminine, so no reading fits.
    EXPECT_EQ(verdict(morphology.readings(u"кошки"), blue), Verdict::disagrees);
}

}  // namespace
}  // namespace tekstush
