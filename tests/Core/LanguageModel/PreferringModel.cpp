#include "Core/LanguageModel/PreferringModel.h"

#include "Core/Foundation/Files.h"
#include "Core/LanguageModel/Cpu/GptWeights.h"
#include "Core/LanguageModel/LanguageModel.h"
#include "Core/LanguageModel/ModelFixture.h"

#include <algorithm>

namespace tekstush::testing {

namespace {

// The pieces the merges build a word from, left to right: each character of more than one byte, and each
// beginning of the word. All get a token, so that no text that shares a beginning with a word becomes unknown.
std::vector<std::string> pieces(const std::string& word) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < word.size()) {
        std::size_t length = 1;
        while (at + length < word.size() && (static_cast<unsigned char>(word[at + length]) & 0xC0) == 0x80) ++length;
        if (length > 1) out.push_back(word.substr(at, length));
        at += length;
        out.push_back(word.substr(0, at));
    }
    return out;
}

}  // namespace

Result<void> writePreferringModel(const std::filesystem::path& folder, const std::vector<std::string>& preferred,
                                  const std::vector<std::string>& plain, std::string_view revision) {
    Vocabulary vocabulary;
    const auto add = [&vocabulary](const std::string& piece) {
        if (std::find(vocabulary.words.begin(), vocabulary.words.end(), piece) == vocabulary.words.end())
            vocabulary.words.push_back(piece);
    };
    for (const auto* words : {&preferred, &plain})
        for (const auto& word : *words)
            for (const auto& piece : pieces(word)) add(piece);

    GptConfig config;
    config.layers = 1;
    config.heads = 2;
    config.width = 16;
    config.inner = 24;
    config.positions = 600;
    config.vocabulary = 261 + static_cast<int>(vocabulary.words.size());
    config.nextCount = 6;
    GptWeights weights = GptWeights::random(config, 1);
    // Attention and the feed-forward part add nothing, and the last normalisation answers its bias whatever
    // it is given: every position sees the same hidden state, and a token's logit is its row's first number.
    for (auto& layer : weights.layers) {
        for (auto* m : {&layer.attention, &layer.projection, &layer.up, &layer.down}) m->setZero();
        for (auto* v : {&layer.attentionBias, &layer.projectionBias, &layer.upBias, &layer.downBias}) v->setZero();
    }
    weights.finalWeight.setZero();
    weights.finalBias.setZero();
    weights.finalBias[0] = 1;
    weights.tokens.col(0).setZero();
    for (const auto& word : preferred) weights.tokens(vocabulary.id(word), 0) = preferredAdvantage;
    for (int id = 0; id < config.vocabulary; ++id) {
        bool continues = false;
        if (id >= 261) {
            const std::string& piece = vocabulary.words[static_cast<std::size_t>(id - 261)];
            continues = !piece.empty() && piece.front() != ' ';
        } else if (id >= 5) {
            const auto byte = static_cast<unsigned char>(id - 5);
            continues = std::isalpha(byte) || byte >= 0x80;
        }
        weights.continuesWord[static_cast<std::size_t>(id)] = continues;
    }

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure(error.message());
    if (auto written = writeFileAtomically(folder / "vocab.json", vocabulary.vocabJSON()); !written) return written;
    if (auto written = writeFileAtomically(folder / "merges.txt", vocabulary.mergesText()); !written) return written;
    if (auto written = weights.write(folder / LanguageModel::compiledModelName, true); !written) return written;
    return writeFileAtomically(folder / "revision.txt", std::string(revision) + "\n");
}

}  // namespace tekstush::testing
