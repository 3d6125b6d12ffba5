// suggest [--model DIR] CONTEXT...: the suggestions shown for a typed context with the shipped frequency
// dictionary and morphology, the typed text itself as the document around the caret, Hunspell as the
// spell checker that knows words (when the Linux layer is built) and no learned vocabulary. The words of
// CONTEXT are the previous words and the last one the fragment being typed; a context ending in a space
// asks for the next word. With --model the language model of the folder refines Russian contexts, as the
// suggestions controller asks it; a folder that does not load leaves the suggestions without it.
// The spell checker's completions are taken as the Linux layer has them: the five heaviest dictionary
// words that continue the fragment and that Hunspell knows (without the Linux layer: the five heaviest).
// Each suggestion is printed on a line: the typed text, "|", what accepting it types, a tab and its
// source; completions also show the model's probability.
// suggest [--model DIR] --batch: one context a line on standard input; each line is printed, followed by
// its suggestions indented by a tab.

#include "probe/Probe.h"

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"
#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/CompletionModel.h"
#include "Core/Suggestions/RussianForms.h"
#include "Core/Suggestions/SuggestionSession.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#if TEKSTUSH_HAVE_LINUX_LAYER
#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Platform/Linux/HunspellSpellChecker.h"
#endif

namespace tekstush {
namespace TEKSTUSH_PROBE_FILE {

constexpr std::size_t maximumLineLength = 10000;
constexpr double phraseProbability = 0.75;
constexpr std::size_t systemCount = 5;

struct Typed {
    SuggestionContext context;
    std::u16string text;
};

std::optional<Typed> parse(const std::u16string& text) {
    std::vector<std::u16string> words;
    std::u16string current;
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t') {
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (words.empty() && current.empty()) return std::nullopt;
    const std::u16string& last = current.empty() ? words.back() : current;
    const bool cyrillic = std::ranges::any_of(last, [](char16_t c) { return c >= 0x400 && c <= 0x4FF; });
    return Typed{{std::move(words), std::move(current), cyrillic ? LayoutLanguage::russian : LayoutLanguage::english},
                 text};
}

class Suggester {
public:
    explicit Suggester(std::optional<std::filesystem::path> model) {
#if TEKSTUSH_HAVE_LINUX_LAYER
        spelling_ = std::make_shared<SystemSpelling>(
            std::make_shared<HunspellSpellChecker>(HunspellSpellChecker::systemDictionaries,
                                                   frequentWordTest(FrequentWords::bundled())),
            morphologyLemmas(RussianMorphology::bundled()), ExtraWords::bundled());
#endif
        if (model) {
            service_ = QueuedLanguageModelService::create(*model, languageModelLoader(CpuModelRuntime::loader()),
                                                          modelQueue_, main_, *SystemClock::shared(), nullptr);
        }
    }
    std::vector<std::u16string> systemCompletions(const SuggestionContext& context) const {
        std::vector<std::u16string> out;
        const auto* table = FrequencyDictionary::bundled().table(context.language);
        if (!table || context.fragment.empty()) return out;
        const auto range = table->range(SuggestionText::fold(context.fragment));
        std::vector<std::size_t> entries;
        for (std::size_t i = range.lo; i < range.hi; ++i) entries.push_back(i);
        std::ranges::stable_sort(
            entries, [table](std::size_t a, std::size_t b) { return table->weights[a] > table->weights[b]; });
        for (std::size_t i : entries) {
            if (out.size() == systemCount) break;
            const std::u16string word(table->word(i));
            if (!SuggestionText::remainder(word, context.fragment)) continue;
#if TEKSTUSH_HAVE_LINUX_LAYER
            if (!spelling_->isWord(word, context.language)) continue;
#endif
            out.push_back(word);
        }
        return out;
    }

