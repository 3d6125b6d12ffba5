/*
 * Follows the keys the typing tap reports, corrects words as they end, and handles auto pairs,
 * suggestions, undo and the conversion hot key. Held keys come in through retypeDecision, which
 * may answer with a retype in the key's place; other events go through handle. Both feed trackKey,
 * which ends words and starts the correction steps. A held decision is provisional: its side
 * effects wait in whenRetyped_ until heldOutcome reports whether the retype went out. State is
 * shared by all steps without locks, and slow probes post their answers back to the main queue.
 */
#include "Core/Typing/Control/LayoutSwitchController.h"

#include "Core/App/AppState.h"
#include "Core/AutoPairs/AutoPairSettings.h"
#include "Core/Autocorrect/AutocorrectSettings.h"
#include "Core/Autocorrect/CapsLockKey.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/TextReplacements.h"
#include "Core/Autocorrect/WordCorrectorStages.h"
#include "Core/Clipboard/Snippets/SnippetPaster.h"
#include "Core/Clipboard/TextConverters.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Observation.h"
#include "Core/LayoutSwitch/LayoutSwitchSettings.h"
#include "Core/Selection/Control/SelectionClipboard.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/SuggestionSession.h"
#include "Core/Suggestions/SuggestionSettings.h"
#include "Core/System/KeyboardSimulator.h"
#include "Platform/InputSourceNotifications.h"
#include "Platform/KeyPoster.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/SecureInput.h"

#include <algorithm>
#include <utility>

namespace tekstush {

namespace {

using Retype = TypingEventTap::Retype;
namespace F = KeyEventFlags;

constexpr std::uint16_t returnKey = 36, tabKey = 48, spaceKey = 49, backspaceKey = 51, enterKey = 76;
constexpr std::uint16_t capsLockKey = 57, fnKey = 63, digitOne = 18, digitThree = 20;
// Shift is left out on purpose: a shifted key still types into the word, while these modifiers
// make a shortcut.
constexpr std::uint64_t chordFlags = F::control | F::option | F::command;
// A line break in a fence's text: the key that makes one.
const KeyStroke fenceLineBreak{returnKey, true, u"\r"};

bool isLineBreak(std::uint16_t keyCode) {
    return keyCode == returnKey || keyCode == enterKey;
}

bool hasLineBreak(std::u16string_view text) {
    // The range takes in LF, VT, FF and CR; the rest are NEL and the Unicode line and paragraph
    // separators. Empty text has none.
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; });
}

// Counts whole strokes equal to the space stroke, which tells how many words a conversion covers
// when it ends with a space.
std::size_t spaceCount(const std::vector<KeyStroke>& strokes) {
    return std::size_t(std::count(strokes.begin(), strokes.end(), spaceStroke));
}

// A correction's retype; the space after a word goes and comes back around the replacement.
Retype correctionRetype(const WordCorrection& correction, AutoPairs& pairs) {
    // For "teh" corrected to "the" with a space after it, the count goes from 3 to 4 and the
    // strokes become "the ", so the caret ends up behind the space again.
    Retype retype{int(correction.original.size()), correction.replacement, 0, 0, true};
    std::u16string deleted = correction.originalText(), typed = correction.replacementText();
    if (correction.followedBySpace) {
        ++retype.deleteCount;
        retype.strokes.push_back(spaceStroke);
        deleted += u' ';
        typed += u' ';
    }
    // Told last, so that the pairs see the deleted and typed text with the space included.
    retype.forwardDeleteCount = pairs.didRetype(deleted, typed);
    return retype;
}

void logUnbuiltHelpers() {
    // The static is initialized on the first call, so the notice is written once per process
    // however often the tap restarts.
    static const bool logged = [] {
        Log::layout.notice(
            "Typing runs without the language model: layout corrections do not reach over earlier words and "
            "autocorrection makes no word choice");
        return true;
    }();
    (void)logged;
}

}  // namespace

// The object must be owned by a shared_ptr before anything calls weak_from_this, so the tap and
// the observers are set up later and not in the constructor.
std::shared_ptr<LayoutSwitchController> LayoutSwitchController::create(Dependencies dependencies) {
    return std::shared_ptr<LayoutSwitchController>(new LayoutSwitchController(std::move(dependencies)));
}

// sources_ is built from d_ and not from the parameter, which has been moved from by then. This
// needs d_ to be declared before sources_.
LayoutSwitchController::LayoutSwitchController(Dependencies dependencies)
    : d_(std::move(dependencies)), sources_(d_.tap.keyboard) {}

LayoutSwitchController::~LayoutSwitchController() {
    if (tap_) tap_->stop();
}

// Creates the tap on first use. Its callbacks hold the controller weakly, so the tap, which the
// controller owns, does not keep it alive. The second callback decides on a held key; the last two
// report whether that decision was left out or carried out.
TypingEventTap& LayoutSwitchController::tap() {
    if (!tap_) {
        const std::weak_ptr<LayoutSwitchController> weak = weak_from_this();
        // The tap turns Caps Lock off right before a retype that asks for it goes out.
        auto services = d_.tap;
        services.capsLock = d_.capsLock;
        tap_ = std::make_unique<TypingEventTap>(
            std::move(services),
            [weak](const TypingEvent& event) {
                if (auto self = weak.lock()) self->handle(event);
            },
            [weak](const TypingEvent& event) -> std::optional<Retype> {
                auto self = weak.lock();
                if (!self) return std::nullopt;
                auto retype = self->retypeDecision(event);
                // Nothing to type: whatever the decision began for it did not happen.
                if (!retype) self->heldOutcome(false);
                // Comes after the decision, so the suggestions are built from the tracker as the
                // key left it.
                self->updateSuggestions(event.sequence);
                return retype;
            },
            [weak](const TypingEvent&, const Retype&) {
                if (auto self = weak.lock()) self->lateRetype();
            },
            [weak](const TypingEvent&, const Retype&) {
                if (auto self = weak.lock()) self->heldOutcome(true);
            });
    }
    return *tap_;
}

// systemSpelling_ owns the spelling, and d_.spelling keeps a bare pointer to it, so both are
// replaced together. The word check shares ownership and calls through the pointer without a test,
// so it must not be null. The two dictionaries are kept as bare pointers and must outlive their
// use here.
void LayoutSwitchController::useSpelling(std::shared_ptr<const SystemSpelling> spelling, const YoDictionary* yoWords,
                                         const YoDictionary* yoHomographs) {
    systemSpelling_ = std::move(spelling);
    d_.spelling.spelling = systemSpelling_.get();
    d_.spelling.yoWords = yoWords;
    d_.spelling.yoHomographs = yoHomographs;
    d_.isWord = [spelling = systemSpelling_](const std::u16string& word, LayoutLanguage language) {
        return spelling->isWord(word, language);
    };
}

bool LayoutSwitchController::isTapRunning() const {
    return tap_ && tap_->isEnabled();
}

// MARK: - Life

void LayoutSwitchController::start() {
    if (isStarted_) return;
    isStarted_ = true;
    sources_.noteCurrentSource();
    trackedSourceID_ = currentSourceID();
    if (!isFollowing_) {
        isFollowing_ = true;
        observeSystem();
        if (d_.suggestions) {
            const std::weak_ptr<LayoutSwitchController> weak = weak_from_this();
            d_.suggestions->setOnHoldChange([weak](int count) {
                if (auto self = weak.lock()) self->tap().setAcceptableVariants(count);
            });
            d_.suggestions->setOnAcceptByClick([weak](std::size_t index) {
                if (auto self = weak.lock()) self->acceptSuggestionByClick(index);
            });
        }
        // The first function does nothing but read settings, and that list decides which changes
        // lead to refresh. A setting that refresh or updatePairOpeners comes to depend on has to
        // be added to it.
        observeContinuously<LayoutSwitchController>(
            d_.tap.mainQueue, shared_from_this(),
            [](LayoutSwitchController& self) {
                const AppSettings& s = *self.d_.settings;
                (void)s.isEnabled.get();
                (void)s.layoutSwitchEnabled.get();
                (void)s.layoutSwitchHotKey.get();
                (void)s.autocorrectEnabled.get();
                (void)s.autoPairsEnabled.get();
                (void)s.autoPairGroups.get();
                (void)s.autoPairsCodeFence.get();
                (void)s.autoPairsSkipsCodeApps.get();
                (void)s.autoPairsExcludedBundleIDs.get();
                (void)s.suggestionsEnabled.get();
                (void)s.languageModelEnabled.get();
                (void)s.autocorrectFixesSpelling.get();
                (void)s.autocorrectFixesWordChoice.get();
                (void)s.autocorrectRestoresYoByContext.get();
                (void)s.autocorrectAddsCommas.get();
                (void)s.excludedBundleIDs.get();
            },
            [](LayoutSwitchController& self) { self.refresh(); });
    }
    refresh();
}

