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

    explicit LayoutFixHandler(TypingSession& session) : s_(session) {}

    bool decideWordEnd(WordEnd& end) override;

private:
    std::optional<AutomaticConversion> automaticCorrection(const std::vector<TypedKey>& word,
                                                           const std::optional<std::vector<TypedKey>>& previous,
                                                           bool followedBySpace);
    void apply(const AutomaticConversion& automatic, const std::vector<TypedKey>& typed);
    // False when typing went on before the retype could go out: nothing was typed, the layout stays.
    // `undo`: armed before the retype goes out.
    bool retype(const LayoutConversion& conversion, std::optional<TypingSession::PendingUndo> undo);

    TypingSession& s_;
};

}  // namespace tekstush
