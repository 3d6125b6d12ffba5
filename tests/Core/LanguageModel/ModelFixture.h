#pragma once
// A model folder in a temporary directory with a small vocabulary, loaded over the scripted fake runtime.

#include "Core/Foundation/Files.h"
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

// The text in the tokenizer's byte alphabet.
std::string alphabet(std::string_view utf8Text);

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

    // Defined in ModelFixture.cpp: the test files that include this header need not compile the JSON library.
    std::string vocabJSON() const;
    std::string mergesText() const;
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