// Clears the flag and lets refresh take the tap down. The observers stay, and refresh keeps the
// tap off while the flag is false.
void LayoutSwitchController::stop() {
    isStarted_ = false;
    refresh();
}

// Brings the tap in line with the settings and can be called at any time. The tap runs only when
// the controller is started, the application is enabled, accessibility is trusted and at least one
// typing feature is on.
void LayoutSwitchController::refresh() {
    const AppSettings& s = *d_.settings;
    const bool typingFeature = s.layoutSwitchEnabled.peek() || s.layoutSwitchHotKey.peek().has_value() ||
                               s.autocorrectEnabled.peek() || s.autoPairsEnabled.peek() || s.suggestionsEnabled.peek();
    if (isStarted_ && s.isEnabled.peek() && d_.state->isAccessibilityTrusted.peek() && typingFeature) {
        if (!isTapRunning() && tap().start()) logUnbuiltHelpers();
    } else {
        // Uses tap_ and not tap(), which would create a tap just to stop it.
        if (tap_) tap_->stop();
        resetTyping();
    }
    const bool running = isTapRunning();
    if (tap_) {
        // Spaces and line breaks are held only while a feature that corrects words is on. With
        // auto pairs or suggestions alone the tap runs, but these keys are not held for a word
        // end.
        const bool wordEnds =
            s.isEnabled.peek() && (s.layoutSwitchEnabled.peek() || s.autocorrectEnabled.peek()) && running;
        tap_->setHoldsLineBreaks(wordEnds);
        tap_->setHoldsSpaces(wordEnds);
    }
    updatePairOpeners();
    // The published state is written only when it changes, so its observers are not told the same
    // value again.
    if (running != wasRunning_) {
        wasRunning_ = running;
        d_.state->isTypingTapRunning.set(running);
    }
}

void LayoutSwitchController::observeSystem() {
    const std::weak_ptr<LayoutSwitchController> weak = weak_from_this();
    if (d_.tap.inputSources) {
        observers_.push_back(std::shared_ptr<InputSourceNotifications::Observation>(
            d_.tap.inputSources->observe(InputSourceNotification::selectedKeyboardInputSourceChanged, [weak] {
                if (auto self = weak.lock()) self->inputSourceChanged();
            })));
        observers_.push_back(std::shared_ptr<InputSourceNotifications::Observation>(
            d_.tap.inputSources->observe(InputSourceNotification::enabledKeyboardInputSourcesChanged, [weak] {
                if (auto self = weak.lock()) self->sources_.forgetLayouts();
            })));
    }
    if (d_.tap.workspace) {
        // The activation callback reports later changes, so the application already in front is
        // read here.
        frontmost_ = d_.tap.workspace->frontmostApplication();
        observers_.push_back(
            d_.tap.workspace->observeActivation([weak](const std::optional<RunningApplication>& application) {
                auto self = weak.lock();
                if (!self) return;
                // Set before the calls below, because updatePairOpeners decides by the application
                // now in front. The tracked text belonged to the one before and is dropped.
                self->frontmost_ = application;
                self->resetTyping();
                self->updatePairOpeners();
            }));
    }
}

// MARK: - Events

bool LayoutSwitchController::isLayoutHotKey(std::uint16_t keyCode, std::uint64_t flags) const {
    const auto& hotKey = d_.settings->layoutSwitchHotKey.peek();
    if (!hotKey || hotKey->keyCode != keyCode) return false;
    std::uint64_t modifiers = 0;
    if (flags & F::control) modifiers |= HotKeyModifiers::control;
    if (flags & F::option) modifiers |= HotKeyModifiers::option;
    if (flags & F::shift) modifiers |= HotKeyModifiers::shift;
    if (flags & F::command) modifiers |= HotKeyModifiers::command;
    return modifiers == (hotKey->modifiers.rawValue & 0xF);
}

// Takes events that are not being decided on, plus held keys that went on after the wait. It
// follows the text but answers with no retype.
void LayoutSwitchController::handle(const TypingEvent& event) {
    switch (event.kind) {
        case TypingEvent::Kind::keyDown:
            // A held key here went on unchanged after the wait: too late to retype around it.
            if (!isLayoutHotKey(event.keyCode, event.flags)) {
                notePairs(event.keyCode, event.flags, event.character);
                // Set before trackKey, because a word end inside it may send a retype that has to
                // follow this very key.
                keyTimestamp_ = event.timestamp;
                trackKey(event.keyCode, event.flags, event.sequence, !event.held);
            }
            updateSuggestions(event.sequence);
            break;
        case TypingEvent::Kind::keysMissed:
            // The word being typed may have lost letters: it is left alone up to its end.
            resetTyping();
            // Set after the reset, which replaces the whole tracker and with it this flag.
            tracker_.isWordUntracked = true;
            break;
        case TypingEvent::Kind::flagsChanged:
            // These two may change what the next keys type or which layout is active, so the word
            // is dropped. Shift and the other modifiers pass without effect, since they come up in
            // the middle of normal typing.
            if (event.keyCode == capsLockKey || event.keyCode == fnKey) {
                tracker_ = {};
                lastConversion_.reset();
                clearUndo();
                updateSuggestions(event.sequence);
            }
            break;
        case TypingEvent::Kind::mouseDown:
            // A click on a suggestion accepts it; the text around the caret stays as it was.
            if (!d_.suggestions || !d_.suggestions->isMouseOverBar()) resetTyping();
            break;
    }
}

// Answers a held key: a retype goes out in its place, and nullopt lets the key through. The order
// of the checks matters, as an accepted suggestion comes before the undo, the undo before an empty
// pair, and these before ordinary tracking.
std::optional<Retype> LayoutSwitchController::retypeDecision(const TypingEvent& event) {
    if (event.kind != TypingEvent::Kind::keyDown) return std::nullopt;
    // Its destructor runs on each return below, so the pair hold is published and decidingHeld_
    // ends whichever branch answered.
    struct Publishing {
        LayoutSwitchController& self;
        ~Publishing() {
            self.publishPairHold();
            self.decidingHeld_ = false;
        }
    } publishing{*this};
    // Steps and layout left from an earlier decision must not be settled with this one.
    whenRetyped_.clear();
    layoutBefore_.reset();
    decidingHeld_ = true;
    // Caps Lock is masked out, so Tab with Caps Lock on still counts as Tab without modifiers.
    const std::uint64_t modifiers = event.flags & (chordFlags | F::shift);
    if (isLineBreak(event.keyCode) && !(modifiers & chordFlags)) {
        auto retype = correctBeforeLineBreak();
        // Cleared only after the correction, which still works out its forward deletes from the
        // open pairs. The new line then starts with a line break as the caret's neighbor.
        pairs_ = {};
        pairs_.previous = CaretNeighbor::of(u"\n");
        emptyRun();
        return retype;
    }
    // A shown suggestion accepted: its rest is typed instead of the key.
    const bool acceptsFirst = event.keyCode == tabKey && modifiers == 0;
    // The digit keys have the codes 18 to 20, so Option with the first one gives index 0 and with
    // the third one index 2. If there is no suggestion to accept, the key goes on to the checks
    // below.
    const bool acceptsByDigit = modifiers == F::option && event.keyCode >= digitOne && event.keyCode <= digitThree;
    if (acceptsFirst || acceptsByDigit)
        if (auto strokes = typeAcceptedSuggestion(acceptsFirst ? 0 : event.keyCode - digitOne))
            return Retype{0, std::move(*strokes), 0, 0, true};
    if (event.keyCode == backspaceKey && !(modifiers & chordFlags)) {
        // Undo comes first: right after a correction Backspace takes the correction back and does
        // not delete a character.
        if (auto undo = undoAutocorrection()) return undo;
        if (auto pair = deleteEmptyPair()) return pair;
    }
    // A hot key can be Shift with Space, which the chord test lets through; it must not end a
    // word.
    const bool hotKey = isLayoutHotKey(event.keyCode, event.flags);
    if (event.keyCode == spaceKey && !(modifiers & chordFlags) && !hotKey) {
        notePairs(event.keyCode, event.flags, event.character);
        return correctBeforeSpace(event);
    }
    // When a pair action applies, pairRetype does its own pair and key tracking. The block below
    // runs only for keys it declined, so no key is counted twice.
    if (auto pair = pairRetype(event)) return pair;
    if (!hotKey) {
        notePairs(event.keyCode, event.flags, event.character);
        trackKey(event.keyCode, event.flags, event.sequence);
    }
    return std::nullopt;
}

