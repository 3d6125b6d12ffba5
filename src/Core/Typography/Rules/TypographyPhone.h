#pragma once
// Russian telephone numbers in one house style: prefix, area code (in parentheses unless it is a mobile or
// other non-geographic code) and the subscriber number in blocks of two digits, joined by no-break spaces.

#include <string>
#include <string_view>

namespace tekstush::TypographyPhone {

std::u16string process(const std::u16string& text);
std::u16string process(std::u16string&& text);  // the same, without a copy of a text it leaves as it was

// False only when no number signed by a word or symbol ("тел.", "факс", "☎" …) can be in the text: no sign, in
// any case, stands before a "+", "(" or digit, with a colon and white space between them or not.
bool maySignNumber(std::u16string_view text);

}  // namespace tekstush::TypographyPhone
