#include "Core/Typing/Control/LearningHandler.h"

#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/SuggestionSettings.h"
#include "Core/Typing/Control/TypingSession.h"

#include <algorithm>

namespace tekstush {

void LearningHandler::wordEnded(const WordEnd& end) {
    if (end.learned) return;
    if (end.atSpace) {
        if (end.reads)
            learnWord(*end.reads, s_.tracker().finishedWords.size() > 1);
        else
            learnFinishedWord();
        return;
    }
    // A line break: the word as it will stand, else as typed; the line break then ends the run.
    auto text = end.reads;
    if (!text)
        if (const auto layout = s_.trackedLayout()) text = layout->text(end.ended.word);
    if (text) learnWord(*text, end.ended.previous.has_value());
}

void LearningHandler::keyTracked(const TrackedKey& key) {
    switch (key.kind) {
        case TrackedKey::Kind::lineBreak: {
            // A line break ends the run of learned words with its word.
            const auto current = s_.currentSourceID();
            const auto& ended = *key.ended;
            if (const auto layout = ended && current ? s_.sources().layout(*current) : std::nullopt)
                if (const auto text = layout->text(ended->word)) learnWord(*text, ended->previous.has_value());
            emptyRun();
            break;
        }
        case TrackedKey::Kind::space:
            noteTypedByHand();
            if (!*key.ended) emptyRun();
            break;
        case TrackedKey::Kind::text:
            noteTypedByHand();
            break;
        default:
            break;
    }
}

void LearningHandler::learnWord(const std::u16string& text, bool continuesRun) {
    const auto& suggestions = s_.dependencies().suggestions;
    if (!suggestions || !s_.settings().suggestionsEnabled.peek()) return;
    // Nothing typed where nothing is suggested is learned: a terminal's commands, the program's own fields.
    if (!s_.passesGate(suggests)) return emptyRun();
    std::u16string last;
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t space = std::min(text.find(u' ', from), text.size());
        if (space > from) last = text.substr(from, space - from);
        from = space + 1;
    }
    if (!last.empty()) suggestions->learn(last, continuesRun, s_.frontmostBundleID());
}

void LearningHandler::learnFinishedWord() {
    // A retype switches the layout only as it goes out, after this; the tracked layout is already the one
    // the words read in.
    const auto source = s_.trackedSourceID() ? s_.trackedSourceID() : s_.currentSourceID();
    const auto layout = source ? s_.sources().layout(*source) : std::nullopt;
    const auto& tracker = s_.tracker();
    if (layout && tracker.word.empty() && !tracker.isWordUntracked && !tracker.finishedWords.empty()) {
        if (const auto text = layout->text(tracker.finishedWords.back())) {
            learnWord(*text, tracker.finishedWords.size() > 1);
            return;
        }
    }
    emptyRun();
}

void LearningHandler::noteTypedByHand() {
    const auto& suggestions = s_.dependencies().suggestions;
    if (suggestions && s_.settings().suggestionsEnabled.peek() && s_.isTapRunning() && s_.passesGate(suggests))
        suggestions->noteTypedByHand();
}

void LearningHandler::emptyRun() {
    if (s_.dependencies().suggestions) s_.dependencies().suggestions->emptyRun();
}

}  // namespace tekstush
