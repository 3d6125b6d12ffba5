#pragma once
// The typing suggestions: at every key the typing pipeline hands over what is being typed; local
// suggestions show at once, the spell checker's completions and, for Russian, the language model's
// evidence refine them when they arrive, and the bar stands at the typed word in the application.
// Finished words are learned; the bar's menu blocks and forgets words. Main thread, apart from the
// caret and document reads, which run on the probe queue.

#include "Core/App/Controls/SuggestionControls.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/LayoutSwitch/LayoutTrigramModel.h"
#include "Core/Suggestions/DocumentVocabulary.h"
#include "Core/Suggestions/LanguageEvidence.h"
#include "Core/Suggestions/SuggestionSession.h"
#include "Core/Suggestions/SuggestionText.h"
#include "Core/Suggestions/TypingSuggestions.h"
#include "Platform/CaretText.h"
#include "Platform/Workspace.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tekstush {

class AppSettings;
class FrequencyDictionary;
class RussianForms;
class RussianMorphology;
class SystemSuggestions;
class VocabularyStore;

// What the suggestions ask of the language model; answers come back on the main queue, none when the
// model has nothing to say.
class SuggestionLanguageModel {
public:
    using EvidenceCompletion = std::function<void(std::optional<LanguageEvidence::Result>)>;
    using GuessesCompletion = std::function<void(std::optional<std::vector<LanguageModelGuess>>)>;

    virtual ~SuggestionLanguageModel() = default;
    virtual bool isAvailable() const = 0;
    virtual bool isLoaded() const = 0;
    virtual void warmUp() = 0;
    virtual void evidence(std::u16string context, std::u16string fragment, CompletionModel::Evidence evidence,
                          LanguageEvidence::Options options, const RussianForms& forms,
                          EvidenceCompletion completion) = 0;
    virtual void nextWords(std::u16string context, std::optional<double> phraseProbability,
                           GuessesCompletion completion) = 0;
};

