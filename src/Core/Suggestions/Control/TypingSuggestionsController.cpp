/*
 * Takes each change of the typing context to the suggestion bar. update() presents what the
 * session knows at once, then asks the spell checker and after it the language model, and presents
 * the fuller answer if it is still wanted. Caret probes and document reads run on the probe queue
 * and post their results to the main queue, where the members are changed. Weak pointers, the
 * request number, the tracking run and the last context decide whether a late answer still counts.
 * Learning, blocking and accepting act on the same session and vocabulary store.
 */
#include "Core/Suggestions/Control/TypingSuggestionsController.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/CompletionModel.h"
#include "Core/Suggestions/Control/VocabularyStore.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Core/Suggestions/RussianForms.h"
#include "Core/Suggestions/SuggestionSettings.h"
#include "Core/Suggestions/SystemSuggestions.h"
#include "Core/System/AX.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

// The asynchronous callbacks rely on weak_from_this(), which yields a usable pointer only when a
// shared_ptr owns the object.
std::shared_ptr<TypingSuggestionsController> TypingSuggestionsController::create(Dependencies dependencies) {
    return std::shared_ptr<TypingSuggestionsController>(new TypingSuggestionsController(std::move(dependencies)));
}

TypingSuggestionsController::TypingSuggestionsController(Dependencies dependencies) : d_(std::move(dependencies)) {
    // With a fallback in place here, the later calls of uptime() need no null check.
    if (!d_.clock) d_.clock = SystemClock::shared();
}

void TypingSuggestionsController::useKnownWords(KnownWordTest isKnownWord) {
    isKnownWord_ = std::move(isKnownWord);
}

// MARK: - The road of one key

void TypingSuggestionsController::update(const std::optional<SuggestionContext>& context,
                                         std::function<bool()> isCurrent) {
    // Linux has no inline prediction of its own for English to defer to.
    if (!context) {
        // Also raises the request number, so answers still on their way are dropped.
        reset();
        return;
    }
    // A repeated context keeps the bar and the running request as they are. refreshAfterMenu()
    // clears lastContext_ first to get past this check.
    if (lastContext_ == context) return;
    lastContext_ = context;
    // Must come before the update of typedSentence_, which it replaces when a new run of typing
    // starts.
    noteTrackingRun(*context);
    typedSentence_.update(context->previousWords);

    // The suppression holds for the rest of the word that began mid-word: while the words before
    // it are the same and the fragment is not empty. The next word lifts it.
    if (suppressedWords_) {
        if (*suppressedWords_ == context->previousWords && !context->fragment.empty()) {
            hide();
            return;
        }
        suppressedWords_.reset();
    }
    // Between words is the moment to refresh an aged document; within a word the one at hand is
    // kept.
    if (context->fragment.empty() && (!documentReadAt_ || d_.clock->uptime() - *documentReadAt_ > documentAge))
        readDocument();

    // The session, the spell checker and the language model work with the restored context.
    // present() gets the typed one, because it is compared with lastContext_ and anchorWords_,
    // which hold typed contexts.
    const SuggestionContext restored = withRestoredWords(*context);
    const auto immediate = session_.update(restored, currentSources());
    present(immediate.suggestions, *context);
    if (!immediate.needsSystem) return;

    // Makes the callbacks of earlier requests fail their stillWanted test.
    const std::uint64_t request = ++requestID_;
    const std::weak_ptr<TypingSuggestionsController> weak = weak_from_this();
    // Every answer is dropped once the controller is gone, another request was made or a key followed.
    auto stillWanted = [weak, request, isCurrent](const std::shared_ptr<TypingSuggestionsController>& self) {
        return self && self->requestID_ == request && (!isCurrent || isCurrent());
    };
    // The test is made twice, before the language model is asked and again when it has answered,
    // since keys may be typed during either wait.
    auto completed = [weak, stillWanted, restored, context = *context](std::vector<std::u16string> completions) {
        auto self = weak.lock();
        if (!stillWanted(self)) return;
        self->askLanguageModel(restored, completions,
                               [weak, stillWanted, restored, context, completions](LanguageAnswer answer) {
                                   auto self = weak.lock();
                                   if (!stillWanted(self)) return;
                                   // Collected afresh: settings, vocabulary or document may have
                                   // changed since the request was made.
                                   auto sources = self->currentSources();
                                   sources.languageScores = std::move(answer.scores);
                                   sources.languageWords = std::move(answer.words);
                                   sources.languagePhrase = std::move(answer.phrase);
                                   sources.nextWords = std::move(answer.guesses);
                                   self->present(self->session_.complete(restored, sources, completions), context);
                               });
    };
    if (!d_.system) {
        // Posted rather than called, so that the second round runs from the main queue and not
        // inside update().
        d_.main->post([completed] { completed({}); });
        return;
    }
    // The sentence followed so far gives the spell checker more to go by; without one, the
    // restored context's own text serves.
    auto text = typedSentence_.text(restored);
    d_.system->request(text ? *text : restored.text(), restored.language, std::move(completed));
}