// Runs the normal word end for a Space that is still held and catches its retype in `answer`
// instead of sending it.
std::optional<Retype> LayoutSwitchController::correctBeforeSpace(const TypingEvent& event) {
    std::optional<Retype> answer;
    struct Collecting {
        LayoutSwitchController& self;
        // The pointer leads to a local variable, so it must be cleared before this function is
        // left.
        ~Collecting() { self.heldSpaceAnswer_ = nullptr; }
    } collecting{*this};
    heldSpaceAnswer_ = &answer;
    trackKey(event.keyCode, event.flags, event.sequence);
    if (!answer) return std::nullopt;
    // The word end took the space as typed; the application has not had it yet.
    if (answer->deleteCount > 0)
        --answer->deleteCount;
    else
        answer->strokes.insert(answer->strokes.begin(), spaceStroke);
    return answer;
}

// Settles a held decision once. Both members are emptied before a step runs, so a second call
// finds nothing left to do. A retype that did not go out moves only the tracked layout back; no
// layout is selected, as the second argument says.
void LayoutSwitchController::heldOutcome(bool retyped) {
    auto lines = std::exchange(whenRetyped_, {});
    const auto before = std::exchange(layoutBefore_, std::nullopt);
    if (retyped)
        for (const auto& line : lines) line();
    else if (before)
        restoreLayout(*before, false);
}

// Steps wait while a held key is being decided; at other times the retype has already been sent or
// queued and the step runs at once.
void LayoutSwitchController::onceRetyped(std::function<void()> step) {
    if (decidingHeld_)
        whenRetyped_.push_back(std::move(step));
    else
        step();
}

void LayoutSwitchController::lateRetype() {
    // The held key went on unchanged: what was decided for it did not happen.
    heldOutcome(false);
    Log::layout.info("A retype was left out: the key went on unchanged");
    // The paste was planned for an abbreviation that is still in the text; without the cancel the
    // snippet would appear beside it.
    if (heldPaste_) d_.tap.mainQueue->cancel(*std::exchange(heldPaste_, std::nullopt));
    // The tracker already describes the text as it would have been retyped, which no longer
    // matches what the application has.
    resetTyping();
}

// Follows one key and starts the work at a word end. Any tracked key ends the chance to revert or
// undo, so both are dropped first. With correctsWordEnd false a finished word is only learned,
// because it is too late to retype it.
void LayoutSwitchController::trackKey(std::uint16_t keyCode, std::uint64_t flags, std::uint64_t sequence,
                                      bool correctsWordEnd) {
    lastConversion_.reset();
    clearUndo();
    // A shortcut may move the caret or change the text in ways that cannot be followed.
    if (flags & chordFlags) {
        tracker_ = {};
        return;
    }
    if (isLineBreak(keyCode)) {
        // A line break ends the run of learned words with its word.
        const auto ended = tracker_.lineBreak();
        acceptedWord_.reset();
        const auto current = currentSourceID();
        // The word is learned before emptyRun, so it still joins the words before it.
        if (const auto layout = ended && current ? sources_.layout(*current) : std::nullopt)
            if (const auto text = layout->text(ended->word)) learnWord(*text, ended->previous.has_value());
        emptyRun();
        return;
    }
    if (keyCode == spaceKey) {
        noteTypedByHand();
        // No result means that this Space ended no tracked word, so the run of learned words is
        // broken.
        if (auto ended = tracker_.space(); !ended)
            emptyRun();
        else if (correctsWordEnd)
            correctFinishedWord(*ended, sequence);
        else
            learnFinishedWord();
        return;
    }
    if (keyCode == backspaceKey) {
        tracker_.backspace();
        return;
    }
    if (!TypingTracker::isTextKey(keyCode)) {
        tracker_ = {};
        return;
    }
    noteTypedByHand();
    // Checked at the first letter of a word, in case the layout was switched and the notification
    // has not come yet. Otherwise the word would be tracked in the old layout.
    if (tracker_.word.empty() && currentSourceID() != trackedSourceID_) inputSourceChanged();
    // Shift and Caps Lock are kept apart, so the word can later be read with either taken into
    // account.
    tracker_.type({keyCode, bool(flags & F::shift), bool(flags & F::alphaShift)});
}

void LayoutSwitchController::inputSourceChanged() {
    sources_.noteCurrentSource();
    const auto current = currentSourceID();
    // Switches made here set trackedSourceID_ in advance, so their own notification stops at this
    // line and does not wipe the word.
    if (current == trackedSourceID_) return;
    trackedSourceID_ = current;
    lastConversion_.reset();
    clearUndo();
    // A word already left untracked is still in progress: its rest stays untracked too.
    const bool inWord = !tracker_.word.empty() || tracker_.isWordUntracked;
    tracker_ = {};
    tracker_.isWordUntracked = inWord;
}

// Used when the text around the caret is no longer known, as after a click or a change of
// application. The tracked layout and the frontmost application are kept, as they do not depend on
// the text.
void LayoutSwitchController::resetTyping() {
    tracker_ = {};
    lastConversion_.reset();
    clearUndo();
    pairs_ = {};
    publishPairHold();
    acceptedWord_.reset();
    if (d_.suggestions) d_.suggestions->reset();
    emptyRun();
}

void LayoutSwitchController::clearUndo() {
    setPendingUndo(std::nullopt);
}

// The value and the tap's hold on Backspace change together here. Set apart, the tap would hold
// Backspace for no undo or let it through when there is one.
void LayoutSwitchController::setPendingUndo(std::optional<PendingUndo> undo) {
    pendingUndo_ = std::move(undo);
    if (tap_) tap_->setHoldsUndo(pendingUndo_.has_value());
}

// MARK: - Gates

std::optional<std::string> LayoutSwitchController::frontmostBundleID() {
    // An empty identifier is treated as none, so the feature checks never compare against an empty
    // name.
    if (!frontmost_ || frontmost_->bundleIdentifier.empty()) return std::nullopt;
    return frontmost_->bundleIdentifier;
}

bool LayoutSwitchController::ownWindowIsFront() {
    // The test for a positive ownPID keeps an unset one from matching.
    return frontmost_ && d_.tap.ownPID > 0 && frontmost_->processIdentifier == d_.tap.ownPID;
}

// Applies the conditions common to the typing features and then asks the given one, which judges
// by the settings and the frontmost application.
bool LayoutSwitchController::passesGate(bool (*feature)(const AppSettings&, const std::optional<std::string>&)) {
    // Secure input: the tap hands over no key typed while it lasts, so a decision about a key it handed
    // over needs no further question.
    if (!d_.settings->isEnabled.peek() || ownWindowIsFront()) return false;
    return feature(*d_.settings, frontmostBundleID());
}

std::optional<std::string> LayoutSwitchController::currentSourceID() {
    return d_.tap.keyboard ? d_.tap.keyboard->currentSourceID() : std::nullopt;
}

std::optional<KeyboardLayoutMap> LayoutSwitchController::trackedLayout() {
    // While a word end is worked on the layout is pinned. retypeLayout may already have moved
    // trackedSourceID_ on, yet the ended word must still be read in the layout it was typed in.
    if (wordEndLayout_) return *wordEndLayout_;
    const auto current = currentSourceID();
    // If the active layout is not the tracked one, the keys cannot be read reliably, so there is
    // no layout and the callers leave the word alone.
    if (!current || current != trackedSourceID_) return std::nullopt;
    auto layout = sources_.layout(*current);
    if (!layout || layout->sourceID() != trackedSourceID_) return std::nullopt;
    return layout;
}

