#pragma once
// What the program does while the user types in another application. The session owns the typing tap,
// follows the keys of the word being typed (the tracker) and gates every decision on the application in
// front; at each key the tap holds and each word end it asks its handlers in order (suggestion
// acceptance, snippet expansion, layout fix, autocorrection with its undo, auto pairs, learning), the first
// that decides having its retype typed. A new typing feature is one more `TypingHandler` in `handlers()`.
// The conversion hot key is `LayoutHotKey`'s. Main thread, apart from the retypes of the hot key, the
// focus probes, the caret reads and the warm-up before the first word end, which run on the probe queue.

#include "Core/App/Controls/TypingControl.h"
#include "Core/AutoPairs/AutoPairs.h"
#include "Core/Autocorrect/SpellingChoices.h"
#include "Core/Autocorrect/TextReplacements.h"
#include "Core/Autocorrect/WordCorrection.h"
#include "Core/Autocorrect/WordExceptions.h"
#include "Core/Keyboard/KeyboardInputSources.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Suggestions/TypingSuggestions.h"
#include "Core/Typing/Control/TypingHandler.h"
#include "Core/Typing/TypingEventTap.h"
#include "Core/Typing/TypingTracker.h"
#include "Platform/KeyPoster.h"
#include "Platform/Workspace.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tekstush {

class AppSettings;
class AppState;
class CapsLockSwitch;
class LanguageModelService;
class LayoutHotKey;
class OwnWindows;
class SelectionClipboard;
class SelectionContextProviding;
class SnippetPaster;
class SystemSpelling;
class YoDictionary;

class TypingSession final : public TypingControl, public std::enable_shared_from_this<TypingSession> {
public:
    using Retype = TypingEventTap::Retype;

    // What the typing features read from the resources, asked for once each while they are on; the
    // maker loads them off the main thread.
    struct Preloads {
        bool suggestions = false;  // the frequency dictionary and the Russian morphology
        bool wordForms = false;    // the Russian word forms the language model's suggestions use
        bool yo = false;           // the ё dictionaries
        bool operator==(const Preloads&) const = default;
    };

    struct Dependencies {
        std::shared_ptr<AppSettings> settings;
        std::shared_ptr<AppState> state;
        // What the typing tap is made with, on first use; its keys, keyboard, input sources, secure
        // input, accessibility, workspace and queues serve the session too.
        TypingEventTap::Services tap;
        std::shared_ptr<CapsLockSwitch> capsLock;
        std::shared_ptr<SnippetPaster> snippets;
        std::weak_ptr<SelectionClipboard> clipboard;         // replaces a converted selection
        std::weak_ptr<SelectionContextProviding> selection;  // the live selection
        SpellingChoices::Services spelling;                  // the autocorrection's look-ups
        // None: typing goes without a model. Loaded only while a feature that is on needs it.
        std::shared_ptr<LanguageModelService> languageModel;
        std::function<void(Preloads)> preload;         // may be empty
        SpellingCheck isWord;                          // the layout decision's known-word test
        const LayoutTrigramModels* models = nullptr;   // none: the bundled ones
        const FrequentWords* frequentWords = nullptr;  // none: the bundled list
        std::shared_ptr<TaskQueue> probeQueue;         // "ru.tekstush.typing"
        std::function<void()> beep;
        std::shared_ptr<TypingSuggestions> suggestions;  // none: nothing is suggested or accepted
        // A panel of the program's own may have the keyboard while another application stays active.
        std::shared_ptr<OwnWindows> ownWindows;
    };

    // An applied layout conversion the hot key may revert.
    struct RecordedConversion {
        LayoutConversion conversion;
        bool isAutocorrected = false;  // an autocorrection was folded into it
        bool isAutomatic = false;      // made at a word end, not by the hot key
        bool operator==(const RecordedConversion&) const = default;
    };
    // The last autocorrection Backspace may undo.
    struct PendingUndo {
        WordCorrection correction;
        std::vector<TypedKey> typedKeys;
        bool operator==(const PendingUndo&) const = default;
    };

    using Handlers = std::vector<std::unique_ptr<TypingHandler>>;
    // The typing features in the order they are asked.
    static Handlers handlers(TypingSession& session);

    // How long the anchor of the exception hint waits for a caret that was not there at once.
    static constexpr double caretRetryDelay = 0.15;
    // How long the focused element's role may take to read.
    static constexpr double focusRoleTimeout = 0.25;

    // `makeHandlers`: none, the program's own list.
    static std::shared_ptr<TypingSession> create(Dependencies dependencies,
                                                 std::function<Handlers(TypingSession&)> makeHandlers = {});
    ~TypingSession() override;