class TypingSuggestionsController final : public TypingSuggestions,
                                          public TypingSuggestionsControl,
                                          public std::enable_shared_from_this<TypingSuggestionsController> {
public:
    static constexpr double messagingTimeout = 0.2;
    static constexpr double caretlessPause = 10;
    static constexpr double documentAge = 5;
    static constexpr std::int64_t readBefore = 4000, readAfter = 1000;  // UTF-16 units
    static constexpr std::size_t maximumRun = 4;

    struct Dependencies {
        std::shared_ptr<AppSettings> settings;
        std::shared_ptr<VocabularyStore> vocabulary;
        std::shared_ptr<SuggestionLanguageModel> languageModel;  // none: no model
        std::shared_ptr<SystemSuggestions> system;               // none: no completions
        std::shared_ptr<CaretText> caret;
        std::shared_ptr<Workspace> workspace;
        // Wakes a browser engine's accessibility before it is read; on the probe queue. May be empty.
        std::function<void(std::int32_t pid, const std::optional<std::string>& executableFolder)> prepare;
        std::shared_ptr<TaskQueue> main;
        std::shared_ptr<TaskQueue> probeQueue;  // "ru.tekstush.suggestions": every caret and document read
        std::shared_ptr<Clock> clock;
        // None: the bundled ones.
        const FrequencyDictionary* dictionary = nullptr;
        const RussianMorphology* morphology = nullptr;
        const RussianForms* forms = nullptr;
        const LayoutTrigramModels* models = nullptr;
    };

    // The answer of the language model as the sources carry it.
    struct LanguageAnswer {
        std::optional<LanguageScores> scores, words;
        std::optional<LanguageEvidence::Phrase> phrase;
        std::optional<std::vector<LanguageModelGuess>> guesses;
    };

    static std::shared_ptr<TypingSuggestionsController> create(Dependencies dependencies);

    // The spell checker's word test, once it is open; until then words are learned by the trigram
    // models alone.
    void useKnownWords(KnownWordTest isKnownWord);
    // The spell checker's completions, once it is open; until then completions come without them.
    void useSystemSuggestions(std::shared_ptr<SystemSuggestions> system) { d_.system = std::move(system); }

    // TypingSuggestions
    void update(const std::optional<SuggestionContext>& context, std::function<bool()> isCurrent) override;
    void reset() override;
    std::optional<Suggestion> accept(std::size_t index) override;
    void learn(const std::u16string& word, bool continuesRun, const std::optional<std::string>& bundleID) override;
    void noteTypedByHand() override;
    void setOnHoldChange(std::function<void(int)> onHoldChange) override { onHoldChange_ = std::move(onHoldChange); }
    void setOnAcceptByClick(std::function<void(std::size_t)> onAcceptByClick) override {
        onAcceptByClick_ = std::move(onAcceptByClick);
    }
    bool isMouseOverBar() const override { return callbacks_.isMouseOverBar && callbacks_.isMouseOverBar(); }
    void emptyRun() override { run_.clear(); }
    void setSuppressedWords(std::optional<std::vector<std::u16string>> words) override {
        suppressedWords_ = std::move(words);
    }
    void setLastContext(std::optional<SuggestionContext> context) override { lastContext_ = std::move(context); }

    // TypingSuggestionsControl
    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    std::vector<Suggestion> shown() const override { return shown_; }
    void acceptByClick(std::size_t index) override {
        if (onAcceptByClick_) onAcceptByClick_(index);
    }
    void block(const Suggestion& suggestion) override;
    void forget(const Suggestion& suggestion) override;
    void openSettings() override {
        if (callbacks_.onOpenSettings) callbacks_.onOpenSettings();
    }

    // The context with the words that stood before the caret when the run began put in front.
    SuggestionContext withRestoredWords(const SuggestionContext& context) const;
    const TypedSentence& typedSentence() const { return typedSentence_; }

    // What tests look at.
    const std::vector<std::u16string>& run() const { return run_; }
    const std::optional<DocumentVocabulary>& document() const { return document_; }
    const std::vector<std::u16string>& restoredWords() const { return restoredWords_; }
    const std::optional<Rect>& anchor() const { return anchor_; }
    const SuggestionSession& session() const { return session_; }
    SuggestionSources currentSources() const;

    // On the probe queue.
    static std::optional<Rect> wordAnchor(CaretText& caret, std::int32_t pid, std::int64_t typedLength);
    static std::optional<TextAroundCaret> readTextAroundCaret(CaretText& caret, std::int32_t pid);

private:
    explicit TypingSuggestionsController(Dependencies dependencies);

    using Presented = std::function<void(std::optional<Rect>)>;

    void askLanguageModel(const SuggestionContext& restored, const std::vector<std::u16string>& completions,
                          std::function<void(LanguageAnswer)> done);
    void present(const std::vector<Suggestion>& suggestions, const SuggestionContext& context);
    void show(const std::vector<Suggestion>& suggestions, const Rect& rect, const SuggestionContext& context);
    void hide();
    bool suppresses(const SuggestionContext& context) const;
    void setShown(std::vector<Suggestion> suggestions);
    void refreshAfterMenu();

    // Caret and document.
    void probeCaret(std::int64_t typedLength, Presented completion);
    void readDocument();
    void restore(const DocumentVocabulary& document, const SuggestionContext& context);
    void noteTrackingRun(const SuggestionContext& context);
    bool accepts(const std::u16string& word, LayoutLanguage language) const;

    Dependencies d_;
    TypingSuggestionsControl::Callbacks callbacks_;
    std::function<void(int)> onHoldChange_;
    std::function<void(std::size_t)> onAcceptByClick_;
    KnownWordTest isKnownWord_;

    SuggestionSession session_;
    std::vector<Suggestion> shown_;
    std::optional<SuggestionContext> lastContext_;
    std::optional<Rect> anchor_;
    std::optional<std::vector<std::u16string>> anchorWords_;
    std::optional<std::vector<std::u16string>> suppressedWords_;
    std::uint64_t requestID_ = 0;
    std::vector<std::u16string> run_;
    std::set<std::u16string> countedShown_;
    std::optional<std::vector<std::u16string>> countedWords_;
    std::optional<DocumentVocabulary> document_;
    std::optional<double> documentReadAt_;
    bool isReadingDocument_ = false;
    std::uint64_t trackingRun_ = 0;
    std::vector<std::u16string> restoredWords_;
    TypedSentence typedSentence_;
    bool isProbing_ = false;
    std::optional<std::function<void()>> pendingProbe_;
    std::map<std::int32_t, double> caretlessUntil_;
};

}  // namespace tekstush
