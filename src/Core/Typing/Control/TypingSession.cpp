/*
 * Runs the typing features over one event tap: it tracks the word being typed, asks the handlers
 * in list order what to type instead, and sees that what they decide is sent and accounted for. A
 * key the tap holds comes through the decision callback and one that already went on comes through
 * `handle`; both end in `trackKey`, which finds word ends. What a decision for a held key began
 * stays provisional until `heldOutcome` says whether its retype went out. `refresh` brings the
 * tap, the resources and the handlers in line with the settings. State is used on the main thread,
 * and slow accessibility and layout work goes to the probe queue and comes back by post.
 */
#include "Core/Typing/Control/TypingSession.h"

#include "Core/App/AppState.h"
#include "Core/AutoPairs/AutoPairSettings.h"
#include "Core/Autocorrect/AutocorrectSettings.h"
#include "Core/Autocorrect/CapsLockKey.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Observation.h"
#include "Core/LanguageModel/LanguageModelService.h"
#include "Core/LayoutSwitch/LayoutSwitchSettings.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/AX.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/Typing/Control/AutoPairsHandler.h"
#include "Core/Typing/Control/AutocorrectionHandler.h"
#include "Core/Typing/Control/LayoutFixHandler.h"
#include "Core/Typing/Control/LayoutHotKey.h"
#include "Core/Typing/Control/LearningHandler.h"
#include "Core/Typing/Control/SnippetHandler.h"
#include "Core/Typing/Control/SuggestionHandler.h"
#include "Core/Typing/Control/TypingKeys.h"
#include "Platform/InputSourceNotifications.h"
#include "Platform/KeyPoster.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/OwnWindows.h"
#include "Platform/SecureInput.h"

#include <algorithm>
#include <utility>

namespace tekstush {

namespace {

namespace F = KeyEventFlags;
using namespace typing_keys;

// Said each time the tap starts: whether the features that use the model will have one.
void logModelUse(const AppSettings& s, const LanguageModelService* model) {
    if (!model || !model->isAvailable())
        Log::layout.notice(
            "Typing runs without the language model: no usable model is installed, so layout corrections do not "
            "reach over earlier words and autocorrection makes no word choice");
    else if (!s.languageModelEnabled.peek())
        Log::layout.notice("Typing runs without the language model: it is switched off in the settings");
    else
        Log::layout.notice("Typing uses the language model where its features are on");
}

}  // namespace

// The order is the precedence: the first handler to answer a held key or take a word end keeps the
// later ones from being asked. Suggestions so come before snippets, and learning comes last, at a
// word end no other handler took.
TypingSession::Handlers TypingSession::handlers(TypingSession& session) {
    Handlers list;
    list.push_back(std::make_unique<SuggestionHandler>(session));
    list.push_back(std::make_unique<SnippetHandler>(session));
    list.push_back(std::make_unique<LayoutFixHandler>(session));
    list.push_back(std::make_unique<AutocorrectionHandler>(session));
    list.push_back(std::make_unique<AutoPairsHandler>(session));
    list.push_back(std::make_unique<LearningHandler>(session));
    return list;
}

// Handlers and the hot key are made only after the session exists, since each is given a reference
// to it. The session has to live in a shared pointer, because its callbacks hold it through
// `weak_from_this`.
std::shared_ptr<TypingSession> TypingSession::create(Dependencies dependencies,
                                                     std::function<Handlers(TypingSession&)> makeHandlers) {
    auto session = std::shared_ptr<TypingSession>(new TypingSession(std::move(dependencies)));
    session->handlers_ = makeHandlers ? makeHandlers(*session) : handlers(*session);
    session->hotKey_ = std::make_unique<LayoutHotKey>(*session);
    return session;
}

TypingSession::TypingSession(Dependencies dependencies) : d_(std::move(dependencies)), sources_(d_.tap.keyboard) {
    if (d_.languageModel) d_.spelling.model = d_.languageModel.get();
}

// Made afresh for each call, so that the neural rules follow the settings as they are now rather
// than as they were when the session was made.
SpellingChoices::Services TypingSession::spellingServices() const {
    SpellingChoices::Services services = d_.spelling;
    services.usesNeuralRules = autocorrectUsesNeuralRules(*d_.settings);
    return services;
}

TypingSession::~TypingSession() {
    if (tap_) tap_->stop();
}

// Makes the tap on first use. Its callbacks hold the session weakly, so they neither keep it alive
// nor touch it once it is gone. For a held key the second callback decides; the third then hears
// that the retype came too late, or the fourth that it went out.
TypingEventTap& TypingSession::tap() {
    if (!tap_) {
        const std::weak_ptr<TypingSession> weak = weak_from_this();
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
                // Asked before the decision, which may open a pair.
                auto* pairs = self->handler<AutoPairsHandler>();
                const bool strayCloser = pairs && pairs->strayCloserNext();
                auto retype = self->retypeDecision(event);
                // Nothing to type: whatever the decision began for it did not happen.
                if (!retype) self->heldOutcome(false);
                // A stray closer can be taken away by the same retype. The flag remembers that it
                // was, so `heldOutcome` can either count it as gone or remove it separately.
                if (retype && strayCloser) self->strayCloserAlong_ = pairs->takeStrayCloserAlong(*retype);
                self->afterKey(event.sequence);
                return retype;
            },
            [weak](const TypingEvent& event, const Retype&) {
                if (auto self = weak.lock()) self->lateRetype(event);
            },
            [weak](const TypingEvent&, const Retype&) {
                if (auto self = weak.lock()) self->heldOutcome(true);
            });
    }
    return *tap_;
}

