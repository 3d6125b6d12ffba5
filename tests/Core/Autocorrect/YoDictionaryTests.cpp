#include "Core/Autocorrect/YoDictionary.h"

#include "Core/Foundation/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace tekstush {
namespace {

using Form = std::optional<std::u16string>;

TEST(YoDictionary, RestoresYoInTheTypedLetterCase) {
    const YoDictionary list(u"ёлк\tа|и|е|у|ой\nещё\nпришёл\t|шая|шие\n");
    const struct {
        std::u16string word;
        Form expected;
    } cases[] = {
        {u"елка", u"ёлка"},
        {u"Елка", u"Ёлка"},
        {u"ЕЛКИ", u"ЁЛКИ"},
        {u"еЛкОй", u"ёЛкОй"},
        {u"еще", u"ещё"},
        {u"пришел", u"пришёл"},  // "|" at the start of the endings admits the bare stem
        {u"пришедшая", std::nullopt},
        {u"пришелшая", u"пришёлшая"},
        {u"ёлка", std::nullopt},  // already written with ё
        {u"ЁЛКА", std::nullopt},
        {u"мост", std::nullopt},    // no е at all
        {u"елкам", std::nullopt},   // an ending the entry does not list
        {u"еще-то", std::nullopt},  // a stem alone matches only itself
        {u"", std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.yoForm(cases[i].word), cases[i].expected) << "case " << i;
}

TEST(YoDictionary, CapitalisedStemsApplyOnlyToCapitalisedWords) {
    const YoDictionary list(u"Алён\tа|ы|е|у\n");
    EXPECT_EQ(list.yoForm(u"Алена"), Form(u"Алёна"));
    EXPECT_EQ(list.yoForm(u"АЛЕНЕ"), Form(u"АЛЁНЕ"));
    EXPECT_EQ(list.yoForm(u"алена"), std::nullopt);
}

TEST(YoDictionary, ShorterKeysAreTriedAndTheEarlierLineWins) {
    // "зелен" is a key whose only entry does not fit "зеленый": the shorter "зел" is tried next.
    const YoDictionary list(u"зелён\tка\nзел\tёный|ёная\nзел\tеный|ёный\n");
    EXPECT_EQ(list.yoForm(u"зеленый"), Form(u"зелёный"));
    EXPECT_EQ(list.yoForm(u"зеленка"), Form(u"зелёнка"));
    // Both lines of "зел" fit "зеленый" once folded; the first in the file gives the answer.
    const YoDictionary ordered(u"зел\tеный\nзел\tёный\n");
    EXPECT_EQ(ordered.yoForm(u"зеленый"), Form(u"зеленый"));
}

TEST(YoDictionary, LinesThatAddNothing) {
    const YoDictionary list(u"\tёж\n#ёж\n\n ёж\n");
    EXPECT_EQ(list.yoForm(u"еж"), std::nullopt);   // a tab first, a comment, an empty line
    EXPECT_EQ(list.yoForm(u" еж"), Form(u" ёж"));  // lines are not trimmed: " ёж" is a stem of its own
    EXPECT_TRUE(YoDictionary(u"# only a comment\n\n").empty());
}

TEST(YoDictionary, MissingListSwitchesOnlyItsOwnRuleOff) {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    const auto folder = std::filesystem::path(testing::TempDir()) / "yo-lists";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder / "YoWords.txt");
    std::ofstream(folder / "YoHomographs.txt") << "вс\tё|ём\n";
    ::setenv("TEKSTUSH_RESOURCES", folder.c_str(), 1);
    const YoDictionary words = YoDictionary::resource("YoWords");
    const YoDictionary homographs = YoDictionary::resource("YoHomographs");
    ::unsetenv("TEKSTUSH_RESOURCES");
    setLogSink(std::make_shared<StderrLogSink>());

    EXPECT_TRUE(sink->contains("YoWords.txt is missing, its ё rule is off"));
    EXPECT_EQ(words.yoForm(u"елка"), std::nullopt);
    EXPECT_EQ(homographs.yoForm(u"все"), Form(u"всё"));
}

TEST(YoDictionary, ShippedLists) {
    const struct {
        std::u16string word;
        Form certain, homograph;
    } cases[] = {
        {u"Елка", u"Ёлка", std::nullopt},     {u"ЕЛКИ", u"ЁЛКИ", std::nullopt},     {u"еще", u"ещё", std::nullopt},
        {u"пришел", u"пришёл", std::nullopt}, {u"все", std::nullopt, u"всё"},       {u"осел", std::nullopt, u"осёл"},
        {u"узнаем", std::nullopt, u"узнаём"}, {u"лес", std::nullopt, std::nullopt},
    };
    // A second thread reads the lists at the same time: the first use is shared, not repeated.
    std::jthread reader([] {
        YoDictionary::bundled();
        YoDictionary::homographs();
    });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(YoDictionary::bundled().yoForm(cases[i].word), cases[i].certain) << "case " << i;
        EXPECT_EQ(YoDictionary::homographs().yoForm(cases[i].word), cases[i].homograph) << "case " << i;
    }
}

}  // namespace
}  // namespace tekstush
