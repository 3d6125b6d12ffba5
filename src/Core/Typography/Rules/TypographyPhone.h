#pragma once
// Russian telephone numbers in one house style: prefix, area code (in parentheses unless it is a mobile or
// other non-geographic code) and the subscriber number in blocks of two digits, joined by no-break spaces.

#include <string>

namespace tekstush::TypographyPhone {

std::u16string process(const std::u16string& text);

}  // namespace tekstush::TypographyPhone
