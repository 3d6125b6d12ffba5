#pragma once
// Auto pairs: a typed opener gets its closer with the caret between, a typed closer steps over the
// pending one, the third backtick opens a code fence, and Backspace in an empty pair deletes both.

#include "Core/Keyboard/KeyStroke.h"
#include "Core/Typing/Control/TypingHandler.h"

#include <vector>

namespace tekstush {

class TypingSession;

class AutoPairsHandler final : public TypingHandler {
public:
    explicit AutoPairsHandler(TypingSession& session) : s_(session) {}

    std::optional<Retype> decideKey(const TypingEvent& event) override;
    void keyPassed(std::uint16_t keyCode, std::uint64_t flags, const std::optional<std::u16string>& character) override;
    // The openers the tap holds in the frontmost application.
    void refresh() override;

private:
    std::optional<Retype> pairRetype(const TypingEvent& event);
    std::optional<Retype> deleteEmptyPair();
    static std::vector<KeyStroke> fenceStrokes(std::uint16_t backtickKey, std::uint64_t flags);

    TypingSession& s_;
};

}  // namespace tekstush
