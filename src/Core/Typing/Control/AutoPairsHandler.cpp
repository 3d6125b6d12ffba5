#include "Core/Typing/Control/AutoPairsHandler.h"

#include "Core/AutoPairs/AutoPairSettings.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Typing/Control/TypingKeys.h"
#include "Core/Typing/Control/TypingSession.h"

#include <utility>

namespace tekstush {

namespace {

using namespace typing_keys;
namespace F = KeyEventFlags;

// A line break in a fence's text: the key that makes one.
const KeyStroke fenceLineBreak{returnKey, true, u"\r"};

// A stray closer's removal tries again this often while a held key keeps the keyboard, which is answered within
// the tap's bound.
constexpr double removalRetryDelay = 0.05;
constexpr int maxRemovalTries = 20;

}  // namespace

std::optional<TypingHandler::Retype> AutoPairsHandler::decideKey(const TypingEvent& event) {
    decidedOnCloser_ = false;
    if (event.keyCode == backspaceKey && !(event.flags & chordFlags))
        if (auto pair = deleteEmptyPair()) {
            decidedOnCloser_ = true;
            return pair;
        }
    auto retype = pairRetype(event);
    decidedOnCloser_ = retype && retype->caretMove == 1 && retype->strokes.empty();
    return retype;
}

void AutoPairsHandler::retyped(bool wentOut) {
    if (wentOut || !std::exchange(decidedOnCloser_, false)) return;
    // The user's closer or Backspace went on as typed in front of our closer.
    leaveStrayCloser();
    removeStrayCloser();
}

void AutoPairsHandler::afterKey(std::uint64_t) {
    if (strayCloser_ && !s_.isDecidingHeld()) removeStrayCloser();
}

void AutoPairsHandler::reset() {
    strayCloser_ = false;
    if (removalRetry_) s_.dependencies().tap.mainQueue->cancel(*std::exchange(removalRetry_, std::nullopt));
}

void AutoPairsHandler::leaveStrayCloser() {
    strayCloser_ = true;
    pairsOutsideStrayCloser_ = s_.pairs().pairs.size();
    removalTries_ = 0;
}

void AutoPairsHandler::keepStrayCloser() {
    strayCloser_ = true;
    pairsOutsideStrayCloser_ = 0;
    // The tries went to keys that kept the keyboard before; its removal starts afresh after this one.
    removalTries_ = 0;
}

bool AutoPairsHandler::strayCloserNext() {
    return strayCloser_ && s_.pairs().pairs.size() <= pairsOutsideStrayCloser_;
}

bool AutoPairsHandler::takeStrayCloserAlong(Retype& retype) {
    // Its keys go in front of the caret and move it only after their forward deletions.
    if (!strayCloser_ || retype.forwardDeleteCount != 0) return false;
    retype.forwardDeleteCount = 1;
    return true;
}

void AutoPairsHandler::removeStrayCloser() {
    if (!strayCloserNext() || s_.strayCloserGoesAlong()) return;
    if (s_.retypeAfterLastKey(Retype{0, {}, 1, 0, false})) {
        strayCloser_ = false;
        return;
    }
    // The keyboard could not be held (a held key keeps it until it is answered), or a key came: then the next
    // key tries again, but the last one typed may be the very key that kept it.
    if (removalRetry_ || removalTries_ >= maxRemovalTries) return;
    ++removalTries_;
    const std::weak_ptr<TypingSession> weak = s_.weak_from_this();
    removalRetry_ = s_.dependencies().tap.mainQueue->postAfter(removalRetryDelay, [weak] {
        auto self = weak.lock();
        auto* handler = self ? self->handler<AutoPairsHandler>() : nullptr;
        if (!handler) return;
        handler->removalRetry_.reset();
        if (!self->isDecidingHeld()) handler->removeStrayCloser();
    });
}

std::optional<TypingHandler::Retype> AutoPairsHandler::pairRetype(const TypingEvent& event) {
    if (!event.character || s_.pairOpeners().empty() || !s_.passesGate(autoPairs)) return std::nullopt;
    const AppSettings& s = s_.settings();
    auto& pairs = s_.pairs();
    const auto action = pairs.action(*event.character, AutoPairGroups::table(s.autoPairGroups.peek()), event.neighbors,
                                     s.autoPairsCodeFence.peek());
    if (!action) return std::nullopt;
    s_.trackKey(event.keyCode, event.flags, event.sequence);
    switch (action->kind) {
        case AutoPairAction::Kind::overtype: {
            const std::u16string close = pairs.pairs.back().close;
            pairs.pairs.pop_back();
            pairs.didType(close);
            return Retype{0, {}, 0, 1, true};
        }
        case AutoPairAction::Kind::pair: {
            pairs.didType(action->open);
            pairs.pairs.push_back({action->open, action->close, 0});
            KeyStroke closer{0, false, action->close};
            if (const auto current = s_.currentSourceID())
                if (const auto layout = s_.sources().layout(*current))
                    if (const auto strokes = layout->strokes(action->close); !strokes.empty()) closer = strokes.front();
            const KeyStroke opener{event.keyCode, bool(event.flags & F::shift), action->open};
            return Retype{0, {opener, closer}, 0, -1, true};
        }
        case AutoPairAction::Kind::codeFence:
            pairs = {};
            pairs.previous = CaretNeighbor::of(u"\n");
            s_.tracker() = {};
            return Retype{0, fenceStrokes(event.keyCode, event.flags), 0, -4, true};
    }
    return std::nullopt;
}

std::vector<KeyStroke> AutoPairsHandler::fenceStrokes(std::uint16_t backtickKey, std::uint64_t flags) {
    const KeyStroke backtick{backtickKey, bool(flags & F::shift), u"`"};
    return {backtick, fenceLineBreak, fenceLineBreak, backtick, backtick, backtick};
}

std::optional<TypingHandler::Retype> AutoPairsHandler::deleteEmptyPair() {
    auto& pairs = s_.pairs();
    if (pairs.pairs.empty() || pairs.pairs.back().inside != 0) return std::nullopt;
    s_.setLastConversion(std::nullopt);
    s_.clearUndo();
    s_.tracker().backspace();
    pairs.pairs.pop_back();
    pairs.didDelete();
    return Retype{1, {}, 1, 0, true};
}

void AutoPairsHandler::keyPassed(std::uint16_t keyCode, std::uint64_t flags,
                                 const std::optional<std::u16string>& character) {
    auto& pairs = s_.pairs();
    // A key typed or deleted before the stray closer leaves it right after the caret; any other moves away.
    const bool plainBackspace = keyCode == backspaceKey && !(flags & (F::ctrl | F::super | F::alt));
    if (!plainBackspace && (!character || (flags & (F::ctrl | F::super)) || isLineBreak(keyCode))) strayCloser_ = false;
    // The closer or Backspace the tap held for the innermost pair went on undecided (the decision came too
    // late): the pair's closer now stands alone.
    if (!s_.isDecidingHeld() && !pairs.pairs.empty() && !(flags & (F::ctrl | F::super))) {
        const auto& pending = pairs.pairs.back();
        if ((character && *character == pending.close && !isLineBreak(keyCode)) ||
            (plainBackspace && pending.inside == 0)) {
            pairs.pairs.pop_back();
            leaveStrayCloser();
        }
    }
    if (flags & (F::ctrl | F::super)) {
        pairs = {};
    } else if (isLineBreak(keyCode)) {
        pairs = {};
        pairs.previous = CaretNeighbor::of(u"\n");
    } else if (keyCode == backspaceKey) {
        if (flags & F::alt)
            pairs = {};
        else
            pairs.didDelete();
    } else if (character) {
        pairs.didType(*character);
    } else {
        pairs = {};
    }
    s_.publishPairHold();
}

void AutoPairsHandler::refresh() {
    std::set<std::u16string> openers;
    const AppSettings& s = s_.settings();
    if (s_.isStarted() && s_.isTapRunning() && s_.passesGate(autoPairs))
        for (const char16_t opener : autoPairOpeners(s)) openers.insert(std::u16string(1, opener));
    s_.setPairOpeners(std::move(openers));
}

}  // namespace tekstush
