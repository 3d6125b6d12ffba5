/*
 * Replaces a finished word with its correction and gives the typed text back on Backspace.
 * decideWordEnd asks the word corrector; after a space it retypes at once through apply, otherwise
 * it puts the retype into the WordEnd for the caller to send. apply leaves a pending undo in the
 * session, which a later Backspace uses up through decideKey and undo. Both directions build their
 * keys with correctionRetype, which also keeps the session's auto pairs in step.
 */
#include "Core/Typing/Control/AutocorrectionHandler.h"

#include "Core/Autocorrect/AutocorrectSettings.h"
#include "Core/Autocorrect/SpellingChoices.h"
#include "Core/Autocorrect/WordCorrectorStages.h"
#include "Core/Foundation/Log.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Typing/Control/TypingKeys.h"
#include "Core/Typing/Control/TypingSession.h"

namespace tekstush {

namespace {

using namespace typing_keys;
using Retype = TypingEventTap::Retype;

// A correction's retype; the space after a word goes and comes back around the replacement.
Retype correctionRetype(const WordCorrection& correction, AutoPairs& pairs) {
    // One deletion for each original stroke. "teh" followed by a space deletes 3 + 1 = 4 and types
    // "the" and the space again.
    Retype retype{int(correction.original.size()), correction.replacement, 0, 0, true};
    std::u16string deleted = correction.originalText(), typed = correction.replacementText();
    if (correction.followedBySpace) {
        ++retype.deleteCount;
        retype.strokes.push_back(spaceStroke);
        deleted += u' ';
        typed += u' ';
    }
    // The pair state takes in both texts, space included, and answers how many characters after
    // the caret must go too. It changes with this call, so build a retype only when it is about to
    // be used.
    retype.forwardDeleteCount = pairs.didRetype(deleted, typed);
    return retype;
}

}  // namespace

std::optional<Retype> AutocorrectionHandler::decideKey(const TypingEvent& event) {
    if (event.keyCode != backspaceKey || (event.flags & chordFlags)) return std::nullopt;
    return undo();
}

// True means a correction was found, even when it was then skipped because typing had gone on.
// Only the branch without a space writes to `end`.
bool AutocorrectionHandler::decideWordEnd(WordEnd& end) {
    const auto layout = s_.trackedLayout();
    if (!s_.passesGate(autocorrects) || !layout) return false;
    const auto& ended = end.ended;
    const std::vector<TypedKey>* previous = ended.previous ? &*ended.previous : nullptr;
    const std::vector<TypedKey>* earlier = ended.earlier ? &*ended.earlier : nullptr;
    const AutocorrectRules rules = autocorrectRules(s_.settings());
    const auto correction = WordCorrector::correction(
        ended.word, previous, earlier, nullptr, end.atSpace, *layout, rules,
        SpellingChoices::spelling(s_.spellingServices(), rules, previous, earlier, &*layout, end.atSpace));
    if (!correction) return false;
    if (end.atSpace) {
        // The space is already in the text here, so the deletions are counted back from the caret;
        // a further key would make them hit the wrong characters.
        if (s_.stillCurrent())
            apply(*correction, ended.word, *layout);
        else
            Log::autocorrect.debug("Autocorrection skipped: typing continued");
        return true;
    }
    // The replacement then covers more than the ended word, so it cannot be given as that word's
    // reading.
    if (correction->spansPreviousWord)
        end.learned = true;
    else
        end.reads = correction->replacementText();
    // Logged only once the retype is out; the reason is taken by value because the correction is
    // gone by then.
    s_.onceRetyped([reason = rawValue(correction->reason)] {
        Log::autocorrect.info("Autocorrected a word before a line break ({})", reason);
    });
    end.retype = correctionRetype(*correction, s_.pairs());
    end.retype->turnsOffCapsLock = correction->turnsOffCapsLock;
    return true;
}

void AutocorrectionHandler::apply(const WordCorrection& correction, const std::vector<TypedKey>& typed,
                                  const KeyboardLayoutMap& layout) {
    s_.setLastConversion(std::nullopt);
    // Backspace is held before the corrected text can show: a press the moment it shows is its undo.
    s_.setPendingUndo(TypingSession::PendingUndo{correction, typed});
    auto typing = correctionRetype(correction, s_.pairs());
    typing.turnsOffCapsLock = correction.turnsOffCapsLock;
    // Without a retype the text still reads as typed, so the undo set above must go, or the next
    // Backspace would take back a correction that never happened.
    if (!s_.retype(typing)) {
        s_.clearUndo();
        return;
    }
    s_.onceRetyped(
        [reason = rawValue(correction.reason)] { Log::autocorrect.info("Autocorrected a word ({})", reason); });
    s_.rememberCorrected(correction, layout);
}

std::optional<Retype> AutocorrectionHandler::undo() {
    if (!s_.pendingUndo()) return std::nullopt;
    // A copy, since clearUndo drops the session's own one while its keys are still needed below.
    const TypingSession::PendingUndo undo = *s_.pendingUndo();
    s_.clearUndo();
    s_.setLastConversion(std::nullopt);
    const WordCorrection& correction = undo.correction;
    // Left out (a key came first), the Backspace deletes as typed: nothing was undone.
    s_.onceRetyped([] { Log::autocorrect.info("Autocorrection undone"); });
    // The saved keys are those of the last word only and cannot restore two words, so tracking
    // starts afresh. Such an undo is not noted towards an exception either.
    if (correction.spansPreviousWord) {
        s_.tracker() = {};
    } else {
        s_.tracker().replaceLastFinishedWord(undo.typedKeys);
        s_.onceRetyped([&s = s_, typed = correction.originalText()] { s.noteUndo(typed, WordException::autocorrect); });
    }
    // Swapping the sides turns the correction round: for "teh" to "the" with a space, it deletes
    // "the " and types "teh ".
    WordCorrection inverse = correction;
    std::swap(inverse.original, inverse.replacement);
    return correctionRetype(inverse, s_.pairs());
}

}  // namespace tekstush
