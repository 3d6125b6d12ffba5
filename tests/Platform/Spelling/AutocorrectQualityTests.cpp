// The word corrector with the default rules, Hunspell and the shipped word lists on hand-written text:
// correct sentences must come through untouched (at most 1 % of their words changed), and at least 80 % of
// the typos must be fixed to the word meant. The figures and every miss are printed.

#include "TypedText.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tekstush {
namespace {

using testing::TypedText;

std::vector<std::u16string> lines(const char* name) {
    const auto data = readFile(std::string(TEKSTUSH_FIXTURES_DIR "/Autocorrect/") + name, 1u << 20);
    EXPECT_TRUE(data.has_value()) << name;
    std::vector<std::u16string> out;
    const std::u16string text = utf16(data.value_or(""));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] != u'#') out.push_back(std::move(line));
    }
    return out;
}

struct Counts {
    std::size_t words = 0, untypeable = 0, changed = 0;
};

Counts typeCorrectText(TypedText& typing, const char* name) {
    Counts counts;
    for (const auto& line : lines(name)) {
        for (const auto& word : typing.type(line)) {
            ++counts.words;
            if (!word.typeable) ++counts.untypeable;
            if (word.correction) {
                ++counts.changed;
                std::printf("  false correction: %s -> %s in \"%s\"\n", utf8(word.correction->originalText()).c_str(),
                            utf8(word.correction->replacementText()).c_str(), utf8(line).c_str());
            }
        }
    }
    return counts;
}

TEST(AutocorrectQuality, CorrectTextStaysAsTyped) {
    TypedText typing(TypedText::systemServices());
    const Counts russian = typeCorrectText(typing, "CorrectRussian.txt");
    const Counts english = typeCorrectText(typing, "CorrectEnglish.txt");
    const std::size_t words = russian.words + english.words;
    const std::size_t changed = russian.changed + english.changed;
    std::printf("correct words: %zu (Russian %zu, English %zu), not typeable on the layouts: %zu\n", words,
                russian.words, english.words, russian.untypeable + english.untypeable);
    std::printf("false corrections: %zu (%.2f %%; Russian %zu, English %zu)\n", changed, 100.0 * changed / words,
                russian.changed, english.changed);
    EXPECT_GE(words, 2000u);
    EXPECT_LE(changed * 100, words) << "more than 1 % of correct words changed";
}

TEST(AutocorrectQuality, Typos) {
    TypedText typing(TypedText::systemServices());
    std::size_t total = 0, fixed = 0, wrong = 0, missed = 0;
    for (const auto& line : lines("Typos.tsv")) {
        const std::size_t tab = line.find(u'\t');
        ASSERT_NE(tab, std::u16string::npos) << utf8(line);
        const std::size_t tab2 = line.find(u'\t', tab + 1);
        const std::u16string typo = line.substr(0, tab);
        const std::u16string meant =
            line.substr(tab + 1, tab2 == std::u16string::npos ? std::u16string::npos : tab2 - tab - 1);
        const std::u16string before = tab2 == std::u16string::npos ? u"" : line.substr(tab2 + 1);
        const auto typed = typing.type(typo, before, true);
        ASSERT_EQ(typed.size(), 1u) << utf8(line);
        ++total;
        const auto& correction = typed.front().correction;
        if (!correction) {
            ++missed;
            std::printf("  missed: %s (%s)\n", utf8(typo).c_str(), utf8(meant).c_str());
        } else if (correction->replacementText() == meant) {
            ++fixed;
        } else {
            ++wrong;
            std::printf("  changed: %s -> %s (%s)\n", utf8(typo).c_str(), utf8(correction->replacementText()).c_str(),
                        utf8(meant).c_str());
        }
    }
    std::printf("typos: %zu, fixed %zu (%.1f %%), changed into another word %zu, missed %zu\n", total, fixed,
                100.0 * fixed / total, wrong, missed);
    EXPECT_GE(total, 300u);
    EXPECT_GE(fixed * 100, total * 80) << "fewer than 80 % of the typos fixed";
}

}  // namespace
}  // namespace tekstush
