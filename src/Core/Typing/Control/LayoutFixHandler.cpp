/*
 * Finds a word whose keys make sense in the other language's layout and retypes it there when the
 * word ends. decideWordEnd is the way in: automaticCorrection builds the conversion,
 * extendedByLanguageModel may stretch it back over earlier words, and an autocorrection of the
 * converted word is spliced into the same strokes. After a Space, apply and retype act on the
 * session; before a line break the retype is handed back through the WordEnd instead. Layout,
 * tracker, undo and pair state belong to the session, so the order in which retype touches them
 * matters.
 */
#include "Core/Typing/Control/LayoutFixHandler.h"

#include "Core/Autocorrect/AutocorrectSettings.h"
#include "Core/Autocorrect/WordCorrectorStages.h"
#include "Core/Foundation/Log.h"
#include "Core/LanguageModel/LanguageModelService.h"
#include "Core/LayoutSwitch/LayoutSwitchSettings.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/SuggestionText.h"
#include "Core/Typing/Control/TypingKeys.h"

#include <algorithm>
#include <unordered_set>

namespace tekstush {

using namespace typing_keys;

// Returns false, with `end` left as it was, when there is nothing to convert. True means the word
// end is taken, even if the retype was then skipped because typing had gone on.
bool LayoutFixHandler::decideWordEnd(WordEnd& end) {
    auto automatic = automaticCorrection(end.ended, end.atSpace);
    if (!automatic) return false;
    if (end.atSpace) {
        // Looked at here and again inside retype, since a key can arrive between the two. A
        // skipped correction still counts as decided, so the return below is true either way.
        if (s_.stillCurrent())
            apply(*automatic, end.ended.word);
        else
            Log::layout.debug("Correction skipped: typing continued");
        return true;
    }
    // The log line is handed to onceRetyped and not written here, because the retype has only been
    // decided at this point.
    if (automatic->autocorrection) {
        s_.onceRetyped([reason = rawValue(automatic->autocorrection->reason)] {
            Log::autocorrect.info("Autocorrected a word in the switched layout ({})", reason);
        });
    }
    const LayoutConversion& conversion = automatic->conversion;
    // The word reads as the converted text from here on, including an autocorrection that was
    // spliced in.
    end.reads = conversion.replacementText();
    auto layout = s_.retypeLayout(conversion);
    s_.onceRetyped([&sources = s_.sources()] { sources.noteCurrentSource(); });
    s_.onceRetyped([count = conversion.replacement.size()] {
        Log::layout.info("Retyped {} characters before a line break", count);
    });
    // The delete count is the number of original strokes, not of typed keys in the last word: a
    // conversion grown over two earlier words deletes those too. Caps Lock is turned off only when
    // an autocorrection was applied and asks for it.
    end.retype = Retype{int(conversion.original.size()),
                        conversion.replacement,
                        s_.pairs().didRetype(conversion.originalText(), conversion.replacementText()),
                        0,
                        true,
                        std::move(layout),
                        automatic->autocorrection && automatic->autocorrection->turnsOffCapsLock};
    return true;
}

std::optional<LayoutFixHandler::AutomaticConversion> LayoutFixHandler::automaticCorrection(
    const TypingTracker::SpaceResult& ended, bool followedBySpace) {
    const std::vector<TypedKey>& word = ended.word;
    const std::optional<std::vector<TypedKey>>& previous = ended.previous;
    if (!s_.passesGate(correctsLayout)) return std::nullopt;
    const auto layout = s_.trackedLayout();
    if (!layout) return std::nullopt;
    // The target is the best layout of the language opposite to the tracked one. With no such
    // layout there is nothing to convert into, and the word stays.
    auto target = s_.sources().bestLayout(otherLanguage(layout->language()));
    if (!target) return std::nullopt;
    const auto& d = s_.dependencies();
    const auto& ignoredList = d.settings->layoutSwitchIgnoredWords.peek();
    const std::unordered_set<std::u16string> ignored(ignoredList.begin(), ignoredList.end());
    // Without a spelling check no word counts as known, so the decision rests on the other inputs
    // passed below.
    const SpellingCheck isWord =
        d.isWord ? d.isWord : SpellingCheck([](const std::u16string&, LayoutLanguage) { return false; });
    auto conversion =
        LayoutCorrector::correction(word, previous ? &*previous : nullptr, followedBySpace, *layout, *target, ignored,
                                    isWord, d.models ? *d.models : LayoutTrigramModel::bundled(),
                                    d.frequentWords ? *d.frequentWords : FrequentWords::bundled());
    if (!conversion) return std::nullopt;
    conversion = extendedByLanguageModel(std::move(*conversion), ended, *layout, *target);

    // The target layout is copied into the result, because apply needs it after the local
    // variables here are gone.
    AutomaticConversion automatic{*conversion, std::nullopt, *target};
    if (!autocorrects(*d.settings, s_.frontmostBundleID())) return automatic;
    // Counts spaces to learn how far back the conversion reaches. With a closing space, "ghbdtn "
    // has one space and covers one word, while "z ghbdtn " has two and covers the previous word as
    // well. Without a closing space, a single space already means that two words are covered.
    const bool endsWithSpace = !conversion->original.empty() && conversion->original.back() == spaceStroke;
    const std::size_t words = spaceCount(conversion->original);
    const bool coversPrevious = endsWithSpace ? words > 1 : words > 0;
    const std::vector<TypedKey>* previousKeys = previous ? &*previous : nullptr;
    // A previous word that the conversion covers will read in the target layout; one left alone
    // still reads in the layout it was typed in.
    const KeyboardLayoutMap& previousLayout = coversPrevious ? *target : *layout;
    const AutocorrectRules rules = autocorrectRules(*d.settings);
    const auto correction =
        WordCorrector::correction(word, previousKeys, nullptr, &previousLayout, endsWithSpace, *target, rules,
                                  SpellingChoices::spelling(s_.spellingServices(), rules, nullptr, nullptr,
                                                            target ? &*target : nullptr, endsWithSpace));
    // A correction that reaches into the previous word is not spliced in; the plain conversion
    // goes out instead.
    if (!correction || correction->spansPreviousWord) return automatic;
    // The correction may replace just the end of the converted text, so that end must match its
    // original stroke for stroke. For a corrected word of 6 strokes and a closing space, the last
    // 7 strokes are compared. On any difference the conversion is returned without the
    // autocorrection.
    std::vector<KeyStroke> tail = correction->original;
    if (endsWithSpace) tail.push_back(spaceStroke);
    auto& replacement = automatic.conversion.replacement;
    if (replacement.size() < tail.size() || !std::equal(tail.begin(), tail.end(), replacement.end() - tail.size()))
        return automatic;
    replacement.erase(replacement.end() - std::ptrdiff_t(tail.size()), replacement.end());
    replacement.insert(replacement.end(), correction->replacement.begin(), correction->replacement.end());
    // The closing space was erased with the tail, so it is put back when the correction says a
    // space follows.
    if (correction->followedBySpace) replacement.push_back(spaceStroke);
    automatic.autocorrection = correction;
    return automatic;
}

LayoutConversion LayoutFixHandler::extendedByLanguageModel(LayoutConversion conversion,
                                                           const TypingTracker::SpaceResult& ended,
                                                           const KeyboardLayoutMap& layout,
                                                           const KeyboardLayoutMap& target) {
    // Oldest word first, so that the texts built from it read in typing order.
    std::vector<std::vector<TypedKey>> words;
    for (const auto* keys : {&ended.earlier, &ended.previous})
        if (*keys) words.push_back(**keys);
    const auto& d = s_.dependencies();
    const AppSettings& settings = *d.settings;
    LanguageModelService* model = d.languageModel.get();
    if (!model || !settings.languageModelEnabled.get() || !settings.layoutSwitchUsesLanguageModel.get() ||
        words.empty())
        return conversion;
    // A word end never waits for a load; it asks for one, so that the next word ends have the model.
    if (!model->isLoaded()) {
        model->warmUp();
        return conversion;
    }
    // Reached only with a loaded model that is about to be used.
    model->keepLoaded();
    std::vector<std::u16string> texts;
    // The earlier words are read in the layout they were typed in. One key that the layout cannot
    // turn into text ends the attempt, and the conversion stays as it came.
    for (const auto& keys : words) {
        auto text = layout.text(keys);
        if (!text) return conversion;
        texts.push_back(std::move(*text));
    }
    const auto& ignoredList = settings.layoutSwitchIgnoredWords.get();
    const std::unordered_set<std::u16string> ignored(ignoredList.begin(), ignoredList.end());
    const SpellingChoices::LanguageContext& languageContext = d.spelling.languageContext;
    // Captures locals by reference, so it must not outlive this call. Missing scores are passed on
    // as nullopt and not as zeros.
    const ContinuationScores score = [&](int dropping, const std::vector<std::u16string>& continuations)
        -> std::optional<std::unordered_map<std::u16string, double>> {
        const SuggestionContext context{texts, u"", LayoutLanguage::russian};
        // Clamped to the words at hand: with two texts, -1 drops none and 3 drops two.
        const std::size_t dropped = std::min<std::size_t>(std::size_t(std::max(dropping, 0)), texts.size());
        const std::u16string left =
            languageContext ? languageContext(context, dropped) : TypedSentence{}.languageContext(context, dropped);
        const auto scores = model->continuationScoresNow(left, continuations, extensionBudget, extensionTokens);
        if (!scores) return std::nullopt;
        return std::unordered_map<std::u16string, double>(scores->begin(), scores->end());
    };
    LayoutConversion extended =
        LayoutCorrector::extending(conversion, words, layout, target, ignored, extensionMargin, score);
    if (!(extended == conversion))
        Log::layout.info("Language model extended a layout correction to the words before it");
    return extended;
}

// Nothing is recorded if retype fails, so the hot key cannot later revert a conversion that never
// went out.
void LayoutFixHandler::apply(const AutomaticConversion& automatic, const std::vector<TypedKey>& typed) {
    std::optional<TypingSession::PendingUndo> undo;
    if (automatic.autocorrection) undo = TypingSession::PendingUndo{*automatic.autocorrection, typed};
    if (!retype(automatic.conversion, std::move(undo))) return;
    s_.setLastConversion(
        TypingSession::RecordedConversion{automatic.conversion, automatic.autocorrection.has_value(), true});
    // The words the conversion covered now read in the target layout; older ones were typed in the other.
    const std::size_t covered = spaceCount(automatic.conversion.original);
    auto& finished = s_.tracker().finishedWords;
    // With three finished words and two covered, the oldest one is dropped, leaving the two that
    // read in the target layout.
    if (finished.size() > covered) finished.erase(finished.begin(), finished.end() - std::ptrdiff_t(covered));
    if (automatic.autocorrection) {
        s_.onceRetyped([reason = rawValue(automatic.autocorrection->reason)] {
            Log::autocorrect.info("Autocorrected a word in the switched layout ({})", reason);
        });
        // The tracker holds the keys as typed, but the text now has the corrected word, so the
        // session is told what replaced it.
        s_.rememberCorrected(*automatic.autocorrection, automatic.target);
    }
}

bool LayoutFixHandler::retype(const LayoutConversion& conversion, std::optional<TypingSession::PendingUndo> undo) {
    // On X the tap hears a key only after the server took it: the later the last look, the smaller the
    // chance that a key typed meanwhile lands before the retype.
    if (!s_.stillCurrent()) {
        Log::layout.debug("Correction skipped: typing continued");
        return false;
    }
    // An older undo is dropped first, even when this conversion brings none of its own: its
    // strokes no longer match the text before the caret.
    s_.clearUndo();
    const int forwardDeletes = s_.pairs().didRetype(conversion.originalText(), conversion.replacementText());
    // Read before retypeLayout is asked for the new layout, so that a failed retype can go back to
    // this one.
    const auto before = s_.currentSourceID();
    // Must be read before `undo` is moved away below.
    const bool turnsOffCapsLock = undo && undo->correction.turnsOffCapsLock;
    // Backspace is held before the converted text can show.
    if (undo) s_.setPendingUndo(std::move(undo));
    if (!s_.retype(Retype{int(conversion.original.size()), conversion.replacement, forwardDeletes, 0, false,
                          s_.retypeLayout(conversion), turnsOffCapsLock})) {
        // The undo armed above belongs to text that was never typed; left armed, the next
        // Backspace would act on it.
        s_.clearUndo();
        // Nothing retyped: the layout stays the one the user typed in.
        if (before) s_.restoreLayout(*before, !s_.isAtSpaceWordEnd());
        return false;
    }
    s_.onceRetyped([&sources = s_.sources()] { sources.noteCurrentSource(); });
    s_.onceRetyped([count = conversion.replacement.size(), target = conversion.targetSourceID] {
        Log::layout.info("Retyped {} characters, layout {}", count, target);
    });
    return true;
}

}  // namespace tekstush
