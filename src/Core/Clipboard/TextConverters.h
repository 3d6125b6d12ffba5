#pragma once
// Small converters for Russian text behind paste transforms: numbers spelled in words, passport
// transliteration and retyping text typed in the wrong keyboard layout. Each gives nothing when it does not
// apply. All are pure and safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

namespace NumberWords {

struct Number {
    bool isNegative = false;
    std::uint64_t integer = 0;   // at most 15 digits
    std::uint64_t fraction = 0;  // fraction digits without trailing zeros, read as an integer
    int fractionDigits = 0;      // 0 to 6

    // A number in digits: "1 234,5", "−5", "1,234,567.8". Nothing for anything else.
    static std::optional<Number> parse(std::u16string_view text);
};

// The number in `text` spelled in Russian words, surrounding white space kept.
std::optional<std::u16string> spellOut(std::u16string_view text);
std::u16string cardinal(std::uint64_t value, bool feminine);
std::vector<std::u16string_view> triad(int value, bool feminine);

}  // namespace NumberWords

namespace Transliteration {
// Russian Cyrillic in Latin letters as in Russian international passports; nothing when the text holds no
// Russian letter.
std::optional<std::u16string> latin(std::u16string_view text);
}  // namespace Transliteration

namespace KeyboardLayoutSwitch {
// The text retyped on the other layout (US QWERTY ↔ Russian ЙЦУКЕН); the direction follows the letters the
// text mostly holds. Nothing when there are no letters or nothing changes.
std::optional<std::u16string> convert(std::u16string_view text);
}  // namespace KeyboardLayoutSwitch

}  // namespace tekstush
