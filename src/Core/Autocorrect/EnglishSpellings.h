#pragma once
// British and American spellings of one English word (colour and color, organise and organize, centre
// and center, catalogue and catalog, defence and defense, travelled and traveled, programme and
// program). Both are right; a correction must never turn one into the other.

#include <string>
#include <string_view>
#include <vector>

namespace tekstush::EnglishSpellings {

// The other spellings a word in small letters may have, one pattern changed at a time, in either
// direction. Candidates only: a speller must tell which of them are words.
std::vector<std::u16string> variants(std::u16string_view word);

}  // namespace tekstush::EnglishSpellings
