/*
 * Converts the word just typed, or failing that the selected text, into the other layout, and
 * turns the last conversion back when the same layout is still active. convert chooses the path:
 * revert, the tracked word, or convertSelection. Words go through retype, which switches the
 * layout on the main thread and posts the keys from the probe queue. A selection is read by an
 * asynchronous probe whose answer comes back to replaceSelection and is pasted through the
 * clipboard. The session's last conversion links one press to the next.
 */
#include "Core/Typing/Control/LayoutHotKey.h"

#include "Core/App/AppState.h"
#include "Core/Clipboard/TextConverters.h"
#include "Core/Foundation/Log.h"
#include "Core/Selection/Control/SelectionClipboard.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/System/KeyboardSimulator.h"
#include "Platform/KeyPoster.h"
#include "Platform/SecureInput.h"

namespace tekstush {

void LayoutHotKey::convert() {
    const auto& d = s_.dependencies();
    const auto beep = [&] {
        if (d.beep) d.beep();
    };
    // Secure input is not asked here: the hot key's own grab answers yes while it is down. Nothing typed
    // in a password field was tracked, so the word path has nothing; the selection path asks once it runs.
    if (!d.state->isAccessibilityTrusted.peek()) {
        beep();
        return;
    }
    const auto& last = s_.lastConversion();
    // A layout switched by hand after the conversion makes this press a new conversion and not a
    // revert.
    if (last && s_.currentSourceID() == last->conversion.targetSourceID) {
        revert(*last);
        return;
    }
    // Forgotten before the new attempt, so a press that converts nothing leaves no old conversion
    // to revert.
    s_.setLastConversion(std::nullopt);
    if (s_.isTapRunning() && !s_.ownWindowIsFront()) {
        if (const auto layout = s_.trackedLayout()) {
            auto& tracker = s_.tracker();
            const auto target = s_.sources().bestLayout(otherLanguage(layout->language()));
            // An untracked word counts as being in a word. Its letters are not known, but the
            // caret stands in it, so the finished word before it must not be taken in its place.
            const bool inWord = !tracker.word.empty() || tracker.isWordUntracked;
            const bool lastFinished = !inWord && !tracker.finishedWords.empty();
            // Copied, because the tracker can be emptied further down when the layout cannot be
            // selected.
            const std::vector<TypedKey> keys = lastFinished ? tracker.finishedWords.back() : tracker.word;
            const auto conversion =
                target ? LayoutCorrector::conversion(keys, lastFinished, *layout, *target) : std::nullopt;
            if (conversion) {
                retype(*conversion);
                s_.setLastConversion(TypingSession::RecordedConversion{*conversion, false, false});
                auto& finished = tracker.finishedWords;
                finished.erase(finished.begin(), lastFinished ? finished.end() - 1 : finished.end());
                return;
            }
        }
    }
    convertSelection();
}

// Swaps both strokes and layouts: a conversion that typed 6 strokes over 6 is undone by deleting 6
// and typing the first ones again. `recorded` may be the session's own stored conversion, so it
// must be read before the last line replaces it.
void LayoutHotKey::revert(const TypingSession::RecordedConversion& recorded) {
    LayoutConversion inverse;
    inverse.original = recorded.conversion.replacement;
    inverse.replacement = recorded.conversion.original;
    inverse.sourceID = recorded.conversion.targetSourceID;
    inverse.targetSourceID = recorded.conversion.sourceID;
    retype(inverse, [] { Log::layout.info("Correction undone"); });
    // Only a correction made without the hot key counts as an unwanted one; reverting a conversion
    // the user asked for says nothing about the word.
    if (recorded.isAutomatic) s_.noteUndo(recorded.conversion.originalText(), WordException::layout);
    if (recorded.isAutocorrected) s_.tracker() = {};
    // The inverse is recorded in turn, so a third press converts again. It is marked as not
    // automatic, so that later presses do not count as further undos.
    s_.setLastConversion(TypingSession::RecordedConversion{inverse, recorded.isAutocorrected, false});
}

void LayoutHotKey::retype(const LayoutConversion& conversion, std::function<void()> onceOut) {
    const auto& d = s_.dependencies();
    s_.clearUndo();
    const int forwardDeletes = s_.pairs().didRetype(conversion.originalText(), conversion.replacementText());
    const auto line = [count = conversion.replacement.size(), target = conversion.targetSourceID] {
        Log::layout.info("Retyped {} characters, layout {}", count, target);
    };
    // The layout switches at once.
    selectLayout(conversion);
    if (!d.probeQueue) return;
    auto events =
        KeyboardSimulator::retypeEvents(int(conversion.original.size()), conversion.replacement, forwardDeletes, 0);
    // The hot key's own grab holds the keyboard until it is let go; the poster waits for that, away
    // from the main thread.
    d.probeQueue->post([keys = d.tap.keys, events = std::move(events), line, onceOut = std::move(onceOut)] {
        if (!keys || !keys->post(events)) {
            Log::layout.error("A retype could not be posted");
            return;
        }
        line();
        if (onceOut) onceOut();
    });
}

// On success the tracked source is set at once, so that tracking goes on in the new layout. If the
// layout is gone or cannot be selected, the tracked keys no longer tell what the next letters will
// read as, and the tracker is emptied.
void LayoutHotKey::selectLayout(const LayoutConversion& conversion) {
    const auto target = s_.sources().layout(conversion.targetSourceID);
    if (target && s_.sources().select(*target)) {
        s_.setTrackedSourceID(target->sourceID());
    } else {
        s_.tracker() = {};
    }
}

// Starts the probe and returns; the answer arrives later, so `beep` is copied and the session is
// held weakly.
void LayoutHotKey::convertSelection() {
    const auto& d = s_.dependencies();
    const auto beep = d.beep;
    const auto selection = d.selection.lock();
    const auto live = selection ? selection->liveSelection() : std::nullopt;
    const auto& frontmost = s_.frontmost();
    if (!frontmost || s_.ownWindowIsFront() || !d.tap.workspace || !d.probeQueue) {
        if (beep) beep();
        return;
    }
    std::optional<LiveSelection> liveText;
    // A live selection of another process is left out, as it is not the text in front of the user.
    if (live && live->pid == frontmost->processIdentifier) liveText = live;
    const std::weak_ptr<TypingSession> weak = s_.weak_from_this();
    FocusProbe::run(
        *d.tap.workspace, d.tap.accessibility, [secure = d.tap.secureInput] { return secure && secure->isEnabled(); },
        liveText, d.probeQueue, d.tap.mainQueue,
        [weak, beep](std::optional<FocusProbe> probe) {
            auto self = weak.lock();
            if (!self) return;
            if (!probe) {
                if (beep) beep();
                return;
            }
            // The probe's own snapshot comes first; the live selection fills in only when the
            // snapshot has no selected text.
            self->hotKey().replaceSelection(probe->snapshot.selectedText ? probe->snapshot.selectedText
                                                                         : probe->liveSelectionText);
        });
}

void LayoutHotKey::replaceSelection(const std::optional<std::u16string>& text) {
    const auto& d = s_.dependencies();
    const auto beep = [&] {
        if (d.beep) d.beep();
    };
    const auto clipboard = d.clipboard.lock();
    if (!text || text->empty() || !clipboard) {
        beep();
        s_.resetTyping();
        return;
    }
    auto& sources = s_.sources();
    const auto pair = sources.preferredPair();
    // A language-aware conversion needs exactly two layouts of different languages. Otherwise the
    // text goes to KeyboardLayoutSwitch below, which selects no layout here.
    const bool bothLanguages = pair.size() == 2 && pair[0].language() != pair[1].language();
    if (bothLanguages) {
        if (auto converted = LayoutCorrector::convertSelection(*text, pair)) {
            clipboard->replaceSelection({ClipboardPayload::Text{converted->text}}, true);
            // The tracked source follows only a switch that succeeded.
            if (s_.currentSourceID() != converted->target.sourceID() && sources.select(converted->target))
                s_.setTrackedSourceID(converted->target.sourceID());
            s_.resetTyping();
            // The pasted text is no longer selected: pressing the hot key again retypes it as it was, as
            // after a word, while nothing else was typed and the layout stays the converted text's.
            const auto& source = pair[0].sourceID() == converted->target.sourceID() ? pair[1] : pair[0];
            // The length is that of the converted text: 200 units can be turned back by a second
            // press, 201 cannot. The record is made after resetTyping, and the return below keeps
            // the second reset from running after it.
            if (converted->text.size() <= maximumRetypedSelection) {
                LayoutConversion conversion;
                // Each side is spelled out in its own layout, so revert can swap the two without
                // converting again.
                conversion.original = source.strokes(*text);
                conversion.replacement = converted->target.strokes(converted->text);
                conversion.sourceID = source.sourceID();
                conversion.targetSourceID = converted->target.sourceID();
                s_.setLastConversion(TypingSession::RecordedConversion{std::move(conversion), false, false});
            }
            return;
        }
        beep();
    } else if (auto converted = KeyboardLayoutSwitch::convert(*text)) {
        clipboard->replaceSelection({ClipboardPayload::Text{*converted}}, true);
    } else {
        beep();
    }
    s_.resetTyping();
}

}  // namespace tekstush
