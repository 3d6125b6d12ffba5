#include "Core/Typing/Control/AutoPairsHandler.h"

#include "Core/AutoPairs/AutoPairSettings.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Typing/Control/TypingKeys.h"
#include "Core/Typing/Control/TypingSession.h"

namespace tekstush {

namespace {

using namespace typing_keys;
namespace F = KeyEventFlags;

// A line break in a fence's text: the key that makes one.
const KeyStroke fenceLineBreak{returnKey, true, u"\r"};

}  // namespace

std::optional<TypingHandler::Retype> AutoPairsHandler::decideKey(const TypingEvent& event) {
    if (event.keyCode == backspaceKey && !(event.flags & chordFlags))
        if (auto pair = deleteEmptyPair()) return pair;
    return pairRetype(event);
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
    if (flags & (F::command | F::control)) {
        pairs = {};
    } else if (isLineBreak(keyCode)) {
        pairs = {};
        pairs.previous = CaretNeighbor::of(u"\n");
    } else if (keyCode == backspaceKey) {
        if (flags & F::option)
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
