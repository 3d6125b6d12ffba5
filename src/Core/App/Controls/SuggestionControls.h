#pragma once
// Typing suggestions and the bar that shows them, as the application delegate wires them together.
// Main thread only.

#include "Core/Foundation/Geometry.h"
#include "Core/Suggestions/SuggestionText.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace tekstush {

class TypingSuggestionsControl {
public:
    struct Callbacks {
        std::function<void(const std::vector<Suggestion>&, const Rect& anchor)> onShow;
        std::function<void()> onHide;
        std::function<bool()> isMouseOverBar;
        std::function<void()> onOpenSettings;
    };
    virtual ~TypingSuggestionsControl() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual std::vector<Suggestion> shown() const = 0;
    virtual void acceptByClick(std::size_t index) = 0;  // nothing when no one listens
    virtual void block(const Suggestion& suggestion) = 0;
    virtual void forget(const Suggestion& suggestion) = 0;
    virtual void openSettings() = 0;  // nothing when no one listens
};

class SuggestionBarControl {
public:
    struct Callbacks {
        std::function<void(std::size_t)> onAccept;
        std::function<bool(const Suggestion&)> canForget;
        std::function<void(std::size_t)> onBlock;
        std::function<void(std::size_t)> onForget;
        std::function<void()> onOpenSettings;
    };
    virtual ~SuggestionBarControl() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void show(const std::vector<Suggestion>& suggestions, const Rect& anchor) = 0;
    virtual void hide() = 0;
    virtual bool containsMouse() const = 0;  // false while hidden
};

}  // namespace tekstush