// Compares the tap's latest key with the one that ended the word: if the word ended at key 41 and
// key 42 has come, the answer is false. Outside a word end there is nothing to compare, and the
// answer is true.
bool LayoutSwitchController::stillCurrent() const {
    return !wordEndSequence_ || (tap_ && tap_->sequence() == *wordEndSequence_);
}

// MARK: - Word ends

void LayoutSwitchController::correctFinishedWord(const TypingTracker::SpaceResult& ended, std::uint64_t sequence) {
    wordEndSequence_ = sequence;
    wordEndLayout_ = trackedLayout();
    // Declared before Learning and so destroyed after it: the word is learned while the word end
    // is still in force, and then the sequence and layout are released on each return.
    struct Done {
        LayoutSwitchController& self;
        ~Done() {
            self.wordEndSequence_.reset();
            self.wordEndLayout_.reset();
        }
    } done{*this};
    // A word taken from a suggestion is learned as it stands and not corrected. This comes before
    // Learning exists, so it is not learned twice.
    if (endsAcceptedWord(ended.word, std::nullopt)) return;
    // Whatever the word end did, the word is learned as it now stands.
    struct Learning {
        LayoutSwitchController& self;
        ~Learning() { self.learnFinishedWord(); }
    } learning{*this};
    if (auto expansion = snippetExpansion(ended.word, true)) {
        if (stillCurrent())
            expand(*expansion);
        else
            Log::autocorrect.debug("Snippet skipped: typing continued");
        return;
    }
    if (auto automatic = automaticCorrection(ended.word, ended.previous, true)) {
        if (stillCurrent())
            apply(*automatic, ended.word);
        else
            Log::layout.debug("Correction skipped: typing continued");
        return;
    }
    if (!passesGate(autocorrects)) return;
    const auto layout = trackedLayout();
    if (!layout) return;
    if (auto correction = autocorrection(ended, true, *layout)) {
        if (stillCurrent())
            apply(*correction, ended.word, *layout);
        else
            Log::autocorrect.debug("Autocorrection skipped: typing continued");
    }
}

// The line break is still held, so the retype is returned and not sent, and wordEndSequence_ stays
// unset. The steps are those of correctFinishedWord, except that each branch learns the word
// itself, because the tracker has already let go of it.
std::optional<Retype> LayoutSwitchController::correctBeforeLineBreak() {
    lastConversion_.reset();
    clearUndo();
    const auto ended = tracker_.lineBreak();
    if (!ended) return std::nullopt;
    if (endsAcceptedWord(ended->word, ended->previous)) return std::nullopt;
    wordEndLayout_ = trackedLayout();
    struct Done {
        LayoutSwitchController& self;
        ~Done() { self.wordEndLayout_.reset(); }
    } done{*this};
    // The word is learned as it will stand; the line break then ends the run.
    const auto learn = [&](const std::optional<std::u16string>& text) {
        if (text) learnWord(*text, ended->previous.has_value());
    };
    if (auto expansion = snippetExpansion(ended->word, false)) {
        if (d_.snippets) d_.snippets->pasteSnippet(*expansion, 0.05);
        onceRetyped([] { Log::autocorrect.info("Expanded a snippet replacement before a line break"); });
        return Retype{int(expansion->deleteCount), {}, 0, 0, false};
    }
    if (auto automatic = automaticCorrection(ended->word, ended->previous, false)) {
        if (automatic->autocorrection) {
            onceRetyped([reason = rawValue(automatic->autocorrection->reason)] {
                Log::autocorrect.info("Autocorrected a word in the switched layout ({})", reason);
            });
        }
        const LayoutConversion& conversion = automatic->conversion;
        learn(conversion.replacementText());
        // Moves the tracked layout to the target and returns its id, which travels with the retype
        // so that the switch happens as it goes out.
        auto layout = retypeLayout(conversion);
        onceRetyped([this] { sources_.noteCurrentSource(); });
        onceRetyped([count = conversion.replacement.size()] {
            Log::layout.info("Retyped {} characters before a line break", count);
        });
        return Retype{int(conversion.original.size()),
                      conversion.replacement,
                      pairs_.didRetype(conversion.originalText(), conversion.replacementText()),
                      0,
                      true,
                      std::move(layout),
                      automatic->autocorrection && automatic->autocorrection->turnsOffCapsLock};
    }
    const auto layout = trackedLayout();
    // The word stays as typed: it is learned if the layout can read it, and no retype is returned.
    const auto asTyped = [&]() -> std::optional<Retype> {
        learn(layout ? layout->text(ended->word) : std::nullopt);
        return std::nullopt;
    };
    if (!passesGate(autocorrects) || !layout) return asTyped();
    const auto correction = autocorrection(*ended, false, *layout);
    if (!correction) return asTyped();
    // A correction over two words has both in its text, so it is not learned as the one word that
    // ended here.
    if (!correction->spansPreviousWord) learn(correction->replacementText());
    onceRetyped([reason = rawValue(correction->reason)] {
        Log::autocorrect.info("Autocorrected a word before a line break ({})", reason);
    });
    auto retype = correctionRetype(*correction, pairs_);
    retype.turnsOffCapsLock = correction->turnsOffCapsLock;
    return retype;
}

std::optional<SnippetExpansion> LayoutSwitchController::snippetExpansion(const std::vector<TypedKey>& word,
                                                                         bool followedBySpace) {
    // Snippets share the gate of autocorrection, so turning that off in an application turns the
    // expansions off too.
    if (!passesGate(autocorrects)) return std::nullopt;
    const auto layout = trackedLayout();
    if (!layout) return std::nullopt;
    return WordCorrector::snippet(word, followedBySpace, *layout, autocorrectRules(*d_.settings));
}

void LayoutSwitchController::expand(const SnippetExpansion& expansion) {
    // The abbreviation left in place: no paste beside it.
    const bool deleted = retype(Retype{int(expansion.deleteCount), {}, 0, 0, false});
    resetTyping();
    if (!deleted || !d_.snippets) return;
    if (!heldSpaceAnswer_) {
        d_.snippets->pasteSnippet(expansion, 0.05);
        return;
    }
    // The held Space may yet go on unchanged (a key came meanwhile): the paste waits to hear of that.
    const std::weak_ptr<LayoutSwitchController> weak = weak_from_this();
    heldPaste_ = d_.tap.mainQueue->postAfter(0.05, [weak, expansion] {
        auto self = weak.lock();
        if (!self) return;
        // The timer has fired, so its id is forgotten and lateRetype does not try to cancel it.
        self->heldPaste_.reset();
        // The wait was already spent in postAfter, so the paste is asked for without a further
        // delay.
        self->d_.snippets->pasteSnippet(expansion, 0);
    });
    onceRetyped([] { Log::autocorrect.info("Expanded a snippet replacement"); });
}

