#pragma once
// A typing trace for the suggestion benchmarks: sentences of dictionary words drawn by their weights (four
// Russian sentences to one English), typed key by key. Each keystroke is the context the suggestions see:
// the previous words of the sentence (at most four) and the fragment of the word being typed.

#include "Core/Suggestions/FrequencyDictionary.h"
#include "Core/Suggestions/LearnedVocabulary.h"
#include "Core/Suggestions/SuggestionText.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tekstush::bench {

struct Keystroke {
    SuggestionContext context;
    std::u16string before;  // the text typed so far in the field, at most 2500 characters
    bool startsWord = false;
};

class SentenceSource {
public:
    explicit SentenceSource(std::uint32_t seed) : random_(seed) {
        for (auto language : {LayoutLanguage::russian, LayoutLanguage::english}) {
            const auto* table = FrequencyDictionary::bundled().table(language);
            if (!table) continue;
            // The 20,000 most frequent lower-case words carry the draw.
            std::vector<std::size_t> order;
            for (std::size_t i = 0; i < table->size(); ++i)
                if (SuggestionText::isWordFragment(table->word(i), language) && table->word(i) == table->key(i))
                    order.push_back(i);
            std::ranges::stable_sort(
                order, [table](std::size_t a, std::size_t b) { return table->weights[a] > table->weights[b]; });
            if (order.size() > 20000) order.resize(20000);
            auto& pool = language == LayoutLanguage::russian ? russian_ : english_;
            std::vector<double> weights;
            for (std::size_t i : order) {
                pool.words.emplace_back(table->word(i));
                weights.push_back(table->weights[i]);
            }
            pool.draw = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
        }
    }
    bool isEmpty() const { return russian_.words.empty() || english_.words.empty(); }

    // One sentence: its words, the last ending with a full stop; and its language.
    std::pair<std::vector<std::u16string>, LayoutLanguage> sentence() {
        const bool english = random_() % 5 == 0;
        auto& pool = english ? english_ : russian_;
        const std::size_t length = 4 + random_() % 9;
        std::vector<std::u16string> words;
        for (std::size_t i = 0; i < length; ++i) words.push_back(pool.words[pool.draw(random_)]);
        words.back() += u'.';
        return {words, english ? LayoutLanguage::english : LayoutLanguage::russian};
    }

private:
    struct Pool {
        std::vector<std::u16string> words;
        std::discrete_distribution<std::size_t> draw;
    };
    std::mt19937 random_;
    Pool russian_, english_;
};

inline std::vector<Keystroke> typingTrace(std::size_t keystrokes, std::uint32_t seed) {
    SentenceSource source(seed);
    std::vector<Keystroke> trace;
    std::u16string field;
    while (!source.isEmpty() && trace.size() < keystrokes) {
        const auto [words, language] = source.sentence();
        for (std::size_t w = 0; w < words.size() && trace.size() < keystrokes; ++w) {
            std::vector<std::u16string> previous(words.begin() + static_cast<std::ptrdiff_t>(w > 4 ? w - 4 : 0),
                                                 words.begin() + static_cast<std::ptrdiff_t>(w));
            const std::u16string& word = words[w];
            for (std::size_t i = 1; i <= word.size() && trace.size() < keystrokes; ++i) {
                field += word[i - 1];
                if (word[i - 1] == u'.') break;  // the full stop ends the word rather than extending the fragment
                trace.push_back({{previous, word.substr(0, i), language}, field, i == 1});
            }
            field += u' ';
            if (field.size() > 2500) field.erase(0, field.size() - 2500);
        }
    }
    return trace;
}

// A vocabulary learned from about 30,000 typed words of another draw.
inline LearnedVocabulary learnedVocabulary(std::uint32_t seed) {
    SentenceSource source(seed);
    LearnedVocabulary vocabulary;
    const LearnedVocabulary::Acceptance all = [](const std::u16string&, LayoutLanguage) { return true; };
    std::size_t typed = 0;
    std::int64_t day = 9000;
    while (!source.isEmpty() && typed < 30000) {
        std::vector<std::u16string> after;
        for (const auto& word : source.sentence().first) {
            vocabulary.learn(word, after, day, all);
            after.push_back(word);
            if (after.size() > 4) after.erase(after.begin());
            ++typed;
        }
        day = 9000 + static_cast<std::int64_t>(typed / 1000);
    }
    return vocabulary;
}

}  // namespace tekstush::bench
