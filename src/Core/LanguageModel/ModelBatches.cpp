// One run of the compiled model over a batch of 16 rows of 8 cells, and the key/value memory that keeps the
// context's prefix between runs.

#include "Core/LanguageModel/LanguageModel.h"

#include <cmath>
#include <cstring>
#include <string>

namespace tekstush {
namespace {

// Lays tokens out in the cells of a batch, runs the model and reads log-probabilities back by cell
// and row. compute() has remember() bring the key/value memory in line with the context, then puts
// leftover context tokens and the candidate rows into one batch. fill() turns cells into inputs
// and a mask, run() checks the outputs before they are read, and store() copies new keys and
// values into the memory. remembered_ lists the tokens whose slots are valid, and it grows only
// after store() has succeeded. evaluateSequences() needs only fill() and run() and leaves the
// memory as it was.
constexpr double masked = -30000;
// A multiple of the 8 columns: 120 leftover tokens fill 15 rows, so compute() still has a row free
// for a candidate in the same batch.
constexpr std::size_t pendingLimit = 120;

// A negative columns accepts any width, for outputs such as next_ids whose width the model sets.
bool isMatrix(const Tensor& t, std::int64_t rows, std::int64_t columns = -1) {
    if (t.shape().size() != 2 || t.shape()[0] != rows) return false;
    return columns < 0 || t.shape()[1] == columns;
}

}  // namespace

// MARK: Result

double BatchResult::targetLogProbability(int cell) const {
    // Cells are numbered row by row: cell 19 is row 2, column 3. The lookup is unchecked, so the
    // result must have passed run(), which refuses outputs without this tensor.
    return outputs.find("target_logprobs")->second.value({cell / 8, cell % 8});
}

double BatchResult::boundary(int row) const {
    return outputs.find("boundary_logprob")->second.value({row});
}

// Keeps the model's own order, which the queries depend on when they take the first token that
// fits.
std::vector<NextToken> BatchResult::next(int row) const {
    const Tensor& ids = outputs.find("next_ids")->second;
    const Tensor& logProbabilities = outputs.find("next_logprobs")->second;
    const std::int64_t k = ids.shape().back();
    std::vector<NextToken> result;
    result.reserve(static_cast<std::size_t>(k));
    for (std::int64_t i = 0; i < k; ++i) {
        const double id = ids.value({row, i});
        // An id the model made up beyond any table is kept out of range rather than wrapped into it.
        const TokenID token = std::isfinite(id) && std::abs(id) < 2e9 ? static_cast<TokenID>(id) : -1;
        result.push_back({token, logProbabilities.value({row, i})});
    }
    return result;
}

// Copies the row as raw half-float bits, so it outlives the recycling of the outputs. run() does
// not require this tensor, so a missing one, another element type or a wrong row count gives
// nullopt here.
std::optional<std::vector<std::uint16_t>> BatchResult::distribution(int row) const {
    const auto found = outputs.find("distribution");
    if (found == outputs.end()) return std::nullopt;
    const Tensor& t = found->second;
    if (t.element() != TensorElement::float16 || !isMatrix(t, LanguageModel::batchRows)) return std::nullopt;
    const std::int64_t v = t.shape()[1];
    const auto halves = t.halves();
    std::vector<std::uint16_t> values(static_cast<std::size_t>(v));
    for (std::int64_t i = 0; i < v; ++i)
        values[static_cast<std::size_t>(i)] = halves[static_cast<std::size_t>(t.offset({row, i}))];
    return values;
}

// MARK: Running

void LanguageModel::fill(const Batch& batch) {
    // The input tensors are reused from run to run, so every cell is written, even one that holds
    // no token; otherwise it would keep values of the batch before.
    auto ids = ids_.ints();
    auto positions = positions_.ints();
    auto targets = targets_.ints();
    auto mask = mask_.halves();
    const std::uint16_t hidden = floatToHalf(static_cast<float>(masked));
    const std::uint16_t shown = floatToHalf(0);
    for (int i = 0; i < batchCells; ++i) {
        const Batch::Cell& cell = batch.cells[static_cast<std::size_t>(i)];
        ids[i] = cell.token;
        positions[i] = cell.position;
        targets[i] = cell.target;
        // Each cell has maskWidth entries: the memory slots first, then the cells of this batch.
        // All start hidden, and only what the cell may attend to is opened.
        std::uint16_t* entries = mask.data() + static_cast<std::size_t>(i) * maskWidth;
        std::fill(entries, entries + maskWidth, hidden);
        std::fill(entries, entries + std::clamp(cell.memory, 0, memoryLength), shown);
        for (const auto& range : cell.visible)
            for (int c = std::max(range.lo, 0); c <= std::min(range.hi, batchCells - 1); ++c)
                entries[memoryLength + c] = shown;
        // A cell sees itself even when no range was set, so a cell without a token does not get a
        // fully hidden mask.
        entries[memoryLength + i] = shown;
    }
}

// keys_ and values_ go in whole, with stale slots included; the mask alone decides which of them
// count. Readers of the result may index the four required outputs without checks because their
// presence and shapes are settled here.
Result<BatchResult> LanguageModel::run(const Batch& batch) {
    fill(batch);
    const ModelInputs inputs{{"ids", &ids_},   {"positions", &positions_}, {"targets", &targets_},
                             {"mask", &mask_}, {"k_cache", &keys_},        {"v_cache", &values_}};
    auto outputs = model_->predict(inputs);
    if (!outputs) return std::unexpected(outputs.error());
    BatchResult result{std::move(*outputs)};
    const auto& out = result.outputs;
    const auto targetLogProbs = out.find("target_logprobs");
    const auto boundary = out.find("boundary_logprob");
    const auto nextIDs = out.find("next_ids");
    const auto nextLogProbs = out.find("next_logprobs");
    if (targetLogProbs == out.end() || boundary == out.end() || nextIDs == out.end() || nextLogProbs == out.end())
        return failure("The language model returned no outputs");
    // Outputs are read by index below, so a shape other than the contract's is refused rather than overrun.
    if (!isMatrix(targetLogProbs->second, batchRows, batchColumns) || !boundary->second.hasShape({batchRows}) ||
        !isMatrix(nextIDs->second, batchRows) || !isMatrix(nextLogProbs->second, batchRows, nextIDs->second.shape()[1]))
        return failure("The language model returned outputs of the wrong shape");
    for (int row = 0; row < batchRows; ++row) {
        const double value = boundary->second.value({row});
        // A log-probability cannot exceed 0, and 0.01 leaves room for rounding. NaN and infinities
        // are refused as well.
        if (!std::isfinite(value) || value > 0.01)
            return failure("The language model returned invalid log-probabilities");
    }
    return result;
}

// Reads the first cells of the batch, so callers must place context tokens from cell 0 on. Cell k
// goes to slot position + k: 17 cells at position 100 fill slots 100 to 116. A failure can leave
// keys written without their values, but remembered_ has not grown by then, so the mask keeps
// those slots hidden.
Result<void> LanguageModel::store(const BatchResult& result, int cells, int position) {
    const auto newKeys = result.outputs.find("new_k");
    const auto newValues = result.outputs.find("new_v");
    if (newKeys == result.outputs.end() || newValues == result.outputs.end())
        return failure("The language model returned no keys and values");
    if (position < 0 || cells < 0 || position + cells > memoryLength)
        return failure("The language model's memory cannot hold these tokens");
    for (const auto& [source, memory] :
         {std::pair{&newKeys->second, &keys_}, std::pair{&newValues->second, &values_}}) {
        if (source->element() != TensorElement::float16)
            return failure("Unexpected key type " + std::to_string(static_cast<std::int32_t>(source->element())));
        if (!source->hasShape({layers, heads, batchCells, headWidth}))
            return failure("The language model returned no keys and values");
        const auto from = source->halves();
        auto to = memory->halves();
        // A whole head can be copied at once only if its elements lie side by side in both
        // tensors; otherwise each element is reached through its stride.
        const bool contiguous = source->strides().back() == 1 && memory->strides().back() == 1;
        for (int l = 0; l < layers; ++l)
            for (int h = 0; h < heads; ++h)
                for (int k = 0; k < cells; ++k) {
                    const auto a = static_cast<std::size_t>(source->offset({l, h, k, 0}));
                    const auto b = static_cast<std::size_t>(memory->offset({l, h, position + k, 0}));
                    if (contiguous) {
                        std::memcpy(to.data() + b, from.data() + a, headWidth * sizeof(std::uint16_t));
                    } else {
                        for (int d = 0; d < headWidth; ++d)
                            to[b + static_cast<std::size_t>(d * memory->strides().back())] =
                                from[a + static_cast<std::size_t>(d * source->strides().back())];
                    }
                }
    }
    return {};
}

// MARK: Memory and rows

Result<Tokens> LanguageModel::remember(const Tokens& prefix) {
    // Keeps the slots of the longest shared beginning and forgets the rest, which need no clearing
    // since they are masked until overwritten. The tokens returned, at most pendingLimit, are not
    // in memory yet; the caller has to run and store them.
    if (prefix.size() > static_cast<std::size_t>(memoryLength))
        return failure("The language model's memory cannot hold these tokens");
    std::size_t common = 0;
    while (common < remembered_.size() && common < prefix.size() && remembered_[common] == prefix[common]) ++common;
    remembered_.resize(common);
    Tokens pending(prefix.begin() + static_cast<std::ptrdiff_t>(common), prefix.end());
    // Long remainders are read in full batches: 300 tokens go as 128 and 128, and the last 44 are
    // returned. 125 tokens exceed the limit, go in one batch and leave nothing.
    while (pending.size() > pendingLimit) {
        const int chunk = static_cast<int>(std::min<std::size_t>(pending.size(), batchCells));
        const int start = static_cast<int>(remembered_.size());
        Batch batch;
        for (int i = 0; i < chunk; ++i) {
            Batch::Cell& cell = batch.cells[static_cast<std::size_t>(i)];
            cell.token = pending[static_cast<std::size_t>(i)];
            cell.position = start + i;
            // The cell sees all slots filled before this chunk, and through the range below the
            // chunk's tokens up to itself, so no token sees a later one.
            cell.memory = start;
            cell.visible = {{0, i}};
        }
        auto result = run(batch);
        if (!result) return std::unexpected(result.error());
        if (auto stored = store(*result, chunk, start); !stored) return std::unexpected(stored.error());
        model_->recycle(std::move(result->outputs));
        remembered_.insert(remembered_.end(), pending.begin(), pending.begin() + chunk);
        pending.erase(pending.begin(), pending.begin() + chunk);
    }
    return pending;
}

// Each row is an alternative continuation of the same context. Outputs keep the order of rows, and
// an empty row is allowed: it gets a boundary and next tokens but no token scores. An empty
// context is refused because a row needs a last context token to start from.
Result<std::vector<RowOutput>> LanguageModel::compute(const Tokens& context, const std::vector<Tokens>& rows,
                                                      bool distributions) {
    std::lock_guard guard(lock_);
    if (context.empty() || context.size() > static_cast<std::size_t>(memoryLength))
        return failure("The language model was given a context it cannot take");
    for (const auto& row : rows)
        if (row.size() > static_cast<std::size_t>(maximumRowTokens))
            return failure("The language model was given a row it cannot take");
    // The last context token stays out of the memory and is repeated at the head of each row,
    // since its output is what predicts the row's first token.
    const Tokens prefix(context.begin(), context.end() - 1);
    const TokenID last = context.back();
    auto pending = remember(prefix);
    if (!pending) return std::unexpected(pending.error());

    std::vector<RowOutput> outputs(rows.size());
    std::size_t next = 0;
    while (next < rows.size()) {
        const int start = static_cast<int>(remembered_.size());
        const int u = static_cast<int>(pending->size());
        // Rounds up to whole rows: 17 leftover tokens take (17 + 7) / 8 = 3 rows and leave 13 for
        // candidates. With 20 candidates, the second run has all 16 rows free and takes the other
        // 7.
        const int pendingRows = (u + batchColumns - 1) / batchColumns;
        const std::size_t taken = std::min(rows.size() - next, static_cast<std::size_t>(batchRows - pendingRows));
        Batch batch;
        for (int i = 0; i < u; ++i) {
            Batch::Cell& cell = batch.cells[static_cast<std::size_t>(i)];
            cell.token = (*pending)[static_cast<std::size_t>(i)];
            cell.position = start + i;
            cell.memory = start;
            cell.visible = {{0, i}};
        }
        for (std::size_t k = 0; k < taken; ++k) {
            const Tokens& row = rows[next + k];
            const int r = pendingRows + static_cast<int>(k);
            const int f = static_cast<int>(row.size()) + 1;
            // Rows are aligned right, because boundary and next come once per row and so need the
            // last token in a fixed column. In row 2, a candidate of 2 tokens has f = 3 and first
            // = 16 + 8 - 3 = 21, filling cells 21 to 23.
            const int first = r * batchColumns + batchColumns - f;
            for (int j = 0; j < f; ++j) {
                Batch::Cell& cell = batch.cells[static_cast<std::size_t>(first + j)];
                cell.token = j == 0 ? last : row[static_cast<std::size_t>(j - 1)];
                // All rows continue from the same position, whichever row of the batch they sit
                // in.
                cell.position = start + u + j;
                cell.target = j + 1 < f ? row[static_cast<std::size_t>(j)] : 0;
                cell.memory = start;
                // Leftover tokens are not in memory during this run, so rows must see them as
                // cells of the batch. Rows never see one another.
                if (u > 0) cell.visible.push_back({0, u - 1});
                cell.visible.push_back({first, first + j});
            }
        }
        auto result = run(batch);
        if (!result) return std::unexpected(result.error());
        // Stored once, after the first run. Later runs find these tokens in memory, and start + u
        // comes to the same position as before.
        if (u > 0) {
            if (auto stored = store(*result, u, start); !stored) return std::unexpected(stored.error());
            remembered_.insert(remembered_.end(), pending->begin(), pending->end());
            pending->clear();
        }
        for (std::size_t k = 0; k < taken; ++k) {
            const int r = pendingRows + static_cast<int>(k);
            const int m = static_cast<int>(rows[next + k].size());
            RowOutput& output = outputs[next + k];
            // Each token is scored at the cell before it, where it was the target. For 2 tokens
            // these are columns 5 and 6; column 7 has no target and is not read.
            for (int c = batchColumns - 1 - m; c < batchColumns - 1; ++c)
                output.tokenLogProbabilities.push_back(result->targetLogProbability(r * batchColumns + c));
            output.boundary = result->boundary(r);
            output.next = result->next(r);
            if (distributions) output.distribution = result->distribution(r);
        }
        // Hands the output tensors back to the model, so all that is needed must have been copied
        // out by now.
        model_->recycle(std::move(result->outputs));
        next += taken;
    }
    return outputs;
}

// Packs independent sequences end to end, with no regard to rows: lengths 5 and 3 take cells 0 to
// 4 and 5 to 7. A sequence of n tokens gives n - 1 values, as its first token is not predicted.
// Sequences that together exceed the batch are refused.
Result<std::vector<std::vector<double>>> LanguageModel::evaluateSequences(const std::vector<Tokens>& sequences) {
    std::lock_guard guard(lock_);
    Batch batch;
    int a = 0;
    std::vector<int> starts;
    for (const auto& sequence : sequences) {
        const int length = static_cast<int>(sequence.size());
        if (a + length > batchCells) return failure("The language model was given sequences it cannot take");
        starts.push_back(a);
        for (int j = 0; j < length; ++j) {
            Batch::Cell& cell = batch.cells[static_cast<std::size_t>(a + j)];
            cell.token = sequence[static_cast<std::size_t>(j)];
            // Positions restart at 0 and the range below starts at the sequence's own first cell,
            // so neighbours in the batch do not affect each other's scores.
            cell.position = j;
            cell.target = j + 1 < length ? sequence[static_cast<std::size_t>(j + 1)] : 0;
            cell.visible = {{a, a + j}};
        }
        a += length;
    }
    auto result = run(batch);
    if (!result) return std::unexpected(result.error());
    std::vector<std::vector<double>> answers;
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        std::vector<double> values;
        // Stops one cell short, since the last cell has no next token and its target of 0 is only
        // a filler.
        for (int c = starts[s]; c + 1 < starts[s] + static_cast<int>(sequences[s].size()); ++c)
            values.push_back(result->targetLogProbability(c));
        answers.push_back(std::move(values));
    }
    model_->recycle(std::move(result->outputs));
    return answers;
}

}  // namespace tekstush
