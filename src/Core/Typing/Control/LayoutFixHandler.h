#pragma once
// The layout fix: a word typed in the wrong keyboard layout is retyped in the other one at its word end,
// with the layout switched and any autocorrection of the converted word folded into the same retype;
// the hot key may revert it.

#include "Core/Autocorrect/WordCorrection.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Typing/Control/TypingHandler.h"
#include "Core/Typing/Control/TypingSession.h"

#include <optional>
#include <vector>

namespace tekstush {

class LayoutFixHandler final : public TypingHandler {
public:
    struct AutomaticConversion {
        LayoutConversion conversion;
        std::optional<WordCorrection> autocorrection;  // applied inside the converted text
        KeyboardLayoutMap target;
    };

    // The language model's reach over earlier words: its budget, how many tokens it reads, and how much
    // likelier the converted phrase must be.
    static constexpr double extensionBudget = 0.08;
    static constexpr int extensionTokens = 28;
    static constexpr double extensionMargin = 4.0;

    explicit LayoutFixHandler(TypingSession& session) : s_(session) {}

    bool decideWordEnd(WordEnd& end) override;

private:
    std::optional<AutomaticConversion> automaticCorrection(const TypingTracker::SpaceResult& ended,
                                                           bool followedBySpace);
    // The conversion grown back over the earlier words while the language model prefers them converted.
    LayoutConversion extendedByLanguageModel(LayoutConversion conversion, const TypingTracker::SpaceResult& ended,
                                             const KeyboardLayoutMap& layout, const KeyboardLayoutMap& target);
    void apply(const AutomaticConversion& automatic, const std::vector<TypedKey>& typed);
    // False when typing went on before the retype could go out: nothing was typed, the layout stays.
    // `undo`: armed before the retype goes out.
    bool retype(const LayoutConversion& conversion, std::optional<TypingSession::PendingUndo> undo);

    TypingSession& s_;
};

}  // namespace tekstush
