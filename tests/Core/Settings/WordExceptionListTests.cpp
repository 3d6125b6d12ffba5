#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

struct WordLists : ::testing::Test {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings s{defaults};

    static std::vector<std::string> texts(const std::vector<std::u16string>& words) {
        std::vector<std::string> out;
        for (const auto& w : words) out.push_back(utf8(w));
        return out;
    }
};

}  // namespace

TEST_F(WordLists, ContainsWordLowerCasesTheEntriesOnly) {
    EXPECT_TRUE(AppSettings::containsWord({u"Привет"}, u"привет"));
    EXPECT_FALSE(AppSettings::containsWord({u"привет"}, u"Привет"));
    EXPECT_FALSE(AppSettings::containsWord({}, u"привет"));
}

TEST_F(WordLists, AddsAtTheEndAndWritesOnlyChanges) {
    s.autocorrectIgnoredWords.set({u"Привет"});
    defaults->writes.clear();
    s.setWord(u"привет", true, WordException::autocorrect);
    EXPECT_TRUE(defaults->writes.empty());
    s.setWord(u"мир", true, WordException::autocorrect);
    EXPECT_EQ(texts(s.autocorrectIgnoredWords.peek()), (std::vector<std::string>{"Привет", "мир"}));
    EXPECT_EQ(defaults->writes, std::vector<std::string>{"autocorrectIgnoredWords"});
    EXPECT_TRUE(s.layoutSwitchIgnoredWords.peek().empty());
    s.setWord(u"нет", false, WordException::layout);
    EXPECT_EQ(defaults->writes.size(), 1u);
}

TEST_F(WordLists, RemovesEveryEntryInAnyCase) {
    s.layoutSwitchIgnoredWords.set({u"Привет", u"мир", u"привет"});
    s.setWord(u"привет", false, WordException::layout);
    EXPECT_EQ(texts(s.layoutSwitchIgnoredWords.peek()), std::vector<std::string>{"мир"});
    EXPECT_EQ(texts(s.wordList(WordException::layout)), std::vector<std::string>{"мир"});
}
