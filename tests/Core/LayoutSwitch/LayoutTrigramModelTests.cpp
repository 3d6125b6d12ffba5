#include "Core/LayoutSwitch/LayoutTrigramModel.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tekstush {
namespace {

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = bytes[i] << 16;
        if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) n |= bytes[i + 2];
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

// Alphabet "ab" (S = 3); every byte is its own offset, so each window is recognisable.
std::vector<std::uint8_t> offsets(std::size_t count) {
    std::vector<std::uint8_t> table(count);
    for (std::size_t i = 0; i < count; ++i) table[i] = static_cast<std::uint8_t>(i);
    return table;
}

Json language(const char* code, const char* alphabet, const std::vector<std::uint8_t>& table) {
    return Json{{"language", code},
                {"alphabet", alphabet},
                {"folding", {{"á", "a"}, {"", "b"}, {"x", ""}}},
                {"mean", -3.5},
                {"table", base64(table)}};
}

std::string file(std::vector<Json> languages) {
    return Json{{"version", 1}, {"minimumLog2", -25.5}, {"unknownCharacterLog2", -20.0}, {"languages", languages}}
        .dump();
}

const LayoutTrigramModel& model() {
    static const LayoutTrigramModels models = *LayoutTrigramModel::load(file({language("en", "ab", offsets(27))}));
    return models.at(LayoutLanguage::english);
}

double byteLog2(std::size_t a, std::size_t b, std::size_t c) {
    return -25.5 * double((a * 3 + b) * 3 + c) / 255;
}

TEST(LayoutTrigramModel, ScoresTheMeanOfWindowsAndUnknownCharacters) {
    const LayoutTrigramModel& m = model();
    EXPECT_EQ(m.size, 3u);
    EXPECT_DOUBLE_EQ(m.mean, -3.5);
    EXPECT_DOUBLE_EQ(m.score(u""), -25.5);
    EXPECT_DOUBLE_EQ(m.score(u"---"), -25.5);
    // "ab": windows (0,0,1), (0,1,2), (1,2,0).
    const double ab = (byteLog2(0, 0, 1) + byteLog2(0, 1, 2) + byteLog2(1, 2, 0)) / 3;
    EXPECT_DOUBLE_EQ(m.score(u"ab"), ab);
    EXPECT_DOUBLE_EQ(m.score(u"AB"), ab);
    EXPECT_DOUBLE_EQ(m.score(u"áb"), ab);
    // Two parts of two letters: six windows.
    EXPECT_DOUBLE_EQ(m.score(u"ab-ab"), ab);
    EXPECT_DOUBLE_EQ(m.score(u"-ab--"), ab);
    // Only unknown characters: their contributions and the boundary window.
    EXPECT_DOUBLE_EQ(m.score(u"xyz"), (3 * -20.0 + byteLog2(0, 0, 0)) / 4);
    // An unknown character between known ones: they form one window together.
    EXPECT_DOUBLE_EQ(m.score(u"aЖb"), (-20.0 + byteLog2(0, 0, 1) + byteLog2(0, 1, 2) + byteLog2(1, 2, 0)) / 4);
}

TEST(LayoutTrigramModel, ByteExtremes) {
    std::vector<std::uint8_t> table(27, 0);
    table[(0 * 3 + 0) * 3 + 1] = 255;  // (0, 0, a)
    const auto models = LayoutTrigramModel::load(file({language("ru", "ab", table)}));
    ASSERT_TRUE(models);
    EXPECT_DOUBLE_EQ(models->at(LayoutLanguage::russian).score(u"a"), -25.5 / 2);  // 255 → minimum, 0 → 0
}

TEST(LayoutTrigramModel, LoadingRules) {
    // A table one byte short fails the whole load.
    auto bad = LayoutTrigramModel::load(file({language("en", "ab", offsets(27)), language("ru", "ab", offsets(26))}));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "wrongTableSize(ru)");
    // Other languages are skipped; a later entry replaces an earlier one; a repeated character keeps its later index.
    auto models = LayoutTrigramModel::load(file(
        {language("uk", "ab", offsets(5)), language("en", "ab", offsets(27)), language("en", "aba", offsets(64))}));
    ASSERT_TRUE(models);
    ASSERT_EQ(models->size(), 1u);
    const LayoutTrigramModel& en = models->at(LayoutLanguage::english);
    EXPECT_EQ(en.size, 4u);
    // "a" has index 3 now: windows (0,0,3), (0,3,0).
    EXPECT_DOUBLE_EQ(en.score(u"a"), (-25.5 * 3 / 255 + -25.5 * 12 / 255) / 2);

    EXPECT_FALSE(LayoutTrigramModel::load("{"));
    EXPECT_FALSE(LayoutTrigramModel::load(R"({"version": 1, "minimumLog2": -25, "languages": []})"));
    EXPECT_FALSE(LayoutTrigramModel::load(
        R"({"version": "1", "minimumLog2": -25, "unknownCharacterLog2": -20, "languages": []})"));
    Json missingMean = language("en", "ab", offsets(27));
    missingMean.erase("mean");
    EXPECT_FALSE(LayoutTrigramModel::load(file({missingMean})));
    Json notBase64 = language("en", "ab", offsets(27));
    notBase64["table"] = "!!!!";
    EXPECT_FALSE(LayoutTrigramModel::load(file({notBase64})));
}

TEST(LayoutTrigramModel, MissingOrBrokenFilesLeaveNoModels) {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    const auto folder = std::filesystem::temp_directory_path() / ("trigram-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(LayoutTrigramModel::loadFile(folder / "LayoutModel.json").empty());
    EXPECT_TRUE(sink->contains("LayoutModel.json is missing, trigram checks are off"));
    std::ofstream(folder / "LayoutModel.json") << file({language("en", "ab", offsets(26))});
    EXPECT_TRUE(LayoutTrigramModel::loadFile(folder / "LayoutModel.json").empty());
    EXPECT_TRUE(sink->contains("LayoutModel.json could not be read: wrongTableSize(en)"));
    std::filesystem::remove_all(folder);
    setLogSink(std::make_shared<StderrLogSink>());
}

TEST(LayoutTrigramModel, ShippedModelKnowsBothLanguages) {
    const auto models = LayoutTrigramModel::loadFile(TEKSTUSH_RESOURCES_DIR "/LayoutModel.json");
    ASSERT_EQ(models.size(), 2u);
    const LayoutTrigramModel& en = models.at(LayoutLanguage::english);
    const LayoutTrigramModel& ru = models.at(LayoutLanguage::russian);
    EXPECT_GT(en.score(u"something") - en.mean, -1.4);
    EXPECT_GT(ru.score(u"привет") - ru.mean, -1.4);
    EXPECT_LT(en.score(u"ghbdtn") - en.mean, -2.0);
    EXPECT_LT(ru.score(u"руддщ") - ru.mean, -2.0);
}

}  // namespace
}  // namespace tekstush