void TypingSuggestionsController::askLanguageModel(const SuggestionContext& restored,
                                                   const std::vector<std::u16string>& completions,
                                                   std::function<void(LanguageAnswer)> done) {
    const AppSettings& s = *d_.settings;
    auto& model = d_.languageModel;
    // Where the model cannot take part, done gets an empty answer at once, so the spell checker's
    // completions are still presented.
    if (!model || !s.languageModelEnabled.get() || restored.language != LayoutLanguage::russian ||
        !model->isAvailable()) {
        done({});
        return;
    }
    // The current key does not wait for loading: it is answered without the model, and later keys
    // find it warm.
    if (!model->isLoaded()) {
        model->warmUp();
        done({});
        return;
    }
    const auto left = typedSentence_.languageContext(restored, 0);
    const auto options = languageEvidenceOptions(s);
    if (!restored.fragment.empty()) {
        // The spell checker's completions are included, but no earlier top completion is passed,
        // so this evidence carries no history of previous updates.
        auto evidence = CompletionModel::evidence(restored, currentSources(), completions, std::nullopt, 1);
        if (!evidence) {
            done({});
            return;
        }
        const RussianForms& forms = d_.forms ? *d_.forms : RussianForms::bundled();
        model->evidence(left, restored.fragment, std::move(*evidence), options, forms,
                        [done](std::optional<LanguageEvidence::Result> result) {
                            LanguageAnswer answer;
                            // Without a result the answer stays empty, and the presentation goes
                            // ahead without language scores.
                            if (result) {
                                answer.scores = std::move(result->scores);
                                answer.words = std::move(result->words);
                                answer.phrase = std::move(result->phrase);
                            }
                            done(std::move(answer));
                        });
        return;
    }
    // From here on the fragment is empty, so there is no word to complete and the model can only
    // guess the next ones.
    if (!s.suggestionsNextWord.get()) {
        done({});
        return;
    }
    model->nextWords(left, options.phraseProbability, [done](std::optional<std::vector<LanguageModelGuess>> guesses) {
        LanguageAnswer answer;
        answer.guesses = std::move(guesses);
        done(std::move(answer));
    });
}

// Builds the sources anew on each call, so a changed setting takes effect with the next update.
// Injected dictionary and morphology go before the bundled ones.
SuggestionSources TypingSuggestionsController::currentSources() const {
    const AppSettings& s = *d_.settings;
    SuggestionSources sources;
    sources.phrases = usableSuggestionPhrases(s);
    // With learning switched off, words learned earlier are not offered either.
    if (s.suggestionsLearn.get() && d_.vocabulary) sources.vocabulary = d_.vocabulary->vocabulary.peek();
    sources.options = suggestionOptions(s);
    sources.dictionary = d_.dictionary ? d_.dictionary : &FrequencyDictionary::bundled();
    sources.morphology = d_.morphology ? d_.morphology : &RussianMorphology::bundled();
    sources.document = document_;
    for (const auto& word : s.suggestionsBlockedWords.get()) sources.blockedWords.insert(SuggestionText::fold(word));
    sources.isKnownWord = isKnownWord_;
    sources.today = d_.vocabulary ? std::optional(d_.vocabulary->today()) : std::nullopt;
    return sources;
}

