/*
 * Checks how the language model lays contexts and rows out in runs of 128 cells, what it keeps
 * between runs, and how loading, word tables, token lookup and the choice of folder behave. Where
 * scores are checked, the scripted language makes them depend on the whole visible sequence, and
 * the tests apply the same formulas directly. The recorded calls show the layout: 16 batch rows of
 * 8 columns, with a cell at row * 8 + column. Each test builds its own model or folder, so memory
 * and cache start empty; calls are cleared where only later runs count.
 */
#include "ModelFixture.h"

#include "Core/LanguageModel/LanguageModelArchive.h"

#include <cmath>

using namespace tekstush;
using namespace tekstush::testing;

namespace {

// What evaluate() should answer for a row after a context, from the same language.
RowOutput expectedRow(const Tokens& context, const Tokens& row) {
    RowOutput out;
    FakeModelRuntime::Sequence seen(context.begin(), context.end());
    // A token is scored on what precedes it, so it joins the sequence only after its own score is
    // taken. For context {1} and row {5}, the sequence value is 8 and the score is -1 - (8 + 5) /
    // 10 = -2.3; the boundary then sees {1, 5}.
    for (TokenID t : row) {
        out.tokenLogProbabilities.push_back(scriptedLogProbability(seen, t));
        seen.push_back(t);
    }
    out.boundary = static_cast<float>(scriptedBoundary(seen));
    return out;
}

// The size check must be an ASSERT, because the loop indexes by the row's length and would read
// past a shorter answer. It leaves only this function, so the calling test goes on. The tolerance
// allows for scores held as float.
void expectRow(const RowOutput& actual, const Tokens& context, const Tokens& row) {
    const RowOutput expected = expectedRow(context, row);
    ASSERT_EQ(actual.tokenLogProbabilities.size(), expected.tokenLogProbabilities.size());
    for (std::size_t i = 0; i < row.size(); ++i)
        EXPECT_NEAR(actual.tokenLogProbabilities[i], expected.tokenLogProbabilities[i], 1e-5) << "token " << i;
    EXPECT_NEAR(actual.boundary, expected.boundary, 1e-5);
}

// Letters without merges in the fixture vocabulary: one token each.
std::u16string textOfTokens(std::size_t n) {
    const std::u16string letters = u"abcfgijk";
    std::u16string text;
    for (std::size_t i = 0; i < n; ++i) text += letters[i % letters.size()];
    return text;
}

// Gives the start token and then the bytes 'a' to 't' over and over, n tokens in all. n must be at
// least 1, since n - 1 is unsigned. A shorter context is always a beginning of a longer one, which
// the tests of remembered prefixes rely on.
Tokens contextOf(std::size_t n) {
    Tokens context{1};
    for (std::size_t i = 0; i < n - 1; ++i)
        context.push_back(Vocabulary::byte(static_cast<unsigned char>('a' + i % 20)));
    return context;
}

// The words get ids 261 to 263. The first two differ only in the leading space.
Vocabulary smallVocabulary() {
    return Vocabulary{{" при", "при", "вет"}};
}

}  // namespace

TEST(LanguageModelBatches, EmptyContextFillsOneCell) {
    LoadedModel m(smallVocabulary(), scriptedLanguage());
    const Tokens context = m.model->contextTokens(u"");
    EXPECT_EQ(context, Tokens{1});
    // An empty row still costs a run: its boundary and next tokens are read from the cell of the
    // last context token.
    auto rows = m.model->evaluate(context, {Tokens{}}, false);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(m.calls(), 1u);
    const auto& call = m.runtime->calls()[0];
    // Rows are aligned to the right, so the lone start token sits in column 7 of batch row 0. The
    // other 127 cells hold zeros, and each cell, used or not, sees just itself.
    for (int i = 0; i < 128; ++i) {
        const bool used = i == 7;
        EXPECT_EQ(call.ids.ints()[i], used ? 1 : 0) << i;
        EXPECT_EQ(call.positions.ints()[i], 0) << i;
        EXPECT_EQ(call.targets.ints()[i], 0) << i;
        EXPECT_EQ(call.cellsVisible[i], std::vector<int>{i}) << i;
    }
    // Nothing comes before the last context token, so there is no prefix to look up in memory.
    EXPECT_TRUE(call.memoryVisible.empty());
    expectRow((*rows)[0], context, {});
    ASSERT_EQ((*rows)[0].next.size(), 1u);
    // The scripted next token is the sequence value plus 5. For {1} the value is 1 + 7 = 8, so the
    // id is 13.
    EXPECT_EQ((*rows)[0].next[0].id, static_cast<TokenID>(sequenceValue({1})) + 5);
    EXPECT_FALSE((*rows)[0].distribution);
}

