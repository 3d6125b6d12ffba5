/*
 * Exercises the list of usable keyboard layouts, the history of recently used sources and the
 * choices made from both. Each test builds a fake keyboard with its own enabled sources, then
 * changes the current source on the fake and watches how KeyboardInputSources answers. The history
 * grows through noteCurrentSource and through a successful select, and it steers bestLayout. The
 * layout list is remembered between calls, so a source added later shows up only after
 * forgetLayouts.
 */
#include "Core/Keyboard/KeyboardInputSources.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

using Kind = KeyboardSource::Kind;
using Enabled = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> ids(const std::vector<KeyboardLayoutMap>& layouts) {
    std::vector<std::string> result;
    for (const auto& layout : layouts) result.push_back(layout.sourceID());
    return result;
}

struct Sources {
    explicit Sources(const Enabled& enabled) {
        for (const auto& [id, language] : enabled) {
            const bool russian = language == "ru" || language == "uk";
            // The ID doubles as the name, and the ID "ime" alone makes a source an input method.
            // Ukrainian gets the Russian table, so when it is left out the reason is its language,
            // not a lack of characters.
            keyboard->addSource({id, id, {language}, id == "ime" ? Kind::inputMethod : Kind::keyboardLayout},
                                russian ? FakeKeyboardLayout::russianTable() : FakeKeyboardLayout::usTable());
        }
    }
    std::string best(LayoutLanguage language) {
        const auto layout = sources.bestLayout(language);
        // An empty string stands for no layout, which lets the tests compare plain strings.
        return layout ? layout->sourceID() : "";
    }
    // Must stay above sources: members are initialised in order of declaration, and sources is
    // built from this pointer. Both share the one fake, so the tests can change it afterwards.
    std::shared_ptr<FakeKeyboardLayout> keyboard = std::make_shared<FakeKeyboardLayout>();
    KeyboardInputSources sources{keyboard};
};

TEST(KeyboardInputSources, KeepsTheEnglishAndRussianLayoutsOnly) {
    Sources s(Enabled{{"us", "en"}, {"ru", "ru"}, {"ua", "uk"}, {"ime", "zh"}});
    EXPECT_EQ(ids(s.sources.layouts()), (std::vector<std::string>{"us", "ru"}));
    EXPECT_TRUE(s.sources.layout("ru"));
    EXPECT_FALSE(s.sources.layout("ua"));
}

TEST(KeyboardInputSources, BestLayoutPrefersRecentUseThenTheStandardOrder) {
    Sources s(Enabled{{"ru", "ru"}, {"ru(winkeys)", "ru"}, {"us(dvorak)", "en"}, {"us", "en"}});
    // With no history the enabled order does not decide: "ru(winkeys)" wins although "ru" comes
    // first, and "us" wins over the earlier "us(dvorak)".
    EXPECT_EQ(s.best(LayoutLanguage::russian), "ru(winkeys)");
    EXPECT_EQ(s.best(LayoutLanguage::english), "us");
    s.keyboard->setCurrentSourceID("ru");
    s.sources.noteCurrentSource();
    EXPECT_EQ(s.best(LayoutLanguage::russian), "ru");

    Sources unusual(Enabled{{"gb(extd)", "en"}});
    EXPECT_EQ(unusual.best(LayoutLanguage::english), "gb(extd)");
    EXPECT_EQ(unusual.best(LayoutLanguage::russian), "");
}

TEST(KeyboardInputSources, PreferredPairStartsWithTheCurrentLayout) {
    Sources s(Enabled{{"us", "en"}, {"ru", "ru"}});
    s.keyboard->setCurrentSourceID("ru");
    EXPECT_EQ(ids(s.sources.preferredPair()), (std::vector<std::string>{"ru", "us"}));
    s.keyboard->setCurrentSourceID("ime");
    // A current source that is not among the layouts, or none at all, gives the English layout
    // first.
    EXPECT_EQ(ids(s.sources.preferredPair()), (std::vector<std::string>{"us", "ru"}));
    s.keyboard->setCurrentSourceID(std::nullopt);
    EXPECT_EQ(ids(s.sources.preferredPair()), (std::vector<std::string>{"us", "ru"}));

    Sources alone(Enabled{{"ru", "ru"}});
    alone.keyboard->setCurrentSourceID("ru");
    EXPECT_EQ(ids(alone.sources.preferredPair()), (std::vector<std::string>{"ru"}));
}

TEST(KeyboardInputSources, RecentSourcesKeepTheLastEightWithoutRepeats) {
    Sources s(Enabled{});
    // Nine sources are noted and eight kept, newest first, so "s1" drops out. They need not be
    // enabled layouts.
    for (int i = 1; i <= 9; ++i) {
        s.keyboard->setCurrentSourceID("s" + std::to_string(i));
        s.sources.noteCurrentSource();
    }
    EXPECT_EQ(s.sources.recentSourceIDs(), (std::vector<std::string>{"s9", "s8", "s7", "s6", "s5", "s4", "s3", "s2"}));
    s.keyboard->setCurrentSourceID("s5");
    s.sources.noteCurrentSource();
    // Noting "s5" again moves it to the front; the others keep their order and nothing drops out.
    EXPECT_EQ(s.sources.recentSourceIDs(), (std::vector<std::string>{"s5", "s9", "s8", "s7", "s6", "s4", "s3", "s2"}));
}

TEST(KeyboardInputSources, SelectSwitchesOnlyToAnEnabledLayout) {
    Sources s(Enabled{{"us", "en"}, {"ru", "ru"}});
    s.keyboard->setCurrentSourceID("us");
    ASSERT_TRUE(s.sources.select(*s.sources.layout("ru")));
    EXPECT_EQ(s.keyboard->currentSourceID(), "ru");
    EXPECT_EQ(s.sources.recentSourceIDs().front(), "ru");

    const KeyboardLayoutMap elsewhere("ru(phonetic)", u"ru(phonetic)", LayoutLanguage::russian, {});
    EXPECT_FALSE(s.sources.select(elsewhere));
    // The count is still 1 from the switch to "ru": a layout that is not enabled is turned down
    // before the keyboard is asked.
    EXPECT_EQ(s.keyboard->selectCalls, 1);

    s.keyboard->refusesSelection = true;
    EXPECT_FALSE(s.sources.select(*s.sources.layout("us")));
    // The refused switch leaves no trace, and "us" is absent because it was made current without
    // being noted.
    EXPECT_EQ(s.sources.recentSourceIDs(), (std::vector<std::string>{"ru"}));
}

TEST(KeyboardInputSources, ListsTheSourcesAgainAfterTheyChanged) {
    Sources s(Enabled{{"us", "en"}});
    EXPECT_EQ(s.sources.layouts().size(), 1u);
    s.keyboard->addSource({"ru", "ru", {"ru"}, Kind::keyboardLayout}, FakeKeyboardLayout::russianTable());
    EXPECT_EQ(s.sources.layouts().size(), 1u);
    s.sources.forgetLayouts();
    EXPECT_EQ(s.sources.layouts().size(), 2u);
}

}  // namespace
