#pragma once
// The word functions every typing rule shares: the letter core of a word, its language, carrying the
// typed letter case over to a correction, and whether a word starts a sentence. Pure; any thread.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

// A letter is a character whose first scalar has the Unicode Alphabetic property.
bool isLetterCharacter(std::u16string_view character);
// Cased characters equal to their own upper-case (lower-case) form.
bool isUppercaseCharacter(std::u16string_view character);
bool isLowercaseCharacter(std::u16string_view character);

namespace WordCorrector {

struct WordSplit {
    std::u16string prefix;  // before the first letter
    std::u16string core;    // first through last letter, inner non-letters kept
    std::u16string suffix;  // after the last letter

    bool operator==(const WordSplit&) const = default;
};

// A word without letters is all prefix.
WordSplit split(std::u16string_view word);

// English when there is a letter and every letter is a single scalar below U+0080, else Russian when
// every letter is a single scalar of U+0400-U+04FF; nothing otherwise.
std::optional<LayoutLanguage> language(std::u16string_view word);

// All capitals in a source of two letters or more give an upper-cased target; a capital initial with
// the rest in lower case gives a capitalised target; any other source leaves the target as it is.
std::u16string applyingCase(std::u16string_view source, std::u16string_view target);

// The text with its first letter in upper case; nothing when that letter is no lower-case letter or
// its capital is more than one character.
std::optional<std::u16string> capitalizingFirstLetter(std::u16string_view text);

// Whether the word after `previous` starts a sentence: a sentence end (closing quotes and brackets
// skipped) after a core of two or more characters without inner full stops, which after a full stop
// must not be a known abbreviation.
bool startsSentence(std::optional<std::u16string_view> previous);

// Lower-case abbreviations after which a full stop ends no sentence.
bool isAbbreviation(std::u16string_view lowercasedCore);

}  // namespace WordCorrector
}  // namespace tekstush
