#pragma once
// Auto pairs: a typed opener gets its closer with the caret between, a typed closer steps over the
// pending one, the third backtick opens a code fence, and Backspace in an empty pair deletes both.

#include "Core/Foundation/Queue.h"
#include "Core/Keyboard/KeyStroke.h"
#include "Core/Typing/Control/TypingHandler.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tekstush {

class TypingSession;

class AutoPairsHandler final : public TypingHandler {
public:
    explicit AutoPairsHandler(TypingSession& session) : s_(session) {}

    std::optional<Retype> decideKey(const TypingEvent& event) override;
    void keyPassed(std::uint16_t keyCode, std::uint64_t flags, const std::optional<std::u16string>& character) override;
    void retyped(bool wentOut) override;
    void afterKey(std::uint64_t sequence) override;
    void reset() override;
    // The openers the tap holds in the frontmost application.
    void refresh() override;
    // A closer of ours stands right after the caret: none of the pairs made since is still open.
    bool strayCloserNext();
    // A held key's retype, decided while `strayCloserNext`: it also deletes that closer, unless it deletes forward
    // itself; true when it does.
    bool takeStrayCloserAlong(Retype& retype);
    // The retype that took the stray closer along went out.
    void strayCloserTaken() { strayCloser_ = false; }
    bool hasStrayCloser() const { return strayCloser_; }
    // After the picture of the text was reset by a key that went on as typed, in front of the caret.
    void keepStrayCloser();
    // Deletes the stray closer right after the caret, when no key came since the last one; tries again a few
    // times while the keyboard is held for another key.
    void removeStrayCloser();

private:
    std::optional<Retype> pairRetype(const TypingEvent& event);
    std::optional<Retype> deleteEmptyPair();
    static std::vector<KeyStroke> fenceStrokes(std::uint16_t backtickKey, std::uint64_t flags);
    void leaveStrayCloser();

    TypingSession& s_;
    // What the last held key's decision was to do to a pending closer: step over it, or delete it with the
    // empty pair's opener.
    bool decidedOnCloser_ = false;
    // A closer of ours stands right after the caret although the user's closer or Backspace went on as
    // typed: it goes as soon as it can, and the text reads as typed by hand.
    bool strayCloser_ = false;
    std::size_t pairsOutsideStrayCloser_ = 0;  // the pending pairs that were open around it
    int removalTries_ = 0;
    std::optional<TaskID> removalRetry_;
};

}  // namespace tekstush
