#pragma once
// What the language-model service asks of a loaded model: the queries of the language model, behind an
// interface so that the service can be tried with a scripted model. All calls come from the service's queue.

#include "Core/Foundation/Error.h"
#include "Core/LanguageModel/LanguageModel.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class ServedLanguageModel {
public:
    using Scores = std::map<std::u16string, double>;

    virtual ~ServedLanguageModel() = default;
    virtual Result<Scores> scores(std::u16string_view context, const std::vector<std::u16string>& words) = 0;
    virtual Result<Scores> continuationScores(std::u16string_view context,
                                              const std::vector<std::u16string>& continuations, bool endsWord,
                                              int maximumTokens) = 0;
    virtual Result<std::vector<std::optional<std::vector<double>>>> sequenceScores(
        const std::vector<std::u16string>& texts) = 0;
    virtual Result<std::vector<LanguageModel::Guess>> nextWords(std::u16string_view context, int count, int depth) = 0;
    virtual Result<std::vector<std::u16string>> phrase(std::u16string_view context, std::u16string_view after,
                                                       int maximumWords, double minimum) = 0;
    virtual Result<Scores> completions(std::u16string_view context, std::u16string_view fragment, int count, int width,
                                       int depth) = 0;
};

// Loads the model of a folder; fails with an English description.
using LanguageModelLoader =
    std::function<Result<std::unique_ptr<ServedLanguageModel>>(const std::filesystem::path& directory)>;

// The language model of a folder over the given runtime, on the CPU and neural-engine compute units.
LanguageModelLoader languageModelLoader(ModelRuntimeLoader runtime);

}  // namespace tekstush
