// The makers of the typing features: the learned vocabulary, suggestions, the typing session with its
// exception hint, and the language model.

#include "App/Linux/LinuxControllerFactory.h"
#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Resources.h"
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"
#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/LanguageModel/Store/LanguageModelStore.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Selection/Control/SelectionCoordinator.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/Suggestions/Control/TypingSuggestionsController.h"
#include "Core/Suggestions/Control/VocabularyStore.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Core/Suggestions/RussianForms.h"
#include "Core/Suggestions/SpellingCompletions.h"
#include "Core/Typing/Control/ExceptionHintController.h"
#include "Core/Typing/Control/TypingSession.h"
#include "Platform/Linux/AccessibilityBusFlags.h"
#include "Platform/Linux/HunspellSpellChecker.h"
#include "Platform/Linux/LibarchiveExtractor.h"
#include "Platform/Linux/NiceThreadPriority.h"
#include "Platform/Linux/PsiMemoryPressure.h"
#include "Platform/Linux/XkbCapsLockSwitch.h"
#include "UI/ExceptionHint/ExceptionHintWindow.h"

#include <QApplication>

#include <malloc.h>

namespace tekstush {

Made<VocabularyControl, VocabularyStore> LinuxControllerFactory::makeVocabulary() {
    auto store = VocabularyStore::create({
        .storage = VocabularyStore::defaultStoragePath(),
        .loadSynchronously = false,
        .mainQueue = environment_.mainQueue,
        .fileQueue = services().queues.vocabulary,
    });
    vocabulary_ = store;
    return {store, store};
}

namespace {

// The service as the suggestions ask it.
class ServiceSuggestionModel final : public SuggestionLanguageModel {
public:
    explicit ServiceSuggestionModel(std::shared_ptr<QueuedLanguageModelService> service)
        : service_(std::move(service)) {}
    bool isAvailable() const override { return service_->isAvailable(); }
    bool isLoaded() const override { return service_->isLoaded(); }
    void warmUp() override { service_->warmUp(); }
    void evidence(std::u16string context, std::u16string fragment, CompletionModel::Evidence evidence,
                  LanguageEvidence::Options options, const RussianForms& forms,
                  EvidenceCompletion completion) override {
        service_->evidence(std::move(context), std::move(fragment), std::move(evidence), std::move(options), forms,
                           std::move(completion));
    }
    void nextWords(std::u16string context, std::optional<double> phraseProbability,
                   GuessesCompletion completion) override {
        service_->nextWords(std::move(context), phraseProbability, std::move(completion));
    }

private:
    std::shared_ptr<QueuedLanguageModelService> service_;
};

}  // namespace

std::shared_ptr<QueuedLanguageModelService> LinuxControllerFactory::languageModelService() {
    if (!languageModel_) {
        auto& s = services();
        memoryPressure_ = std::make_unique<PsiMemoryPressure>();
        // No folder until the model store points it at an installed model.
        languageModel_ = QueuedLanguageModelService::create(
            std::nullopt, languageModelLoader(CpuModelRuntime::loader(2, std::make_shared<NiceThreadPriority>())),
            *s.queues.languageModel, *environment_.mainQueue, *s.clock, memoryPressure_.get());
    }
    return languageModel_;
}

Made<TypingSuggestionsControl, TypingSuggestions> LinuxControllerFactory::makeTypingSuggestions(
    std::shared_ptr<VocabularyStore> vocabulary) {
    auto& s = services();
    // Its own reader, only to wake a browser engine's accessibility before the caret is read.
    auto reader = std::make_shared<SelectionReader>(SelectionReader::Dependencies{
        .accessibility = s.accessibility,
        .clipboard = nullptr,
        .pasteboardService = nullptr,
        .primary = nullptr,
        .keys = nullptr,
        .clock = s.clock,
        .secureInputEnabled = nullptr,
        .sleep = nullptr,
        .wakeWebContents = [] { AccessibilityBusFlags::switchOn(); },
    });
    auto controller = TypingSuggestionsController::create({
        .settings = environment_.settings,
        .vocabulary = std::move(vocabulary),
        .languageModel = std::make_shared<ServiceSuggestionModel>(languageModelService()),
        .system = nullptr,
        .caret = s.accessibility,
        .workspace = s.workspace,
        .prepare = [reader](std::int32_t pid,
                            const std::optional<std::string>& folder) { reader->prepareAccessibility(pid, folder); },
        .main = environment_.mainQueue,
        .probeQueue = s.queues.suggestions,
        .clock = s.clock,
    });
    suggestions_ = controller;
    return {controller, controller};
}

std::shared_ptr<TypingControl> LinuxControllerFactory::makeTyping(std::shared_ptr<ClipboardController> clipboard,
                                                                  std::shared_ptr<SelectionCoordinator> coordinator,
                                                                  std::shared_ptr<TypingSuggestions> suggestions) {
    auto& s = services();
    SpellingChoices::Services spelling;
    // The model reads the sentence typed so far, with the words found before the caret in front.
    spelling.languageContext = [suggestions = suggestions_](const SuggestionContext& context,
                                                            std::size_t droppingLast) {
        auto controller = suggestions.lock();
        if (!controller) return TypedSentence{}.languageContext(context, droppingLast);
        return controller->typedSentence().languageContext(controller->withRestoredWords(context), droppingLast);
    };
    auto controller = TypingSession::create({
        .settings = environment_.settings,
        .state = environment_.state,
        .tap = s.typingTap(),
        .capsLock = std::make_shared<XkbCapsLockSwitch>(s.x),
        .snippets = clipboard ? makeSnippetPaster(clipboard) : nullptr,
        .clipboard = clipboard,
        .selection = coordinator,
        .spelling = std::move(spelling),
        .languageModel = languageModelService(),
        .preload =
            [queue = std::weak_ptr(s.queues.spelling)](TypingSession::Preloads preloads) {
                auto q = queue.lock();
                if (!q) return;
                q->post([preloads] {
                    if (preloads.suggestions) {
                        FrequencyDictionary::bundled();
                        RussianMorphology::bundled();
                    }
                    if (preloads.wordForms) RussianForms::bundled();
                    if (preloads.yo) {
                        YoDictionary::bundled();
                        YoDictionary::homographs();
                    }
                });
            },
        .isWord = {},
        .models = nullptr,
        .frequentWords = nullptr,
        .probeQueue = s.queues.typing,
        .beep = [] { QApplication::beep(); },
        .suggestions = std::move(suggestions),
        .ownWindows = s.ownWindows,
    });
    // Opening the dictionaries and building the correction candidates takes seconds: the word ends go
    // without a spell checker until it is there. A quit in the meantime ends it after the step under way
    // (the longest, opening a spell checker, takes a fraction of a second), rather than after all of them.
    s.queues.spelling->post([weak = std::weak_ptr(controller), suggestions = suggestions_,
                             main = environment_.mainQueue, queue = std::weak_ptr(s.queues.spelling),
                             stop = s.queues.spelling->stopToken()] {
        const auto quitting = [&stop] {
            if (stop.stop_requested()) Log::autocorrect.debug("Spelling start-up dropped: quitting");
            return stop.stop_requested();
        };
        const auto& frequencies = FrequencyDictionary::bundled();
        if (quitting()) return;
        const auto& morphology = RussianMorphology::bundled();
        LayoutTrigramModel::bundled();
        FrequentWords::bundled();
        if (quitting()) return;
        const YoDictionary* yoWords = &YoDictionary::bundled();
        const YoDictionary* yoHomographs = &YoDictionary::homographs();
        // One checker for the corrections and the completions: each copy of the three dictionaries holds
        // tens of megabytes for the whole run. The completions see the extra words as known, as they should.
        auto checker = std::make_shared<HunspellSpellChecker>(HunspellSpellChecker::systemDictionaries,
                                                              frequentWordTest(FrequentWords::bundled()));
        auto spelling = std::make_shared<SystemSpelling>(checker, morphologyLemmas(morphology), ExtraWords::bundled());
        if (quitting()) return;
        // Asked for first: until they are built the checker answers no correction rather than its own
        // suggestions, which take far longer than a word end may.
        if (auto q = queue.lock())
            spelling->buildCandidates(
                *q, frequencies, &morphology, [] { malloc_trim(0); }, cacheFolder() / "SpellingCandidates.compact");
        if (quitting()) return;
        auto completions = std::make_shared<SpellingCompletions>(std::move(checker), frequencies, queue.lock(), main);
        main->post([weak, suggestions, spelling, completions, yoWords, yoHomographs] {
            if (auto c = weak.lock()) c->useSpelling(spelling, yoWords, yoHomographs);
            if (auto c = suggestions.lock()) c->useSystemSuggestions(completions);
            if (auto c = suggestions.lock())
                c->useKnownWords([spelling](const std::u16string& word, LayoutLanguage language) {
                    return spelling->isWord(word, language);
                });
        });
    });
    return controller;
}

namespace {

// The window first: the controller draws into it, and goes first.
struct ExceptionHintAssembly {
    std::shared_ptr<ExceptionHintWindow> window;
    std::shared_ptr<ExceptionHintController> controller;
};

// Made at its first show: most sessions never see the hint, and a window made at launch costs the start.
class ExceptionHintOnFirstShow final : public ExceptionHintControl {
public:
    explicit ExceptionHintOnFirstShow(std::function<std::shared_ptr<ExceptionHintControl>()> make)
        : make_(std::move(make)) {}
    void show(const std::u16string& word, WordException exception, std::optional<Rect> anchor) override {
        if (!made_) made_ = make_();
        made_->show(word, exception, anchor);
    }

private:
    std::function<std::shared_ptr<ExceptionHintControl>()> make_;
    std::shared_ptr<ExceptionHintControl> made_;
};

}  // namespace

std::shared_ptr<ExceptionHintControl> LinuxControllerFactory::makeExceptionHint() {
    return std::make_shared<ExceptionHintOnFirstShow>([settings = environment_.settings, screens = services().screens,
                                                       main = environment_.mainQueue,
                                                       windows = services().windowSystem] {
        auto assembly = std::make_shared<ExceptionHintAssembly>();
        assembly->window = std::make_shared<ExceptionHintWindow>(windows);
        assembly->controller = ExceptionHintController::create({
            .settings = settings,
            .panel = assembly->window,
            .screens = screens,
            .main = main,
        });
        return std::shared_ptr<ExceptionHintControl>(assembly, assembly->controller.get());
    });
}

std::shared_ptr<LanguageModelControl> LinuxControllerFactory::makeLanguageModel() {
    auto& s = services();
    const auto manifest = LanguageModelArchive::read(resourceFile("LanguageModelArchive.json"));
    const LanguageModelFolder folder = LanguageModelFolder::standard();
    auto service = languageModelService();
    // The service is made before the store knows the model; it finds an installed one here, at launch.
    if (auto directory = LanguageModel::availableDirectory(resourcesFolder(), manifest, folder))
        service->setDirectory(*directory);
    auto store = LanguageModelStore::create({
        .archive = manifest,
        .url = LanguageModelStore::configuredURL(*environment_.defaults),
        .bundledDirectory = LanguageModel::bundledDirectory(resourcesFolder()),
        .folder = folder,
        .service = std::move(service),
        .http = s.http,
        .extractor = std::make_shared<LibarchiveExtractor>(),
        .queue = s.queues.modelDownload,
        .main = environment_.mainQueue,
    });
    languageModelStore_ = store;
    return store;
}

}  // namespace tekstush