// The session shares ownership of the spelling, while the services get a plain pointer to it;
// `isWord` holds a share of its own. The two dictionaries are only pointed to, so the caller must
// keep them alive.
void TypingSession::useSpelling(std::shared_ptr<const SystemSpelling> spelling, const YoDictionary* yoWords,
                                const YoDictionary* yoHomographs) {
    systemSpelling_ = std::move(spelling);
    d_.spelling.spelling = systemSpelling_.get();
    d_.spelling.yoWords = yoWords;
    d_.spelling.yoHomographs = yoHomographs;
    d_.isWord = [spelling = systemSpelling_](const std::u16string& word, LayoutLanguage language) {
        return spelling->isWord(word, language);
    };
}

bool TypingSession::isTapRunning() const {
    return tap_ && tap_->isEnabled();
}

void TypingSession::convertManually() {
    hotKey_->convert();
}

// MARK: - Life

void TypingSession::start() {
    if (isStarted_) return;
    isStarted_ = true;
    // The tracked source is set before the tap can run, so that the first key is compared with the
    // layout that is really selected.
    sources_.noteCurrentSource();
    trackedSourceID_ = currentSourceID();
    // Separate from `isStarted_`, and not cleared by `stop`: a later start would otherwise
    // register every observer a second time.
    if (!isFollowing_) {
        isFollowing_ = true;
        observeSystem();
        // The reads in the first function name the settings whose change leads to `refresh`; their
        // values are not used here. A setting that `refresh` or a handler's `refresh` depends on
        // belongs in this list.
        observeContinuously<TypingSession>(
            d_.tap.mainQueue, shared_from_this(),
            [](TypingSession& self) {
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
                (void)s.autocorrectRestoresYo.get();
                (void)s.layoutSwitchUsesLanguageModel.get();
                (void)s.excludedBundleIDs.get();
            },
            [](TypingSession& self) { self.refresh(); });
    }
    refresh();
}

void TypingSession::stop() {
    isStarted_ = false;
    refresh();
}

// Can be called at any time and as often as needed: it compares what should run with what does.
// The tap comes first, since the holds, the resources and the handlers all depend on whether it is
// running.
void TypingSession::refresh() {
    const AppSettings& s = *d_.settings;
    const bool typingFeature = s.layoutSwitchEnabled.peek() || s.layoutSwitchHotKey.peek().has_value() ||
                               s.autocorrectEnabled.peek() || s.autoPairsEnabled.peek() || s.suggestionsEnabled.peek();
    if (isStarted_ && s.isEnabled.peek() && d_.state->isAccessibilityTrusted.peek() && typingFeature) {
        if (!isTapRunning() && tap().start()) logModelUse(s, d_.languageModel.get());
    } else {
        if (tap_) tap_->stop();
        resetTyping();
    }
    const bool running = isTapRunning();
    if (tap_) {
        // Spaces and line breaks are held only for the features that correct at a word end. With
        // suggestions or pairs alone they go on without waiting for a decision.
        const bool wordEnds =
            s.isEnabled.peek() && (s.layoutSwitchEnabled.peek() || s.autocorrectEnabled.peek()) && running;
        tap_->setHoldsLineBreaks(wordEnds);
        tap_->setHoldsSpaces(wordEnds);
    }
    refreshResources(running);
    if (running) warmUp();
    for (const auto& handler : handlers_) handler->refresh();
    // The state is set only when it changes, so that a refresh with no effect does not wake those
    // who watch it.
    if (running != wasRunning_) {
        wasRunning_ = running;
        d_.state->isTypingTapRunning.set(running);
    }
}

