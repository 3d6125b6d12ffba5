/*
 * Adapts a LanguageModel loaded from a folder to the ServedLanguageModel interface. The loader
 * function does the fallible work first and wraps the model only on success; from then on each
 * query goes straight through, with its result or error unchanged. The wrapper adds no locking or
 * argument checks.
 */
#include "Core/LanguageModel/Control/ServedLanguageModel.h"

namespace tekstush {
namespace {

class LoadedModel final : public ServedLanguageModel {
public:
    explicit LoadedModel(std::unique_ptr<LanguageModel> model) : model_(std::move(model)) {}

    Result<Scores> scores(std::u16string_view context, const std::vector<std::u16string>& words) override {
        return model_->scores(context, words);
    }
    Result<Scores> continuationScores(std::u16string_view context, const std::vector<std::u16string>& continuations,
                                      bool endsWord, int maximumTokens) override {
        return model_->continuationScores(context, continuations, endsWord, maximumTokens);
    }
    Result<std::vector<std::optional<std::vector<double>>>> sequenceScores(
        const std::vector<std::u16string>& texts) override {
        return model_->sequenceScores(texts);
    }
    Result<std::vector<LanguageModel::Guess>> nextWords(std::u16string_view context, int count, int depth) override {
        return model_->nextWords(context, count, depth);
    }
    Result<std::vector<std::u16string>> phrase(std::u16string_view context, std::u16string_view after, int maximumWords,
                                               double minimum) override {
        return model_->phrase(context, after, maximumWords, minimum);
    }
    Result<Scores> completions(std::u16string_view context, std::u16string_view fragment, int count, int width,
                               int depth) override {
        return model_->completions(context, fragment, count, width, depth);
    }

private:
    // Sole owner of the model. Every query dereferences it unchecked, so it must not be null.
    std::unique_ptr<LanguageModel> model_;
};

}  // namespace

// The runtime moves into the closure and lives as long as the returned loader. The lambda is not
// mutable, so a call cannot use the runtime up and the loader can serve several folders.
LanguageModelLoader languageModelLoader(ModelRuntimeLoader runtime) {
    return [runtime = std::move(runtime)](
               const std::filesystem::path& directory) -> Result<std::unique_ptr<ServedLanguageModel>> {
        auto model = LanguageModel::load(directory, runtime, ComputeUnits::cpuAndNeuralEngine);
        // Must come before the dereference below, as a failed load holds no model.
        if (!model) return std::unexpected(model.error());
        return std::make_unique<LoadedModel>(std::move(*model));
    };
}

}  // namespace tekstush