TEST(LanguageModelBatches, ContextTokensCutInStepsOf128) {
    LoadedModel m(smallVocabulary());
    // The start token takes one of 512 places, which leaves 511 for text. Beyond that, whole steps
    // of 128 are dropped from the front until the rest fits: 600 tokens lose 128 and keep 472,
    // plus the start token makes 473; 640 lose 256 and give 385. Between 512 and 639 tokens the
    // cut stays at the same place, so a growing text keeps its beginning.
    const struct {
        std::size_t tokens, expected;
    } cases[] = {{0, 1}, {1, 2}, {511, 512}, {512, 385}, {600, 473}, {639, 512}, {640, 385}, {1000, 489}};
    for (const auto& c : cases) {
        const std::u16string text = textOfTokens(c.tokens);
        const Tokens encoded = m.model->tokenizer().encode(text);
        ASSERT_EQ(encoded.size(), c.tokens);
        const Tokens context = m.model->contextTokens(text);
        ASSERT_EQ(context.size(), c.expected) << c.tokens;
        EXPECT_EQ(context[0], 1);
        // The start token is put back in front of the cut text, and what follows must be the end
        // of the encoded text, not its beginning.
        EXPECT_TRUE(std::equal(context.begin() + 1, context.end(), encoded.end() - (c.expected - 1)));
    }
}

TEST(LanguageModelBatches, LongContextIsRememberedInChunks) {
    LoadedModel m(smallVocabulary(), scriptedLanguage());
    const Tokens context = contextOf(200);
    // The three lengths cover the ends of the layout: no token, one token, and seven, the longest
    // row that fits in 8 columns beside the last context token.
    const std::vector<Tokens> rows{{}, {300}, {7, 8, 9, 10, 11, 12, 13}};
    auto out = m.model->evaluate(context, rows, false);
    ASSERT_TRUE(out) << out.error().message;
    // All context tokens but the last go to memory, here 199. The first run takes 128 of them, and
    // the second takes the other 71 together with the rows.
    ASSERT_EQ(m.calls(), 2u);

    const auto& first = m.runtime->calls()[0];
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(first.ids.ints()[i], context[i]);
        EXPECT_EQ(first.positions.ints()[i], i);
        EXPECT_EQ(first.targets.ints()[i], 0);
        // Within the prefix, a cell sees itself and every cell before it, so cell 0 sees one and
        // cell 127 sees 128.
        EXPECT_EQ(first.cellsVisible[i].size(), static_cast<std::size_t>(i + 1));
    }
    EXPECT_TRUE(first.memoryVisible.empty());

    // The other 71 prefix tokens take 9 batch rows; the three rows follow from batch row 9 on.
    const auto& second = m.runtime->calls()[1];
    // The second run reads the 128 tokens stored by the first, so the first must have been stored
    // before this one starts.
    EXPECT_EQ(second.memoryVisible.size(), 128u);
    for (int i = 0; i < 71; ++i) {
        EXPECT_EQ(second.ids.ints()[i], context[128 + i]);
        EXPECT_EQ(second.positions.ints()[i], 128 + i);
    }
    // Nine batch rows have 72 cells for 71 tokens, so one cell is left as padding before the rows
    // begin.
    for (int i = 71; i < 72; ++i) EXPECT_EQ(second.ids.ints()[i], 0);
    EXPECT_EQ(second.ids.ints()[9 * 8 + 7], context.back());  // the empty row
    // The last context token is run again at the head of each row, at its true position 199.
    EXPECT_EQ(second.positions.ints()[9 * 8 + 7], 199);
    EXPECT_EQ(second.ids.ints()[10 * 8 + 6], context.back());
    EXPECT_EQ(second.ids.ints()[10 * 8 + 7], 300);
    // A cell's target is the token after it, so the score of 300 comes from the cell of the last
    // context token.
    EXPECT_EQ(second.targets.ints()[10 * 8 + 6], 300);
    // A row of 7 tokens fills its batch row: the last context token in column 0.
    EXPECT_EQ(second.ids.ints()[11 * 8 + 0], context.back());
    // The seventh token of the row stands at 199 + 7 = 206.
    EXPECT_EQ(second.positions.ints()[11 * 8 + 7], 206);
    for (std::size_t r = 0; r < rows.size(); ++r) expectRow((*out)[r], context, rows[r]);
    // The last context token is not remembered, because the rows need its output and run it
    // themselves.
    EXPECT_EQ(m.model->remembered(), Tokens(context.begin(), context.end() - 1));

    // A context three tokens longer runs only those tokens, as pending cells beside the row.
    Tokens longer = context;
    // The context now has 203 tokens, of which 202 form the prefix and 199 are remembered. Three
    // are pending: the old last token, 40 and 41. The new last token, 42, goes with the row.
    longer.insert(longer.end(), {40, 41, 42});
    m.runtime->clearCalls();
    auto grown = m.model->evaluate(longer, {{50}}, false);
    ASSERT_TRUE(grown);
    ASSERT_EQ(m.calls(), 1u);
    const auto& call = m.runtime->calls()[0];
    EXPECT_EQ(call.memoryVisible.size(), 199u);
    EXPECT_EQ(call.ids.ints()[0], context.back());
    EXPECT_EQ(call.ids.ints()[1], 40);
    EXPECT_EQ(call.ids.ints()[2], 41);
    EXPECT_EQ(call.ids.ints()[3], 0);
    EXPECT_EQ(call.positions.ints()[2], 201);
    // The pending cells use batch row 0, so the row comes in batch row 1: 42 in column 6 and 50 in
    // column 7.
    EXPECT_EQ(call.ids.ints()[8 + 6], 42);
    EXPECT_EQ(call.ids.ints()[8 + 7], 50);
    expectRow((*grown)[0], longer, {50});
    EXPECT_EQ(m.model->remembered().size(), 202u);
}