// MARK: - The bar

void TypingSuggestionsController::present(const std::vector<Suggestion>& suggestions,
                                          const SuggestionContext& context) {
    if (suggestions.empty() || suppresses(context)) {
        hide();
        return;
    }
    // The caret is probed once for a word: while the words before stay the same, further letters
    // reuse the anchor of the word's start.
    if (anchor_ && anchorWords_ == context.previousWords) {
        show(suggestions, *anchor_, context);
        return;
    }
    // What the bar shows belongs to the words before: until it stands at the new place, Tab must not
    // type it there.
    hide();
    const std::weak_ptr<TypingSuggestionsController> weak = weak_from_this();
    probeCaret(std::int64_t(suggestions.front().typed.size()), [weak, suggestions, context](std::optional<Rect> rect) {
        auto self = weak.lock();
        // The probe takes time. Its place is used only if the session still proposes the same
        // suggestions for the same context; otherwise a later present() is in charge of the bar.
        if (!self || self->session_.current != suggestions || self->lastContext_ != context) return;
        if (!rect || self->suppresses(context)) {
            self->hide();
            return;
        }
        // Stored together with the words before it, which tell the next present() whether the
        // place still applies.
        self->anchor_ = rect;
        self->anchorWords_ = context.previousWords;
        self->show(suggestions, *rect, context);
    });
}

bool TypingSuggestionsController::suppresses(const SuggestionContext& context) const {
    // Answers asked for before the document showed that typing began mid-word may come after it did.
    return suppressedWords_ && *suppressedWords_ == context.previousWords && !context.fragment.empty();
}

void TypingSuggestionsController::show(const std::vector<Suggestion>& suggestions, const Rect& rect,
                                       const SuggestionContext& context) {
    setShown(suggestions);
    // Showings are counted per word position. When the words before change, the same suggestion
    // may count again.
    if (countedWords_ != context.previousWords) {
        countedWords_ = context.previousWords;
        countedShown_.clear();
    }
    for (const auto& suggestion : suggestions) {
        // The whole word is the key, not the remainder: "hel" + "lo" and "hell" + "o" are one
        // suggestion and count once while typing goes on.
        if (!countedShown_.insert(SuggestionText::fold(suggestion.typed + suggestion.remainder)).second) continue;
        if (d_.vocabulary) d_.vocabulary->recordShown(suggestion.source);
    }
    if (callbacks_.onShow) callbacks_.onShow(suggestions, rect);
}

void TypingSuggestionsController::hide() {
    // Makes repeated calls harmless: onHide is called only when something was on show.
    if (shown_.empty()) return;
    setShown({});
    if (callbacks_.onHide) callbacks_.onHide();
}

// The listener hears of a new number of suggestions, not of new contents: two replaced by two
// others stay silent, two replaced by none report 0.
void TypingSuggestionsController::setShown(std::vector<Suggestion> suggestions) {
    const bool changed = suggestions.size() != shown_.size();
    shown_ = std::move(suggestions);
    if (changed && onHoldChange_) onHoldChange_(int(shown_.size()));
}

std::optional<Suggestion> TypingSuggestionsController::accept(std::size_t index) {
    if (index >= shown_.size()) return std::nullopt;
    // A copy, because hide() empties shown_ and a reference into it would dangle.
    const Suggestion suggestion = shown_[index];
    // A caret probe still under way compares this list with its own and gives up, so it cannot
    // bring the accepted suggestion back.
    session_.current.clear();
    hide();
    if (d_.vocabulary) d_.vocabulary->recordAccepted(suggestion);
    // Logs the source and the variant's number, but not the word itself.
    Log::suggestions.info("Suggestion accepted ({}, variant {})", suggestionSourceNames.name(suggestion.source),
                          index + 1);
    return suggestion;
}

// MARK: - Learning and the menu

