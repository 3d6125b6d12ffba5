#include "Core/Autocorrect/EnglishSpellings.h"

#include <algorithm>
#include <array>

namespace tekstush::EnglishSpellings {

namespace {

struct Pattern {
    std::u16string_view british, american;
    std::size_t lettersBefore;  // at least this many letters come before the pattern
    // What may follow the pattern; an empty entry is the end of the word.
    std::initializer_list<std::u16string_view> followers;
    bool americanToBritish = true;  // the other way round too
};

const std::array<Pattern, 11>& patterns() {
    static const std::array<Pattern, 11> all{{
        // colour, favourite, behaviour, honourable, labourer
        {u"our",
         u"or",
         2,
         {u"", u"s", u"ed", u"ing", u"ite", u"ites", u"able", u"ably", u"ful", u"less", u"er", u"ers"}},
        // organise, realisation, apologising
        {u"is", u"iz", 3, {u"e", u"es", u"ed", u"ing", u"er", u"ers", u"ation", u"ations", u"able"}},
        // analyse, paralysed
        {u"ys", u"yz", 3, {u"e", u"es", u"ed", u"ing", u"er", u"ers"}},
        // centre, theatres, fibre
        {u"tre", u"ter", 1, {u"", u"s"}},
        {u"bre", u"ber", 1, {u"", u"s"}},
        // catalogue, dialogues
        {u"ogue", u"og", 2, {u"", u"s"}},
        // defence, licence, offences
        {u"ence", u"ense", 2, {u"", u"s"}},
        // travelled, cancelling, jeweller
        {u"ll", u"l", 2, {u"ed", u"ing", u"er", u"ers"}},
        // judgement, acknowledgements
        {u"gement", u"gment", 2, {u"", u"s"}},
        // programme
        {u"mme", u"m", 4, {u"", u"s"}},
        // paediatric, manoeuvre: no way back, e stands in too many words
        {u"ae", u"e", 1, {}, false},
    }};
    return all;
}

bool isVowel(char16_t c) {
    return std::u16string_view(u"aeiouy").find(c) != std::u16string_view::npos;
}

// Every place `from` occurs in `word` where the pattern allows it, replaced by `to`.
void replaceAll(std::u16string_view word, const Pattern& pattern, std::u16string_view from, std::u16string_view to,
                std::vector<std::u16string>& out) {
    for (std::size_t at = word.find(from); at != std::u16string_view::npos; at = word.find(from, at + 1)) {
        if (at < pattern.lettersBefore) continue;
        const std::u16string_view rest = word.substr(at + from.size());
        const bool follows =
            pattern.followers.size() == 0 ||
            std::find(pattern.followers.begin(), pattern.followers.end(), rest) != pattern.followers.end();
        if (!follows) continue;
        // The l doubles after one vowel behind a consonant: travelled, not failled.
        if (pattern.british == u"ll" && (!isVowel(word[at - 1]) || isVowel(word[at - 2]))) continue;
        std::u16string changed(word.substr(0, at));
        changed += to;
        changed += rest;
        if (std::find(out.begin(), out.end(), changed) == out.end()) out.push_back(std::move(changed));
    }
}

}  // namespace

std::vector<std::u16string> variants(std::u16string_view word) {
    std::vector<std::u16string> out;
    for (const Pattern& pattern : patterns()) {
        replaceAll(word, pattern, pattern.british, pattern.american, out);
        if (pattern.americanToBritish) replaceAll(word, pattern, pattern.american, pattern.british, out);
    }
    std::erase(out, std::u16string(word));
    return out;
}

}  // namespace tekstush::EnglishSpellings