// Decides whether the ended word belongs to the other layout, then tries to correct the converted
// word within the same retype. It changes no tracking, so the caller may still drop the result if
// typing went on.
std::optional<LayoutSwitchController::AutomaticConversion> LayoutSwitchController::automaticCorrection(
    const std::vector<TypedKey>& word, const std::optional<std::vector<TypedKey>>& previous, bool followedBySpace) {
    if (!passesGate(correctsLayout)) return std::nullopt;
    const auto layout = trackedLayout();
    if (!layout) return std::nullopt;
    auto target = sources_.bestLayout(otherLanguage(layout->language()));
    if (!target) return std::nullopt;
    const auto& ignoredList = d_.settings->layoutSwitchIgnoredWords.peek();
    // Built anew for each word, so a change to the list takes effect at the next word end.
    const std::unordered_set<std::u16string> ignored(ignoredList.begin(), ignoredList.end());
    const SpellingCheck isWord =
        d_.isWord ? d_.isWord : SpellingCheck([](const std::u16string&, LayoutLanguage) { return false; });
    auto conversion =
        LayoutCorrector::correction(word, previous ? &*previous : nullptr, followedBySpace, *layout, *target, ignored,
                                    isWord, d_.models ? *d_.models : LayoutTrigramModel::bundled(),
                                    d_.frequentWords ? *d_.frequentWords : FrequentWords::bundled());
    if (!conversion) return std::nullopt;
    // The language model's reach over earlier words waits for the model itself.

    AutomaticConversion automatic{*conversion, std::nullopt, *target};
    // From here on each early return gives the conversion alone: a missing or unsuitable
    // autocorrection never cancels the layout fix.
    if (!autocorrects(*d_.settings, frontmostBundleID())) return automatic;
    const bool endsWithSpace = !conversion->original.empty() && conversion->original.back() == spaceStroke;
    const std::size_t words = spaceCount(conversion->original);
    // Two words with a closing space hold 2 spaces and one word holds 1, hence "more than one".
    // Before a line break there is no closing space, so two words hold 1 and one word holds 0,
    // hence "more than none".
    const bool coversPrevious = endsWithSpace ? words > 1 : words > 0;
    const std::vector<TypedKey>* previousKeys = previous ? &*previous : nullptr;
    // The previous word is read in the target layout only if this conversion is going to change it
    // as well.
    const KeyboardLayoutMap& previousLayout = coversPrevious ? *target : *layout;
    const AutocorrectRules rules = autocorrectRules(*d_.settings);
    const auto correction =
        WordCorrector::correction(word, previousKeys, nullptr, &previousLayout, endsWithSpace, *target, rules,
                                  spelling(nullptr, nullptr, target ? &*target : nullptr, endsWithSpace));
    if (!correction || correction->spansPreviousWord) return automatic;
    std::vector<KeyStroke> tail = correction->original;
    if (endsWithSpace) tail.push_back(spaceStroke);
    auto& replacement = automatic.conversion.replacement;
    // The size is tested first, since the iterator arithmetic after it would otherwise step before
    // the beginning. If the end of the converted text is not exactly what the correction wants to
    // replace, the correction is left out.
    if (replacement.size() < tail.size() || !std::equal(tail.begin(), tail.end(), replacement.end() - tail.size()))
        return automatic;
    replacement.erase(replacement.end() - std::ptrdiff_t(tail.size()), replacement.end());
    // Only the tail is exchanged; a converted previous word at the front stays as it is. The
    // original strokes do not change, so the delete count still matches the screen.
    replacement.insert(replacement.end(), correction->replacement.begin(), correction->replacement.end());
    if (correction->followedBySpace) replacement.push_back(spaceStroke);
    automatic.autocorrection = correction;
    return automatic;
}

// Corrects a word in the layout it was typed in and, unlike automaticCorrection, takes up to two
// words before it into account. It passes no separate layout for the previous word.
std::optional<WordCorrection> LayoutSwitchController::autocorrection(const TypingTracker::SpaceResult& ended,
                                                                     bool followedBySpace,
                                                                     const KeyboardLayoutMap& layout) {
    const std::vector<TypedKey>* previous = ended.previous ? &*ended.previous : nullptr;
    const std::vector<TypedKey>* earlier = ended.earlier ? &*ended.earlier : nullptr;
    return WordCorrector::correction(ended.word, previous, earlier, nullptr, followedBySpace, layout,
                                     autocorrectRules(*d_.settings),
                                     spelling(previous, earlier, &layout, followedBySpace));
}

SpellingSource LayoutSwitchController::spelling(const std::vector<TypedKey>* previous,
                                                const std::vector<TypedKey>* earlier, const KeyboardLayoutMap* layout,
                                                bool followedBySpace) const {
    return SpellingChoices::spelling(d_.spelling, autocorrectRules(*d_.settings), previous, earlier, layout,
                                     followedBySpace);
}

void LayoutSwitchController::apply(const AutomaticConversion& automatic, const std::vector<TypedKey>& typed) {
    std::optional<PendingUndo> undo;
    if (automatic.autocorrection) undo = PendingUndo{*automatic.autocorrection, typed};
    // A retype that failed leaves no record, so the hot key has no conversion to revert that never
    // reached the text.
    if (!apply(automatic.conversion, false, std::move(undo))) return;
    lastConversion_ = RecordedConversion{automatic.conversion, automatic.autocorrection.has_value(), true};
    // The words the conversion covered now read in the target layout; older ones were typed in the other.
    const std::size_t covered = spaceCount(automatic.conversion.original);
    auto& finished = tracker_.finishedWords;
    // Keeps the newest words. With finished words A, B and C and two spaces in the original, A is
    // dropped, because it would be read wrongly in the new layout.
    if (finished.size() > covered) finished.erase(finished.begin(), finished.end() - std::ptrdiff_t(covered));
    if (automatic.autocorrection) {
        onceRetyped([reason = rawValue(automatic.autocorrection->reason)] {
            Log::autocorrect.info("Autocorrected a word in the switched layout ({})", reason);
        });
        rememberCorrected(*automatic.autocorrection, automatic.target);
    }
}

// Arms the undo, sends the retype and takes the undo back if sending failed. The tracker is
// updated only after success, so that it never holds a corrected word the application did not get.
void LayoutSwitchController::apply(const WordCorrection& correction, const std::vector<TypedKey>& typed,
                                   const KeyboardLayoutMap& layout) {
    lastConversion_.reset();
    // Backspace is held before the corrected text can show: a press the moment it shows is its undo.
    setPendingUndo(PendingUndo{correction, typed});
    auto typing = correctionRetype(correction, pairs_);
    typing.turnsOffCapsLock = correction.turnsOffCapsLock;
    if (!retype(typing)) {
        clearUndo();
        return;
    }
    onceRetyped([reason = rawValue(correction.reason)] { Log::autocorrect.info("Autocorrected a word ({})", reason); });
    // The next word end looks at this word as the previous one, so it has to be known in its
    // corrected form.
    rememberCorrected(correction, layout);
}

// Serves both the hot key and the automatic fix. For the hot key the layout is selected now and
// the keys are posted later, so true means the work was accepted and not that the text has
// changed. For the automatic fix false means that the retype was not sent.
bool LayoutSwitchController::apply(const LayoutConversion& conversion, bool fromHotKey, std::optional<PendingUndo> undo,
                                   std::function<void()> onceOut) {
    // On X the tap hears a key only after the server took it: the later the last look, the smaller the
    // chance that a key typed meanwhile lands before the retype.
    if (!stillCurrent()) {
        Log::layout.debug("Correction skipped: typing continued");
        return false;
    }
    clearUndo();
    const int forwardDeletes = pairs_.didRetype(conversion.originalText(), conversion.replacementText());
    const auto line = [count = conversion.replacement.size(), target = conversion.targetSourceID] {
        Log::layout.info("Retyped {} characters, layout {}", count, target);
    };
    if (fromHotKey) {
        selectLayout(conversion);
        if (!d_.probeQueue) return true;
        auto events =
            KeyboardSimulator::retypeEvents(int(conversion.original.size()), conversion.replacement, forwardDeletes, 0);
        // The hot key's own grab holds the keyboard until it is let go; the poster waits for that, away
        // from the main thread.
        d_.probeQueue->post([keys = d_.tap.keys, events = std::move(events), line, onceOut = std::move(onceOut)] {
            if (!keys || !keys->post(events)) {
                Log::layout.error("A retype could not be posted");
                return;
            }
            line();
            if (onceOut) onceOut();
        });
        return true;
    }
    // Read before retypeLayout moves the tracking and before a layout can be selected, as the
    // layout to return to on failure.
    const auto before = currentSourceID();
    // Taken before `undo` is moved from, after which it can no longer be asked.
    const bool turnsOffCapsLock = undo && undo->correction.turnsOffCapsLock;
    // Backspace is held before the converted text can show.
    if (undo) setPendingUndo(std::move(undo));
    if (!retype(Retype{int(conversion.original.size()), conversion.replacement, forwardDeletes, 0, false,
                       retypeLayout(conversion), turnsOffCapsLock})) {
        // Backspace must not stay held for a correction that was not typed. After that the layout
        // is put back; it is actively selected only outside a word end.
        clearUndo();
        // Nothing retyped: the layout stays the one the user typed in.
        if (before) restoreLayout(*before, !wordEndSequence_);
        return false;
    }
    onceRetyped([this] { sources_.noteCurrentSource(); });
    onceRetyped(line);
    return true;
}

// Switches the layout now, as the hot key needs. Setting the tracked id here makes the switch's
// own notification a no-op; if the switch fails, the tracked word is dropped.
void LayoutSwitchController::selectLayout(const LayoutConversion& conversion) {
    const auto target = sources_.layout(conversion.targetSourceID);
    if (target && sources_.select(*target)) {
        trackedSourceID_ = target->sourceID();
    } else {
        tracker_ = {};
    }
}

