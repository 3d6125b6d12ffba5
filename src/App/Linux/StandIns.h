#pragma once
// Every stand-in of the running program in one place: what the delegate drives before the feature
// behind it is built. A stand-in does nothing it could be taken for having done: the delegate gives its
// feature no hot key and no menu entry (LinuxControllerFactory::standIn names it absent), and it goes
// when its feature lands, its maker then making the real controller.

#include "Core/App/Controls/LanguageModelControl.h"
#include "Core/App/Controls/SuggestionControls.h"
#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/Foundation/Log.h"
#include "Core/Suggestions/TypingSuggestions.h"

#include <functional>
#include <memory>

namespace tekstush {

class StandInSuggestions final : public TypingSuggestionsControl {
public:
    void setCallbacks(Callbacks) override {}
    std::vector<Suggestion> shown() const override { return {}; }
    void acceptByClick(std::size_t) override {}
    void block(const Suggestion&) override {}
    void forget(const Suggestion&) override {}
    void openSettings() override {}
};

// The suggestions as the typing pipeline sees them: none is ever shown, so none is accepted, no word is
// learned and the typing tap holds no key for them.
class StandInTypingSuggestions final : public TypingSuggestions {
public:
    void update(const std::optional<SuggestionContext>&, std::function<bool()>) override {}
    void reset() override {}
    std::optional<Suggestion> accept(std::size_t) override { return std::nullopt; }
    void learn(const std::u16string&, bool, const std::optional<std::string>&) override {}
    void setOnHoldChange(std::function<void(int)>) override {}
    void setOnAcceptByClick(std::function<void(std::size_t)>) override {}
    bool isMouseOverBar() const override { return false; }
    void emptyRun() override {}
    void setSuppressedWords(std::optional<std::vector<std::u16string>>) override {}
    void setLastContext(std::optional<SuggestionContext>) override {}
};

class StandInSuggestionBar final : public SuggestionBarControl {
public:
    void setCallbacks(Callbacks) override {}
    void show(const std::vector<Suggestion>&, const Rect&) override {}
    void hide() override {}
    bool containsMouse() const override { return false; }
};

// The language-model store.
class StandInLanguageModel final : public LanguageModelControl {
public:
    void start() override {}
};

}  // namespace tekstush
