// The running program beside editors of three toolkits while a fast typist writes 300 characters of Russian and
// English, with wrong-layout words and a typo, suggestions, pairs and autocorrection on: whatever the program
// fixes or leaves as typed, no key is lost, doubled, moved or added, and no word changes layout halfway.
#include "App/Linux/TypingAlong.h"
#include "Core/Foundation/Text.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tekstush {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Case {
    const char* editor;
    int milliseconds;  // a key
};

// CI's share: each toolkit once, the fast beat where keys race the held ones. TEKSTUSH_TYPING_ALONG=all adds the
// slower beat for each; the benchmark (bench/App/TypingAlongBench.cpp) also runs every case under load.
const Case ciCases[] = {{"qt", 16}, {"mousepad", 16}, {"gnome-text-editor", 16}};
const Case moreCases[] = {{"qt", 45}, {"mousepad", 45}, {"gnome-text-editor", 45}};

TEST(AppTypesAlong, ThreeHundredCharactersComeOutWordByWordInEveryEditor) {
    TEKSTUSH_REQUIRE_X_SESSION();
    std::vector<Case> cases(std::begin(ciCases), std::end(ciCases));
    if (const char* all = std::getenv("TEKSTUSH_TYPING_ALONG"); all && std::string(all) == "all")
        cases.insert(cases.end(), std::begin(moreCases), std::end(moreCases));
    for (const auto& c : cases)
        if (!fs::exists(testing::TypedEditor::programOf(c.editor, TEKSTUSH_TEST_CLIENT)))
            GTEST_FAIL() << c.editor << " is missing: scripts/setup installs it";
    char pattern[] = "/tmp/tekstush-types-along-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    struct Cleanup {
        fs::path home;
        ~Cleanup() {
            testing::useKeyboardLayouts("us,ru", true);
            fs::remove_all(home);
        }
    } cleanup{home};
    testing::writeTypingPreferences(home);
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
    auto app = testing::startProgram(TEKSTUSH_APP_BINARY, home);
    // The word ends are decided with the spelling from here on.
    ASSERT_TRUE(app->waitFor("Spelling candidates built", 90s)) << app->seen();
    const auto plan = testing::mixedText();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.editor) + " at " + std::to_string(c.milliseconds) + " ms a key");
        testing::TypedEditor field(c.editor, TEKSTUSH_TEST_CLIENT, home / std::to_string(round++));
        ASSERT_TRUE(field.ready()) << "the editor's field never took the keyboard";
        const auto settled = testing::typeAlong(field, plan, std::chrono::milliseconds(c.milliseconds), 30s);
        app->waitFor("\x01", 200ms);  // what it logged so far
        EXPECT_FALSE(settled.departure) << settled.departure.value_or("") << "\nthe field: " << utf8(settled.text)
                                        << "\nthe program's log:\n"
                                        << app->seen();
    }
}

// What the typing check takes for the plan: the closer of a pair a word left as typed opened may end the text, a
// pair's characters anywhere else never.
TEST(AppTypesAlongPlan, OnlyTheClosersOfPairsLeftOpenMayEndTheText) {
    const std::vector<testing::PlannedWord> plan{{u"тихо", true, {}}, {u"поет", true, {}}};
    struct Row {
        const char16_t* text;
        bool followsPlan;
    };
    const Row rows[] = {
        {u"тихо поет ", true},   {u"nb[j gjtn ", true},    {u"nb[j gjtn ]", true},  {u"тихо поет ]", false},
        {u"nb[j gjtn[]", false}, {u"nb[j gjtn ]]", false}, {u"nb[j] gjtn ", false}, {u"тихо поет )", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(!testing::departureFromPlan(row.text, plan), row.followsPlan) << utf8(row.text);
}

}  // namespace
}  // namespace tekstush