bool TypingSuggestionsController::accepts(const std::u16string& word, LayoutLanguage language) const {
    // The known-word test can accept a word but not refuse it; a word it does not know still gets
    // its chance with the trigram model.
    if (isKnownWord_ && isKnownWord_(word, language)) return true;
    const auto& models = d_.models ? *d_.models : LayoutTrigramModel::bundled();
    const auto model = models.find(language);
    // Accepts a word that scores at most 1.4 below the language's mean: with a mean of -2, a score
    // of -3 passes and -3.6 does not. A language without a model accepts nothing here.
    return model != models.end() && model->second.score(word) - model->second.mean >= -1.4;
}

void TypingSuggestionsController::learn(const std::u16string& word, bool continuesRun,
                                        const std::optional<std::string>& bundleID) {
    // The run is cleared along with the refusal, so that words on both sides of the gap are not
    // later taken for neighbours.
    if (!d_.settings->suggestionsLearn.get() || !suggests(*d_.settings, bundleID) || !d_.vocabulary) {
        run_.clear();
        return;
    }
    if (!continuesRun) run_.clear();
    // run_ holds the words before this one; the word itself joins it only after it was learned.
    const bool learned = d_.vocabulary->learn(
        word, run_, [this](const std::u16string& core, LayoutLanguage language) { return accepts(core, language); });
    if (!learned) {
        run_.clear();
        return;
    }
    run_.push_back(word);
    // Drops the oldest word, which keeps the run at maximumRun words at most.
    if (run_.size() > maximumRun) run_.erase(run_.begin());
}

void TypingSuggestionsController::noteTypedByHand() {
    if (d_.vocabulary) d_.vocabulary->recordTypedByHand();
}

void TypingSuggestionsController::block(const Suggestion& suggestion) {
    setSuggestionBlocked(*d_.settings, suggestion.typed + suggestion.remainder, true);
    Log::suggestions.info("A suggested word was blocked");
    refreshAfterMenu();
}

void TypingSuggestionsController::forget(const Suggestion& suggestion) {
    if (d_.vocabulary) {
        const auto whole = suggestion.typed + suggestion.remainder;
        // Phrases and single words are forgotten through different calls, and the suggestion's
        // source tells which one it came from.
        if (suggestion.source == SuggestionSource::learnedPhrase)
            d_.vocabulary->forgetPhrase(whole);
        else
            d_.vocabulary->forgetWord(whole);
    }
    refreshAfterMenu();
}

void TypingSuggestionsController::refreshAfterMenu() {
    if (!lastContext_) {
        hide();
        return;
    }
    // Taking the context out of lastContext_ lets update() run for it again instead of returning
    // at its equality check. The session starts anew so that the blocked or forgotten word is not
    // carried over from it.
    const auto context = *std::exchange(lastContext_, std::nullopt);
    session_ = {};
    update(context, [] { return true; });
}

// Forgets what belongs to the current place of typing. The flags of a running probe or document
// read stay set, because the job clears them itself when it ends; the pauses of apps without a
// caret also remain.
void TypingSuggestionsController::reset() {
    session_ = {};
    lastContext_.reset();
    anchor_.reset();
    anchorWords_.reset();
    suppressedWords_.reset();
    document_.reset();
    documentReadAt_.reset();
    // Raising both numbers outdates what is under way: spell checker and model answers by the
    // request, the restoring of words from a document by the run.
    ++requestID_;
    ++trackingRun_;
    restoredWords_.clear();
    typedSentence_ = {};
    hide();
}

// MARK: - Caret and document