// Selects nothing: it moves the tracking ahead and returns the id for the retype to carry. For an
// unknown target the tracker is emptied and the retype goes out without a layout.
std::optional<std::string> LayoutSwitchController::retypeLayout(const LayoutConversion& conversion) {
    const auto target = sources_.layout(conversion.targetSourceID);
    if (!target) {
        tracker_ = {};
        return std::nullopt;
    }
    // A held key's retype may yet be left out; the tracking then goes back.
    if (decidingHeld_ && !layoutBefore_) layoutBefore_ = currentSourceID();
    trackedSourceID_ = target->sourceID();
    return target->sourceID();
}

void LayoutSwitchController::restoreLayout(const std::string& sourceID, bool selects) {
    layoutBefore_.reset();
    // A retype the typing tap sent switched the layout only as it went out, and put it back while the
    // keyboard waited, after any switch the user made meanwhile: selecting now would undo that switch.
    if (selects && currentSourceID() != sourceID) {
        const auto layout = sources_.layout(sourceID);
        // If the layout cannot be selected, the tracked id is left alone, since the active layout
        // has not changed.
        if (!layout || !sources_.select(*layout)) return;
    }
    trackedSourceID_ = sourceID;
}

void LayoutSwitchController::rememberCorrected(const WordCorrection& correction, const KeyboardLayoutMap& layout) {
    std::vector<TypedKey> keys;
    keys.reserve(correction.replacement.size());
    for (const KeyStroke& stroke : correction.replacement) keys.push_back({stroke.keyCode, stroke.shift, false});
    const std::u16string text = correction.replacementText();
    // The last word's keys are replaced only if the correction is a single word that these keys
    // reproduce in this layout. "alot" turned into "a lot" has a space, so it fails the test and
    // the tracker is emptied rather than left with wrong keys.
    if (!correction.spansPreviousWord && text.find(u' ') == std::u16string::npos && layout.text(keys) == text)
        tracker_.replaceLastFinishedWord(std::move(keys));
    else
        tracker_ = {};
}

// Sends a retype by one of three routes: into the answer for a held Space, through the tap right
// after the key that ended a word, or directly as posted events. True from the first route means
// only that it was noted, as the Space may still go on unchanged.
bool LayoutSwitchController::retype(const Retype& retype) {
    if (heldSpaceAnswer_) {
        *heldSpaceAnswer_ = retype;
        return true;
    }
    // A word end whose key went on: the retype follows it only if nothing was pressed after it, else its
    // deletions would take the user's next keys.
    if (wordEndSequence_) return tap_ && tap_->retypeAfter(keyTimestamp_, retype);
    // On the direct route no tap handles the layout or Caps Lock, so both are set here before the
    // keys are posted.
    if (retype.layout && currentSourceID() != retype.layout)
        if (const auto layout = sources_.layout(*retype.layout)) sources_.select(*layout);
    if (retype.turnsOffCapsLock) CapsLockKey(d_.capsLock).turnOff();
    return post(KeyboardSimulator::retypeEvents(retype.deleteCount, retype.strokes, retype.forwardDeleteCount,
                                                retype.caretMove));
}

bool LayoutSwitchController::post(const std::vector<SyntheticKeyEvent>& events) {
    // Having no key poster counts as a failure, just like a post that was refused.
    if (d_.tap.keys && d_.tap.keys->post(events)) return true;
    Log::layout.error("A retype could not be posted");
    return false;
}

// MARK: - Suggestions

std::optional<std::vector<KeyStroke>> LayoutSwitchController::typeAcceptedSuggestion(std::size_t index) {
    if (!d_.suggestions) return std::nullopt;
    const auto layout = trackedLayout();
    if (!layout) return std::nullopt;
    // Asked only once a layout is known, so a suggestion is not used up when its text could not be
    // turned into keys.
    const auto suggestion = d_.suggestions->accept(index);
    if (!suggestion) return std::nullopt;
    lastConversion_.reset();
    clearUndo();
    auto strokes = SuggestionTyping::strokes(suggestion->remainder, *layout);
    // The tracker follows what the strokes type, as if the user had typed it.
    const auto& keys = layout->keysByCharacter();
    for (const KeyStroke& stroke : strokes) {
        if (stroke.character == u"\r") {
            tracker_ = {};
        } else if (stroke.character == u" ") {
            tracker_.space();
        } else if (!keys.contains(stroke.character)) {
            // A character without a key in this layout cannot be tracked. The word is marked
            // untracked, so that its end does not correct a part of it.
            tracker_ = {};
            tracker_.isWordUntracked = true;
        } else {
            tracker_.type({stroke.keyCode, stroke.shift, false});
        }
    }
    const bool breaksLine = hasLineBreak(suggestion->remainder);
    if (breaksLine)
        pairs_ = {};
    else
        pairs_.didRetype(u"", suggestion->remainder);
    publishPairHold();
    // A remainder with a space or a line break goes past the current word, so the run of learned
    // words starts again.
    if (breaksLine || suggestion->remainder.find(u' ') != std::u16string::npos) emptyRun();
    // Remembered so that endsAcceptedWord can tell whether the word ended just as it was accepted.
    // With no word in progress there is nothing to remember.
    acceptedWord_ = tracker_.word.empty() ? std::nullopt : std::optional(tracker_.word);
    const auto context = suggestionContext();
    // Taken after the tracker has the accepted text, so the words before the caret already include
    // it.
    d_.suggestions->setSuppressedWords(context ? std::optional(context->previousWords) : std::nullopt);
    d_.suggestions->setLastContext(context);
    return strokes;
}

void LayoutSwitchController::acceptSuggestionByClick(std::size_t index) {
    // A click holds no key: the strokes go out at once.
    if (auto strokes = typeAcceptedSuggestion(index)) post(KeyboardSimulator::retypeEvents(0, *strokes, 0, 0));
}

bool LayoutSwitchController::canSuggest() {
    return passesGate(suggests);
}

// Reads the tracked keys as text for the suggestions. After "good morning ev" the previous words
// are "good" and "morning" and the fragment is "ev". It gives nothing when the word is untracked,
// when nothing has been typed, or when one key cannot be read, because a context with a gap would
// mislead.
std::optional<SuggestionContext> LayoutSwitchController::suggestionContext() {
    if (!isTapRunning() || !canSuggest()) return std::nullopt;
    if (tracker_.isWordUntracked || (tracker_.word.empty() && tracker_.finishedWords.empty())) return std::nullopt;
    const auto layout = trackedLayout();
    if (!layout) return std::nullopt;
    auto fragment = layout->text(tracker_.word);
    if (!fragment) return std::nullopt;
    SuggestionContext context{{}, std::move(*fragment), layout->language()};
    for (const auto& word : tracker_.finishedWords) {
        auto text = layout->text(word);
        if (!text) return std::nullopt;
        context.previousWords.push_back(std::move(*text));
    }
    return context;
}

bool LayoutSwitchController::endsAcceptedWord(const std::vector<TypedKey>& word,
                                              const std::optional<std::vector<TypedKey>>& previous) {
    if (!acceptedWord_) return false;
    // The stored word is forgotten whatever the comparison says. If the user typed on after
    // accepting, the keys differ, and the word goes through the normal correction.
    if (*std::exchange(acceptedWord_, std::nullopt) != word) return false;
    const auto current = currentSourceID();
    const auto layout = current ? sources_.layout(*current) : std::nullopt;
    const auto text = layout ? layout->text(word) : std::nullopt;
    // At a Space the finished words go on; a line break forgot them already.
    const bool continuesRun = previous.has_value() || tracker_.finishedWords.size() > 1;
    if (text)
        learnWord(*text, continuesRun);
    else
        emptyRun();
    return true;
}

void LayoutSwitchController::learnWord(const std::u16string& text, bool continuesRun) {
    if (!d_.suggestions || !d_.settings->suggestionsEnabled.peek()) return;
    std::u16string last;
    // Finds the last word in the text: "a lot" gives "lot", and trailing or double spaces are
    // skipped. The search result is capped at the text's size, so the last piece is handled like
    // the others and `from` then passes the end.
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t space = std::min(text.find(u' ', from), text.size());
        if (space > from) last = text.substr(from, space - from);
        from = space + 1;
    }
    if (!last.empty()) d_.suggestions->learn(last, continuesRun, frontmostBundleID());
}