    void print(const Typed& typed, const char* indent) {
        const SuggestionContext& context = typed.context;
        SuggestionSources sources = this->sources(typed.text);
        SuggestionSession session;
        const auto first = session.update(context, sources);
        const auto system = systemCompletions(context);
        std::vector<Suggestion> shown = first.suggestions;
        if (first.needsSystem) {
            askModel(context, sources, system);
            shown = session.complete(context, sources, system);
        }
        if (shown.empty()) std::printf("%s(nothing)\n", indent);
        std::map<std::u16string, double> probabilities;
        if (!context.fragment.empty())
            if (const auto e = CompletionModel::evidence(context, sources, system, std::nullopt, 0))
                for (const auto& c : CompletionModel::candidates(*e, sources.blockedWords))
                    probabilities.emplace(SuggestionText::fold(c.word), c.probability);
        for (const auto& s : shown) {
            std::printf("%s%s|%s\t%s", indent, utf8(s.typed).c_str(), utf8(s.remainder).c_str(),
                        std::string(suggestionSourceNames.name(s.source)).c_str());
            const auto p =
                probabilities.find(SuggestionText::fold(s.typed + s.remainder.substr(0, s.remainder.find(u' '))));
            if (!s.isPhrase() && p != probabilities.end()) std::printf("\t%.3f", p->second);
            std::printf("\n");
        }
        if (service_ && !service_->isLoaded()) std::printf("%s(the language model is not loaded)\n", indent);
    }

private:
    SuggestionSources sources(const std::u16string& text) const {
        SuggestionSources sources;
        sources.dictionary = &FrequencyDictionary::bundled();
        sources.morphology = &RussianMorphology::bundled();
        sources.document = DocumentVocabulary(text, u"");
        sources.today = static_cast<std::int64_t>(SystemClock().now().secondsSinceReferenceDate / 86400);
        sources.options.parameters.minimumLetters = 1;
#if TEKSTUSH_HAVE_LINUX_LAYER
        sources.isKnownWord = [spelling = spelling_](const std::u16string& key, LayoutLanguage language) {
            return spelling->isWord(key, language);
        };
#endif
        return sources;
    }

    // As the controller asks: the evidence for a fragment, the next words at a word boundary; Russian only.
    void askModel(const SuggestionContext& context, SuggestionSources& sources,
                  const std::vector<std::u16string>& system) {
        if (!service_ || context.language != LayoutLanguage::russian || !service_->isAvailable()) return;
        const std::u16string left = TypedSentence(context.previousWords, u"").languageContext(context, 0);
        bool done = false;
        if (!context.fragment.empty()) {
            const auto evidence = CompletionModel::evidence(context, sources, system, std::nullopt, 1);
            if (!evidence) return;
            service_->evidence(left, context.fragment, *evidence, {true, true, 8, 2, phraseProbability, 2},
                               RussianForms::bundled(), [&](std::optional<LanguageEvidence::Result> answer) {
                                   done = true;
                                   if (!answer) return;
                                   sources.languageScores = answer->scores;
                                   sources.languageWords = answer->words;
                                   sources.languagePhrase = answer->phrase;
                               });
        } else {
            service_->nextWords(left, phraseProbability, [&](std::optional<std::vector<LanguageModel::Guess>> guesses) {
                done = true;
                sources.nextWords = std::move(guesses);
            });
        }
        while (!done) {
            main_.runUntilIdle();
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

#if TEKSTUSH_HAVE_LINUX_LAYER
    std::shared_ptr<SystemSpelling> spelling_;
#endif
    ManualQueue main_;
    SerialQueue modelQueue_{"ru.tekstush.language-model"};
    std::shared_ptr<QueuedLanguageModelService> service_;
};

int run(const std::vector<std::string>& args) {
    std::optional<std::filesystem::path> model;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--model" && i + 1 < args.size()) {
            model = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.empty()) {
        std::fprintf(stderr, "usage: tekstush-probe suggest [--model DIR] CONTEXT... | [--model DIR] --batch\n");
        return 2;
    }
    Suggester suggester(model);
    if (rest.size() == 1 && rest[0] == "--batch") {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.size() > maximumLineLength) {
                std::printf("(line too long, skipped)\n");
                continue;
            }
            std::printf("%s\n", line.c_str());
            if (const auto typed = parse(utf16(line))) suggester.print(*typed, "\t");
        }
        return 0;
    }
    std::string text;
    for (std::size_t i = 0; i < rest.size(); ++i) text += (i ? " " : "") + rest[i];
    const auto typed = parse(utf16(text));
    if (!typed) return 2;
    suggester.print(*typed, "");
    return 0;
}

const probe::Registration registration{"suggest", "[--model DIR] CONTEXT... | [--model DIR] --batch",
                                       "suggestions for a typed context", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush
