/*
 * Loads the neural language model and answers rows of tokens after a context through a cache.
 * load() starts the runtime, builds the tokenizer, classes each token id by its own decoded text,
 * and makes the token index and the tensors. contextTokens() cuts a text to the window evaluate()
 * takes; evaluate() passes only the rows it lacks to compute() and keeps the answers per context.
 * The row map, the recency list and the distribution counter describe one cache and have to change
 * together, which evaluate() does under the lock.
 */
#include "Core/LanguageModel/LanguageModel.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/LanguageModelArchive.h"

#include <algorithm>
#include <set>

namespace tekstush {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t maximumTokenizerFile = 64u << 20;

// Code-point order of UTF-16 texts (plain unit order misplaces characters above the surrogates).
int codePointCompare(std::u16string_view a, std::u16string_view b) {
    // Swaps two ranges: surrogates D800–DFFF move up to F800–FFFF, and E000–FFFF move down to
    // D800–F7FF. Unit FF01 becomes F701 and the surrogate D83D becomes F83D, so the pair sorts
    // after FF01, as its code point requires.
    const auto fix = [](char16_t c) -> std::uint32_t {
        if (c >= 0xE000) return c - 0x800u;
        if (c >= 0xD800) return c + 0x2000u;
        return c;
    };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return fix(a[i]) < fix(b[i]) ? -1 : 1;
    // A prefix sorts before its extensions, which compatible() relies on.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

// Both sides of a lookup need this folding: the index folds the token texts, while compatible()
// expects a fragment folded by its caller.
std::u16string foldForSuggestions(std::u16string_view text) {
    std::u16string folded = lowercased(text);
    for (char16_t& c : folded)
        if (c == u'ё' || c == u'Ё') c = u'е';
    return folded;
}

std::optional<double> RowOutput::distributionValue(TokenID id) const {
    if (!distribution || id < 0 || static_cast<std::size_t>(id) >= distribution->size()) return std::nullopt;
    return halfToFloat((*distribution)[static_cast<std::size_t>(id)]);
}

// MARK: Token index

TokenIndex::TokenIndex(std::vector<std::u16string> texts_, const std::vector<bool>& startsWord,
                       const std::vector<bool>& continuesWord)
    : texts(std::move(texts_)) {
    folded.reserve(texts.size());
    for (const auto& text : texts) {
        // The space only marks a word start, which the flags already carry, so " дом" and "дом"
        // share one folded text.
        std::u16string_view rest = text;
        if (rest.starts_with(u' ')) rest.remove_prefix(1);
        folded.push_back(foldForSuggestions(rest));
    }
    const auto build = [&](const std::vector<bool>& flags, std::vector<TokenID>& list,
                           std::unordered_map<std::u16string, std::vector<TokenID>>& exact) {
        for (std::size_t id = 0; id < texts.size() && id < flags.size(); ++id)
            if (flags[id]) list.push_back(static_cast<TokenID>(id));
        // Ids were added in ascending order, so the stable sort keeps equal texts in id order, and
        // the exact lists inherit it.
        std::stable_sort(list.begin(), list.end(),
                         [&](TokenID a, TokenID b) { return codePointCompare(folded[a], folded[b]) < 0; });
        for (TokenID id : list) exact[folded[id]].push_back(id);
    };
    build(startsWord, starts, exactStarts);
    build(continuesWord, continues, exactContinues);
}

std::vector<TokenID> TokenIndex::compatible(std::u16string_view fragment, bool starting) const {
    std::vector<TokenID> result;
    if (fragment.empty()) return result;
    const auto& list = starting ? starts : continues;
    const auto& exact = starting ? exactStarts : exactContinues;
    // The list is sorted by this same comparison, so texts beginning with the fragment form one
    // run from the first text not less than it. For "при" the run can hold "при" and "привет"; the
    // second loop then adds exact matches of "п" and "пр".
    auto at = std::partition_point(list.begin(), list.end(),
                                   [&](TokenID id) { return codePointCompare(folded[id], fragment) < 0; });
    for (; at != list.end() && std::u16string_view(folded[*at]).starts_with(fragment); ++at) result.push_back(*at);
    const std::size_t characters = graphemeCount(fragment);
    // Lengths count graphemes, so a letter is not split from its combining marks. The full length
    // is left out because the run above already holds those matches.
    for (std::size_t length = 1; length < characters; ++length) {
        const auto found = exact.find(std::u16string(graphemePrefix(fragment, length)));
        if (found != exact.end()) result.insert(result.end(), found->second.begin(), found->second.end());
    }
    return result;
}

// MARK: Loading

LanguageModel::LanguageModel(BPETokenizer tokenizer, std::unique_ptr<ModelRuntime> model)
    : tokenizer_(std::move(tokenizer)), model_(std::move(model)) {}

Result<std::unique_ptr<LanguageModel>> LanguageModel::load(const fs::path& directory, const ModelRuntimeLoader& loader,
                                                           ComputeUnits units) {
    auto runtime = loader(directory / compiledModelName, units);
    if (!runtime) return std::unexpected(runtime.error());
    const auto names = (*runtime)->inputNames();
    if (std::find(names.begin(), names.end(), "k_cache") == names.end())
        return failure("The language model is an older build without memory: run make language-model");

    const auto vocabulary = readFile(directory / "vocab.json", maximumTokenizerFile);
    if (!vocabulary) return failure("vocab.json cannot be read");
    const auto merges = readFile(directory / "merges.txt", maximumTokenizerFile);
    if (!merges) return failure("merges.txt cannot be read");
    auto tokenizer = BPETokenizer::create(*vocabulary, *merges);
    if (!tokenizer) return std::unexpected(tokenizer.error());

    std::unique_ptr<LanguageModel> model(new LanguageModel(std::move(*tokenizer), std::move(*runtime)));
    const std::size_t size = model->tokenizer_.vocabularySize();
    std::vector<std::u16string> texts(size);
    model->startsWord_.assign(size, false);
    model->continuesWord_.assign(size, false);
    for (std::size_t id = 0; id < size; ++id) {
        const TokenID one[] = {static_cast<TokenID>(id)};
        texts[id] = model->tokenizer_.decode(one);
        const std::u16string& text = texts[id];
        if (text.empty()) continue;
        std::size_t second = 0;
        const char32_t first = codePointAt(text, 0, &second);
        // " дом" starts a word, "дом" continues one, and " 5" does neither; no id gets both flags.
        model->continuesWord_[id] = isLetter(first);
        model->startsWord_[id] = first == U' ' && second < text.size() && isLetter(codePointAt(text, second));
    }
    model->tokenIndex_ = TokenIndex(std::move(texts), model->startsWord_, model->continuesWord_);

    model->keys_ = Tensor(TensorElement::float16, {layers, heads, memoryLength, headWidth});
    model->values_ = Tensor(TensorElement::float16, {layers, heads, memoryLength, headWidth});
    model->ids_ = Tensor(TensorElement::int32, {batchRows, batchColumns});
    model->positions_ = Tensor(TensorElement::int32, {batchRows, batchColumns});
    model->targets_ = Tensor(TensorElement::int32, {batchRows, batchColumns});
    // The last axis has room for 512 memory positions plus 128 batch cells, 640 in all.
    model->mask_ = Tensor(TensorElement::float16, {batchRows, 1, batchColumns, maskWidth});
    return model;
}

std::optional<fs::path> LanguageModel::bundledDirectory(const fs::path& resources) {
    const fs::path directory = resources / "LanguageModel";
    std::error_code error;
    if (fs::is_directory(directory, error) && fs::exists(directory / compiledModelName, error)) return directory;
    return std::nullopt;
}

std::optional<fs::path> LanguageModel::availableDirectory(const fs::path& resources,
                                                          const std::optional<LanguageModelArchive>& manifest,
                                                          const LanguageModelFolder& folder) {
    // The bundled folder wins without a look at its revision; only an installed one has to match
    // the manifest.
    if (auto bundled = bundledDirectory(resources)) return bundled;
    if (!manifest) return std::nullopt;
    return folder.installedDirectory(manifest->revision);
}

// MARK: Context and row cache

Tokens LanguageModel::contextTokens(std::u16string_view text) const {
    Tokens encoded = tokenizer_.encode(text);
    const std::size_t n = encoded.size();
    Tokens context{BPETokenizer::startID};
    std::size_t drop = 0;
    // Dropping in steps of 128 keeps the window's start fixed while a text grows, so its prefix
    // can be reused. 512 tokens drop 128 and leave 384; 639 also drop 128 and leave 511, which
    // with the start id fill the 512 allowed; 640 drop 256.
    if (n >= memoryLength) drop = n / 128 * 128 - 384;
    context.insert(context.end(), encoded.begin() + static_cast<std::ptrdiff_t>(drop), encoded.end());
    return context;
}

std::size_t LanguageModel::cachedRows() const {
    std::size_t rows = 0;
    for (const auto& [context, entries] : rowCache_) rows += entries.size();
    return rows;
}

Result<std::vector<RowOutput>> LanguageModel::evaluate(const Tokens& context, const std::vector<Tokens>& rows,
                                                       bool distributions) {
    std::lock_guard guard(lock_);
    // A new context enters the cache only once its rows are computed; a failure leaves the cache as it was.
    const auto cached = rowCache_.find(context);
    std::map<Tokens, RowOutput> fresh;
    auto& entries = cached != rowCache_.end() ? cached->second : fresh;
    // The context moves to the recent end before computing, so after a failure the list can name a
    // context the cache lacks; trimRowCache() allows for that.
    rowCacheOrder_.remove(context);
    rowCacheOrder_.push_back(context);

    std::vector<Tokens> missing;
    std::set<Tokens> asked;
    for (const auto& row : rows) {
        const auto entry = entries.find(row);
        // A row cached without its distribution is computed again when one is asked for. The set
        // keeps a repeated row from being sent twice.
        const bool needed = entry == entries.end() || (distributions && !entry->second.distribution);
        if (needed && asked.insert(row).second) missing.push_back(row);
    }
    if (!missing.empty()) {
        auto computed = compute(context, missing, distributions);
        if (!computed) return std::unexpected(computed.error());
        for (std::size_t i = 0; i < missing.size(); ++i) {
            auto& output = (*computed)[i];
            const auto entry = entries.find(missing[i]);
            // The counter follows the change in the entry: replacing one distribution with another
            // must not count twice.
            const bool hadDistribution = entry != entries.end() && entry->second.distribution;
            if (output.distribution && !hadDistribution) ++cachedDistributions_;
            if (!output.distribution && hadDistribution) --cachedDistributions_;
            entries[missing[i]] = std::move(output);
        }
    }
    std::vector<RowOutput> result;
    result.reserve(rows.size());
    for (const auto& row : rows) result.push_back(entries.at(row));
    if (cached == rowCache_.end()) rowCache_.emplace(context, std::move(fresh));
    trimRowCache();
    return result;
}

// Evicts whole contexts, least recently used first, until at most 16 contexts, 256 rows and 96
// distributions remain. The loop stops at one context, so the one evaluate() has just used
// survives even if it exceeds the limits alone.
void LanguageModel::trimRowCache() {
    while (rowCacheOrder_.size() > 1) {
        if (rowCacheOrder_.size() <= 16 && cachedRows() <= 256 && cachedDistributions_ <= 96) return;
        const auto found = rowCache_.find(rowCacheOrder_.front());
        if (found != rowCache_.end()) {
            for (const auto& [row, output] : found->second)
                if (output.distribution) --cachedDistributions_;
            rowCache_.erase(found);
        }
        rowCacheOrder_.pop_front();
    }
}

}  // namespace tekstush
