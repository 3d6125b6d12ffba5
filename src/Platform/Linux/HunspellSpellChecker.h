#pragma once
// The spell checker on Hunspell with the system's ru_RU dictionary and its en_US and en_GB ones: an
// English word is known when either English dictionary knows it, so British spelling is as right as
// American.
//
// A Hunspell handle is not safe to use from two threads at once: each language's handle is used only
// under its own mutex, so any thread may call in, and a Russian check never waits for an English one.

#include "Platform/SpellChecker.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

class Hunspell;

namespace tekstush {

class HunspellSpellChecker final : public SpellChecker {
public:
    static constexpr const char* systemDictionaries = "/usr/share/hunspell";

    // Whether a suggestion is a common word of the language ("ru", "en"). Hunspell ranks its suggestions
    // by edit operations alone, so "превет" first gets "преет"; the common words among them go first.
    using CommonWord = std::function<bool(std::u16string_view word, std::string_view language)>;

    // Opens <folder>/ru_RU.{aff,dic}, <folder>/en_US.{aff,dic} and <folder>/en_GB.{aff,dic}; a dictionary
    // whose files are missing logs one error line and knows no word.
    explicit HunspellSpellChecker(const std::filesystem::path& folder = systemDictionaries, CommonWord common = {});
    ~HunspellSpellChecker() override;

    bool knows(std::u16string_view word, std::string_view language) override;
    std::optional<std::u16string> correction(std::u16string_view word, std::u16string_view context,
                                             std::string_view language) override;
    std::vector<std::u16string> guesses(std::u16string_view word, std::u16string_view context,
                                        std::string_view language) override;
    // The words of the .dic files as they stand there, without the forms their affixes derive.
    std::u16string dictionaryWords(std::string_view language) override;
    void setIgnoredWords(const std::vector<std::u16string>& words) override;

    // Whether a dictionary of the language could be opened.
    bool hasDictionary(std::string_view language) const;

    struct Language;

private:
    // The dictionaries of a language, the first one's suggestions first; empty for an unknown code.
    std::vector<Language*> languages(std::string_view code) const;
    std::vector<std::u16string> ranked(std::u16string_view word, std::string_view code) const;

    std::unique_ptr<Language> russian_, american_, british_;
    CommonWord common_;
};

}  // namespace tekstush
