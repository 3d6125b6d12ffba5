#pragma once
// Autocorrection: a finished word gets the word corrector's fixes at its word end, and Backspace right
// after a fix gives the typed text back (the fix the layout fix folded into its retype too); repeated
// undos of one word suggest an exception.

#include "Core/Autocorrect/WordCorrection.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Core/Typing/Control/TypingHandler.h"

#include <optional>
#include <vector>

namespace tekstush {

class TypingSession;

class AutocorrectionHandler final : public TypingHandler {
public:
    explicit AutocorrectionHandler(TypingSession& session) : s_(session) {}

    std::optional<Retype> decideKey(const TypingEvent& event) override;
    bool decideWordEnd(WordEnd& end) override;

private:
    void apply(const WordCorrection& correction, const std::vector<TypedKey>& typed, const KeyboardLayoutMap& layout);
    std::optional<Retype> undo();

    TypingSession& s_;
};

}  // namespace tekstush
