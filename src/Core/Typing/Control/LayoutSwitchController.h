#pragma once
// The controller of everything the program does while the user types in another application: it owns
// the typing tap, follows the keys of the word being typed and, at each word end, held key and press of
// the conversion hot key, decides what to retype: a snippet, a word typed in the wrong keyboard layout,
// an autocorrection, or the undo of the last one. Main thread, apart from the retypes of the hot key,
// the focus probes and the caret reads, which run on the probe queue.

#include "Core/App/Controls/LayoutSwitchControl.h"
#include "Core/AutoPairs/AutoPairs.h"
#include "Core/Autocorrect/SpellingChoices.h"
#include "Core/Autocorrect/TextReplacements.h"
#include "Core/Autocorrect/WordCorrection.h"
#include "Core/Autocorrect/WordExceptions.h"
#include "Core/Keyboard/KeyboardInputSources.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Suggestions/TypingSuggestions.h"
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
class SelectionClipboard;
class SelectionContextProviding;
class SnippetPaster;
class SystemSpelling;
class YoDictionary;

class LayoutSwitchController final : public LayoutSwitchControl,
                                     public std::enable_shared_from_this<LayoutSwitchController> {
public:
    struct Dependencies {
        std::shared_ptr<AppSettings> settings;
        std::shared_ptr<AppState> state;
        // What the typing tap is made with, on first use; its keys, keyboard, input sources, secure
        // input, accessibility, workspace and queues serve the controller too.
        TypingEventTap::Services tap;
        std::shared_ptr<CapsLockSwitch> capsLock;
        std::shared_ptr<SnippetPaster> snippets;
        std::weak_ptr<SelectionClipboard> clipboard;         // replaces a converted selection
        std::weak_ptr<SelectionContextProviding> selection;  // the live selection
        SpellingChoices::Services spelling;                  // the autocorrection's look-ups
        SpellingCheck isWord;                                // the layout decision's known-word test
        const LayoutTrigramModels* models = nullptr;         // none: the bundled ones
        const FrequentWords* frequentWords = nullptr;        // none: the bundled list
        std::shared_ptr<TaskQueue> probeQueue;               // "ru.tekstush.layout-switch"
        std::function<void()> beep;
        std::shared_ptr<TypingSuggestions> suggestions;  // none: nothing is suggested or accepted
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
    struct AutomaticConversion {
        LayoutConversion conversion;
        std::optional<WordCorrection> autocorrection;  // applied inside the converted text
        KeyboardLayoutMap target;
    };

    // How long the anchor of the exception hint waits for a caret that was not there at once.
    static constexpr double caretRetryDelay = 0.15;

    static std::shared_ptr<LayoutSwitchController> create(Dependencies dependencies);
    ~LayoutSwitchController() override;

    // LayoutSwitchControl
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
    const std::optional<RecordedConversion>& lastConversion() const { return lastConversion_; }
    const std::optional<PendingUndo>& pendingUndo() const { return pendingUndo_; }
    const AutoPairs& pairs() const { return pairs_; }
    const std::optional<std::vector<TypedKey>>& acceptedWord() const { return acceptedWord_; }
    TypingEventTap* typingTap() { return tap_.get(); }

private:
    explicit LayoutSwitchController(Dependencies dependencies);

    TypingEventTap& tap();
    void observeSystem();

    // The tap's handlers.
    void handle(const TypingEvent& event);
    std::optional<TypingEventTap::Retype> retypeDecision(const TypingEvent& event);
    void lateRetype();
    // What a held key's decision began: said and kept once its retype is typed, undone otherwise.
    void heldOutcome(bool retyped);
    // What follows a retype (a log line of it), done once it is typed: a held key's retype may yet be left out.
    void onceRetyped(std::function<void()> step);

    // `correctsWordEnd` false: a Space ends the word without a correction.
    void trackKey(std::uint16_t keyCode, std::uint64_t flags, std::uint64_t sequence, bool correctsWordEnd = true);
    bool isLayoutHotKey(std::uint16_t keyCode, std::uint64_t flags) const;
    void inputSourceChanged();
    void resetTyping();
    void clearUndo();
    void setPendingUndo(std::optional<PendingUndo> undo);

    // The gate every typing decision shares, with the feature's own switch for the frontmost application.
    bool passesGate(bool (*feature)(const AppSettings&, const std::optional<std::string>&));
    std::optional<std::string> frontmostBundleID();
    bool ownWindowIsFront();
    std::optional<KeyboardLayoutMap> trackedLayout();
    std::optional<std::string> currentSourceID();

    // Word ends.
    void correctFinishedWord(const TypingTracker::SpaceResult& ended, std::uint64_t sequence);
    std::optional<TypingEventTap::Retype> correctBeforeLineBreak();
    // The word end of a Space the tap holds: what it types instead of the space.
    std::optional<TypingEventTap::Retype> correctBeforeSpace(const TypingEvent& event);
    std::optional<SnippetExpansion> snippetExpansion(const std::vector<TypedKey>& word, bool followedBySpace);
    void expand(const SnippetExpansion& expansion);
    std::optional<AutomaticConversion> automaticCorrection(const std::vector<TypedKey>& word,
                                                           const std::optional<std::vector<TypedKey>>& previous,
                                                           bool followedBySpace);
    std::optional<WordCorrection> autocorrection(const TypingTracker::SpaceResult& ended, bool followedBySpace,
                                                 const KeyboardLayoutMap& layout);
    SpellingSource spelling(const std::vector<TypedKey>* previous, const std::vector<TypedKey>* earlier,
                            const KeyboardLayoutMap* layout, bool followedBySpace) const;
    void apply(const AutomaticConversion& automatic, const std::vector<TypedKey>& typed);
    void apply(const WordCorrection& correction, const std::vector<TypedKey>& typed, const KeyboardLayoutMap& layout);
    // False when typing went on before the retype could go out: nothing was typed, the layout stays.
    // `undo`: armed before the retype goes out.
    // `onceOut`: the hot key's own word on it, said once its keys went out.
    bool apply(const LayoutConversion& conversion, bool fromHotKey, std::optional<PendingUndo> undo = std::nullopt,
               std::function<void()> onceOut = {});
    // During a word end: no key was pressed since its Space.
    bool stillCurrent() const;
    // The hot key's conversion: the layout switches at once.
    void selectLayout(const LayoutConversion& conversion);
    // A word end's: the tap switches the layout only as the retype goes out; the tracking follows it now.
    std::optional<std::string> retypeLayout(const LayoutConversion& conversion);
    void restoreLayout(const std::string& sourceID, bool selects);
    void rememberCorrected(const WordCorrection& correction, const KeyboardLayoutMap& layout);
    // Types a word end's retype, or hands it to the held Space being decided; false when it could not go out.
    bool retype(const TypingEventTap::Retype& retype);
    bool post(const std::vector<SyntheticKeyEvent>& events);

    // Auto pairs: a typed opener gets its closer with the caret between, a typed closer steps over the
    // pending one, Backspace in an empty pair deletes both.
    std::optional<TypingEventTap::Retype> pairRetype(const TypingEvent& event);
    static std::vector<KeyStroke> fenceStrokes(std::uint16_t backtickKey, std::uint64_t flags);
    std::optional<TypingEventTap::Retype> deleteEmptyPair();
    void notePairs(std::uint16_t keyCode, std::uint64_t flags, const std::optional<std::u16string>& character);
    void updatePairOpeners();
    void publishPairHold();

    // Suggestions: Tab or Alt+1 to Alt+3 while they show, or a click on the bar, types the rest of one.
    std::optional<std::vector<KeyStroke>> typeAcceptedSuggestion(std::size_t index);
    void acceptSuggestionByClick(std::size_t index);
    bool canSuggest();
    std::optional<SuggestionContext> suggestionContext();
    // At a word end: a word that an accepted suggestion completed is only learned.
    bool endsAcceptedWord(const std::vector<TypedKey>& word, const std::optional<std::vector<TypedKey>>& previous);
    void learnWord(const std::u16string& text, bool continuesRun);
    // After a word end: the last finished word, as the current layout reads it.
    void learnFinishedWord();
    void emptyRun();
    // The suggestions follow each key; their answers count only while no later key came.
    void updateSuggestions(std::uint64_t sequence);
    void noteTypedByHand();

    // Undo.
    std::optional<TypingEventTap::Retype> undoAutocorrection();
    void noteUndo(const std::u16string& text, WordException exception);

    // The conversion hot key.
    void revert(const RecordedConversion& recorded);
    void convertSelection();
    void replaceSelection(const std::optional<std::u16string>& text);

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
    std::optional<std::vector<TypedKey>> acceptedWord_;  // completed by the last accepted suggestion
    // The frontmost application as its activations announced it (reading it costs round trips).
    std::optional<RunningApplication> frontmost_;
    std::vector<std::shared_ptr<void>> observers_;
    bool isStarted_ = false;
    bool isFollowing_ = false;
    bool wasRunning_ = false;
    // The word end being decided: its Space's key sequence, and the tracked layout read once for it.
    std::optional<std::uint64_t> wordEndSequence_;
    double keyTimestamp_ = 0;  // the key being handled, when it went on unheld
    std::optional<std::optional<KeyboardLayoutMap>> wordEndLayout_;
    std::optional<TypingEventTap::Retype>* heldSpaceAnswer_ = nullptr;  // while a held Space is decided
    std::optional<TaskID> heldPaste_;                                   // a snippet's paste after a held Space's retype
    bool decidingHeld_ = false;                                         // inside a held key's decision
    std::vector<std::function<void()>> whenRetyped_;                    // what follows its retype
    std::optional<std::string> layoutBefore_;                           // the layout before its retype's
};

}  // namespace tekstush
