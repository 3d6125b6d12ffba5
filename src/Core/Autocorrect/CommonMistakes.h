#pragma once
// Frequent misspellings and wrongly merged or hyphenated phrases with their correct forms, and the
// grammatical pre-test for a comma before a Russian conjunction (the language model has the last say).

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tekstush {

namespace CommonMistakes {

// Keys in lower case with е for ё; values as they must be written.
using Table = std::unordered_map<std::u16string_view, std::u16string_view>;
const Table& russian();
const Table& english();
const Table& table(LayoutLanguage language);

// The correct form of a word in its typed letter case. Capitals of three characters or fewer are
// taken for an abbreviation and left alone (so "ЕЩО" stays).
std::optional<std::u16string> fix(std::u16string_view word, LayoutLanguage language);

}  // namespace CommonMistakes

namespace CommaInsertion {

// Whether a comma may stand between the previous word and the token: the token is a bare conjunction,
// the previous word a Russian word ending in a letter and none after which no comma goes.
bool applies(std::u16string_view previous, std::u16string_view word);

}  // namespace CommaInsertion

}  // namespace tekstush