    // TypingControl
    void setOnRepeatedUndo(RepeatedUndo onRepeatedUndo) override { onRepeatedUndo_ = std::move(onRepeatedUndo); }
    void start() override;
    void refresh() override;
    void stop() override;
    void convertManually() override;

    // The spell checker behind the word ends once it is ready (it takes a while to open); until then the
    // layout decision knows no words and autocorrection has no spelling.
    void useSpelling(std::shared_ptr<const SystemSpelling> spelling, const YoDictionary* yoWords,
                     const YoDictionary* yoHomographs);

    // What tests and the benchmark look at.
    bool isTapRunning() const;
    const TypingTracker& tracker() const { return tracker_; }
    TypingTracker& tracker() { return tracker_; }
    const std::optional<RecordedConversion>& lastConversion() const { return lastConversion_; }
    const std::optional<PendingUndo>& pendingUndo() const { return pendingUndo_; }
    const AutoPairs& pairs() const { return pairs_; }
    // The pending pairs; every retype tells them what it deleted and typed.
    AutoPairs& pairs() { return pairs_; }
    TypingEventTap* typingTap() { return tap_.get(); }
    // The handler of that type in the list, if any.
    template <class Handler>
    Handler* handler() const {
        for (const auto& each : handlers_)
            if (auto* found = dynamic_cast<Handler*>(each.get())) return found;
        return nullptr;
    }

    // MARK: What the handlers share.

    const Dependencies& dependencies() const { return d_; }
    // The autocorrection's look-ups with the language model when the settings let it serve them.
    SpellingChoices::Services spellingServices() const;
    const AppSettings& settings() const { return *d_.settings; }
    KeyboardInputSources& sources() { return sources_; }
    TypingEventTap& tap();
    bool isStarted() const { return isStarted_; }

    // The gate every typing decision shares, with the feature's own switch for the frontmost application.
    bool passesGate(bool (*feature)(const AppSettings&, const std::optional<std::string>&));
    const std::optional<RunningApplication>& frontmost() const { return frontmost_; }
    std::optional<std::string> frontmostBundleID();
    bool ownWindowIsFront();
    // What is typed in a terminal is commands: known by its application or by the focused element's role.
    bool terminalIsFront() const;
    // The layout the word being typed is tracked in; none when it changed under it.
    std::optional<KeyboardLayoutMap> trackedLayout();
    std::optional<std::string> currentSourceID();
    void setTrackedSourceID(std::optional<std::string> sourceID) { trackedSourceID_ = std::move(sourceID); }
    const std::optional<std::string>& trackedSourceID() const { return trackedSourceID_; }

    // `correctsWordEnd` false: a Space ends the word without a correction.
    void trackKey(std::uint16_t keyCode, std::uint64_t flags, std::uint64_t sequence, bool correctsWordEnd = true);
    void resetTyping();

    void setLastConversion(std::optional<RecordedConversion> conversion) { lastConversion_ = std::move(conversion); }
    void setPendingUndo(std::optional<PendingUndo> undo);
    void clearUndo();

    // The keys the pairs hold in the frontmost application, and what the tap holds for them.
    void setPairOpeners(std::set<std::u16string> openers);
    const std::set<std::u16string>& pairOpeners() const { return pairOpeners_; }
    void publishPairHold();

    // During a word end: no key was pressed since its Space.
    bool stillCurrent() const;
    // Types a word end's retype, or hands it to the held Space being decided; false when it could not go out.
    bool retype(const Retype& retype);
    // Types `retype` after the key last handled, which went on as typed, unless a key came after it.
    bool retypeAfterKey(const Retype& retype);
    // Types `retype` after the last key pressed, held or not, once it went on, unless a key came after it.
    bool retypeAfterLastKey(const Retype& retype);
    // Inside a held key's decision.
    bool isDecidingHeld() const { return decidingHeld_; }
    // The retype of the held key last decided also deletes a stray closer, and has yet to go out or be left out.
    bool strayCloserGoesAlong() const { return strayCloserAlong_; }
    bool post(const std::vector<SyntheticKeyEvent>& events);
    // A held Space is being decided: what is typed now waits for its answer.
    bool isDecidingHeldSpace() const { return heldSpaceAnswer_ != nullptr; }
    // What follows a retype (a log line of it), done once it is typed: a held key's retype may yet be left out.
    void onceRetyped(std::function<void()> step);
    // A word end's conversion: the tap switches the layout only as the retype goes out; the tracking
    // follows it now.
    std::optional<std::string> retypeLayout(const LayoutConversion& conversion);
    void restoreLayout(const std::string& sourceID, bool selects);
    // A Space's word end is being decided.
    bool isAtSpaceWordEnd() const { return wordEndSequence_.has_value(); }
    // The tracker follows the correction as if the user had typed it.
    void rememberCorrected(const WordCorrection& correction, const KeyboardLayoutMap& layout);
    // A correction of `text` undone: counted, and once repeated, an exception suggested.
    void noteUndo(const std::u16string& text, WordException exception);

