#include "Core/Autocorrect/TypoCost.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tekstush::TypoCost {

namespace {

struct Key {
    double x, y;
};

// Rows of the standard keyboards, each shifted right by the stagger of a real keyboard.
constexpr std::u16string_view englishRows[] = {u"qwertyuiop", u"asdfghjkl", u"zxcvbnm"};
constexpr std::u16string_view russianRows[] = {u"йцукенгшщзхъ", u"фывапролджэ", u"ячсмитьбю"};
constexpr double stagger[] = {0, 0.25, 0.75};
// Centres closer than this are neighbours: beside each other in a row or touching across rows.
constexpr double neighbourReach = 1.3;

std::optional<Key> position(char16_t c, LayoutLanguage language) {
    const auto& rows = language == LayoutLanguage::russian ? russianRows : englishRows;
    for (std::size_t row = 0; row < 3; ++row) {
        const std::size_t column = rows[row].find(c);
        if (column != std::u16string_view::npos)
            return Key{static_cast<double>(column) + stagger[row], static_cast<double>(row)};
    }
    return std::nullopt;
}

bool isPair(char16_t a, char16_t b, std::u16string_view pairs) {
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if ((pairs[i] == a && pairs[i + 1] == b) || (pairs[i] == b && pairs[i + 1] == a)) return true;
    return false;
}

// Letters written for one another by ear: unstressed vowels, voiced and voiceless consonants,
// hissing sounds, the signs.
constexpr std::u16string_view russianSoundPairs = u"аоеиеяиыеэуюаяиййисзтдбпвфгкжшшщчщцсьъ";
constexpr std::u16string_view englishSoundPairs = u"aeaiaoauaeieioiueoeuouyicksckcsszfv";

bool isVowel(char16_t c, LayoutLanguage language) {
    const std::u16string_view vowels = language == LayoutLanguage::russian ? u"аеёиоуыэюя" : u"aeiouy";
    return vowels.find(c) != std::u16string_view::npos;
}

bool touching(char16_t a, char16_t b, LayoutLanguage language) {
    if (a == b) return false;
    const auto p = position(a, language), q = position(b, language);
    if (!p || !q) return false;
    return std::hypot(p->x - q->x, p->y - q->y) < neighbourReach;
}

bool sounding(char16_t a, char16_t b, LayoutLanguage language) {
    return isPair(a, b, language == LayoutLanguage::russian ? russianSoundPairs : englishSoundPairs);
}

// Both relations of every two small letters of a language, worked out once: they are asked for every
// cell of every alignment.
class LetterPairs {
public:
    static constexpr std::size_t letters = 32;
    static constexpr std::uint8_t neighbours = 1, alike = 2;

    explicit LetterPairs(LayoutLanguage language) : language_(language) {
        for (std::size_t i = 0; i < letters; ++i)
            for (std::size_t j = 0; j < letters; ++j) {
                const auto a = static_cast<char16_t>(first() + i), b = static_cast<char16_t>(first() + j);
                flags_[i][j] = static_cast<std::uint8_t>((touching(a, b, language) ? neighbours : 0) |
                                                         (sounding(a, b, language) ? alike : 0));
            }
    }

    static const LetterPairs& of(LayoutLanguage language) {
        static const LetterPairs russian(LayoutLanguage::russian), english(LayoutLanguage::english);
        return language == LayoutLanguage::russian ? russian : english;
    }

    bool has(char16_t a, char16_t b, std::uint8_t flag) const {
        const std::size_t i = static_cast<std::size_t>(a - first()), j = static_cast<std::size_t>(b - first());
        if (a < first() || b < first() || i >= letters || j >= letters)
            return flag == neighbours ? touching(a, b, language_) : sounding(a, b, language_);
        return (flags_[i][j] & flag) != 0;
    }

private:
    char16_t first() const { return language_ == LayoutLanguage::russian ? u'а' : u'a'; }

    LayoutLanguage language_;
    std::array<std::array<std::uint8_t, letters>, letters> flags_{};
};

}  // namespace