TEST(LanguageModelBatches, SeventeenRowsTakeTwoRuns) {
    LoadedModel m(smallVocabulary(), scriptedLanguage());
    const Tokens context{1, 20};
    // Without this run the prefix would also need a batch row, and the count below would no longer
    // depend on the rows alone.
    ASSERT_TRUE(m.model->evaluate(context, {{}}, false));  // the prefix is remembered now
    m.runtime->clearCalls();
    std::vector<Tokens> rows;
    for (TokenID t = 100; t < 117; ++t) rows.push_back({t, t + 1});
    auto out = m.model->evaluate(context, rows, false);
    ASSERT_TRUE(out);
    // Each row takes one batch row, and a run has 16, so the seventeenth needs a second run.
    EXPECT_EQ(m.calls(), 2u);
    for (std::size_t r = 0; r < rows.size(); ++r) expectRow((*out)[r], context, rows[r]);
}

TEST(LanguageModelBatches, RowsNeverSeeEachOther) {
    LoadedModel m(smallVocabulary(), scriptedLanguage());
    const Tokens context = contextOf(30);
    std::vector<Tokens> rows;
    // The lengths run through 4 to 7, 0 to 3 and 4 to 7 again, so each possible length occurs. A
    // row repeats one token of its own, and seeing a neighbour's cells would change its scores.
    for (TokenID t = 100; t < 112; ++t) rows.push_back(Tokens(static_cast<std::size_t>(t % 8), t));
    auto out = m.model->evaluate(context, rows, false);
    ASSERT_TRUE(out);
    for (std::size_t r = 0; r < rows.size(); ++r) expectRow((*out)[r], context, rows[r]);
}

