/*
 * Gathers scores for known candidates and adds new words, using operations passed in by the
 * caller. Each step builds on the result so far: completions first, as they may already score
 * known texts, then the remaining known texts, then forms of the best candidates, and last a
 * phrase after the single best one. The first failing operation ends the whole collection.
 */
#include "Core/Suggestions/LanguageEvidence.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/WordFunctions.h"

#include <algorithm>
#include <set>

namespace tekstush::LanguageEvidence {
namespace {

struct Scored {
    std::u16string text;
    double score;
};

bool startsCapitalized(std::u16string_view text) {
    const std::u16string_view first = graphemePrefix(text, 1);
    return !first.empty() && isLetterCharacter(first) && isUppercaseCharacter(first);
}

// The evidence words with their scores, then the new words, long enough to be worth expanding.
std::vector<Scored> candidates(const Result& result, const std::map<std::u16string, std::u16string>& texts,
                               std::size_t minimumLength) {
    std::vector<Scored> out;
    const auto add = [&](const std::u16string& text, double score) {
        // Length is counted in characters of the folded text, not in UTF-16 units.
        if (graphemeCount(SuggestionText::fold(text)) >= minimumLength) out.push_back({text, score});
    };
    for (const auto& [key, score] : result.scores) {
        // Scores are filed under folded keys; the text as written is looked up, with the key
        // itself as the fallback.
        const auto it = texts.find(key);
        add(it != texts.end() ? it->second : key, score);
    }
    for (const auto& [word, score] : result.words) add(word, score);
    return out;
}

}  // namespace

tekstush::Result<Result> collect(const CompletionModel::Evidence& evidence, std::u16string_view fragment,
                                 const Options& options, const Score& score, const Complete& complete,
                                 const Forms& forms, const FindPhrase& phrase) {
    const std::u16string folded = SuggestionText::fold(fragment);
    const bool capitalized = startsCapitalized(fragment);
    const auto texts = CompletionModel::languageTexts(evidence, fragment);
    const bool longEnough = static_cast<int>(SuggestionText::letterCount(fragment)) >= options.minimumLetters;
    Result result;

    if (options.completions && longEnough) {
        auto completed = complete(fragment);
        if (!completed) return std::unexpected(completed.error());
        std::vector<Scored> ordered;
        for (const auto& [word, s] : *completed) ordered.push_back({word, s});
        // Best first, so that the limit on new words below drops the weakest. Equal scores keep
        // their order.
        std::ranges::stable_sort(ordered, [](const Scored& a, const Scored& b) { return a.score > b.score; });
        for (const auto& [word, s] : ordered) {
            std::u16string key = SuggestionText::fold(word);
            if (!key.starts_with(folded)) continue;
            if (const auto it = texts.find(key); it != texts.end()) {
                // A completion spelled differently from the known text gives it no score; that
                // text is scored in the next step instead.
                if (it->second == word) result.scores[key] = s;
            } else if (result.words.size() < static_cast<std::size_t>(options.maximumCompletions)) {
                result.words[word] = s;
            }
        }
    }

    std::vector<std::u16string> unscored;
    for (const auto& [key, text] : texts)
        if (!result.scores.contains(key)) unscored.push_back(text);
    if (!unscored.empty()) {
        auto scored = score(unscored);
        if (!scored) return std::unexpected(scored.error());
        // The scores come back by text and are filed by key here. Scores already taken from
        // completions are kept, and a text the model left out stays unscored.
        for (const auto& [key, text] : texts)
            if (const auto it = scored->find(text); it != scored->end()) result.scores.emplace(key, it->second);
    }

    // At least two characters more than the fragment: for "wa", words of four or more.
    const std::size_t minimumLength = graphemeCount(folded) + 2;
    if (options.forms) {
        auto best = candidates(result, texts, minimumLength);
        std::ranges::stable_sort(best, [](const Scored& a, const Scored& b) { return a.score > b.score; });
        // A set, since two of the best words can share a form.
        std::set<std::u16string> fresh;
        // A negative setting is raised to zero before the cast, which would otherwise turn it into
        // a huge count.
        for (std::size_t i = 0; i < best.size() && i < static_cast<std::size_t>(std::max(options.formsOfBest, 0));
             ++i) {
            for (const std::u16string& form : forms(best[i].text)) {
                const std::u16string key = SuggestionText::fold(form);
                if (!key.starts_with(folded) || texts.contains(key)) continue;
                std::u16string shown = form;
                if (capitalized) {
                    const std::u16string_view first = graphemePrefix(form, 1);
                    // Only the first character is replaced, and it may span several units, hence
                    // its size and not 1.
                    shown = uppercased(first) + form.substr(first.size());
                }
                if (!result.words.contains(shown)) fresh.insert(std::move(shown));
            }
        }
        if (!fresh.empty()) {
            auto scored = score({fresh.begin(), fresh.end()});
            if (!scored) return std::unexpected(scored.error());
            for (const auto& [word, s] : *scored) result.words.emplace(word, s);
        }
    }

    if (options.phraseProbability && longEnough) {
        // Collected again, so that forms just scored can win too.
        const auto all = candidates(result, texts, minimumLength);
        if (!all.empty()) {
            const Scored* best = &all.front();
            for (const Scored& c : all)
                if (c.score > best->score) best = &c;
            auto following = phrase(best->text, *options.phraseProbability);
            if (!following) return std::unexpected(following.error());
            // When no words follow, the phrase stays unset.
            if (!following->empty()) result.phrase = Phrase{SuggestionText::fold(best->text), std::move(*following)};
        }
    }
    return result;
}

}  // namespace tekstush::LanguageEvidence
