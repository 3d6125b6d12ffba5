/*
 * Accepts a shown suggestion by key or click and keeps the suggestions in step with typing.
 * Accepting yields strokes for the rest of the text and replays them into the tracker at once, so
 * tracker, pairs and context describe the text as it will stand before the strokes go out. The
 * word left unfinished is remembered, and its word end is then claimed for learning only. After
 * other keys, one queued update reads the context afresh and asks for new suggestions.
 */
#include "Core/Typing/Control/SuggestionHandler.h"

#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/SuggestionSession.h"
#include "Core/Suggestions/SuggestionSettings.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/Typing/Control/TypingKeys.h"
#include "Core/Typing/Control/TypingSession.h"

namespace tekstush {

using namespace typing_keys;

SuggestionHandler::SuggestionHandler(TypingSession& session) : s_(session) {
    const auto& suggestions = s_.dependencies().suggestions;
    // The session must already be held by a shared pointer here, otherwise the weak pointer is
    // empty and both callbacks do nothing.
    if (!suggestions) return;
    // The session owns its handlers: it outlives their calls back.
    const std::weak_ptr<TypingSession> weak = s_.weak_from_this();
    suggestions->setOnHoldChange([weak](int count) {
        if (auto self = weak.lock()) self->tap().setAcceptableVariants(count);
    });
    suggestions->setOnAcceptByClick([weak](std::size_t index) {
        if (auto self = weak.lock())
            if (auto* handler = self->handler<SuggestionHandler>()) handler->acceptByClick(index);
    });
}

std::optional<TypingHandler::Retype> SuggestionHandler::decideKey(const TypingEvent& event) {
    // A shown suggestion accepted: its rest is typed instead of the key.
    const std::uint64_t modifiers = event.flags & (chordFlags | KeyEventFlags::shift);
    const bool acceptsFirst = event.keyCode == tabKey && modifiers == 0;
    // The index is the distance from the first digit's key code, so the three codes must be
    // consecutive: the code after digitOne gives index 1. If nothing can be accepted, the key
    // passes on undecided.
    const bool acceptsByDigit =
        modifiers == KeyEventFlags::alt && event.keyCode >= digitOne && event.keyCode <= digitThree;
    if (acceptsFirst || acceptsByDigit)
        if (auto strokes = typeAccepted(acceptsFirst ? 0 : event.keyCode - digitOne))
            return Retype{0, std::move(*strokes), 0, 0, true};
    return std::nullopt;
}

bool SuggestionHandler::decideWordEnd(WordEnd& end) {
    // A word that an accepted suggestion completed is only learned.
    if (!acceptedWord_) return false;
    // Cleared at the first word end, matching or not. If more letters were typed after accepting,
    // the keys differ and the word is decided like one typed by hand.
    if (*std::exchange(acceptedWord_, std::nullopt) != end.ended.word) return false;
    const auto current = s_.currentSourceID();
    const auto layout = current ? s_.sources().layout(*current) : std::nullopt;
    end.reads = layout ? layout->text(end.ended.word) : std::nullopt;
    // With a reading, learned stays false and the learning handler takes the word from it. Without
    // one, learned keeps that handler from trying again, and the run ends because a word is
    // missing from it.
    if (!end.reads) {
        end.learned = true;
        if (s_.dependencies().suggestions) s_.dependencies().suggestions->emptyRun();
    }
    return true;
}

void SuggestionHandler::keyTracked(const TrackedKey& key) {
    if (key.kind == TrackedKey::Kind::lineBreak) acceptedWord_.reset();
}

void SuggestionHandler::reset() {
    acceptedWord_.reset();
    if (s_.dependencies().suggestions) s_.dependencies().suggestions->reset();
}

std::optional<std::vector<KeyStroke>> SuggestionHandler::typeAccepted(std::size_t index) {
    const auto& suggestions = s_.dependencies().suggestions;
    if (!suggestions) return std::nullopt;
    // Read before accepting, so that a missing layout leaves the suggestion untaken.
    const auto layout = s_.trackedLayout();
    if (!layout) return std::nullopt;
    const auto suggestion = suggestions->accept(index);
    if (!suggestion) return std::nullopt;
    s_.setLastConversion(std::nullopt);
    s_.clearUndo();
    auto strokes = SuggestionTyping::strokes(suggestion->remainder, *layout);
    // The tracker follows what the strokes type, as if the user had typed it.
    auto& tracker = s_.tracker();
    const auto& keys = layout->keysByCharacter();
    // With "hel" typed and "lo w" remaining, l and o join the word, the space finishes "hello",
    // and w starts the next word, which becomes the accepted one.
    for (const KeyStroke& stroke : strokes) {
        if (stroke.character == u"\r") {
            tracker = {};
        } else if (stroke.character == u" ") {
            // This word end is not put to the handlers, so the finished word is not matched
            // against acceptedWord_.
            tracker.space();
        } else if (!keys.contains(stroke.character)) {
            // No key of this layout gives the character, so the word can no longer be kept as keys
            // and is marked untracked.
            tracker = {};
            tracker.isWordUntracked = true;
        } else {
            tracker.type({stroke.keyCode, stroke.shift, false});
        }
    }
    const bool breaksLine = hasLineBreak(suggestion->remainder);
    if (breaksLine)
        s_.pairs() = {};
    else
        s_.pairs().didRetype(u"", suggestion->remainder);
    s_.publishPairHold();
    if (breaksLine || suggestion->remainder.find(u' ') != std::u16string::npos) suggestions->emptyRun();
    // A remainder that ends in a space leaves no open word, so there is nothing to recognise at
    // the next word end.
    acceptedWord_ = tracker.word.empty() ? std::nullopt : std::optional(tracker.word);
    const auto shown = context();
    suggestions->setSuppressedWords(shown ? std::optional(shown->previousWords) : std::nullopt);
    suggestions->setLastContext(shown);
    return strokes;
}

void SuggestionHandler::acceptByClick(std::size_t index) {
    // A click holds no key: the strokes go out at once.
    if (auto strokes = typeAccepted(index)) s_.post(KeyboardSimulator::retypeEvents(0, *strokes, 0, 0));
}

std::optional<SuggestionContext> SuggestionHandler::context() {
    if (!s_.isTapRunning() || !s_.passesGate(suggests)) return std::nullopt;
    const auto& tracker = s_.tracker();
    // An empty word after finished ones is allowed: right after a space the fragment is empty and
    // only the previous words give context.
    if (tracker.isWordUntracked || (tracker.word.empty() && tracker.finishedWords.empty())) return std::nullopt;
    const auto layout = s_.trackedLayout();
    if (!layout) return std::nullopt;
    auto fragment = layout->text(tracker.word);
    if (!fragment) return std::nullopt;
    SuggestionContext shown{{}, std::move(*fragment), layout->language()};
    for (const auto& word : tracker.finishedWords) {
        auto text = layout->text(word);
        // One unreadable word voids the whole context, rather than leaving a gap between its
        // neighbours.
        if (!text) return std::nullopt;
        shown.previousWords.push_back(std::move(*text));
    }
    return shown;
}

void SuggestionHandler::afterKey(std::uint64_t sequence) {
    const auto& suggestions = s_.dependencies().suggestions;
    if (!suggestions || !s_.settings().suggestionsEnabled.peek()) return;
    // The suggestions follow each key, but never hold one: their work runs after the key's decision, and for the
    // newest key only, so that keys typed faster than it goes skip it instead of queuing behind it.
    latestKey_ = sequence;
    // The sequence is stored before this test, so an update already queued picks up the newest
    // key: keys 7, 8 and 9 in quick succession give one update, for 9.
    if (std::exchange(updateDue_, true)) return;
    const std::weak_ptr<TypingSession> weak = s_.weak_from_this();
    s_.dependencies().tap.mainQueue->post([weak] {
        auto self = weak.lock();
        if (auto* handler = self ? self->handler<SuggestionHandler>() : nullptr) handler->update();
    });
}

void SuggestionHandler::update() {
    // Cleared before the early return; left set, it would keep later keys from queuing an update.
    updateDue_ = false;
    const auto& suggestions = s_.dependencies().suggestions;
    if (!suggestions || !s_.settings().suggestionsEnabled.peek()) return;
    // Their answers count only while no later key came.
    const std::weak_ptr<TypingSession> weak = s_.weak_from_this();
    // The sequence is copied into the check, so an answer asked for at key 9 stops counting once
    // the tap has reached 10.
    suggestions->update(context(), [weak, sequence = latestKey_] {
        auto self = weak.lock();
        return self && self->typingTap() && self->typingTap()->sequence() == sequence;
    });
}

}  // namespace tekstush