void TypingSession::refreshResources(bool running) {
    const AppSettings& s = *d_.settings;
    const bool usesModel =
        s.languageModelEnabled.peek() && (s.suggestionsEnabled.peek() || autocorrectUsesNeuralRules(s) ||
                                          (s.layoutSwitchEnabled.peek() && s.layoutSwitchUsesLanguageModel.peek()));
    // Nothing here loads it: the features that ask for it do. A load asked for just before it stopped being
    // needed may still be under way, so the first refresh that finds it unneeded lets go whatever comes.
    const bool needsModel = usesModel && running;
    if (d_.languageModel && !needsModel && (modelWanted_ || d_.languageModel->isLoaded())) d_.languageModel->unload();
    modelWanted_ = needsModel;
    if (!s.suggestionsEnabled.peek() && d_.suggestions) d_.suggestions->reset();
    if (!running || !d_.preload) return;
    // What was asked for once stays noted, even when its feature is switched off, so it is not
    // asked for again. Only the difference is requested: with suggestions preloaded and the model
    // then enabled, the call carries word forms alone.
    Preloads wanted = preloaded_;
    if (s.suggestionsEnabled.peek()) {
        wanted.suggestions = true;
        if (s.languageModelEnabled.peek()) wanted.wordForms = true;
    }
    if (s.autocorrectEnabled.peek() && (s.autocorrectRestoresYo.peek() || s.autocorrectRestoresYoByContext.peek()))
        wanted.yo = true;
    if (wanted == preloaded_) return;
    d_.preload(Preloads{wanted.suggestions && !preloaded_.suggestions, wanted.wordForms && !preloaded_.wordForms,
                        wanted.yo && !preloaded_.yo});
    preloaded_ = wanted;
}

// Does slow keyboard work ahead of the first correction, away from the main thread. Selection is
// prepared once in the session's life; layouts are listed once for each generation, and only while
// there are none.
void TypingSession::warmUp() {
    const auto& keyboard = d_.tap.keyboard;
    if (!keyboard || !d_.probeQueue) return;
    const bool prepares = !std::exchange(selectionPrepared_, true);
    const bool lists = !sources_.hasLayouts() && layoutsWarmed_ != sources_.generation();
    if (!prepares && !lists) return;
    layoutsWarmed_ = sources_.generation();
    const std::weak_ptr<TypingSession> weak = weak_from_this();
    d_.probeQueue->post([keyboard, main = d_.tap.mainQueue, weak, prepares, lists, generation = *layoutsWarmed_] {
        if (prepares) keyboard->prepareSelection();
        if (!lists) return;
        // Made here and handed over whole: the main thread never waits for this task, and a decision that came
        // first has listed them itself.
        auto layouts = std::make_shared<std::vector<KeyboardLayoutMap>>(KeyboardInputSources::makeLayouts(*keyboard));
        // The generation travels with the list, because the enabled layouts may have changed while
        // it was being made.
        main->post([weak, layouts, generation] {
            if (auto self = weak.lock()) self->sources_.useLayouts(std::move(*layouts), generation);
        });
    });
}

// Called once, from the first `start`. The observations are kept in `observers_`, and each
// callback does nothing once the session is gone.
void TypingSession::observeSystem() {
    const std::weak_ptr<TypingSession> weak = weak_from_this();
    if (d_.tap.inputSources) {
        observers_.push_back(std::shared_ptr<InputSourceNotifications::Observation>(
            d_.tap.inputSources->observe(InputSourceNotification::selectedKeyboardInputSourceChanged, [weak] {
                if (auto self = weak.lock()) self->inputSourceChanged();
            })));
        observers_.push_back(std::shared_ptr<InputSourceNotifications::Observation>(
            d_.tap.inputSources->observe(InputSourceNotification::enabledKeyboardInputSourcesChanged, [weak] {
                auto self = weak.lock();
                if (!self) return;
                // The listed layouts no longer match the enabled ones. They are listed again right
                // away only while the tap runs; otherwise the next refresh with a running tap does
                // it.
                self->sources_.forgetLayouts();
                if (self->isTapRunning()) self->warmUp();
            })));
    }
    if (d_.tap.workspace) {
        frontmost_ = d_.tap.workspace->frontmostApplication();
        probeFocusRole();
        observers_.push_back(
            d_.tap.workspace->observeActivation([weak](const std::optional<RunningApplication>& application) {
                auto self = weak.lock();
                if (!self) return;
                // The new application is noted before the probe and the handlers' refresh, since
                // both read it. The reset between them drops the word and the pairs, which
                // belonged to the text of the previous application.
                self->frontmost_ = application;
                self->focusIsTerminal_ = false;
                self->probeFocusRole();
                self->resetTyping();
                for (const auto& handler : self->handlers_) handler->refresh();
            }));
    }
}

// MARK: - Events

