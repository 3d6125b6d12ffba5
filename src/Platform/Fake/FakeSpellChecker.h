#pragma once
// A spell checker with word lists of the test's making; it records the contexts it was asked with.

#include "Platform/SpellChecker.h"

#include <map>
#include <mutex>
#include <set>

namespace tekstush {

class FakeSpellChecker final : public SpellChecker {
public:
    struct Call {
        std::string kind;  // "knows", "correction", "guesses"
        std::u16string word, context;
        std::string language;
        bool operator==(const Call&) const = default;
    };

    // Keyed by language, then by word.
    std::map<std::string, std::set<std::u16string>, std::less<>> known;
    std::map<std::string, std::map<std::u16string, std::u16string, std::less<>>, std::less<>> corrections;
    std::map<std::string, std::map<std::u16string, std::vector<std::u16string>, std::less<>>, std::less<>> guessLists;

    bool knows(std::u16string_view word, std::string_view language) override;
    std::optional<std::u16string> correction(std::u16string_view word, std::u16string_view context,
                                             std::string_view language) override;
    std::vector<std::u16string> guesses(std::u16string_view word, std::u16string_view context,
                                        std::string_view language) override;
    // The known words of the language, one a line.
    std::u16string dictionaryWords(std::string_view language) override;
    void setIgnoredWords(const std::vector<std::u16string>& words) override;

    std::vector<std::u16string> ignoredWords() const;
    std::vector<Call> calls() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> ignored_;
    std::vector<Call> calls_;
};

}  // namespace tekstush
