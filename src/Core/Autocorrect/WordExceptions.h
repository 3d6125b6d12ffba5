#pragma once
// Words the user exempted from one of the two automatic fixes of typing, and the counter that notices
// when the same fix of the same word is undone a second time.

#include "Core/Autocorrect/Values/WordException.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

namespace WordExceptions {
// The longest word an exception list takes, in user-perceived characters.
inline constexpr std::size_t maximumLength = 40;
// The lower-cased letter core of a text that is one word; none for several words, no letter, or a
// core longer than `maximumLength`.
std::optional<std::u16string> word(std::u16string_view text);
}  // namespace WordExceptions

// Undo counts per fix and word, in memory only.
struct RepeatedUndos {
    struct Key {
        WordException exception = WordException::layout;
        std::u16string word;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, int> counts;

    // Counts one undo; true exactly on every second undo of the same word under the same fix.
    bool record(std::u16string_view word, WordException exception);
};

}  // namespace tekstush
