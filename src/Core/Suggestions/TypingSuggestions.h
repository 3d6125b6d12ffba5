#pragma once
// The typing suggestions as the typing pipeline drives them: it tells them what is being typed, takes a
// shown suggestion when the user accepts one, and hands them the words to learn. Main thread only.

#include "Core/Suggestions/SuggestionText.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class TypingSuggestions {
public:
    virtual ~TypingSuggestions() = default;

    // Shows or refreshes the bar for the context (none hides it); a result that comes once `isCurrent`
    // answers false is dropped.
    virtual void update(const std::optional<SuggestionContext>& context, std::function<bool()> isCurrent) = 0;
    virtual void reset() = 0;
    // The suggestion shown at `index`, if one is: accepting it hides the bar and counts the acceptance.
    virtual std::optional<Suggestion> accept(std::size_t index) = 0;
    virtual void learn(const std::u16string& word, bool continuesRun, const std::optional<std::string>& bundleID) = 0;
    // A Space or a letter the user typed where suggestions could show: counted against the accepted ones.
    virtual void noteTypedByHand() = 0;

    // How many shown suggestions Tab and Alt+1 to Alt+3 may accept, each time that changes.
    virtual void setOnHoldChange(std::function<void(int)> onHoldChange) = 0;
    // A click on the bar's suggestion at that index.
    virtual void setOnAcceptByClick(std::function<void(std::size_t)> onAcceptByClick) = 0;
    virtual bool isMouseOverBar() const = 0;

    // The run of learned words ends.
    virtual void emptyRun() = 0;
    // Words the next suggestions leave out (the ones just accepted), and the context they were accepted in.
    virtual void setSuppressedWords(std::optional<std::vector<std::u16string>> words) = 0;
    virtual void setLastContext(std::optional<SuggestionContext> context) = 0;
};

}  // namespace tekstush
