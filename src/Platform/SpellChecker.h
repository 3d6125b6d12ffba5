#pragma once
// The system spell checker: per language ("ru", "en"), whether it knows a word, its correction and its
// ranked guesses for a misspelled word, the words its dictionaries list, and one list of ignored words
// that count as known in every language. Implementations may be called from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    virtual bool knows(std::u16string_view word, std::string_view language) = 0;
    // `context` is the text before the word, empty when there is none; a checker may ignore it.
    virtual std::optional<std::u16string> correction(std::u16string_view word, std::u16string_view context,
                                                     std::string_view language) = 0;
    virtual std::vector<std::u16string> guesses(std::u16string_view word, std::u16string_view context,
                                                std::string_view language) = 0;
    // The words the language's dictionaries list as they stand (base forms without their derived forms),
    // one a line, for a search of their own; empty when the checker cannot tell.
    virtual std::u16string dictionaryWords(std::string_view language) = 0;
    // Replaces the ignored words.
    virtual void setIgnoredWords(const std::vector<std::u16string>& words) = 0;
};

}  // namespace tekstush