TEST(LanguageModelBatches, InvalidOutputsFail) {
    // An empty message marks a case that must succeed: a boundary of 0.005 is accepted as
    // rounding, while 0.02 is rejected.
    const struct {
        std::string name;
        std::function<void(ModelOutputs&)> tamper;
        std::string message;
    } cases[] = {
        {"NaN boundary", [](ModelOutputs& o) { o["boundary_logprob"].setValue({15}, NAN); },
         "The language model returned invalid log-probabilities"},
        {"infinite boundary", [](ModelOutputs& o) { o["boundary_logprob"].setValue({3}, -INFINITY); },
         "The language model returned invalid log-probabilities"},
        {"positive boundary", [](ModelOutputs& o) { o["boundary_logprob"].setValue({0}, 0.02); },
         "The language model returned invalid log-probabilities"},
        {"small positive boundary", [](ModelOutputs& o) { o["boundary_logprob"].setValue({0}, 0.005); }, ""},
        {"missing output", [](ModelOutputs& o) { o.erase("next_ids"); }, "The language model returned no outputs"},
        {"misshapen output",
         [](ModelOutputs& o) {
             o["target_logprobs"] = Tensor(TensorElement::float32, {8, 8});
         },
         "The language model returned outputs of the wrong shape"},
        {"missing keys", [](ModelOutputs& o) { o.erase("new_v"); }, "The language model returned no keys and values"},
        {"32-bit keys",
         [](ModelOutputs& o) {
             o["new_k"] = Tensor(TensorElement::float32, {12, 12, 128, 64});
         },
         "Unexpected key type 65568"},
    };
    for (const auto& c : cases) {
        LoadedModel m(smallVocabulary(), scriptedLanguage());
        m.runtime->setTamper(c.tamper);
        // A fresh model has 1 and 20 pending here, so the run must also store keys and values. The
        // last two cases depend on that.
        auto out = m.model->evaluate({1, 20, 21}, {{5}}, false);
        if (c.message.empty()) {
            EXPECT_TRUE(out) << c.name;
        } else {
            ASSERT_FALSE(out) << c.name;
            EXPECT_EQ(out.error().message, c.message) << c.name;
            // A rejected answer must leave no trace, either in memory or in the cache, or a later
            // call would build on it.
            EXPECT_TRUE(m.model->remembered().empty()) << c.name;
            EXPECT_FALSE(m.model->isCached({1, 20, 21})) << c.name;
        }
    }
}

TEST(LanguageModelBatches, KeysAreStoredOnlyWhenTokensArePending) {
    LoadedModel m(smallVocabulary(), scriptedLanguage());
    ASSERT_TRUE(m.model->evaluate({1, 20}, {{}}, false));
    // Keys of this type fail when they are stored, so success below shows that they were not
    // looked at.
    m.runtime->setTamper([](ModelOutputs& o) { o["new_k"] = Tensor(TensorElement::float32, {12, 12, 128, 64}); });
    // The prefix [1] is remembered: nothing to store, no failure.
    EXPECT_TRUE(m.model->evaluate({1, 20}, {{5}}, false));
    // Now 20 has moved into the prefix and is not yet remembered, so the keys are needed and the
    // same tampering fails.
    auto out = m.model->evaluate({1, 20, 21}, {{5}}, false);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message, "Unexpected key type 65568");
}

TEST(LanguageModelBatches, FailedRunKeepsMemoryConsistent) {
    LoadedModel m(smallVocabulary(), scriptedLanguage());
    const Tokens context = contextOf(300);
    // Fills memory with the first nine tokens of the longer context, so the failing call starts
    // from a prefix it can reuse.
    ASSERT_TRUE(m.model->evaluate(contextOf(10), {{}}, false));
    m.runtime->failNext(Error{"prediction failed"});
    auto failed = m.model->evaluate(context, {{5}}, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "prediction failed");
    // The failed call may keep what was remembered before it, but must not claim tokens whose run
    // never finished.
    EXPECT_LE(m.model->remembered().size(), 10u);
    // The retry must give the right scores from whatever memory is left; a token counted as
    // remembered without its keys would show in the numbers.
    auto out = m.model->evaluate(context, {{5}, {6, 7}}, false);
    ASSERT_TRUE(out) << out.error().message;
    expectRow((*out)[0], context, {5});
    expectRow((*out)[1], context, {6, 7});
}

