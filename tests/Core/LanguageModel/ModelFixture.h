#pragma once
// A model folder in a temporary directory with a small vocabulary, loaded over the scripted fake runtime.

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/LanguageModel.h"
#include "Platform/Fake/FakeModelRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tekstush::testing {

inline std::string alphabet(std::string_view utf8Text) {
    std::u16string out;
    for (unsigned char b : utf8Text) appendCodePoint(out, BPETokenizer::bytesToUnicode()[b]);
    return utf8(out);
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/tekstush-lm-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeText(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(writeFileAtomically(file, text));
}

// Vocabulary: <pad> <s> </s> <unk> <mask> at 0–4, every byte at 5 + byte, then `words` (plain UTF-8 text,
// " " for the leading space) from 261 on, each with merges that build it from its bytes, left to right.
struct Vocabulary {
    std::vector<std::string> words;

    TokenID id(std::string_view word) const {
        for (std::size_t i = 0; i < words.size(); ++i)
            if (words[i] == word) return static_cast<TokenID>(261 + i);
        ADD_FAILURE() << "no token " << word;
        return -1;
    }
    static TokenID byte(unsigned char b) { return 5 + b; }

    std::string vocabJSON() const {
        Json vocab = Json::object();
        const char* specials[] = {"<pad>", "<s>", "</s>", "<unk>", "<mask>"};
        for (int i = 0; i < 5; ++i) vocab[specials[i]] = i;
        for (int b = 0; b < 256; ++b) vocab[alphabet(std::string(1, static_cast<char>(b)))] = 5 + b;
        for (std::size_t i = 0; i < words.size(); ++i) vocab[alphabet(words[i])] = 261 + static_cast<int>(i);
        return vocab.dump();
    }
    std::string mergesText() const {
        std::string merges = "#version: 0.2\n";
        for (const auto& word : words) {
            // Left-to-right merges of the word's bytes; intermediate pieces need no id of their own.
            std::string done = alphabet(word.substr(0, 1));
            std::size_t at = 1;
            while (at < word.size()) {
                std::size_t length = 1;
                while (at + length < word.size() && (static_cast<unsigned char>(word[at + length]) & 0xC0) == 0x80)
                    ++length;
                // Multi-byte characters first merge their own bytes.
                std::string character = alphabet(word.substr(at, 1));
                for (std::size_t k = 1; k < length; ++k) {
                    merges += character + " " + alphabet(word.substr(at + k, 1)) + "\n";
                    character += alphabet(word.substr(at + k, 1));
                }
                merges += done + " " + character + "\n";
                done += character;
                at += length;
            }
        }
        return merges;
    }
};

// A language whose every answer depends on the whole sequence a cell sees, so a wrong mask, position or
// memory slot shows in the numbers.
inline double sequenceValue(const FakeModelRuntime::Sequence& seen) {
    double h = 0;
    for (auto t : seen) h = std::fmod(h * 31 + t + 7, 997);
    return h;
}
inline double scriptedLogProbability(const FakeModelRuntime::Sequence& seen, std::int32_t target) {
    return -1 - std::fmod(sequenceValue(seen) + target, 50) / 10;
}
inline double scriptedBoundary(const FakeModelRuntime::Sequence& seen) {
    return -std::fmod(sequenceValue(seen), 20) / 4;
}

inline FakeModelRuntime::Language scriptedLanguage() {
    return {scriptedLogProbability,
            scriptedBoundary,
            [](const FakeModelRuntime::Sequence& seen) {
                return std::vector<std::pair<std::int32_t, double>>{
                    {static_cast<std::int32_t>(sequenceValue(seen)) + 5, -0.5}};
            },
            {}};
}

struct LoadedModel {
    TemporaryFolder folder;
    std::shared_ptr<FakeModelRuntime> runtime = std::make_shared<FakeModelRuntime>();
    std::unique_ptr<LanguageModel> model;

    explicit LoadedModel(const Vocabulary& vocabulary, FakeModelRuntime::Language language = {}) {
        runtime->setLanguage(std::move(language));
        writeText(folder.path() / "vocab.json", vocabulary.vocabJSON());
        writeText(folder.path() / "merges.txt", vocabulary.mergesText());
        std::filesystem::create_directories(folder.path() / LanguageModel::compiledModelName);
        auto loaded =
            LanguageModel::load(folder.path(), FakeModelRuntime::loader(runtime), ComputeUnits::cpuAndNeuralEngine);
        EXPECT_TRUE(loaded) << loaded.error().message;
        if (loaded) model = std::move(*loaded);
    }
    std::size_t calls() const { return runtime->calls().size(); }
};

}  // namespace tekstush::testing
