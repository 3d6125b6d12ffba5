/*
 * Edits a word list it does not own: a change reads the list through the binding, alters the copy
 * and hands the whole list back. Checking and adding share normalized(), so "  Foo " and "foo"
 * count as one word.
 */
#include "Core/SettingsUI/IgnoredWordsEditor.h"

#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush {

std::u16string IgnoredWordsEditor::normalized(std::u16string_view word) {
    return lowercased(trimmed(word), "");
}

bool IgnoredWordsEditor::canAdd(std::u16string_view newWord) const {
    const std::u16string word = normalized(newWord);
    if (word.empty()) return false;
    const auto list = words_.get();
    // Stored words are compared as they stand, so the list should hold normalised words.
    return std::find(list.begin(), list.end(), word) == list.end();
}

bool IgnoredWordsEditor::add(std::u16string_view newWord) {
    if (!canAdd(newWord)) return false;
    auto list = words_.get();
    list.push_back(normalized(newWord));
    words_.set(std::move(list));
    return true;
}

void IgnoredWordsEditor::removeSelected() {
    auto list = words_.get();
    std::erase_if(list, [this](const std::u16string& word) { return selection_.contains(word); });
    words_.set(std::move(list));
    selection_.clear();
}

std::u16string IgnoredWordsEditor::countTitle(std::int64_t count) {
    return formatGroupedInteger(count) + u" " + std::u16string(russianPluralForm(count, u"слово", u"слова", u"слов"));
}

int IgnoredWordsEditor::listHeight(std::size_t count) {
    // Five words give 140; six would give 166 and are capped at 160.
    return int(std::min<std::size_t>(26 * count + 10, 160));
}

}  // namespace tekstush