TEST(LanguageModelBatches, SequencesArePackedAcrossRows) {
    LoadedModel m(smallVocabulary(), scriptedLanguage());
    const std::vector<Tokens> sequences{{1, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {1, 30, 31}};
    auto out = m.model->evaluateSequences(sequences);
    ASSERT_TRUE(out);
    // The sequences lie one after another without alignment to batch rows: the first takes cells 0
    // to 9, crossing into the second batch row, and the other takes cells 10 to 12. Positions
    // start again at 0 for each.
    const auto& call = m.runtime->calls()[0];
    EXPECT_EQ(call.ids.ints()[10], 1);
    EXPECT_EQ(call.positions.ints()[12], 2);
    // The last token of a sequence has nothing after it to score, so its target stays 0 and does
    // not point into the next sequence.
    EXPECT_EQ(call.targets.ints()[9], 0);
    EXPECT_EQ(call.targets.ints()[10], 30);
    EXPECT_EQ(call.cellsVisible[12], (std::vector<int>{10, 11, 12}));
    EXPECT_TRUE(call.memoryVisible.empty());
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        const auto& seq = sequences[s];
        ASSERT_EQ((*out)[s].size(), seq.size() - 1);
        // Entry j scores token j + 1 after the tokens up to j, so a sequence gives one score fewer
        // than it has tokens.
        for (std::size_t j = 0; j + 1 < seq.size(); ++j)
            EXPECT_NEAR((*out)[s][j], scriptedLogProbability(Tokens(seq.begin(), seq.begin() + j + 1), seq[j + 1]),
                        1e-5);
    }
    // Scoring whole sequences leaves the memory of the context untouched.
    EXPECT_TRUE(m.model->remembered().empty());
}

TEST(LanguageModelCache, RepeatedRowsRunNothing) {
    LoadedModel m(smallVocabulary(), scriptedLanguage());
    const Tokens context{1, 20};
    auto first = m.model->evaluate(context, {{5}, {5}, {6}}, false);
    ASSERT_TRUE(first);
    ASSERT_EQ(m.calls(), 1u);
    // The twice-asked row was placed once.
    int placed = 0;
    // A row of one token has it in column 7, so looking at the last column of all 16 batch rows
    // finds each placing.
    for (int r = 0; r < 16; ++r) placed += m.runtime->calls()[0].ids.ints()[r * 8 + 7] == 5;
    EXPECT_EQ(placed, 1);
    auto again = m.model->evaluate(context, {{6}, {5}}, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(m.calls(), 1u);
    // Answers follow the order asked for: {6} was third at first and is first now.
    EXPECT_EQ((*again)[0].tokenLogProbabilities, (*first)[2].tokenLogProbabilities);
}

TEST(LanguageModelCache, DistributionIsComputedWhenFirstAskedFor) {
    auto language = scriptedLanguage();
    language.distribution = [](const FakeModelRuntime::Sequence&) { return std::vector<float>(300, -3.0f); };
    LoadedModel m(smallVocabulary(), language);
    const Tokens context{1, 20};
    ASSERT_TRUE(m.model->evaluate(context, {{5}}, false));
    EXPECT_EQ(m.model->cachedDistributions(), 0);
    // The cached row has no distribution, so asking for one costs a second run, after which the
    // row serves both kinds of question.
    auto out = m.model->evaluate(context, {{5}}, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(m.calls(), 2u);
    EXPECT_EQ(m.model->cachedDistributions(), 1);
    ASSERT_TRUE((*out)[0].distribution);
    EXPECT_EQ((*out)[0].distribution->size(), 300u);
    EXPECT_EQ((*out)[0].distributionValue(299), -3.0);
    EXPECT_EQ((*out)[0].distributionValue(300), std::nullopt);
    ASSERT_TRUE(m.model->evaluate(context, {{5}}, false));
    EXPECT_EQ(m.calls(), 2u);
}

TEST(LanguageModelCache, LeastRecentlyUsedContextsAreTrimmed) {
    LoadedModel m(smallVocabulary(), scriptedLanguage());
    // Seventeen contexts are one more than the cache keeps, so the first, {1, 100}, has to go.
    for (TokenID t = 0; t < 17; ++t) ASSERT_TRUE(m.model->evaluate({1, 100 + t}, {{5}}, false));
    EXPECT_EQ(m.model->cachedContexts(), 16u);
    EXPECT_FALSE(m.model->isCached({1, 100}));
    EXPECT_TRUE(m.model->isCached({1, 116}));

    // A single context keeps its rows, however many.
    LoadedModel big(smallVocabulary(), scriptedLanguage());
    ASSERT_TRUE(big.model->evaluate({1, 9}, {{5}}, false));
    std::vector<Tokens> rows;
    for (TokenID t = 0; t < 300; ++t) rows.push_back({1000 + t});
    // The new rows push out the older context {1, 9}, but the context being asked about is never
    // cut, or its own answers would be lost. The ids lie past the vocabulary, which the scripted
    // language scores like any other number.
    ASSERT_TRUE(big.model->evaluate({1, 20}, rows, false));
    EXPECT_EQ(big.model->cachedContexts(), 1u);
    EXPECT_EQ(big.model->cachedRows(), 300u);
    EXPECT_TRUE(big.model->isCached({1, 20}));
}

TEST(LanguageModelLoad, RequiresMemoryInputAndTokenizerFiles) {
    TemporaryFolder folder;
    auto runtime = std::make_shared<FakeModelRuntime>();
    runtime->setInputNames({"ids", "positions", "targets", "mask"});
    // The folder is still empty, so this message shows that the input names are checked before the
    // vocabulary is read.
    auto loaded = LanguageModel::load(folder.path(), FakeModelRuntime::loader(runtime), ComputeUnits::cpuOnly);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, "The language model is an older build without memory: run make language-model");

    runtime->setInputNames({"k_cache"});
    loaded = LanguageModel::load(folder.path(), FakeModelRuntime::loader(runtime), ComputeUnits::cpuOnly);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, "vocab.json cannot be read");

    // Valid JSON, but an array where an object is needed.
    writeText(folder.path() / "vocab.json", "[]");
    writeText(folder.path() / "merges.txt", "");
    loaded = LanguageModel::load(folder.path(), FakeModelRuntime::loader(runtime), ComputeUnits::cpuOnly);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, "vocab.json is not a token → id map");

    const ModelRuntimeLoader failing = [](const std::filesystem::path&,
                                          ComputeUnits) -> Result<std::unique_ptr<ModelRuntime>> {
        return failure("no such model");
    };
    // The loader's own error comes through unchanged, and comes first, although vocab.json is
    // still the wrong kind.
    loaded = LanguageModel::load(folder.path(), failing, ComputeUnits::cpuOnly);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, "no such model");
}

