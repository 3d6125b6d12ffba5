#pragma once
// The editor of a list of words (layout-fix, autocorrection and suggestion exceptions): adding a typed word
// trimmed and lower-cased, removing the selected ones, the count and the list's height. The list keeps its
// stored order. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class IgnoredWordsEditor {
public:
    struct Binding {
        std::function<std::vector<std::u16string>()> get;
        std::function<void(std::vector<std::u16string>)> set;
    };
    explicit IgnoredWordsEditor(Binding words) : words_(std::move(words)) {}

    std::vector<std::u16string> words() const { return words_.get(); }
    const std::set<std::u16string>& selection() const { return selection_; }
    void setSelection(std::set<std::u16string> selection) { selection_ = std::move(selection); }

    // Trimmed of white space and line breaks, lower-cased without regard to a locale.
    static std::u16string normalized(std::u16string_view word);
    bool canAdd(std::u16string_view newWord) const;
    // Appends the normalised word; false, with nothing changed, when it is empty or listed already.
    bool add(std::u16string_view newWord);
    // Removes the selected words, keeps the order of the rest and clears the selection.
    void removeSelected();

    // "1 слово", "3 слова", "5 слов".
    static std::u16string countTitle(std::int64_t count);
    // 26 points a word and 10 more, at most 160.
    static int listHeight(std::size_t count);

private:
    Binding words_;
    std::set<std::u16string> selection_;
};

}  // namespace tekstush
