/*
 * Stands in for the real language model service, so that code asking it can be tested with fixed
 * numbers. Both scoring methods turn their arguments into a Question and go through answer, which
 * logs it before deciding whether to reply. A test sets the public fields beforehand and reads the
 * log and counters afterwards.
 */
#pragma once
// A language model that answers from a table of scores by word (or continuation text) and records each
// question, each warm-up, keep and unload.

#include "Core/LanguageModel/LanguageModelService.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tekstush::testing {

class FakeLanguageModelService final : public LanguageModelService {
public:
    using Words = std::vector<std::u16string>;
    using Scores = std::map<std::u16string, double>;

    bool available = true;
    // unload clears this and warmUp leaves it alone, so a test that wants answers after an unload
    // must set it again.
    bool loaded = true;
    bool answers = true;
    Scores table;
    struct Question {
        std::u16string context;
        Words texts;
        double timeout = 0;
        // Stays 0 for scoresNow, which has no such limit.
        int maximumTokens = 0;
    };
    std::vector<Question> questions;
    int warmUps = 0, keeps = 0, unloads = 0;

    bool isAvailable() const override { return available; }
    bool isLoaded() const override { return loaded; }
    void warmUp() override { ++warmUps; }
    void keepLoaded() override { ++keeps; }
    void unload() override {
        ++unloads;
        loaded = false;
    }
    std::optional<Scores> scoresNow(std::u16string_view context, const Words& words, double timeout) override {
        return answer({std::u16string(context), words, timeout, 0});
    }
    std::optional<Scores> continuationScoresNow(std::u16string_view context, const Words& texts, double timeout,
                                                int maximumTokens) override {
        return answer({std::u16string(context), texts, timeout, maximumTokens});
    }

private:
    std::optional<Scores> answer(Question question) {
        questions.push_back(question);
        // A refusal is nullopt; a text without a score is merely left out of the map, which may
        // end up empty.
        if (!answers || !loaded) return std::nullopt;
        Scores out;
        for (const auto& text : question.texts)
            if (const auto found = table.find(text); found != table.end()) out.emplace(text, found->second);
        return out;
    }
};

}  // namespace tekstush::testing