bool TypingSession::isLayoutHotKey(std::uint16_t keyCode, std::uint64_t flags) const {
    // The modifiers must match exactly: a hot key with Control and Shift is not met when Option is
    // down as well. Caps Lock and other flags are not looked at, and without a hot key nothing
    // matches.
    const auto& hotKey = d_.settings->layoutSwitchHotKey.peek();
    if (!hotKey || hotKey->keyCode != keyCode) return false;
    std::uint64_t modifiers = 0;
    if (flags & F::super) modifiers |= HotKeyModifiers::super;
    if (flags & F::alt) modifiers |= HotKeyModifiers::alt;
    if (flags & F::shift) modifiers |= HotKeyModifiers::shift;
    if (flags & F::ctrl) modifiers |= HotKeyModifiers::ctrl;
    return modifiers == (hotKey->modifiers.rawValue & 0xF);
}

void TypingSession::handle(const TypingEvent& event) {
    switch (event.kind) {
        case TypingEvent::Kind::keyDown:
            // The maximum keeps this time from going back when events are handled out of order.
            lastKeyTimestamp_ = std::max(lastKeyTimestamp_, event.timestamp);
            probeFocusRole();
            // A held key here went on unchanged after the wait: too late to retype around it.
            if (!isLayoutHotKey(event.keyCode, event.flags)) {
                keyPassed(event.keyCode, event.flags, event.character);
                // Set before tracking, because a word end found by `trackKey` may retype, and that
                // retype is placed after this very key.
                keyTimestamp_ = event.timestamp;
                trackKey(event.keyCode, event.flags, event.sequence, !event.held);
            }
            afterKey(event.sequence);
            break;
        case TypingEvent::Kind::keysMissed: {
            // Keys missed may have moved the caret away from a closer of ours left stray, which is forgotten then;
            // a held key that only went on unchanged, as heard, left it right after the caret.
            auto* pairs = handler<AutoPairsHandler>();
            const bool strayCloser = event.missedNothing && pairs && pairs->hasStrayCloser();
            // The word being typed may have lost letters: it is left alone up to its end.
            resetTyping();
            // Must follow the reset, which replaces the whole tracker and would clear the mark.
            tracker_.isWordUntracked = true;
            if (strayCloser) {
                pairs->keepStrayCloser();
                pairs->removeStrayCloser();
            }
            break;
        }
        case TypingEvent::Kind::flagsChanged:
            // Either key may change what the next keys type, so the word and its undo are dropped.
            // Pairs stay, as the caret has not moved.
            if (event.keyCode == capsLockKey || event.keyCode == fnKey) {
                tracker_ = {};
                lastConversion_.reset();
                clearUndo();
                afterKey(event.sequence);
            }
            break;
        case TypingEvent::Kind::mouseDown:
            // A click on a suggestion accepts it; the text around the caret stays as it was.
            if (!d_.suggestions || !d_.suggestions->isMouseOverBar()) resetTyping();
            break;
    }
}

// Decides about one held key. A line break and a Space go to the word-end path, any other key to
// the handlers' `decideKey`. With no answer the key goes on, and it is tracked here because
// `handle` will not see it again.
std::optional<TypingSession::Retype> TypingSession::retypeDecision(const TypingEvent& event) {
    if (event.kind != TypingEvent::Kind::keyDown) return std::nullopt;
    lastKeyTimestamp_ = std::max(lastKeyTimestamp_, event.timestamp);
    // Runs on every way out: the tap learns which pair keys to hold next, and later steps are no
    // longer put off as part of this decision.
    struct Publishing {
        TypingSession& self;
        ~Publishing() {
            self.publishPairHold();
            self.decidingHeld_ = false;
        }
    } publishing{*this};
    // Whatever an earlier held key left behind is dropped, so that its steps cannot run on the
    // outcome of this one.
    whenRetyped_.clear();
    layoutBefore_.reset();
    decider_ = nullptr;
    strayCloserAlong_ = false;
    decidingHeld_ = true;
    const std::uint64_t modifiers = event.flags & (chordFlags | F::shift);
    // Shift is ignored, so Shift+Return ends a word too; with Command, Option or Control the key
    // is treated as a chord.
    if (isLineBreak(event.keyCode) && !(modifiers & chordFlags)) {
        auto retype = correctBeforeLineBreak();
        // After a new line no open pair is followed any more, and the next key finds the line
        // break as its left neighbor.
        pairs_ = {};
        pairs_.previous = CaretNeighbor::of(u"\n");
        if (d_.suggestions) d_.suggestions->emptyRun();
        return retype;
    }
    const bool hotKey = isLayoutHotKey(event.keyCode, event.flags);
    if (event.keyCode == spaceKey && !(modifiers & chordFlags) && !hotKey) {
        keyPassed(event.keyCode, event.flags, event.character);
        return correctBeforeSpace(event);
    }
    // A key answered with a retype is not tracked here, since the application never gets it.
    for (const auto& handler : handlers_) {
        if (auto retype = handler->decideKey(event)) {
            decider_ = handler.get();
            return retype;
        }
    }
    if (!hotKey) {
        keyPassed(event.keyCode, event.flags, event.character);
        trackKey(event.keyCode, event.flags, event.sequence);
    }
    return std::nullopt;
}