TEST(LanguageModelLoad, WordTables) {
    const Vocabulary vocab{{" при", "при", " 12", "ё"}};
    LoadedModel m(vocab);
    const auto& v = m.model;
    EXPECT_TRUE(v->startsWord(vocab.id(" при")));
    EXPECT_FALSE(v->continuesWord(vocab.id(" при")));
    EXPECT_TRUE(v->continuesWord(vocab.id("при")));
    // Digits are not letters, so a number neither starts nor continues a word, even after a space.
    EXPECT_FALSE(v->startsWord(vocab.id(" 12")));
    EXPECT_FALSE(v->continuesWord(vocab.id(" 12")));
    EXPECT_TRUE(v->continuesWord(vocab.id("ё")));
    EXPECT_TRUE(v->continuesWord(Vocabulary::byte('a')));
    // Half of a two-byte letter is no letter.
    EXPECT_FALSE(v->continuesWord(Vocabulary::byte(0xD0)));
    // Special tokens and ids outside the tables, below or above, answer false.
    EXPECT_FALSE(v->startsWord(1));
    EXPECT_FALSE(v->startsWord(-1));
    EXPECT_FALSE(v->continuesWord(100000));
    // The folded text drops the leading space, so a fragment can be compared with it directly.
    EXPECT_EQ(v->tokenIndex().folded[static_cast<std::size_t>(vocab.id(" при"))], u"при");
}

