/*
 * Covers reading the list of extra words for the spell checker: parsing the text, loading a file
 * with failures turned into an empty list and a log line, and the bundled list.
 */
#include "Core/Autocorrect/ExtraWords.h"

#include "Core/Foundation/Log.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tekstush {
namespace {

TEST(ExtraWords, ParsesTrimmedWordsAndSkipsCommentsAndBlankLines) {
    // Trimming comes before the comment test, so an indented # still starts a comment, while inner
    // spaces survive.
    const auto words =
        ExtraWords::parse(u"# jargon\n  коммит\t\n\n \t \ngit\n#fork\nVisual Studio\n  # still a comment\nпуш");
    EXPECT_EQ(words, (std::vector<std::u16string>{u"коммит", u"git", u"Visual Studio", u"пуш"}));
    EXPECT_EQ(ExtraWords::parse(u"a\na\n"), (std::vector<std::u16string>{u"a", u"a"}));  // duplicates kept
}

TEST(ExtraWords, MissingOrUnreadableFileGivesNoWordsAndOneLogLine) {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    const auto folder = std::filesystem::path(testing::TempDir()) / "extra-words";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(ExtraWords::load(folder / "ExtraWords.txt").empty());
    EXPECT_TRUE(sink->contains("ExtraWords.txt is missing, jargon is unknown to the spell checker"));

    // One invalid UTF-8 line discards the whole file, including the good word before it. The
    // message names ExtraWords.txt whatever file was loaded.
    std::ofstream(folder / "Bad.txt", std::ios::binary) << "ok\n\xff\xfe\n";
    EXPECT_TRUE(ExtraWords::load(folder / "Bad.txt").empty());
    EXPECT_TRUE(sink->contains("ExtraWords.txt could not be read"));
    setLogSink(std::make_shared<StderrLogSink>());
}

TEST(ExtraWords, TheShippedListIsThere) {
    const auto& words = ExtraWords::bundled();
    EXPECT_GT(words.size(), 200u);
    for (const auto& word : words) EXPECT_FALSE(word.empty());
}

}  // namespace
}  // namespace tekstush