// Lets the word-end path run as if the Space had been typed, catches the retype it asks for, and
// adjusts it to a Space still held. For "teh " a retype that deletes 4 characters deletes 3 here.
// One that deletes nothing gets the Space put in front of its strokes instead.
std::optional<TypingSession::Retype> TypingSession::correctBeforeSpace(const TypingEvent& event) {
    std::optional<Retype> answer;
    // The pointer is to a local variable, so it has to be cleared on every way out.
    struct Collecting {
        TypingSession& self;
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

// Settles what the last decision began. The state is taken out before anything runs, so a second
// call finds nothing to settle. On success the postponed steps run; otherwise the tracked layout
// goes back. The deciding handler is told last, when the session's own state is right again.
void TypingSession::heldOutcome(bool retyped) {
    auto lines = std::exchange(whenRetyped_, {});
    const auto before = std::exchange(layoutBefore_, std::nullopt);
    auto* decider = std::exchange(decider_, nullptr);
    if (std::exchange(strayCloserAlong_, false))
        if (auto* pairs = handler<AutoPairsHandler>()) {
            if (retyped)
                pairs->strayCloserTaken();
            else
                pairs->removeStrayCloser();
        }
    if (retyped)
        for (const auto& line : lines) line();
    else if (before)
        restoreLayout(*before, false);
    if (decider) decider->retyped(retyped);
}

// For steps that are true only if the retype really happens, such as noting a correction. While a
// held key is being decided they wait for `heldOutcome`; at any other time they run at once.
void TypingSession::onceRetyped(std::function<void()> step) {
    if (decidingHeld_)
        whenRetyped_.push_back(std::move(step));
    else
        step();
}

void TypingSession::lateRetype(const TypingEvent& event) {
    // The held key went on unchanged: what was decided for it did not happen.
    keyTimestamp_ = event.timestamp;
    Log::layout.info("A retype was left out: the key went on unchanged");
    // The key went on as typed, in front of the caret: a stray closer of ours is still right after it.
    auto* pairs = handler<AutoPairsHandler>();
    const bool strayCloser = pairs && pairs->hasStrayCloser();
    resetTyping();
    if (strayCloser) pairs->keepStrayCloser();
    // After the reset, which would forget a closer this key leaves stray.
    heldOutcome(false);
    // Within a word the keys typed from here on are its rest, not a word of their own.
    if (event.keyCode != spaceKey && !isLineBreak(event.keyCode)) tracker_.isWordUntracked = true;
}

// Called on both paths, for held keys and for keys that went on, so handlers can rely on it to act
// once a key is dealt with.
void TypingSession::afterKey(std::uint64_t sequence) {
    for (const auto& handler : handlers_) handler->afterKey(sequence);
}

void TypingSession::keyPassed(std::uint16_t keyCode, std::uint64_t flags,
                              const std::optional<std::u16string>& character) {
    for (const auto& handler : handlers_) handler->keyPassed(keyCode, flags, character);
}

void TypingSession::keyTracked(TrackedKey::Kind kind, const std::optional<TypingTracker::SpaceResult>* ended) {
    const TrackedKey key{kind, ended};
    for (const auto& handler : handlers_) handler->keyTracked(key);
}

// Moves the tracker on by one key and tells the handlers how it was taken. The last conversion and
// the undo are dropped first, so that a correction made at this key's word end can set new ones.
// `correctsWordEnd` is false for a held key that went on after its wait.
void TypingSession::trackKey(std::uint16_t keyCode, std::uint64_t flags, std::uint64_t sequence, bool correctsWordEnd) {
    lastConversion_.reset();
    clearUndo();
    if (flags & chordFlags) {
        tracker_ = {};
        keyTracked(TrackedKey::Kind::chord);
        return;
    }
    if (isLineBreak(keyCode)) {
        // The handlers get a pointer to this local result, valid only during the call.
        const auto ended = tracker_.lineBreak();
        keyTracked(TrackedKey::Kind::lineBreak, &ended);
        return;
    }
    if (keyCode == spaceKey) {
        const auto ended = tracker_.space();
        keyTracked(TrackedKey::Kind::space, &ended);
        if (!ended) return;
        if (correctsWordEnd) {
            correctFinishedWord(*ended, sequence);
        } else {
            // Too late to correct, but the handlers still hear that a word ended.
            WordEnd end{*ended};
            for (const auto& handler : handlers_) handler->wordEnded(end);
        }
        return;
    }
    if (keyCode == backspaceKey) {
        tracker_.backspace();
        keyTracked(TrackedKey::Kind::backspace);
        return;
    }
    if (!TypingTracker::isTextKey(keyCode)) {
        tracker_ = {};
        keyTracked(TrackedKey::Kind::other);
        return;
    }
    // Catches a layout switch whose notification has not arrived yet. It is checked only before a
    // word's first tracked key, so the word starts out under the right source.
    if (tracker_.word.empty() && currentSourceID() != trackedSourceID_) inputSourceChanged();
    tracker_.type({keyCode, bool(flags & F::shift), bool(flags & F::capsLock)});
    keyTracked(TrackedKey::Kind::text);
}

void TypingSession::inputSourceChanged() {
    sources_.noteCurrentSource();
    const auto current = currentSourceID();
    // `retypeLayout` moves the tracked source along with our own switches, so their notification
    // ends here and does not cost the word its tracking.
    if (current == trackedSourceID_) return;
    trackedSourceID_ = current;
    lastConversion_.reset();
    clearUndo();
    // A word already left untracked is still in progress: its rest stays untracked too.
    const bool inWord = !tracker_.word.empty() || tracker_.isWordUntracked;
    tracker_ = {};
    tracker_.isWordUntracked = inWord;
}

// Forgets everything tied to the caret's place. The tap is told as well, or it would go on holding
// keys for pairs that are no longer followed.
void TypingSession::resetTyping() {
    tracker_ = {};
    lastConversion_.reset();
    clearUndo();
    pairs_ = {};
    publishPairHold();
    for (const auto& handler : handlers_) handler->reset();
}

void TypingSession::clearUndo() {
    setPendingUndo(std::nullopt);
}

// The one place that sets the undo, so that the tap holds the undo key exactly while there is
// something to undo.
void TypingSession::setPendingUndo(std::optional<PendingUndo> undo) {
    pendingUndo_ = std::move(undo);
    if (tap_) tap_->setHoldsUndo(pendingUndo_.has_value());
}

void TypingSession::setPairOpeners(std::set<std::u16string> openers) {
    pairOpeners_ = std::move(openers);
    if (pairOpeners_.empty()) pairs_ = {};
    publishPairHold();
}

// Only the innermost pair counts: with "[" and then "(" open, the tap holds for ")". Deleting is
// held only while nothing stands inside that pair.
void TypingSession::publishPairHold() {
    if (!tap_) return;
    TypingEventTap::PairHold hold;
    hold.openers = pairOpeners_;
    if (!pairs_.pairs.empty()) {
        hold.closing = pairs_.pairs.back().close;
        hold.holdsDelete = pairs_.pairs.back().inside == 0;
    }
    tap_->setPairHold(std::move(hold));
}

// MARK: - Gates

std::optional<std::string> TypingSession::frontmostBundleID() {
    if (!frontmost_ || frontmost_->bundleIdentifier.empty()) return std::nullopt;
    return frontmost_->bundleIdentifier;
}

// The process is compared as well as the focus, and only when our own ID is known, so that an
// unset ID of 0 matches nothing.
bool TypingSession::ownWindowIsFront() {
    if (d_.ownWindows && d_.ownWindows->hasKeyboardFocus()) return true;
    return frontmost_ && d_.tap.ownPID > 0 && frontmost_->processIdentifier == d_.tap.ownPID;
}

bool TypingSession::terminalIsFront() const {
    if (!frontmost_) return false;
    return frontmost_->isTerminal || SelectionReader::isTerminal(frontmost_->bundleIdentifier) || focusIsTerminal_;
}

// Asks on the probe queue whether the focused element is a terminal, for applications that are not
// known as one. It runs on every key, so an application and focus count already asked about are
// not asked again. Where focus moves are not counted, the count stays 0 and one question serves
// until another application is probed.
void TypingSession::probeFocusRole() {
    const auto& ax = d_.tap.accessibility;
    if (!ax || !d_.probeQueue || !frontmost_ || frontmost_->processIdentifier <= 0) return;
    const std::pair<std::int32_t, std::uint64_t> focus{frontmost_->processIdentifier, ax->focusMoves().value_or(0)};
    if (roleProbed_ == focus) return;
    roleProbed_ = focus;
    const std::weak_ptr<TypingSession> weak = weak_from_this();
    d_.probeQueue->post([ax, main = d_.tap.mainQueue, weak, focus] {
        const auto element = AX::focusedElement(*ax, focus.first, focusRoleTimeout);
        const bool terminal = element && ax->isTerminal(*element).value_or(false);
        main->post([weak, focus, terminal] {
            auto self = weak.lock();
            // An answer about an earlier focus is dropped, and an unchanged one does not refresh
            // the handlers.
            if (!self || self->roleProbed_ != focus || self->focusIsTerminal_ == terminal) return;
            self->focusIsTerminal_ = terminal;
            for (const auto& handler : self->handlers_) handler->refresh();
        });
    });
}

// The common conditions come first, then the feature's own test with the frontmost application's
// identifier, or none if it has no identifier.
bool TypingSession::passesGate(bool (*feature)(const AppSettings&, const std::optional<std::string>&)) {
    // Secure input: the tap hands over no key typed while it lasts, so a decision about a key it handed
    // over needs no further question. A terminal is never typed into, whatever the lists say.
    if (!d_.settings->isEnabled.peek() || ownWindowIsFront() || terminalIsFront()) return false;
    return feature(*d_.settings, frontmostBundleID());
}

std::optional<std::string> TypingSession::currentSourceID() {
    return d_.tap.keyboard ? d_.tap.keyboard->currentSourceID() : std::nullopt;
}

// The layout the tracked keys were typed in. During a word end it is the one noted at its start,
// even after a handler has moved the tracked source. Otherwise there is none when the selected
// source differs from the tracked one, as the keys would then be read wrongly.
std::optional<KeyboardLayoutMap> TypingSession::trackedLayout() {
    if (wordEndLayout_) return *wordEndLayout_;
    const auto current = currentSourceID();
    if (!current || current != trackedSourceID_) return std::nullopt;
    auto layout = sources_.layout(*current);
    if (!layout || layout->sourceID() != trackedSourceID_) return std::nullopt;
    return layout;
}

// During a Space's word end this is true only while the tap has counted no newer key; outside one
// there is nothing to be late for.
bool TypingSession::stillCurrent() const {
    return !wordEndSequence_ || (tap_ && tap_->sequence() == *wordEndSequence_);
}

// MARK: - Word ends

void TypingSession::decideWordEnd(WordEnd& end) {
    // The first handler to take the word end stops the asking, but all of them, that one included,
    // then hear how it ended.
    for (const auto& handler : handlers_) {
        if (handler->decideWordEnd(end)) {
            // A word end behind a key that went on has its outcome known already.
            if (decidingHeld_) decider_ = handler.get();
            break;
        }
    }
    for (const auto& handler : handlers_) handler->wordEnded(end);
}

void TypingSession::correctFinishedWord(const TypingTracker::SpaceResult& ended, std::uint64_t sequence) {
    // With the sequence set, `retype` places its strokes after the key and `stillCurrent` can tell
    // when another key came. Both fields are cleared on the way out, or later retypes would be
    // taken for part of this word end.
    wordEndSequence_ = sequence;
    wordEndLayout_ = trackedLayout();
    struct Done {
        TypingSession& self;
        ~Done() {
            self.wordEndSequence_.reset();
            self.wordEndLayout_.reset();
        }
    } done{*this};
    WordEnd end{ended};
    decideWordEnd(end);
}

// Unlike at a Space, no sequence is set and `retype` has no part in it: the handler leaves its
// retype in the word end, and that is returned to be typed instead of the line break.
std::optional<TypingSession::Retype> TypingSession::correctBeforeLineBreak() {
    lastConversion_.reset();
    clearUndo();
    const auto ended = tracker_.lineBreak();
    if (!ended) return std::nullopt;
    wordEndLayout_ = trackedLayout();
    struct Done {
        TypingSession& self;
        ~Done() { self.wordEndLayout_.reset(); }
    } done{*this};
    WordEnd end{*ended, false};
    decideWordEnd(end);
    return std::move(end.retype);
}

// Moves only the tracking to the conversion's target and returns the source for the retype to
// select. An unknown target empties the tracker, since the word's keys could not be read in it.
std::optional<std::string> TypingSession::retypeLayout(const LayoutConversion& conversion) {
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

// Without `selects` only the tracking goes back. With it, a layout that is not found or cannot be
// selected leaves the tracking as it was.
void TypingSession::restoreLayout(const std::string& sourceID, bool selects) {
    layoutBefore_.reset();
    // A retype the typing tap sent switched the layout only as it went out, and put it back while the
    // keyboard waited, after any switch the user made meanwhile: selecting now would undo that switch.
    if (selects && currentSourceID() != sourceID) {
        const auto layout = sources_.layout(sourceID);
        if (!layout || !sources_.select(*layout)) return;
    }
    trackedSourceID_ = sourceID;
}

// Makes the corrected word the tracker's last finished one, so that later steps see what is now in
// the text. This holds only for a single word whose keys give exactly that text in the layout. If
// "alot" became "a lot", the space rules it out and the tracker is emptied rather than left wrong.
void TypingSession::rememberCorrected(const WordCorrection& correction, const KeyboardLayoutMap& layout) {
    std::vector<TypedKey> keys;
    keys.reserve(correction.replacement.size());
    for (const KeyStroke& stroke : correction.replacement) keys.push_back({stroke.keyCode, stroke.shift, false});
    const std::u16string text = correction.replacementText();
    if (!correction.spansPreviousWord && text.find(u' ') == std::u16string::npos && layout.text(keys) == text)
        tracker_.replaceLastFinishedWord(std::move(keys));
    else
        tracker_ = {};
}

bool TypingSession::retypeAfterKey(const Retype& retype) {
    return tap_ && tap_->retypeAfter(keyTimestamp_, retype);
}

// Unlike `retypeAfterKey`, measures from the newest key seen, whether it was held or had gone on.
bool TypingSession::retypeAfterLastKey(const Retype& retype) {
    return tap_ && tap_->retypeAfter(lastKeyTimestamp_, retype);
}

// Takes one of three ways. For a held Space the retype is only stored, and that is asked first
// because the word-end sequence is set then too. For a key that went on it follows that key, and
// otherwise it is posted at once.
bool TypingSession::retype(const Retype& retype) {
    if (heldSpaceAnswer_) {
        *heldSpaceAnswer_ = retype;
        return true;
    }
    // A word end whose key went on: the retype follows it only if nothing was pressed after it, else its
    // deletions would take the user's next keys.
    if (wordEndSequence_) return retypeAfterKey(retype);
    // Strokes are key codes that type by the selected layout, so the layout and Caps Lock are put
    // right before any of them is posted.
    if (retype.layout && currentSourceID() != retype.layout)
        if (const auto layout = sources_.layout(*retype.layout)) sources_.select(*layout);
    if (retype.turnsOffCapsLock) CapsLockKey(d_.capsLock).turnOff();
    return post(KeyboardSimulator::retypeEvents(retype.deleteCount, retype.strokes, retype.forwardDeleteCount,
                                                retype.caretMove));
}

bool TypingSession::post(const std::vector<SyntheticKeyEvent>& events) {
    if (d_.tap.keys && d_.tap.keys->post(events)) return true;
    Log::layout.error("A retype could not be posted");
    return false;
}

// MARK: - Undo

void TypingSession::noteUndo(const std::u16string& text, WordException exception) {
    // Text that gives no word, and words already on the exception list, are not counted. Nothing
    // is suggested until the record reports the word as undone repeatedly and someone listens for
    // it.
    const auto word = WordExceptions::word(text);
    if (!word) return;
    const auto& list = exception == WordException::autocorrect ? d_.settings->autocorrectIgnoredWords.peek()
                                                               : d_.settings->layoutSwitchIgnoredWords.peek();
    if (AppSettings::containsWord(list, *word)) return;
    if (!undos_.record(*word, exception) || !onRepeatedUndo_) return;
    Log::autocorrect.info("Correction of the same word undone repeatedly, suggesting an exception");
    const std::int32_t pid = frontmost_ ? frontmost_->processIdentifier : 0;
    const std::weak_ptr<TypingSession> weak = weak_from_this();
    const auto deliver = [weak, main = d_.tap.mainQueue, exception, word = *word](std::optional<Rect> anchor) {
        // The listener is looked up again on the main queue, as it may have been removed while the
        // caret was sought.
        main->post([weak, exception, word, anchor] {
            auto self = weak.lock();
            if (self && self->onRepeatedUndo_) self->onRepeatedUndo_(exception, word, anchor);
        });
    };
    // With no way to look for the caret the suggestion is still made, just without a place to
    // anchor it.
    if (pid <= 0 || !d_.probeQueue || !d_.tap.accessibility) {
        deliver(std::nullopt);
        return;
    }
    // The caret, else the field; a caret that was not there yet gets one more look a moment later.
    d_.probeQueue->post([ax = d_.tap.accessibility, queue = d_.probeQueue, pid, deliver] {
        // Places are tried in order: the caret now, the caret after the delay, the field from the
        // first look, the field from the second. If all are absent, the anchor is none.
        const FocusSnapshot first = SelectionReader::focusSnapshot(*ax, pid, false);
        if (first.caretBounds) return deliver(first.caretBounds);
        queue->postAfter(caretRetryDelay, [ax, pid, deliver, first] {
            const FocusSnapshot second = SelectionReader::focusSnapshot(*ax, pid, false);
            if (second.caretBounds) return deliver(second.caretBounds);
            Log::autocorrect.debug("No caret from the focused app, anchoring to the field");
            deliver(first.focusBounds ? first.focusBounds : second.focusBounds);
        });
    });
}

}  // namespace tekstush
