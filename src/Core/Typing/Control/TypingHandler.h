#pragma once
// One typing feature as the typing session runs it: asked, in the order of the session's list, what to
// type instead of a key the tap holds and what to do at a word end, and told what came of the retype it
// decided. A handler shares the session's tracking, gate and retyping (`TypingSession`). Main thread.

#include "Core/Typing/TypingEvent.h"
#include "Core/Typing/TypingEventTap.h"
#include "Core/Typing/TypingTracker.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tekstush {

// A finished word at the Space or line break after it.
struct WordEnd {
    const TypingTracker::SpaceResult& ended;
    bool atSpace = true;  // else a held line break: the retype is returned, typed instead of it
    // A line break's retype, from the handler that took the word end.
    std::optional<TypingEventTap::Retype> retype;
    // What the word reads as once the word end is done, for learning; none: as typed. At a Space the
    // tracker says it.
    std::optional<std::u16string> reads;
    bool learned = false;  // the handler that took it learned it, or it is not to be learned
};

// A key that reached the tracker, as it took it.
struct TrackedKey {
    enum class Kind { chord, lineBreak, space, backspace, other, text };
    Kind kind = Kind::other;
    // A line break's finished word; a Space's, when it ended one.
    const std::optional<TypingTracker::SpaceResult>* ended = nullptr;
};

class TypingHandler {
public:
    using Retype = TypingEventTap::Retype;
    virtual ~TypingHandler() = default;

    // A key the tap holds for a decision, other than the Space or line break that ends a word: what is
    // typed instead of it. None: the handlers after this one are asked.
    virtual std::optional<Retype> decideKey(const TypingEvent&) { return std::nullopt; }
    // A word end: true when this handler took it (retyped it, or left it as it is on purpose); the
    // handlers after this one are not asked.
    virtual bool decideWordEnd(WordEnd&) { return false; }
    // The word end was decided, by whichever handler or none.
    virtual void wordEnded(const WordEnd&) {}
    // The retype this handler decided for a held key went out, or was left out because a key came first.
    virtual void retyped(bool /*wentOut*/) {}

    // A key that goes on to the application as typed, before the tracker takes it.
    virtual void keyPassed(std::uint16_t /*keyCode*/, std::uint64_t /*flags*/,
                           const std::optional<std::u16string>& /*character*/) {}
    // The tracker took a key.
    virtual void keyTracked(const TrackedKey&) {}
    // The session follows typing afresh: a click, another application, the tap stopped.
    virtual void reset() {}
    // The settings or the frontmost application changed.
    virtual void refresh() {}
    // The session is done with a key event, whatever came of it (`sequence`: the tap's count of it).
    virtual void afterKey(std::uint64_t /*sequence*/) {}
};

}  // namespace tekstush
