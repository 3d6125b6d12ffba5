#pragma once
// Russian typing rules that need at most a yes/no from the spell checker and a lemma: ordinal endings
// after digits, hyphenated indefinite particles and prefixes, and "не" typed joined to a verb. Then the
// space missing after a punctuation mark inside a token. Pure functions; nothing means no change.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

namespace RussianTyping {

using WordTest = std::function<bool(std::u16string_view text)>;
using LemmaLookup = std::function<std::optional<std::u16string>(std::u16string_view word)>;

// The written ending with its hyphen ("-й" for 5ый), for digits followed by a typed ordinal ending.
std::optional<std::u16string> ordinal(std::u16string_view digits, std::u16string_view ending);

// "кто" then "то" as "кто-то", "кое" then "как" as "кое-как", in the typed case.
std::optional<std::u16string> hyphenated(std::u16string_view previous, std::u16string_view word);
// "ктото" as "кто-то", "коекак" as "кое-как".
std::optional<std::u16string> hyphenated(std::u16string_view merged);

// The form of a participle, or of an adjective made from one: "не" stays joined to it.
bool looksLikeParticiple(std::u16string_view word, const std::optional<std::u16string>& lemma);

// "незнаю" as "не знаю", when the joined word is unknown and the rest is a known verb form.
std::optional<std::u16string> separatedNegation(std::u16string_view word, const WordTest& isWord,
                                                const LemmaLookup& lemma);

}  // namespace RussianTyping

namespace PunctuationSpacing {

// Comma, full stop, semicolon, colon, exclamation and question marks, ellipsis.
bool isMark(std::u16string_view character);

using WordTest = std::function<bool(std::u16string_view text, LayoutLanguage language)>;

// "слово,слово" as "слово, слово": one mark between two known words of three characters or more; after
// a full stop only before a capital, since "site.com" or "т.е" are no sentence ends.
std::optional<std::u16string> missingSpace(std::u16string_view text, LayoutLanguage language, const WordTest& isWord);

}  // namespace PunctuationSpacing

}  // namespace tekstush