    LayoutHotKey& hotKey() { return *hotKey_; }

private:
    explicit TypingSession(Dependencies dependencies);

    void observeSystem();
    // Releases the model when no feature that is on needs it, and preloads what the features on read.
    void refreshResources(bool running);
    // Reads the focused element's role once per focus move, off the main thread.
    void probeFocusRole();
    // Does off the main thread, before the user types, what the first word end would otherwise do while its
    // key waits: listing the layouts' key tables, and preparing the keyboard for the first retype's switch.
    void warmUp();

    // The tap's handlers.
    void handle(const TypingEvent& event);
    std::optional<Retype> retypeDecision(const TypingEvent& event);
    void lateRetype(const TypingEvent& event);
    // What a held key's decision began: said and kept once its retype is typed, undone otherwise.
    void heldOutcome(bool retyped);
    void afterKey(std::uint64_t sequence);
    void keyPassed(std::uint16_t keyCode, std::uint64_t flags, const std::optional<std::u16string>& character);
    void keyTracked(TrackedKey::Kind kind, const std::optional<TypingTracker::SpaceResult>* ended = nullptr);

    bool isLayoutHotKey(std::uint16_t keyCode, std::uint64_t flags) const;
    void inputSourceChanged();

    // Word ends.
    void correctFinishedWord(const TypingTracker::SpaceResult& ended, std::uint64_t sequence);
    std::optional<Retype> correctBeforeLineBreak();
    // The word end of a Space the tap holds: what it types instead of the space.
    std::optional<Retype> correctBeforeSpace(const TypingEvent& event);
    void decideWordEnd(WordEnd& end);

    Dependencies d_;
    RepeatedUndo onRepeatedUndo_;
    std::shared_ptr<const SystemSpelling> systemSpelling_;
    KeyboardInputSources sources_;
    std::unique_ptr<TypingEventTap> tap_;
    TypingTracker tracker_;
    std::optional<std::string> trackedSourceID_;
    std::optional<RecordedConversion> lastConversion_;
    std::optional<PendingUndo> pendingUndo_;
    RepeatedUndos undos_;
    AutoPairs pairs_;
    std::set<std::u16string> pairOpeners_;  // what the tap holds for the pairs in the frontmost application
    // The frontmost application as its activations announced it (reading it costs round trips).
    std::optional<RunningApplication> frontmost_;
    // The focus whose role was last asked for (process, focus moves), and whether it is a terminal's screen.
    std::optional<std::pair<std::int32_t, std::uint64_t>> roleProbed_;
    bool focusIsTerminal_ = false;
    std::vector<std::shared_ptr<void>> observers_;
    Handlers handlers_;
    std::unique_ptr<LayoutHotKey> hotKey_;
    bool isStarted_ = false;
    bool isFollowing_ = false;
    bool wasRunning_ = false;
    Preloads preloaded_;
    bool selectionPrepared_ = false;
    std::optional<std::uint64_t> layoutsWarmed_;  // the sources' generation the key tables were asked for
    bool modelWanted_ = true;                     // until the first refresh says otherwise
    // The word end being decided: its Space's key sequence, and the tracked layout read once for it.
    std::optional<std::uint64_t> wordEndSequence_;
    double keyTimestamp_ = 0;      // the key being handled, when it went on unheld
    double lastKeyTimestamp_ = 0;  // the last key pressed, held or not
    std::optional<std::optional<KeyboardLayoutMap>> wordEndLayout_;
    std::optional<Retype>* heldSpaceAnswer_ = nullptr;  // while a held Space is decided
    bool decidingHeld_ = false;                         // inside a held key's decision
    TypingHandler* decider_ = nullptr;                  // the handler whose retype the held key waits on
    bool strayCloserAlong_ = false;                     // its retype also deletes a stray closer
    std::vector<std::function<void()>> whenRetyped_;    // what follows its retype
    std::optional<std::string> layoutBefore_;           // the layout before its retype's
};

}  // namespace tekstush
