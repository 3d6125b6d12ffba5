#pragma once
// The system completions over a spell checker that has no completion of its own (Hunspell): the
// frequency dictionary's words that continue the fragment, heaviest first, then the checker's own
// dictionary words that continue it, shortest first, each kept only when the checker knows it. The
// checker's word list is read and sorted once per language, at the first request of that language.
//
// Requests are worked on the given queue in the order made and each is answered once on the main
// queue, also when this object is gone by then.

#include "Core/Suggestions/FrequencyDictionary.h"
#include "Core/Suggestions/SystemSuggestions.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace tekstush {

class SpellChecker;
class TaskQueue;

class SpellingCompletions final : public SystemSuggestions {
public:
    // The completions of one request; the fragment of a longer text is not a word being typed.
    static constexpr std::size_t maximumCompletions = 5;
    static constexpr std::size_t maximumFragmentLength = 40;  // UTF-16 units

    // `frequencies` must outlive every request.
    SpellingCompletions(std::shared_ptr<SpellChecker> checker, const FrequencyDictionary& frequencies,
                        std::shared_ptr<TaskQueue> workQueue, std::shared_ptr<TaskQueue> mainQueue);
    ~SpellingCompletions() override;

    void request(std::u16string text, LayoutLanguage language,
                 std::function<void(std::vector<std::u16string>)> completion) override;

    // The word being typed at the end of `text`: its trailing characters up to white space.
    static std::u16string_view fragment(std::u16string_view text);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<TaskQueue> workQueue_, mainQueue_;
};

}  // namespace tekstush