void TypingSuggestionsController::probeCaret(std::int64_t typedLength, Presented completion) {
    // One probe runs at a time, so a slow app does not pile up work on the probe queue.
    if (isProbing_) {
        // Only the newest waits; the one it replaces is never answered.
        const std::weak_ptr<TypingSuggestionsController> weak = weak_from_this();
        pendingProbe_ = [weak, typedLength, completion] {
            if (auto self = weak.lock()) self->probeCaret(typedLength, completion);
        };
        return;
    }
    const auto front = d_.workspace ? d_.workspace->frontmostApplication() : std::nullopt;
    if (!front || !d_.caret) {
        completion(std::nullopt);
        return;
    }
    const std::int32_t pid = front->processIdentifier;
    // An app that recently gave no caret is answered with none straight away, without asking it
    // again until its pause is over.
    if (auto paused = caretlessUntil_.find(pid);
        paused != caretlessUntil_.end() && paused->second > d_.clock->uptime()) {
        completion(std::nullopt);
        return;
    }
    isProbing_ = true;
    const std::weak_ptr<TypingSuggestionsController> weak = weak_from_this();
    std::optional<std::string> folder;
    if (!front->executableFolder.empty()) folder = front->executableFolder;
    // The job captures what it needs by value and holds the controller weakly, so the probe queue
    // works without touching its members.
    d_.probeQueue->post(
        [weak, caret = d_.caret, prepare = d_.prepare, main = d_.main, pid, folder, typedLength, completion] {
            if (prepare) prepare(pid, folder);
            auto rect = wordAnchor(*caret, pid, typedLength);
            main->post([weak, pid, rect, completion] {
                auto self = weak.lock();
                if (!self) return;
                // Cleared before the completion and the waiting probe run, since either may start
                // a new probe.
                self->isProbing_ = false;
                if (!rect) {
                    self->caretlessUntil_[pid] = self->d_.clock->uptime() + caretlessPause;
                    Log::suggestions.debug("No caret from the focused app, suggestions paused there");
                } else {
                    self->caretlessUntil_.erase(pid);
                }
                completion(rect);
                if (self->pendingProbe_) {
                    // Moved out and reset before the call: the probe may have to wait again and
                    // would then store itself in pendingProbe_.
                    auto next = std::move(*self->pendingProbe_);
                    self->pendingProbe_.reset();
                    next();
                }
            });
        });
}

namespace {

// The caret's box: the toolkit's own when plausible (on the line of the character before it), else a
// thin box right of the character before the caret or at the one after it.
std::optional<Rect> caretBounds(CaretText& caret, const AXElement& field) {
    auto plausible = [](std::optional<Rect> r) { return r && AX::isPlausibleCaret(*r) ? r : std::nullopt; };
    const auto previous = plausible(caret.boundsNearCaret(field, -1, 0));
    if (auto own = plausible(caret.boundsNearCaret(field, 0, 0))) {
        // The caret's own box gives the horizontal place, the character before it the top and
        // height.
        if (previous) return Rect{own->x, previous->y, own->width, previous->height};
        return own;
    }
    // A character at x 100 and 8 wide puts a box 1 wide at x 108.
    if (previous) return Rect{previous->maxX(), previous->y, 1, previous->height};
    if (auto next = plausible(caret.boundsNearCaret(field, 0, 1))) return Rect{next->x, next->y, 1, next->height};
    return std::nullopt;
}

}  // namespace

// Returns a box from the start of the typed fragment to the caret, so the bar can stand under the
// word. Whenever the start cannot be used, the caret's own box is returned; none means that no
// field or caret was found.
std::optional<Rect> TypingSuggestionsController::wordAnchor(CaretText& caret, std::int32_t pid,
                                                            std::int64_t typedLength) {
    const auto field = caret.focusedField(pid, messagingTimeout);
    if (!field) return std::nullopt;
    const auto at = caretBounds(caret, *field);
    if (!at || typedLength <= 0) return at;
    // The range covers the first typed character: for a length of 5 it runs from -5 to -4.
    const auto start = caret.boundsNearCaret(*field, -typedLength, -typedLength + 1);
    if (!start || start->height <= 0) return at;
    // The word's start counts only on the caret's line: a word wrapped to a new line starts at the caret.
    const double middle = start->y + start->height / 2, caretMiddle = at->y + at->height / 2;
    // Half the caret's height. A caret at y 100 and 20 high has its middle at 110 and tolerates
    // less than 10: a start with its middle at 111 is on the line, one at 89 is on the line above.
    const double tolerance = at->height > 1 ? at->height / 2 : 0.5;
    if (std::abs(middle - caretMiddle) >= tolerance || start->x > at->x) return at;
    // Keeps the caret's top and height and stretches to its right edge: a start at x 40 and a
    // caret at 90, 1 wide, give a width of 51.
    return Rect{start->x, at->y, at->maxX() - start->x, at->height};
}

