#pragma once
// How likely a typed word is a slip of the fingers or of the ear for a dictionary word: an edit
// distance whose steps cost less where people really slip. A key struck instead of its neighbour, two
// keys swapStep, a letter doubleStep or not doubleStep, a missing apostrophe and letters that sound alike
// (с for з, о for а) cost less than an arbitrary letter. The keyboard is the standard one of the
// language: QWERTY for English, ЙЦУКЕН for Russian.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <string_view>

namespace tekstush::TypoCost {

// Costs of one step; an arbitrary letter replaced, added or left out costs 1.
inline constexpr double nearKeyStep = 0.55;      // a key next to the meant one
inline constexpr double soundAlikeStep = 0.55;   // a letter that sounds like the meant one
inline constexpr double hushingStep = 0.3;       // жы, чя, щю, шол for жи, ча, щу, шёл
inline constexpr double swapStep = 0.5;          // two neighbouring letters typed in the wrong order
inline constexpr double doubleStep = 0.4;        // a letter typed twice, or once where it is doubled
inline constexpr double strayStep = 0.65;        // an extra letter whose key is next to a neighbour's
inline constexpr double markStep = 0.2;          // an apostrophe or hyphen left out
inline constexpr double signStep = 0.55;         // a soft or hard sign left out
inline constexpr double missingVowelStep = 0.9;  // a vowel left out
inline constexpr double otherStep = 1.0;
// Added when the first letter is replaced, added or left out: people rarely slip at the start of a word.
// A letter that sounds like the meant one is slip enough (сдесь).
inline constexpr double firstLetterStep = 0.3;

// Whether the keys of two letters touch on the language's keyboard; letters compared folded.
bool areNeighbours(char16_t a, char16_t b, LayoutLanguage language);
bool soundAlike(char16_t a, char16_t b, LayoutLanguage language);
// A vowel written after ж, ш, ч or щ as it sounds, against the school rule (жы for жи, щю for щу).
bool breaksHushingRule(char16_t before, char16_t typed, char16_t meant);

// The cheapest sequence of steps from the typed word to the meant one (both folded: lower case, ё as е),
// with adjacent swaps as one step.
double between(std::u16string_view typed, std::u16string_view meant, LayoutLanguage language);

}  // namespace tekstush::TypoCost