void LayoutSwitchController::learnFinishedWord() {
    // A retype switches the layout only as it goes out, after this; the tracked layout is already the one
    // the words read in.
    const auto source = trackedSourceID_ ? trackedSourceID_ : currentSourceID();
    const auto layout = source ? sources_.layout(*source) : std::nullopt;
    // The last finished word is learned only if the caret stands right after it. After a reset or
    // in an untracked word there is none, and the run is ended so that unrelated words are not
    // joined.
    if (layout && tracker_.word.empty() && !tracker_.isWordUntracked && !tracker_.finishedWords.empty()) {
        if (const auto text = layout->text(tracker_.finishedWords.back())) {
            // With a single finished word there is nothing before it to continue from.
            learnWord(*text, tracker_.finishedWords.size() > 1);
            return;
        }
    }
    emptyRun();
}

void LayoutSwitchController::emptyRun() {
    if (d_.suggestions) d_.suggestions->emptyRun();
}

void LayoutSwitchController::updateSuggestions(std::uint64_t sequence) {
    if (!d_.suggestions || !d_.settings->suggestionsEnabled.peek()) return;
    const std::weak_ptr<LayoutSwitchController> weak = weak_from_this();
    // The function passed along lets the suggestions ask whether this key is still the latest, so
    // an answer that took too long can be told from a current one.
    d_.suggestions->update(suggestionContext(), [weak, sequence] {
        auto self = weak.lock();
        return self && self->tap_ && self->tap_->sequence() == sequence;
    });
}

// Reported only where suggestions could appear at all, under the same gate as suggestionContext.
void LayoutSwitchController::noteTypedByHand() {
    if (d_.suggestions && d_.settings->suggestionsEnabled.peek() && isTapRunning() && canSuggest())
        d_.suggestions->noteTypedByHand();
}

// MARK: - Auto pairs

std::optional<Retype> LayoutSwitchController::pairRetype(const TypingEvent& event) {
    if (!event.character || pairOpeners_.empty() || !passesGate(autoPairs)) return std::nullopt;
    const AppSettings& s = *d_.settings;
    const auto action = pairs_.action(*event.character, AutoPairGroups::table(s.autoPairGroups.peek()), event.neighbors,
                                      s.autoPairsCodeFence.peek());
    if (!action) return std::nullopt;
    // The key is tracked as typed before its action is worked out, so a character that ends or
    // breaks a word does so here as well.
    trackKey(event.keyCode, event.flags, event.sequence);
    switch (action->kind) {
        case AutoPairAction::Kind::overtype: {
            // Copied before pop_back, which destroys the string it comes from.
            const std::u16string close = pairs_.pairs.back().close;
            pairs_.pairs.pop_back();
            pairs_.didType(close);
            // Types nothing and moves the caret one step right, over the closer that is already
            // there.
            return Retype{0, {}, 0, 1, true};
        }
        case AutoPairAction::Kind::pair: {
            pairs_.didType(action->open);
            // Pushed after the opener was noted, with nothing inside yet; deleteEmptyPair looks
            // for that zero.
            pairs_.pairs.push_back({action->open, action->close, 0});
            // Falls back to a stroke that carries only the character. When the active layout has a
            // key for the closer, that key's stroke is used instead.
            KeyStroke closer{0, false, action->close};
            if (const auto current = currentSourceID())
                if (const auto layout = sources_.layout(*current))
                    if (const auto strokes = layout->strokes(action->close); !strokes.empty()) closer = strokes.front();
            const KeyStroke opener{event.keyCode, bool(event.flags & F::shift), action->open};
            // Typing "(" sends "()" and moves the caret back by one, between the two.
            return Retype{0, {opener, closer}, 0, -1, true};
        }
        case AutoPairAction::Kind::codeFence:
            pairs_ = {};
            pairs_.previous = CaretNeighbor::of(u"\n");
            tracker_ = {};
            // The strokes end with a line break and three backticks. Going back 4 passes all of
            // these and leaves the caret on the empty middle line, which is why a line break was
            // noted as its neighbor.
            return Retype{0, fenceStrokes(event.keyCode, event.flags), 0, -4, true};
    }
    return std::nullopt;
}

std::vector<KeyStroke> LayoutSwitchController::fenceStrokes(std::uint16_t backtickKey, std::uint64_t flags) {
    // Reuses the key and Shift state that just typed the backtick, so the strokes fit the active
    // layout.
    const KeyStroke backtick{backtickKey, bool(flags & F::shift), u"`"};
    return {backtick, fenceLineBreak, fenceLineBreak, backtick, backtick, backtick};
}

// With nothing between opener and closer, one Backspace removes both: one deletion to the left and
// one to the right. The tracker sees a single Backspace, as for any other.
std::optional<Retype> LayoutSwitchController::deleteEmptyPair() {
    if (pairs_.pairs.empty() || pairs_.pairs.back().inside != 0) return std::nullopt;
    lastConversion_.reset();
    clearUndo();
    tracker_.backspace();
    pairs_.pairs.pop_back();
    pairs_.didDelete();
    return Retype{1, {}, 1, 0, true};
}

void LayoutSwitchController::notePairs(std::uint16_t keyCode, std::uint64_t flags,
                                       const std::optional<std::u16string>& character) {
    // Option is not among these modifiers, since together with a letter it can type a character
    // that the pairs must hear of.
    if (flags & (F::command | F::control)) {
        pairs_ = {};
    } else if (isLineBreak(keyCode)) {
        pairs_ = {};
        pairs_.previous = CaretNeighbor::of(u"\n");
    } else if (keyCode == backspaceKey) {
        // Option with Backspace may delete more than one character, so the open pairs can no
        // longer be counted and are dropped.
        if (flags & F::option)
            pairs_ = {};
        else
            pairs_.didDelete();
    } else if (character) {
        pairs_.didType(*character);
    } else {
        // A key without a character may have moved the caret away from the pair.
        pairs_ = {};
    }
    publishPairHold();
}

// Works out which characters are to be paired in the application now in front. An empty set turns
// pairing off, and open pairs are then forgotten, so their closers are not typed over later.
void LayoutSwitchController::updatePairOpeners() {
    std::set<std::u16string> openers;
    const AppSettings& s = *d_.settings;
    // A terminal takes the arrow keys and the closer as input of its own: never paired, listed or not.
    const bool terminal = frontmost_ && frontmost_->isTerminal;
    if (isStarted_ && isTapRunning() && s.isEnabled.peek() && !terminal && autoPairs(s, frontmostBundleID()))
        for (const char16_t opener : autoPairOpeners(s)) openers.insert(std::u16string(1, opener));
    pairOpeners_ = std::move(openers);
    if (pairOpeners_.empty()) pairs_ = {};
    publishPairHold();
}

// Tells the tap which keys to hold for a decision: the openers, the innermost pair's closer, and
// Backspace while that pair is empty. It must follow each change to pairs_, or the tap holds keys
// by an outdated state.
void LayoutSwitchController::publishPairHold() {
    if (!tap_) return;
    TypingEventTap::PairHold hold;
    hold.openers = pairOpeners_;
    if (!pairs_.pairs.empty()) {
        hold.closing = pairs_.pairs.back().close;
        hold.holdsDelete = pairs_.pairs.back().inside == 0;
    }
    tap_->setPairHold(std::move(hold));
}

// MARK: - Undo

std::optional<Retype> LayoutSwitchController::undoAutocorrection() {
    if (!pendingUndo_) return std::nullopt;
    // Moved out before clearUndo, which empties the stored value.
    const PendingUndo undo = std::move(*pendingUndo_);
    clearUndo();
    lastConversion_.reset();
    const WordCorrection& correction = undo.correction;
    // Left out (a key came first), the Backspace deletes as typed: nothing was undone.
    onceRetyped([] { Log::autocorrect.info("Autocorrection undone"); });
    if (correction.spansPreviousWord) {
        // The kept keys are those of the ended word alone, so after a correction over two words
        // the tracker cannot be put back and is emptied.
        tracker_ = {};
    } else {
        tracker_.replaceLastFinishedWord(undo.typedKeys);
        onceRetyped([this, typed = correction.originalText()] { noteUndo(typed, WordException::autocorrect); });
    }
    WordCorrection inverse = correction;
    std::swap(inverse.original, inverse.replacement);
    return correctionRetype(inverse, pairs_);
}