TEST(TokenIndex, CompatibleTokensForAFragment) {
    const std::vector<std::u16string> texts{u" п",      u" при", u" пр", u" прив", u" приз",
                                            u" Привет", u" пра", u" Ё",  u"при"};
    const std::vector<bool> starts{true, true, true, true, true, true, true, true, false};
    const std::vector<bool> continues{false, false, false, false, false, false, false, false, true};
    const TokenIndex index(texts, starts, continues);
    // Tokens that cover the whole fragment in folded order (ids break ties), then exactly "п", then "пр".
    EXPECT_EQ(index.compatible(u"при", true), (std::vector<TokenID>{1, 3, 5, 4, 0, 2}));
    EXPECT_EQ(index.compatible(u"при", false), (std::vector<TokenID>{8}));
    // Folding lowers the case and turns ё into е, so the fragment finds " Ё".
    EXPECT_EQ(index.compatible(u"е", true), (std::vector<TokenID>{7}));
    EXPECT_TRUE(index.compatible(u"", true).empty());
    EXPECT_TRUE(index.compatible(u"х", true).empty());
}

TEST(LanguageModelFolders, BundledAndAvailableDirectories) {
    TemporaryFolder resources, data;
    EXPECT_EQ(LanguageModel::bundledDirectory(resources.path()), std::nullopt);
    std::filesystem::create_directories(resources.path() / "LanguageModel");
    // The folder alone is not enough: it counts as bundled once the compiled model is in it.
    EXPECT_EQ(LanguageModel::bundledDirectory(resources.path()), std::nullopt);

    const LanguageModelFolder folder(data.path());
    const LanguageModelArchive manifest{"https://example.org/m.zip", 10, 20, "00", "r2"};
    EXPECT_EQ(LanguageModel::availableDirectory(resources.path(), manifest, folder), std::nullopt);
    for (const char* name : {"vocab.json", "merges.txt"}) writeText(folder.modelDirectory() / name, "x");
    std::filesystem::create_directories(folder.modelDirectory() / LanguageModel::compiledModelName);
    // The line break at the end does not stop the revision from matching the manifest's "r2".
    writeText(folder.modelDirectory() / "revision.txt", "r2\n");
    EXPECT_EQ(LanguageModel::availableDirectory(resources.path(), manifest, folder), folder.modelDirectory());
    // Without a manifest the same complete folder is not offered.
    EXPECT_EQ(LanguageModel::availableDirectory(resources.path(), std::nullopt, folder), std::nullopt);

    std::filesystem::create_directories(resources.path() / "LanguageModel" / LanguageModel::compiledModelName);
    EXPECT_EQ(LanguageModel::bundledDirectory(resources.path()), resources.path() / "LanguageModel");
    // A bundled model wins over the one in the data folder, even when both could be used.
    EXPECT_EQ(LanguageModel::availableDirectory(resources.path(), manifest, folder),
              resources.path() / "LanguageModel");
}

TEST(LanguageModelLoad, IDsOutsideTheTablesAreHarmless) {
    // Four entries, so the tables hold ids 0–3; the other ids point past them or below zero.
    TemporaryFolder folder;
    writeText(folder.path() / "vocab.json", R"({"<pad>": 0, "<s>": 1, "Ġa": 2147483647, "b": -3})");
    writeText(folder.path() / "merges.txt", "");
    auto runtime = std::make_shared<FakeModelRuntime>(FakeModelRuntime::Language{
        {},
        {},
        [](const FakeModelRuntime::Sequence&) {
            // Id 3 is within the tables but has no entry, and the other two have entries but lie
            // outside the tables, so none can become a word.
            return std::vector<std::pair<std::int32_t, double>>{{2147483647, -0.1}, {-3, -0.2}, {3, -0.3}};
        },
        [](const FakeModelRuntime::Sequence&) { return std::vector<float>(2, -1.0f); }});
    auto model = LanguageModel::load(folder.path(), FakeModelRuntime::loader(runtime), ComputeUnits::cpuOnly);
    ASSERT_TRUE(model) << model.error().message;
    const Tokens ids{2147483647, -3};
    // Decoding goes by the vocabulary entries, not the tables, so even these ids give their text;
    // Ġ stands for the space.
    EXPECT_EQ((*model)->tokenizer().decode(ids), u" ab");
    EXPECT_FALSE((*model)->startsWord(2147483647));
    auto guesses = (*model)->nextWords(u"a b", 6, 3);
    ASSERT_TRUE(guesses);
    EXPECT_TRUE(guesses->empty());
    auto words = (*model)->completions(u"a", u"a", 8, 16, 4);
    ASSERT_TRUE(words);
    EXPECT_TRUE(words->empty());
}