bool areNeighbours(char16_t a, char16_t b, LayoutLanguage language) {
    return LetterPairs::of(language).has(a, b, LetterPairs::neighbours);
}

bool soundAlike(char16_t a, char16_t b, LayoutLanguage language) {
    return LetterPairs::of(language).has(a, b, LetterPairs::alike);
}

bool breaksHushingRule(char16_t before, char16_t typed, char16_t meant) {
    static constexpr std::u16string_view hushing = u"жшчщ";
    // Typed and meant vowel in pairs; е stands for ё in folded words.
    static constexpr std::u16string_view pairs = u"ыияаюуое";
    if (hushing.find(before) == std::u16string_view::npos) return false;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i] == typed && pairs[i + 1] == meant) return true;
    return false;
}

double between(std::u16string_view typed, std::u16string_view meant, LayoutLanguage language) {
    const std::size_t n = typed.size(), m = meant.size();
    const auto replaced = [&](std::size_t i, std::size_t j) {
        const char16_t was = typed[i], meantLetter = meant[j];
        if (was == meantLetter) return 0.0;
        if (language == LayoutLanguage::russian && i > 0 && j > 0 && typed[i - 1] == meant[j - 1] &&
            breaksHushingRule(typed[i - 1], was, meantLetter))
            return hushingStep;
        if (soundAlike(was, meantLetter, language)) return soundAlikeStep;
        const double cost = areNeighbours(was, meantLetter, language) ? nearKeyStep : otherStep;
        return i == 0 && j == 0 ? cost + firstLetterStep : cost;
    };
    // Typed letter i is one too many, `j` meant letters in.
    const auto extra = [&](std::size_t i, std::size_t j) {
        const char16_t c = typed[i];
        const bool sameAsNeighbour = (i > 0 && typed[i - 1] == c) || (i + 1 < n && typed[i + 1] == c);
        if (sameAsNeighbour) return doubleStep;
        const bool besideNeighbour = (i > 0 && areNeighbours(typed[i - 1], c, language)) ||
                                     (i + 1 < n && areNeighbours(typed[i + 1], c, language));
        const double cost = besideNeighbour ? strayStep : otherStep;
        return i == 0 && j == 0 ? cost + firstLetterStep : cost;
    };
    // Meant letter j was left out, `i` typed letters in.
    const auto missing = [&](std::size_t i, std::size_t j) {
        const char16_t c = meant[j];
        if (c == u'\'' || c == u'\u2019' || c == u'-') return markStep;
        if (c == u'ь' || c == u'ъ') return signStep;
        const bool doubledLetter = (j > 0 && meant[j - 1] == c) || (j + 1 < m && meant[j + 1] == c);
        if (doubledLetter) return doubleStep;
        const double cost = isVowel(c, language) ? missingVowelStep : otherStep;
        return i == 0 && j == 0 ? cost + firstLetterStep : cost;
    };
    std::vector<double> rows((n + 1) * (m + 1));
    const auto at = [&](std::size_t i, std::size_t j) -> double& { return rows[i * (m + 1) + j]; };
    at(0, 0) = 0;
    for (std::size_t i = 1; i <= n; ++i) at(i, 0) = at(i - 1, 0) + extra(i - 1, 0);
    for (std::size_t j = 1; j <= m; ++j) at(0, j) = at(0, j - 1) + missing(0, j - 1);
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            double best = std::min({at(i - 1, j) + extra(i - 1, j), at(i, j - 1) + missing(i, j - 1),
                                    at(i - 1, j - 1) + replaced(i - 1, j - 1)});
            if (i > 1 && j > 1 && typed[i - 1] == meant[j - 2] && typed[i - 2] == meant[j - 1] &&
                typed[i - 1] != typed[i - 2])
                best = std::min(best, at(i - 2, j - 2) + swapStep);
            at(i, j) = best;
        }
    }
    return at(n, m);
}

}  // namespace tekstush::TypoCost
