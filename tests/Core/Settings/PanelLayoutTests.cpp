#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

const std::string liveID = "11111111-2222-4333-8444-555555555555";
const std::string deletedID = "99999999-2222-4333-8444-555555555555";
const std::string separatorID = "5E9A2A7C-0000-4000-8000-000000000001";
const std::vector<std::string> allBuiltIns{"copy",      "cut",        "paste",      "search", "translate",
                                           "transform", "spellcheck", "typography", "define", "more"};

struct Loaded {
    std::vector<std::string> layout;
    std::optional<DefaultsValue> writtenLayout;
    std::optional<DefaultsValue> writtenKnown;
};

Loaded load(std::optional<std::vector<std::string>> stored, std::optional<std::vector<std::string>> known) {
    auto defaults = std::make_shared<FakeDefaults>();
    if (stored) defaults->seed("enabledActions", DefaultsValue::strings(*stored));
    if (known) defaults->seed("knownActions", DefaultsValue::strings(*known));
    defaults->seed("customActions", DefaultsValue::data(R"([{"id":")" + liveID +
                                                        R"(","kind":"openURL","template":"https://x/{text}"}])"));
    AppSettings settings(defaults);
    Loaded out;
    for (const auto& entry : settings.enabledActions.peek()) out.layout.push_back(entry.rawValue());
    for (const auto& key : defaults->writes) {
        if (key == "enabledActions") out.writtenLayout = defaults->values.at(key);
        if (key == "knownActions") out.writtenKnown = defaults->values.at(key);
    }
    return out;
}

}  // namespace

TEST(PanelLayout, FirstLaunchWritesKnownActionsOnly) {
    auto loaded = load(std::nullopt, std::nullopt);
    EXPECT_EQ(loaded.layout,
              (std::vector<std::string>{"copy", "cut", "paste", "separator:" + separatorID, "search", "translate",
                                        "transform", "spellcheck", "typography", "define", "more"}));
    EXPECT_FALSE(loaded.writtenLayout);
    EXPECT_EQ(loaded.writtenKnown, DefaultsValue::strings(allBuiltIns));
}

TEST(PanelLayout, Migrations) {
    using Texts = std::vector<std::string>;
    struct Case {
        const char* name;
        std::optional<Texts> stored;
        std::optional<Texts> known;
        Texts expected;
        bool rewritten;
    };
    const Case cases[] = {
        {"a layout from before the newer buttons gains them before more",
         Texts{"copy", "search", "lookUp", "more"},
         std::nullopt,
         {"copy", "search", "transform", "spellcheck", "typography", "define", "more"},
         true},
        {"repeated, dangling and unknown entries are dropped",
         Texts{"copy", "copy", "custom:" + deletedID, "lookUp", "more"},
         std::nullopt,
         {"copy", "transform", "spellcheck", "typography", "define", "more"},
         true},
        {"without more the new buttons go to the end",
         Texts{"search", "copy"},
         Texts{"copy", "cut", "paste", "search", "translate", "more"},
         {"search", "copy", "transform", "spellcheck", "typography", "define"},
         true},
        {"more already in the layout is not new, whatever the known names say",
         Texts{"copy", "more"},
         Texts{"copy", "cut", "paste", "search", "translate"},
         {"copy", "transform", "spellcheck", "typography", "define", "more"},
         true},
        {"a removed button stays removed once known", Texts{"copy", "more"}, allBuiltIns, {"copy", "more"}, false},
        {"a live custom entry is kept, a lower-case separator rewritten in upper case",
         Texts{"custom:" + liveID, "separator:5e9a2a7c-0000-4000-8000-000000000001", "copy"},
         allBuiltIns,
         {"custom:" + liveID, "separator:" + separatorID, "copy"},
         true},
        {"a second more is a repeat",
         Texts{"copy", "more", "paste", "more"},
         Texts{"copy", "more", "paste"},
         {"copy", "cut", "search", "translate", "transform", "spellcheck", "typography", "define", "more", "paste"},
         true},
        {"an empty layout stays empty when everything is known", Texts{}, allBuiltIns, {}, false},
        {"invalid texts are dropped", Texts{"Copy", "separator:", "custom:xyz", "paste"}, allBuiltIns, {"paste"}, true},
    };
    for (const auto& c : cases) {
        auto loaded = load(c.stored, c.known);
        EXPECT_EQ(loaded.layout, c.expected) << c.name;
        EXPECT_EQ(loaded.writtenLayout.has_value(), c.rewritten) << c.name;
        if (loaded.writtenLayout) EXPECT_EQ(*loaded.writtenLayout, DefaultsValue::strings(c.expected)) << c.name;
    }
}

TEST(PanelLayout, KnownActionsAreWrittenOnlyWhenTheyDiffer) {
    EXPECT_FALSE(load(std::vector<std::string>{"copy"}, allBuiltIns).writtenKnown);
    auto reordered = allBuiltIns;
    std::reverse(reordered.begin(), reordered.end());
    EXPECT_FALSE(load(std::vector<std::string>{"copy"}, reordered).writtenKnown);
    auto extra = allBuiltIns;
    extra.push_back("openLink");
    EXPECT_EQ(load(std::vector<std::string>{"copy"}, extra).writtenKnown, DefaultsValue::strings(allBuiltIns));
}

TEST(PanelLayout, ALayoutThatIsNoStringArrayReadsAsAbsent) {
    auto defaults = std::make_shared<FakeDefaults>();
    defaults->seed("knownActions", DefaultsValue::strings(allBuiltIns));
    defaults->seed("enabledActions", DefaultsValue("copy"));
    AppSettings settings(defaults);
    EXPECT_EQ(settings.enabledActions.peek(), PopupActionID::defaultLayout());
    EXPECT_TRUE(defaults->writes.empty());
    EXPECT_EQ(defaults->values.at("enabledActions"), DefaultsValue("copy"));
}

TEST(PanelLayout, DamagedCustomActionsDropTheirEntries) {
    auto defaults = std::make_shared<FakeDefaults>();
    defaults->seed("knownActions", DefaultsValue::strings(allBuiltIns));
    defaults->seed("enabledActions", DefaultsValue::strings({"custom:" + liveID, "copy"}));
    defaults->seed("customActions", DefaultsValue::data("{"));
    AppSettings settings(defaults);
    EXPECT_EQ(settings.enabledActions.peek(), std::vector{PopupActionID::builtIn(TextAction::copy)});
    EXPECT_EQ(defaults->values.at("enabledActions"), DefaultsValue::strings({"copy"}));

    // Removing a command later leaves the layout alone until the next launch.
    auto id = *UUID::parse(liveID);
    settings.customActions.set({CustomAction{id, u"", "globe", CustomAction::Kind::openURL, u"https://x", {}}});
    settings.enabledActions.set({PopupActionID::custom(id)});
    settings.customActions.set({});
    EXPECT_EQ(settings.enabledActions.peek(), std::vector{PopupActionID::custom(id)});
    EXPECT_TRUE(AppSettings(defaults).enabledActions.peek().empty());
}
