/*
 * Exercises the rules for typical Russian typing slips: endings after digits, missing hyphens in
 * pronouns, не written together with a verb, and a missing space after a mark. These functions
 * return the corrected text, or nothing when the input should stay. Dictionary and lemma lookups
 * are passed in as functions, so small sets in the tests decide what counts as known. The
 * participle test bears on the negation rule, because a participle may keep its не.
 */
#include "Core/Autocorrect/RussianTyping.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tekstush {
namespace {

using Maybe = std::optional<std::u16string>;

// The result is the hyphen and the shortened ending without the digits, in small letters even when
// ИЙ was typed. An ending outside the table, such as ух, gives nothing, and so does an empty
// digits part.
TEST(RussianTyping, OrdinalEndings) {
    const struct {
        std::u16string digits, ending;
        Maybe expected;
    } cases[] = {
        {u"5", u"ый", u"-й"},         {u"5", u"ИЙ", u"-й"},       {u"10", u"ти", u"-ти"}, {u"3", u"его", u"-го"},
        {u"12", u"ыми", u"-ми"},      {u"1", u"ая", u"-я"},       {u"7", u"ые", u"-е"},   {u"2", u"ух", std::nullopt},
        {u"5-", u"ый", std::nullopt},  // 5-ый: the hyphen is in the digits part
        {u"5", u"abc", std::nullopt}, {u"", u"ый", std::nullopt}, {u"٣", u"й", u"-й"},  // any number character
    };
    for (const auto& c : cases)
        EXPECT_EQ(RussianTyping::ordinal(c.digits, c.ending), c.expected) << utf8(c.digits + c.ending);
}

TEST(RussianTyping, EveryTypedOrdinalEnding) {
    // Maps the written ending to the typed forms that lead to it, the short ending itself
    // included.
    const std::map<std::u16string, std::set<std::u16string>> table{
        {u"й", {u"й", u"ый", u"ий", u"ой"}},        {u"я", {u"я", u"ая", u"яя"}},
        {u"е", {u"е", u"ое", u"ее", u"ые", u"ие"}}, {u"х", {u"х", u"ых", u"их"}},
        {u"м", {u"м", u"ым", u"им", u"ом", u"ем"}}, {u"го", {u"го", u"ого", u"его"}},
        {u"му", {u"му", u"ому", u"ему"}},           {u"ю", {u"ю", u"ую", u"юю"}},
        {u"ми", {u"ми", u"ыми", u"ими"}},           {u"ти", {u"ти"}},
    };
    std::size_t rows = 0;
    for (const auto& [written, typed] : table)
        for (const auto& ending : typed) {
            EXPECT_EQ(RussianTyping::ordinal(u"21", ending), u"-" + written) << utf8(ending);
            ++rows;
        }
    // Guards the table in this test against lost rows: 4+3+5+3+5+3+3+3+3+1 is 33. An extra ending
    // accepted by the code would not show here.
    EXPECT_EQ(rows, 33u);
}

// Order and partner both matter: то follows a question word and кое precedes one, so "то кто" and
// "кое то" stay apart. бы is no such particle, and "что бы" is left alone.
TEST(RussianTyping, HyphenatedParticlesAndPrefixes) {
    const struct {
        std::u16string previous, word;
        Maybe expected;
    } pairs[] = {
        {u"кто", u"то", u"кто-то"},     {u"кое", u"как", u"кое-как"},           {u"где", u"то", u"где-то"},
        {u"что", u"бы", std::nullopt},  {u"Когда", u"нибудь", u"Когда-нибудь"}, {u"чьё", u"либо", u"чьё-либо"},
        {u"кой", u"куда", u"кой-куда"}, {u"то", u"кто", std::nullopt},          {u"кое", u"то", std::nullopt},
    };
    for (const auto& c : pairs)
        EXPECT_EQ(RussianTyping::hyphenated(c.previous, c.word), c.expected) << utf8(c.previous + u" " + c.word);

    // A merged word has to be cut at the right place. коекто also ends in то, but коек is no
    // question word, so the prefix кое is what splits it. тото and зато end in то as well and stay
    // whole, because то and за cannot carry the particle.
    const struct {
        std::u16string merged;
        Maybe expected;
    } merged[] = {
        {u"ктото", u"кто-то"},
        {u"когданибудь", u"когда-нибудь"},
        {u"коекак", u"кое-как"},
        {u"Ктото", u"Кто-то"},
        {u"КТОЛИБО", u"КТО-ЛИБО"},
        {u"коекого", u"кое-кого"},
        {u"чтото", u"что-то"},
        {u"кто", std::nullopt},
        {u"тото", std::nullopt},
        {u"коекто", u"кое-кто"},
        {u"какаянибудь", u"какая-нибудь"},
        {u"зато", std::nullopt},
    };
    for (const auto& c : merged) EXPECT_EQ(RussianTyping::hyphenated(c.merged), c.expected) << utf8(c.merged);
}

// The ending alone is ambiguous, since ую closes both читающую and рисую. The stem before the
// ending and, where there is one, the lemma settle it: горящую with гореть is a participle, рисую
// with рисовать is a verb.
TEST(RussianTyping, ParticipleForms) {
    const struct {
        std::u16string word;
        Maybe lemma;
        bool expected;
    } cases[] = {
        {u"работающий", std::nullopt, true}, {u"сделанный", std::nullopt, true},
        {u"читаемый", std::nullopt, true},   {u"бегущим", std::nullopt, true},   // active participle before "им"
        {u"знаим", std::nullopt, false},     {u"моющийся", std::nullopt, true},  // reflexive ending dropped first
        {u"читающую", std::nullopt, true},   {u"рисую", u"рисовать", false},     // a verb of -овать
        {u"рисую", std::nullopt, false},     {u"горящую", u"гореть", true},
        {u"знаю", u"знать", false},          {u"ый", std::nullopt, false},  // no stem before the ending
    };
    for (const auto& c : cases)
        EXPECT_EQ(RussianTyping::looksLikeParticiple(c.word, c.lemma), c.expected) << utf8(c.word);
}

// Splits off не when the rest is a known word that looks like a verb. A lemma points to a verb,
// and a past tense passes without one.
TEST(RussianTyping, SeparatedNegation) {
    // Several rests are listed as known on purpose. With льзя, доделал, ел and красивый in the
    // set, the refusals of their не forms must come from the intended rule and not from an unknown
    // rest.
    const std::set<std::u16string> known{u"знаю", u"знал",       u"ЗНАЮ",     u"доделал", u"нельзя",
                                         u"льзя", u"работающий", u"неважно",  u"важно",   u"ел",
                                         u"могу", u"хочется",    u"красивый", u"бежал",   u"делает"};
    // знал and бежал have no lemma here, to exercise the past-tense path. The lemma of важно is a
    // noun, and ЗНАЮ has no entry in capitals, yet НЕЗНАЮ must still be split.
    const std::map<std::u16string, std::u16string> lemmas{{u"знаю", u"знать"},     {u"работающий", u"работать"},
                                                          {u"могу", u"мочь"},      {u"хочется", u"хотеться"},
                                                          {u"важно", u"важность"}, {u"делает", u"делать"}};
    const auto isWord = [&](std::u16string_view w) { return known.contains(std::u16string(w)); };
    const auto lemma = [&](std::u16string_view w) -> Maybe {
        const auto it = lemmas.find(std::u16string(w));
        return it == lemmas.end() ? std::nullopt : Maybe(it->second);
    };
    const struct {
        std::u16string word;
        Maybe expected;
    } cases[] = {
        {u"незнаю", u"не знаю"},         {u"НЕЗНАЮ", u"НЕ ЗНАЮ"},
        {u"Немогу", u"Не могу"},         {u"нехочется", u"не хочется"},
        {u"неделает", u"не делает"},     {u"незнал", u"не знал"},       // no lemma: a past tense
        {u"небежал", u"не бежал"},       {u"недоделал", std::nullopt},  // "недо" is a prefix of its own
        {u"нельзя", std::nullopt},                                      // a known word
        {u"неработающий", std::nullopt},                                // a participle keeps its "не"
        {u"неважно", std::nullopt},      {u"неел", std::nullopt},       // a rest of two letters
        {u"некрасивый", std::nullopt},                                  // no lemma, an adjective ending
        {u"нефывап", std::nullopt},                                     // the rest is unknown
        {u"знаю", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RussianTyping::separatedNegation(c.word, isWord, lemma), c.expected) << utf8(c.word);
}

// One mark between two known words of the text's own alphabet gets a space after it. A full stop
// also needs a capital after it, since слово.слово could be a name; a comma or an ellipsis does
// not.
TEST(PunctuationSpacing, MissingSpaceAfterAMark) {
    const std::set<std::u16string> known{u"слово", u"Слово", u"word", u"Word"};
    // The language argument is ignored, so word is known in a Russian text too. The refusal of
    // "слово,word" therefore has to come from the alphabet check and not from this lookup.
    const auto isWord = [&](std::u16string_view w, LayoutLanguage) { return known.contains(std::u16string(w)); };
    const struct {
        std::u16string text;
        LayoutLanguage language;
        Maybe expected;
    } cases[] = {
        {u"слово,слово", LayoutLanguage::russian, u"слово, слово"},
        {u"слово.слово", LayoutLanguage::russian, std::nullopt},  // lower case after a full stop
        {u"слово.Слово", LayoutLanguage::russian, u"слово. Слово"},
        {u"слово…слово", LayoutLanguage::russian, u"слово… слово"},
        {u"слово!Слово", LayoutLanguage::russian, u"слово! Слово"},
        {u"word;word", LayoutLanguage::english, u"word; word"},
        {u"a,b", LayoutLanguage::english, std::nullopt},
        {u"слово,слово,слово", LayoutLanguage::russian, std::nullopt},  // two marks
        {u"слово,сло", LayoutLanguage::russian, std::nullopt},          // an unknown word
        {u"слово,word", LayoutLanguage::russian, std::nullopt},         // another alphabet
        {u"слово слово", LayoutLanguage::russian, std::nullopt},
        {u"слово,", LayoutLanguage::russian, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PunctuationSpacing::missingSpace(c.text, c.language, isWord), c.expected) << utf8(c.text);
}

TEST(PunctuationSpacing, Marks) {
    for (std::u16string_view mark : {u",", u".", u";", u":", u"!", u"?", u"…"})
        EXPECT_TRUE(PunctuationSpacing::isMark(mark));
    // A mark is exactly one character: the single ellipsis character counts, while two full stops
    // and an empty string do not.
    for (std::u16string_view other : {u"-", u"a", u"..", u"", u"»"}) EXPECT_FALSE(PunctuationSpacing::isMark(other));
}

}  // namespace
}  // namespace tekstush
