#include "Platform/Fake/FakeSpellChecker.h"

#include <algorithm>

namespace tekstush {

bool FakeSpellChecker::knows(std::u16string_view word, std::string_view language) {
    std::lock_guard lock(mutex_);
    calls_.push_back({"knows", std::u16string(word), {}, std::string(language)});
    if (std::find(ignored_.begin(), ignored_.end(), word) != ignored_.end()) return true;
    const auto list = known.find(language);
    return list != known.end() && list->second.contains(std::u16string(word));
}

std::optional<std::u16string> FakeSpellChecker::correction(std::u16string_view word, std::u16string_view context,
                                                           std::string_view language) {
    std::lock_guard lock(mutex_);
    calls_.push_back({"correction", std::u16string(word), std::u16string(context), std::string(language)});
    const auto list = corrections.find(language);
    if (list == corrections.end()) return std::nullopt;
    const auto found = list->second.find(word);
    if (found == list->second.end()) return std::nullopt;
    return found->second;
}

std::vector<std::u16string> FakeSpellChecker::guesses(std::u16string_view word, std::u16string_view context,
                                                      std::string_view language) {
    std::lock_guard lock(mutex_);
    calls_.push_back({"guesses", std::u16string(word), std::u16string(context), std::string(language)});
    const auto list = guessLists.find(language);
    if (list == guessLists.end()) return {};
    const auto found = list->second.find(word);
    return found == list->second.end() ? std::vector<std::u16string>{} : found->second;
}

std::u16string FakeSpellChecker::dictionaryWords(std::string_view language) {
    std::lock_guard lock(mutex_);
    std::u16string words;
    const auto list = known.find(language);
    if (list == known.end()) return words;
    for (const std::u16string& word : list->second) words += word + u'\n';
    return words;
}

void FakeSpellChecker::setIgnoredWords(const std::vector<std::u16string>& words) {
    std::lock_guard lock(mutex_);
    ignored_ = words;
}

std::vector<std::u16string> FakeSpellChecker::ignoredWords() const {
    std::lock_guard lock(mutex_);
    return ignored_;
}

std::vector<FakeSpellChecker::Call> FakeSpellChecker::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace tekstush