// Runs on the probe queue, so it works from its arguments alone. Any answer about the selection
// other than a plain false ends the read.
std::optional<TextAroundCaret> TypingSuggestionsController::readTextAroundCaret(CaretText& caret, std::int32_t pid) {
    const auto field = caret.focusedField(pid, messagingTimeout);
    if (!field) return std::nullopt;
    // A selection is no place to read the typing from.
    if (caret.caretHasSelection(*field) != false) return std::nullopt;
    return caret.textAroundCaret(*field, readBefore, readAfter);
}

// One grapheme with no words before it marks a new start of typing. What was restored for the old
// place no longer applies, and the document is read to learn what stands before the new one.
void TypingSuggestionsController::noteTrackingRun(const SuggestionContext& context) {
    if (!context.previousWords.empty() || graphemeCount(context.fragment) != 1) return;
    ++trackingRun_;
    restoredWords_.clear();
    typedSentence_ = {};
    readDocument();
}

void TypingSuggestionsController::readDocument() {
    // A call during a running read is dropped, not kept for later as in probeCaret().
    if (isReadingDocument_) return;
    const auto front = d_.workspace ? d_.workspace->frontmostApplication() : std::nullopt;
    if (!front || !d_.caret) return;
    isReadingDocument_ = true;
    const std::weak_ptr<TypingSuggestionsController> weak = weak_from_this();
    std::optional<std::string> folder;
    if (!front->executableFolder.empty()) folder = front->executableFolder;
    // The run's number travels with the job, so that the answer can be matched to the start of
    // typing it was asked for.
    d_.probeQueue->post([weak, caret = d_.caret, prepare = d_.prepare, main = d_.main, pid = front->processIdentifier,
                         folder, run = trackingRun_] {
        if (prepare) prepare(pid, folder);
        auto text = readTextAroundCaret(*caret, pid);
        main->post([weak, text = std::move(text), run] {
            auto self = weak.lock();
            if (!self) return;
            self->isReadingDocument_ = false;
            // Noted for a failed read too, so update() does not ask again between words until
            // documentAge has passed.
            self->documentReadAt_ = self->d_.clock->uptime();
            if (!text) {
                self->document_.reset();
                return;
            }
            self->document_ = DocumentVocabulary(text->before, text->after);
            // The document's vocabulary is useful in any case, but its words before the caret fit
            // only the same run, and only while its first word is being typed. After that, the
            // words typed since would be mixed up with those read.
            if (run == self->trackingRun_ && self->lastContext_ && self->lastContext_->previousWords.empty())
                self->restore(*self->document_, *self->lastContext_);
        });
    });
}

void TypingSuggestionsController::restore(const DocumentVocabulary& document, const SuggestionContext& context) {
    if (document.startsMidWord(context.fragment)) {
        // Answers may still arrive for this word; suppresses() uses these words to keep them off
        // the bar.
        suppressedWords_ = context.previousWords;
        hide();
        Log::suggestions.debug("Typing started mid-word, no suggestions for it");
        return;
    }
    // Typing may have gone on since the read, so the document's word may be shorter than the
    // fragment: "he" fits "hel", but "cat" does not. If it does not fit, the text read belongs to
    // another place and nothing is restored.
    if (!SuggestionText::fold(context.fragment).starts_with(SuggestionText::fold(document.wordAtCaret))) return;
    restoredWords_ = document.precedingWords;
    typedSentence_ = TypedSentence(document.wordsBefore, document.earlierText);
}

SuggestionContext TypingSuggestionsController::withRestoredWords(const SuggestionContext& context) const {
    // Two typed words are enough context on their own, so nothing read from the document is added
    // to them.
    if (restoredWords_.empty() || context.previousWords.size() >= 2) return context;
    std::vector<std::u16string> words = restoredWords_;
    words.insert(words.end(), context.previousWords.begin(), context.previousWords.end());
    SuggestionContext restored = context;
    // Keeps the last two words of the joined list: "I", "am" restored and "going" typed give "am",
    // "going". The minimum guards a list of one word, where stepping back two would leave the
    // range.
    restored.previousWords.assign(words.end() - std::ptrdiff_t(std::min<std::size_t>(2, words.size())), words.end());
    return restored;
}

}  // namespace tekstush
