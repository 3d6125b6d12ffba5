#pragma once
// The on-device neural language model: the compiled network behind a ModelRuntime, its tokenizer, the
// key/value memory that keeps the context's prefix between calls, the row cache and the queries built on
// one primitive, evaluate(). Every score is a natural-log probability. Operations fail with English
// descriptions and never log; the service that owns the model does.

#include "Core/LanguageModel/BPETokenizer.h"
#include "Core/LanguageModel/LanguageModelGuess.h"
#include "Platform/ModelRuntime.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tekstush {

struct LanguageModelArchive;
class LanguageModelFolder;

// The comparison form of words in the token index: lower case, ё and Ё as е.
std::u16string foldForSuggestions(std::u16string_view text);

struct NextToken {
    TokenID id = 0;
    double logProbability = 0;
    bool operator==(const NextToken&) const = default;
};

// The answer for one row of tokens after one context.
struct RowOutput {
    std::vector<double> tokenLogProbabilities;               // one per token of the row
    double boundary = 0;                                     // the current word ends after the row's last token
    std::vector<NextToken> next;                             // most probable tokens after the row, best first
    std::optional<std::vector<std::uint16_t>> distribution;  // half floats, one per vocabulary id, when asked for

    // The distribution's value for an id; nothing for an id outside it or without a distribution.
    std::optional<double> distributionValue(TokenID id) const;
};

// Folded token texts for completing a typed word fragment.
struct TokenIndex {
    std::vector<std::u16string> texts;   // decode([id]) of each id
    std::vector<std::u16string> folded;  // folded text without one leading space
    std::vector<TokenID> starts;         // ids that start a word, by folded text, then by id
    std::vector<TokenID> continues;      // ids that continue a word, same order
    std::unordered_map<std::u16string, std::vector<TokenID>> exactStarts;
    std::unordered_map<std::u16string, std::vector<TokenID>> exactContinues;

    TokenIndex() = default;
    TokenIndex(std::vector<std::u16string> texts, const std::vector<bool>& startsWord,
               const std::vector<bool>& continuesWord);
    // Tokens whose folded text could begin the (folded) fragment: first those covering all of it, in folded
    // order, then those equal to each proper prefix, shortest first.
    std::vector<TokenID> compatible(std::u16string_view fragment, bool starting) const;
};

// One run of the model: 16 rows of 8 cells; cell i sits in row i / 8, column i mod 8.
struct Batch {
    struct Range {
        int lo = 0, hi = 0;  // closed
    };
    struct Cell {
        TokenID token = 0;
        int position = 0;
        TokenID target = 0;
        int memory = 0;              // sees memory positions 0 … memory − 1
        std::vector<Range> visible;  // batch cells seen besides itself
    };
    std::array<Cell, 128> cells{};
};

// The outputs of one run.
struct BatchResult {
    ModelOutputs outputs;
    double targetLogProbability(int cell) const;
    double boundary(int row) const;
    std::vector<NextToken> next(int row) const;
    std::optional<std::vector<std::uint16_t>> distribution(int row) const;
};

class LanguageModel {
public:
    static constexpr int batchRows = 16, batchColumns = 8, batchCells = 128;
    static constexpr int layers = 12, heads = 12, headWidth = 64, memoryLength = 512, maskWidth = 640;
    static constexpr int maximumRowTokens = 7;
    static constexpr const char* compiledModelName = "RuGPT3Small.mlmodelc";

    using Guess = LanguageModelGuess;

    // Loads the model folder: the compiled model, vocab.json and merges.txt.
    static Result<std::unique_ptr<LanguageModel>> load(const std::filesystem::path& directory,
                                                       const ModelRuntimeLoader& loader, ComputeUnits units);
    // The model folder shipped with the program (`resources`/LanguageModel), when it holds a compiled model.
    static std::optional<std::filesystem::path> bundledDirectory(const std::filesystem::path& resources);
    // The shipped folder, else the installed folder of the manifest's revision.
    static std::optional<std::filesystem::path> availableDirectory(const std::filesystem::path& resources,
                                                                   const std::optional<LanguageModelArchive>& manifest,
                                                                   const LanguageModelFolder& folder);

    // Log-probabilities of short rows (at most 7 tokens) after a context (1 to 512 tokens).
    Result<std::vector<RowOutput>> evaluate(const Tokens& context, const std::vector<Tokens>& rows, bool distributions);
    // The text as fed to the model: id 1, then the last tokens, cut in steps of 128 to at most 512 tokens in all.
    Tokens contextTokens(std::u16string_view text) const;

    // Queries.
    Result<std::map<std::u16string, double>> scores(std::u16string_view context,
                                                    const std::vector<std::u16string>& words);
    Result<std::map<std::u16string, double>> continuationScores(std::u16string_view context,
                                                                const std::vector<std::u16string>& continuations,
                                                                bool endsWord, int maximumTokens);
    Result<std::vector<std::optional<std::vector<double>>>> sequenceScores(const std::vector<std::u16string>& texts);
    Result<std::vector<Guess>> nextWords(std::u16string_view context, int count, int depth);
    Result<std::vector<std::u16string>> phrase(std::u16string_view context, std::u16string_view after, int maximumWords,
                                               double minimum);
    Result<std::map<std::u16string, double>> completions(std::u16string_view context, std::u16string_view fragment,
                                                         int count, int width, int depth);

    // The engine under evaluate(), open for tests.
    Result<std::vector<RowOutput>> compute(const Tokens& context, const std::vector<Tokens>& rows, bool distributions);
    Result<Tokens> remember(const Tokens& prefix);
    Result<BatchResult> run(const Batch& batch);
    Result<std::optional<Guess>> bestNextWord(std::u16string_view context);
    Result<std::vector<std::vector<double>>> evaluateSequences(const std::vector<Tokens>& sequences);

    const BPETokenizer& tokenizer() const { return tokenizer_; }
    const TokenIndex& tokenIndex() const { return tokenIndex_; }
    bool startsWord(TokenID id) const {
        return id >= 0 && static_cast<std::size_t>(id) < startsWord_.size() && startsWord_[id];
    }
    bool continuesWord(TokenID id) const {
        return id >= 0 && static_cast<std::size_t>(id) < continuesWord_.size() && continuesWord_[id];
    }
    const Tokens& remembered() const { return remembered_; }
    std::size_t cachedContexts() const { return rowCache_.size(); }
    std::size_t cachedRows() const;
    int cachedDistributions() const { return cachedDistributions_; }
    bool isCached(const Tokens& context) const { return rowCache_.contains(context); }

private:
    LanguageModel(BPETokenizer tokenizer, std::unique_ptr<ModelRuntime> model);

    void fill(const Batch& batch);
    Result<void> store(const BatchResult& result, int cells, int position);
    void trimRowCache();
    std::u16string wordText(const Tokens& tokens) const;

    BPETokenizer tokenizer_;
    std::unique_ptr<ModelRuntime> model_;
    std::vector<bool> startsWord_;
    std::vector<bool> continuesWord_;
    Tensor keys_, values_;
    Tokens remembered_;
    std::recursive_mutex lock_;
    Tensor ids_, positions_, targets_, mask_;
    std::unordered_map<std::u16string, std::vector<std::u16string>> phraseCache_;
    TokenIndex tokenIndex_;
    std::map<Tokens, std::map<Tokens, RowOutput>> rowCache_;
    std::list<Tokens> rowCacheOrder_;  // least recently used first
    int cachedDistributions_ = 0;
};

}  // namespace tekstush
