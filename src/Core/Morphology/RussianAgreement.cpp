/*
 * Works out what the preceding words demand of the next word, and judges that word's readings
 * against the demand. requirement looks at the last word, or at the one before it when the last is
 * a particle or adverb, and yields a Subject, a set of Cases or an Adjective. verdict takes that
 * result with the readings of the following word, and answers unknown wherever the evidence is
 * mixed.
 */
#include "Core/Morphology/RussianAgreement.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/WordFunctions.h"
#include "Core/Morphology/RussianMorphology.h"

#include <algorithm>
#include <map>
#include <memory>

namespace tekstush::RussianAgreement {
namespace {

using Case = MorphReading::Case;
using PartOfSpeech = MorphReading::PartOfSpeech;
using VerbForm = MorphReading::VerbForm;

// Maps a pronoun to person, plural flag and gender. Gender is empty where the pronoun does not fix
// it, so "я" accepts a past verb of either gender. Keys are lower case because plainWord
// lower-cases what is looked up.
const std::map<std::u16string, Subject>& subjects() {
    using G = MorphReading::Gender;
    static const std::map<std::u16string, Subject> table{
        {u"я", {1, false, std::nullopt}},  {u"ты", {2, false, std::nullopt}}, {u"он", {3, false, G::masculine}},
        {u"она", {3, false, G::feminine}}, {u"оно", {3, false, G::neuter}},   {u"мы", {1, true, std::nullopt}},
        {u"вы", {2, true, std::nullopt}},  {u"они", {3, true, std::nullopt}},
    };
    return table;
}

// Words that may stand between a subject and its verb, as "не" does in "я не знаю".
bool isTransparent(std::u16string_view word) {
    static constexpr std::u16string_view words[] = {u"не", u"тоже",   u"уже",    u"ещё", u"еще",
                                                    u"же", u"просто", u"только", u"всё", u"все"};
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

bool isRelativePronoun(std::u16string_view lemma) {
    static constexpr std::u16string_view lemmas[] = {u"который", u"какой", u"чей", u"каков", u"сколько", u"столько"};
    return std::find(std::begin(lemmas), std::end(lemmas), lemma) != std::end(lemmas);
}

// Lists every case a preposition can take, so "в" allows both accusative and prepositional. The
// table is built once, on first use.
const std::map<std::u16string, std::set<Case>>& government() {
    static const std::map<std::u16string, std::set<Case>> table = [] {
        const std::pair<std::set<Case>, std::vector<std::u16string>> groups[] = {
            {{Case::genitive},
             {u"для",     u"без",    u"до",    u"из",     u"изо",        u"от",     u"ото",     u"у",      u"около",
              u"возле",   u"после",  u"из-за", u"из-под", u"кроме",      u"вместо", u"среди",   u"против", u"мимо",
              u"вокруг",  u"ради",   u"вдоль", u"внутри", u"вне",        u"вроде",  u"насчёт",  u"насчет", u"напротив",
              u"посреди", u"помимо", u"сверх", u"свыше",  u"вследствие", u"ввиду",  u"накануне"}},
            {{Case::accusative, Case::prepositional}, {u"в", u"во", u"на", u"о", u"об", u"обо"}},
            {{Case::genitive, Case::instrumental}, {u"с", u"со", u"между"}},
            {{Case::dative}, {u"к", u"ко", u"благодаря", u"согласно", u"навстречу", u"вопреки"}},
            {{Case::dative, Case::accusative, Case::prepositional}, {u"по"}},
            {{Case::accusative, Case::instrumental}, {u"за", u"под", u"подо"}},
            {{Case::instrumental}, {u"над", u"перед", u"передо"}},
            {{Case::prepositional}, {u"при"}},
            {{Case::accusative}, {u"про", u"через", u"сквозь"}},
        };
        std::map<std::u16string, std::set<Case>> result;
        // With emplace the first group wins if a word is listed twice, so a preposition with
        // several cases belongs in one group with all of them.
        for (const auto& [cases, words] : groups)
            for (const auto& word : words) result.emplace(word, cases);
        return result;
    }();
    return table;
}

// The lower-cased letter core of a token that may serve as context: nothing may follow its last letter,
// and only opening brackets and quotes may precede its first.
std::optional<std::u16string> plainWord(std::u16string_view token) {
    const auto parts = WordCorrector::split(token);
    if (parts.core.empty() || !parts.suffix.empty()) return std::nullopt;
    static constexpr std::u16string_view openers = u"(«\"„“'";
    for (char16_t c : parts.prefix)
        if (openers.find(c) == std::u16string_view::npos) return std::nullopt;
    return lowercased(parts.core);
}

bool hasCase(const MorphReading& r) {
    return r.grammaticalCase.has_value();
}

// Nouns are left out: these are the readings that can act as a modifier and constrain the word
// after them.
bool isDeclinable(const MorphReading& r) {
    return hasCase(r) && (r.partOfSpeech == PartOfSpeech::adjective || r.partOfSpeech == PartOfSpeech::participle ||
                          r.partOfSpeech == PartOfSpeech::ordinal);
}

// A feature missing on either side generally does not count against the pair; only known features
// can clash.
bool agreesWithAdjective(const MorphReading& a, const MorphReading& w) {
    if (a.grammaticalCase && w.grammaticalCase && a.grammaticalCase != w.grammaticalCase) return false;
    if (!a.isPlural && !a.gender) return true;
    // An adjective with a gender but no number is taken as singular.
    const bool aPlural = a.isPlural.value_or(false);
    if (!w.isPlural) {
        if (!w.gender) return true;
        // A word with a gender but no number is treated as singular, so a plural adjective rejects
        // it.
        if (aPlural) return false;
        if (!a.gender) return true;
    } else {
        if (aPlural != *w.isPlural) return false;
        // Gender is compared in the singular only: a plural adjective fits a plural noun of any
        // gender.
        if (aPlural || !a.gender) return true;
    }
    return !w.gender || w.gender == a.gender;
}

// Past forms are matched by number and gender, present and future forms by person and number.
// After "она" a masculine past fails, while after "я" it passes.
bool agreesWithSubject(const MorphReading& v, const Subject& s) {
    if (v.verbForm == VerbForm::past) {
        if (!v.isPlural) {
            if (s.isPlural) return false;
        } else if (*v.isPlural || s.isPlural) {
            return *v.isPlural == s.isPlural;
        }
        // Both sides are singular here, or the verb names no number. A subject with a known gender
        // needs a verb that states the same one.
        return !s.gender || (v.gender && v.gender == s.gender);
    }
    // Missing features do not pass here: a verb reading without a person or number never equals a
    // subject from the table.
    return v.person == s.person && v.isPlural == s.isPlural;
}

}  // namespace

std::optional<Requirement> requirement(std::span<const std::u16string> words, const RussianMorphology& morphology) {
    if (words.empty()) return std::nullopt;
    const auto last = plainWord(words.back());
    if (!last) return std::nullopt;
    // Only one such word is skipped: "я не" yields the subject "я", but in "я уже не" the word
    // before "не" is "уже", so no subject is found. The last word is then judged on its own.
    if (isTransparent(*last) && words.size() >= 2) {
        if (const auto previous = plainWord(words[words.size() - 2])) {
            if (auto found = subjects().find(*previous); found != subjects().end()) return found->second;
        }
    }
    if (auto found = subjects().find(*last); found != subjects().end()) return found->second;
    // Pronouns and prepositions are settled from the tables before the dictionary is consulted.
    if (auto found = government().find(*last); found != government().end()) return Cases{found->second};

    const auto readings = morphology.readings(*last);
    Adjective adjective;
    std::copy_if(readings.begin(), readings.end(), std::back_inserter(adjective.readings), isDeclinable);
    if (adjective.readings.empty()) return std::nullopt;
    // All readings are checked, not just the declinable ones: a single preposition or pronoun
    // reading, or a lemma such as "который", makes the word too ambiguous to demand agreement from
    // the next one.
    for (const auto& r : readings) {
        if (r.partOfSpeech == PartOfSpeech::preposition || r.partOfSpeech == PartOfSpeech::pronoun) return std::nullopt;
        if (r.lemma && isRelativePronoun(*r.lemma)) return std::nullopt;
    }
    return adjective;
}

// One passing reading is enough for agrees. disagrees needs every reading to be a candidate and to
// fail: after "в", a lone nominative noun disagrees, but an extra verb reading turns the answer
// into unknown.
Verdict verdict(const std::vector<MorphReading>& readings, const Requirement& requirement) {
    if (readings.empty()) return Verdict::unknown;
    auto isCandidate = [&](const MorphReading& r) {
        // A noun without a case still counts as a candidate and then passes, since there is no
        // case to contradict the preposition.
        if (std::holds_alternative<Cases>(requirement)) return hasCase(r) || r.partOfSpeech == PartOfSpeech::noun;
        if (std::holds_alternative<Adjective>(requirement))
            return r.partOfSpeech == PartOfSpeech::noun || isDeclinable(r);
        // Infinitives and imperatives are not candidates after a subject, so a word with only such
        // readings gives unknown.
        return r.partOfSpeech == PartOfSpeech::verb &&
               (r.verbForm == VerbForm::present || r.verbForm == VerbForm::future || r.verbForm == VerbForm::past);
    };
    auto passes = [&](const MorphReading& r) {
        if (const auto* cases = std::get_if<Cases>(&requirement))
            return !r.grammaticalCase || cases->cases.contains(*r.grammaticalCase);
        if (const auto* adjective = std::get_if<Adjective>(&requirement))
            return std::any_of(adjective->readings.begin(), adjective->readings.end(),
                               [&](const MorphReading& a) { return agreesWithAdjective(a, r); });
        return agreesWithSubject(r, std::get<Subject>(requirement));
    };
    bool anyCandidate = false, everyCandidate = true;
    for (const auto& r : readings) {
        if (!isCandidate(r)) {
            everyCandidate = false;
            continue;
        }
        anyCandidate = true;
        if (passes(r)) return Verdict::agrees;
    }
    if (!anyCandidate) return Verdict::unknown;
    return everyCandidate ? Verdict::disagrees : Verdict::unknown;
}

}  // namespace tekstush::RussianAgreement