// Counts how often a correction of the same word was taken back and, once the count is judged
// sufficient, offers to make it an exception. Text that yields no word, or a word already on the
// list, is passed over.
void LayoutSwitchController::noteUndo(const std::u16string& text, WordException exception) {
    const auto word = WordExceptions::word(text);
    if (!word) return;
    const auto& list = exception == WordException::autocorrect ? d_.settings->autocorrectIgnoredWords.peek()
                                                               : d_.settings->layoutSwitchIgnoredWords.peek();
    if (AppSettings::containsWord(list, *word)) return;
    // The undo is recorded before the callback is tested, so it counts even while nobody is
    // listening.
    if (!undos_.record(*word, exception) || !onRepeatedUndo_) return;
    Log::autocorrect.info("Correction of the same word undone repeatedly, suggesting an exception");
    const std::int32_t pid = frontmost_ ? frontmost_->processIdentifier : 0;
    const std::weak_ptr<LayoutSwitchController> weak = weak_from_this();
    const auto deliver = [weak, main = d_.tap.mainQueue, exception, word = *word](std::optional<Rect> anchor) {
        // The probe answers on another queue. The callback is called on the main one and tested
        // again there, as it may be gone by then.
        main->post([weak, exception, word, anchor] {
            auto self = weak.lock();
            if (self && self->onRepeatedUndo_) self->onRepeatedUndo_(exception, word, anchor);
        });
    };
    // Without a process, a queue or accessibility there is no place to look for the caret, and the
    // offer is made without an anchor.
    if (pid <= 0 || !d_.probeQueue || !d_.tap.accessibility) {
        deliver(std::nullopt);
        return;
    }
    // The caret, else the field; a caret that was not there yet gets one more look a moment later.
    d_.probeQueue->post([ax = d_.tap.accessibility, queue = d_.probeQueue, pid, deliver] {
        const FocusSnapshot first = SelectionReader::focusSnapshot(*ax, pid, false);
        if (first.caretBounds) return deliver(first.caretBounds);
        queue->postAfter(caretRetryDelay, [ax, pid, deliver, first] {
            const FocusSnapshot second = SelectionReader::focusSnapshot(*ax, pid, false);
            if (second.caretBounds) return deliver(second.caretBounds);
            Log::autocorrect.debug("No caret from the focused app, anchoring to the field");
            // The field from the first look is preferred, and the second look fills in only if the
            // first had none.
            deliver(first.focusBounds ? first.focusBounds : second.focusBounds);
        });
    });
}

// MARK: - The conversion hot key

void LayoutSwitchController::convertManually() {
    const auto beep = [&] {
        if (d_.beep) d_.beep();
    };
    // Secure input is not asked here: the hot key's own grab answers yes while it is down. Nothing typed
    // in a password field was tracked, so the word path has nothing; the selection path asks once it runs.
    if (!d_.state->isAccessibilityTrusted.peek()) {
        beep();
        return;
    }
    // Holds only while the converted text's layout is still active; after a switch by hand the
    // press starts a new conversion.
    if (lastConversion_ && currentSourceID() == lastConversion_->conversion.targetSourceID) {
        revert(*lastConversion_);
        return;
    }
    lastConversion_.reset();
    if (isTapRunning() && !ownWindowIsFront()) {
        if (const auto layout = trackedLayout()) {
            const auto target = sources_.bestLayout(otherLanguage(layout->language()));
            // In an untracked word the finished one before it is not converted, since the caret is
            // no longer right behind it.
            const bool inWord = !tracker_.word.empty() || tracker_.isWordUntracked;
            const bool lastFinished = !inWord && !tracker_.finishedWords.empty();
            // A copy, so that it stays whole when apply empties the tracker after a failed switch.
            const std::vector<TypedKey> keys = lastFinished ? tracker_.finishedWords.back() : tracker_.word;
            const auto conversion =
                target ? LayoutCorrector::conversion(keys, lastFinished, *layout, *target) : std::nullopt;
            if (conversion) {
                apply(*conversion, true);
                lastConversion_ = RecordedConversion{*conversion, false, false};
                auto& finished = tracker_.finishedWords;
                finished.erase(finished.begin(), lastFinished ? finished.end() - 1 : finished.end());
                return;
            }
        }
    }
    convertSelection();
}

// Swaps the strokes and the layouts and sends the result the hot key's way. `recorded` refers to
// lastConversion_ itself, so it is read to the end before the last line assigns to it.
void LayoutSwitchController::revert(const RecordedConversion& recorded) {
    LayoutConversion inverse;
    inverse.original = recorded.conversion.replacement;
    inverse.replacement = recorded.conversion.original;
    inverse.sourceID = recorded.conversion.targetSourceID;
    inverse.targetSourceID = recorded.conversion.sourceID;
    apply(inverse, true, std::nullopt, [] { Log::layout.info("Correction undone"); });
    if (recorded.isAutomatic) noteUndo(recorded.conversion.originalText(), WordException::layout);
    // The tracked keys are those of the corrected word, and the text now has the uncorrected one.
    if (recorded.isAutocorrected) tracker_ = {};
    // Recording the inverse lets the next press convert again. With isAutomatic false, going back
    // and forth adds no further undos for the word.
    lastConversion_ = RecordedConversion{inverse, recorded.isAutocorrected, false};
}

// Reads the selection of the application in front and passes it to replaceSelection. The answer
// comes later, so the controller is held weakly and may be gone when it does.
void LayoutSwitchController::convertSelection() {
    const auto beep = d_.beep;
    const auto selection = d_.selection.lock();
    const auto live = selection ? selection->liveSelection() : std::nullopt;
    if (!frontmost_ || ownWindowIsFront() || !d_.tap.workspace || !d_.probeQueue) {
        if (beep) beep();
        return;
    }
    std::optional<LiveSelection> liveText;
    // Used only if it comes from the process now in front, as it would otherwise replace text in
    // one application with that of another.
    if (live && live->pid == frontmost_->processIdentifier) liveText = live;
    const std::weak_ptr<LayoutSwitchController> weak = weak_from_this();
    FocusProbe::run(
        *d_.tap.workspace, d_.tap.accessibility,
        [secure = d_.tap.secureInput] { return secure && secure->isEnabled(); }, liveText, d_.probeQueue,
        d_.tap.mainQueue,
        [weak, beep](std::optional<FocusProbe> probe) {
            auto self = weak.lock();
            if (!self) return;
            if (!probe) {
                if (beep) beep();
                return;
            }
            self->replaceSelection(probe->snapshot.selectedText ? probe->snapshot.selectedText
                                                                : probe->liveSelectionText);
        });
}

// Converts the text and pastes it over the selection. With two layouts of different languages the
// active layout follows the result; otherwise the text is converted without switching. Each path
// ends in resetTyping, because the tracked word and the last conversion describe the text before
// the paste.
void LayoutSwitchController::replaceSelection(const std::optional<std::u16string>& text) {
    const auto beep = [&] {
        if (d_.beep) d_.beep();
    };
    const auto clipboard = d_.clipboard.lock();
    if (!text || text->empty() || !clipboard) {
        beep();
        resetTyping();
        return;
    }
    const auto pair = sources_.preferredPair();
    const bool bothLanguages = pair.size() == 2 && pair[0].language() != pair[1].language();
    if (bothLanguages) {
        if (auto converted = LayoutCorrector::convertSelection(*text, pair)) {
            clipboard->replaceSelection({ClipboardPayload::Text{converted->text}}, true);
            // Nothing is selected when the layout is already right, and the tracked id moves only
            // after a successful switch.
            if (currentSourceID() != converted->target.sourceID() && sources_.select(converted->target))
                trackedSourceID_ = converted->target.sourceID();
        } else {
            beep();
        }
    } else if (auto converted = KeyboardLayoutSwitch::convert(*text)) {
        clipboard->replaceSelection({ClipboardPayload::Text{*converted}}, true);
    } else {
        beep();
    }
    resetTyping();
}

}  // namespace tekstush
