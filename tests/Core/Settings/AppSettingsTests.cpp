/*
 * Checks how typed settings map onto a key-value store: what an empty store yields, what raw form
 * an assigned value takes, and how odd stored values are read. Tests either seed raw values,
 * launch an AppSettings and peek at its properties, or assign properties and inspect the raw
 * values. Launching again on the same Store plays the part of a restart, so state passes between
 * launches through the store. Bad input is treated by kind: booleans and numbers convert, texts
 * and lists of the wrong type give way to defaults, and trackpad sizes are clamped on reading but
 * not on assignment.
 */
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Settings/SettingsGates.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

using tekstush::testing::Store;

// The modifier part is fixed at raw 3, which the default hot keys below share, so just the key
// code varies. HotKey{9, {3}} is stored as "9:3": key code, colon, modifiers.
HotKey controlOption(std::uint32_t keyCode) {
    return HotKey{keyCode, {3}};
}

}  // namespace

TEST(AppSettings, EmptyStoreGivesTheDefaultsAndWritesOnlyKnownActions) {
    auto defaults = std::make_shared<FakeDefaults>();
    AppSettings s(defaults);
    // Construction records the known actions and leaves the other defaults unwritten. A missing
    // key can therefore still be told from a chosen value, and reading it falls back to the
    // default.
    EXPECT_EQ(defaults->keys(), std::vector<std::string>{"knownActions"});

    EXPECT_TRUE(s.isEnabled.peek());
    EXPECT_TRUE(s.copyOnDragSelection.peek());
    EXPECT_TRUE(s.copyOnDoubleClick.peek());
    EXPECT_FALSE(s.autoCopyToSystemClipboard.peek());
    EXPECT_TRUE(s.markAsTransient.peek());
    EXPECT_EQ(s.pasteHotKey.peek(), controlOption(9));
    EXPECT_EQ(s.cyclerHotKey.peek(), controlOption(8));
    EXPECT_EQ(s.cyclerLimit.peek(), 20);
    EXPECT_EQ(s.historyHotKey.peek(), controlOption(4));
    EXPECT_TRUE(s.screenTextEnabled.peek());
    EXPECT_EQ(s.screenTextHotKey.peek(), controlOption(17));
    EXPECT_TRUE(s.trackpadEnabled.peek());
    EXPECT_EQ(s.threeFingerClickAction.peek(), TrackpadAction{});
    // The default map has a single entry, topCenter with the pasteLatest cycler; StoredForms
    // spells out its JSON.
    EXPECT_EQ(s.trackpadZoneActions.peek(), TrackpadAction::defaultZoneActions());
    EXPECT_EQ(s.trackpadCornerSize.peek(), 15);
    EXPECT_EQ(s.trackpadEdgeZoneWidth.peek(), 30);
    EXPECT_EQ(s.trackpadEdgeZoneHeight.peek(), 10);
    EXPECT_EQ(s.trackpadCyclerRowStep.peek(), 5);
    EXPECT_EQ(s.trackpadCyclerSourceStep.peek(), 10);
    EXPECT_FALSE(s.middleClickPaste.peek());
    EXPECT_TRUE(s.forgetDeletedSelection.peek());
    EXPECT_TRUE(s.recordSystemClipboard.peek());
    EXPECT_EQ(s.historyLimit.peek(), 200);
    EXPECT_EQ(s.historyRetentionDays.peek(), 30);
    // Vectors are compared, so the order of the presets is part of the default as well as their
    // choice.
    EXPECT_EQ(s.ignoredContentPresets.peek(),
              (std::vector{SensitiveContentPreset::apiTokens, SensitiveContentPreset::privateKeys,
                           SensitiveContentPreset::cardNumbers}));

    EXPECT_TRUE(s.showPopup.peek());
    EXPECT_EQ(s.popupIconSize.peek(), 26);
    EXPECT_EQ(s.popupExpansionDuration.peek(), 0.2);
    EXPECT_EQ(s.popupAutoHideDelay.peek(), 4);
    EXPECT_EQ(s.popupAnimationDuration.peek(), 0.2);
    EXPECT_TRUE(s.popupExcludedBundleIDs.peek().empty());
    EXPECT_TRUE(s.customActions.peek().empty());
    EXPECT_EQ(s.enabledActions.peek(), PopupActionID::defaultLayout());
    // The template is UTF-16 text, converted here so it can be searched and printed on failure.
    // The scheme, the path and the {query} placeholder are pinned; the host is left open.
    auto search = utf8(s.searchURLTemplate.peek());
    EXPECT_TRUE(search.starts_with("https://")) << search;
    EXPECT_NE(search.find("/search?q={query}"), std::string::npos) << search;
    EXPECT_EQ(s.translateTargetLanguage.peek(), "ru");
    EXPECT_TRUE(s.typographyDisabledGroups.peek().empty());
    EXPECT_TRUE(s.typographyRestoresYo.peek());
}

// The assigned values differ from the defaults, so a property that was not stored, or not read
// back, shows up as its default. A new property needs a non-default value in both halves to get
// the same protection.
TEST(AppSettings, EveryPreferenceRoundTrips) {
    Store store;
    // The parse result is dereferenced without a check, so the literal has to stay a valid UUID.
    const auto id = *UUID::parse("11111111-2222-4333-8444-555555555555");
    const CustomAction command{
        id, u"Сжать", "terminal", CustomAction::Kind::shellScript, u"tr -s ' '", CustomAction::Output::panel};
    // Carries a command beside the hot key, so both have to pass through the stored form even
    // though the kind is shortcut.
    const TrackpadAction shortcut{TrackpadAction::Kind::shortcut, AppCommand::cut, HotKey{17, {12}}, u""};
    // Leaves out topCenter, the zone used by the default map. The comparison after the relaunch
    // fails if reading merges defaults into a stored map.
    const std::map<TrackpadZone, TrackpadAction> zones{
        {TrackpadZone::bottomRight, {TrackpadAction::Kind::app, AppCommand::showHistory}}};
    // The custom entry has the same id as the command stored in customActions, so the layout
    // refers to an action that exists. The separator reuses that UUID, which means the two entries
    // differ by kind alone and the stored form must keep the kind.
    const std::vector<PopupActionID> layout{PopupActionID::custom(id), PopupActionID::builtIn(TextAction::more),
                                            PopupActionID::separator(id)};
    {
        // This instance goes out of scope before the relaunch below, so the second one has to get
        // its values from the store.
        auto s = store.launch();
        s->isEnabled.set(false);
        s->copyOnDragSelection.set(false);
        s->copyOnDoubleClick.set(false);
        s->autoCopyToSystemClipboard.set(true);
        s->markAsTransient.set(false);
        s->pasteHotKey.set(HotKey{9, {8}});
        // The default here is a real hot key, so this shows that "no hot key" is stored as a
        // choice and does not turn back into the default.
        s->cyclerHotKey.set(std::nullopt);
        s->cyclerLimit.set(7);
        s->historyHotKey.set(HotKey{4, {10}});
        s->screenTextEnabled.set(false);
        s->screenTextHotKey.set(HotKey{96, {0}});
        s->trackpadEnabled.set(false);
        s->threeFingerClickAction.set(shortcut);
        s->trackpadZoneActions.set(zones);
        // The five trackpad numbers lie inside the ranges applied on reading (9 within 8 to 15, 11
        // within 10 to 70, 4 within 3 to 10, 7 within 3 to 8, 19 within 8 to 20). A value outside
        // its range would come back changed and break the round trip.
        s->trackpadCornerSize.set(9);
        s->trackpadEdgeZoneWidth.set(11);
        s->trackpadEdgeZoneHeight.set(4);
        s->trackpadCyclerRowStep.set(7);
        s->trackpadCyclerSourceStep.set(19);
        s->middleClickPaste.set(true);
        s->forgetDeletedSelection.set(false);
        s->recordSystemClipboard.set(false);
        // Zero has to survive as a stored value; treating it as missing would bring back 200 here
        // and 30 for the retention days.
        s->historyLimit.set(0);
        s->historyRetentionDays.set(0);
        s->ignoredContentPresets.set({SensitiveContentPreset::cardNumbers});
        s->showPopup.set(false);
        s->popupIconSize.set(60);
        s->popupExpansionDuration.set(0.5);
        s->popupAutoHideDelay.set(0);
        s->popupAnimationDuration.set(1.25);
        // The repeated entry is deliberate input: the list comes back with its order and
        // duplicates intact.
        s->popupExcludedBundleIDs.set({"org.keepassxc.KeePassXC", "firefox", "firefox"});
        s->customActions.set({command});
        s->enabledActions.set(layout);
        s->searchURLTemplate.set(u"");
        s->translateTargetLanguage.set("");
        s->typographyDisabledGroups.set({TypographyGroup::typo, TypographyGroup::nbsp});
        s->typographyRestoresYo.set(false);
    }
    auto s = store.launch();
    // The write log is empty although the assignments above went through this store, so it starts
    // afresh for a launch and would show a write made while loading.
    EXPECT_TRUE(store.defaults->writes.empty());  // the layout read back unchanged is not written again
    EXPECT_FALSE(s->isEnabled.peek());
    EXPECT_FALSE(s->copyOnDragSelection.peek());
    EXPECT_FALSE(s->copyOnDoubleClick.peek());
    EXPECT_TRUE(s->autoCopyToSystemClipboard.peek());
    EXPECT_FALSE(s->markAsTransient.peek());
    EXPECT_EQ(s->pasteHotKey.peek(), (HotKey{9, {8}}));
    EXPECT_EQ(s->cyclerHotKey.peek(), std::nullopt);
    EXPECT_EQ(s->cyclerLimit.peek(), 7);
    EXPECT_EQ(s->historyHotKey.peek(), (HotKey{4, {10}}));
    EXPECT_FALSE(s->screenTextEnabled.peek());
    EXPECT_EQ(s->screenTextHotKey.peek(), (HotKey{96, {0}}));
    EXPECT_FALSE(s->trackpadEnabled.peek());
    EXPECT_EQ(s->threeFingerClickAction.peek(), shortcut);
    EXPECT_EQ(s->trackpadZoneActions.peek(), zones);
    EXPECT_EQ(s->trackpadCornerSize.peek(), 9);
    EXPECT_EQ(s->trackpadEdgeZoneWidth.peek(), 11);
    EXPECT_EQ(s->trackpadEdgeZoneHeight.peek(), 4);
    EXPECT_EQ(s->trackpadCyclerRowStep.peek(), 7);
    EXPECT_EQ(s->trackpadCyclerSourceStep.peek(), 19);
    EXPECT_TRUE(s->middleClickPaste.peek());
    EXPECT_FALSE(s->forgetDeletedSelection.peek());
    EXPECT_FALSE(s->recordSystemClipboard.peek());
    EXPECT_EQ(s->historyLimit.peek(), 0);
    EXPECT_EQ(s->historyRetentionDays.peek(), 0);
    EXPECT_EQ(s->ignoredContentPresets.peek(), std::vector{SensitiveContentPreset::cardNumbers});
    EXPECT_FALSE(s->showPopup.peek());
    EXPECT_EQ(s->popupIconSize.peek(), 60);
    EXPECT_EQ(s->popupExpansionDuration.peek(), 0.5);
    EXPECT_EQ(s->popupAutoHideDelay.peek(), 0);
    EXPECT_EQ(s->popupAnimationDuration.peek(), 1.25);
    EXPECT_EQ(s->popupExcludedBundleIDs.peek(),
              (std::vector<std::string>{"org.keepassxc.KeePassXC", "firefox", "firefox"}));
    EXPECT_EQ(s->customActions.peek(), std::vector{command});
    EXPECT_EQ(s->enabledActions.peek(), layout);
    EXPECT_EQ(s->searchURLTemplate.peek(), u"");
    EXPECT_EQ(s->translateTargetLanguage.peek(), "");
    EXPECT_EQ(s->typographyDisabledGroups.peek(), (std::vector{TypographyGroup::typo, TypographyGroup::nbsp}));
    EXPECT_FALSE(s->typographyRestoresYo.peek());
}

TEST(AppSettings, StoredForms) {
    Store store;
    auto s = store.launch();
    // A reference to the live map, so each lookup below sees the result of the assignment just
    // before it.
    auto& values = store.defaults->values;
    // Removing the key instead would make the next launch read the default hot key again.
    s->pasteHotKey.set(std::nullopt);
    EXPECT_EQ(values.at("pasteHotKey"), DefaultsValue("")) << "a cleared hot key is the empty string, not removed";
    s->cyclerHotKey.set(HotKey{9, {3}});
    EXPECT_EQ(values.at("cyclerHotKey"), DefaultsValue("9:3"));
    s->historyLimit.set(500);
    EXPECT_EQ(values.at("historyLimit"), DefaultsValue(500));
    s->popupIconSize.set(30);
    // The icon size is a real number, so 30 is expected as 30.0, unlike the integer limit above.
    EXPECT_EQ(values.at("popupIconSize"), DefaultsValue(30.0));
    s->trackpadZoneActions.set(TrackpadAction::defaultZoneActions());
    // The property trackpadZoneActions lives under the key trackpadCornerActions, as JSON held in
    // a data value. The comparison is on the text, so field order matters. Assigning the default
    // map stores it too, although an untouched default is not written.
    EXPECT_EQ(values.at("trackpadCornerActions"),
              DefaultsValue::data(R"({"topCenter":{"kind":"cycler","command":"pasteLatest","script":""}})"));
    EXPECT_FALSE(values.contains("trackpadZoneActions"));
    s->ignoredContentPresets.set({});
    EXPECT_EQ(values.at("ignoredContentPresets"), DefaultsValue(DefaultsValue::Array{}));
    s->typographyDisabledGroups.set({TypographyGroup::money});
    EXPECT_EQ(values.at("typographyDisabledGroups"), DefaultsValue::strings({"money"}));
    s->enabledActions.set(
        {PopupActionID::builtIn(TextAction::copy), PopupActionID::separator(PopupActionID::defaultSeparatorID())});
    // Built-in actions are stored by bare name, while a separator takes the prefix "separator:"
    // and its UUID in upper case.
    EXPECT_EQ(values.at("enabledActions"),
              DefaultsValue::strings({"copy", "separator:5E9A2A7C-0000-4000-8000-000000000001"}));
    // Setters never clamp.
    s->trackpadCornerSize.set(40);
    // The store and the running instance both keep 40; a later launch would read it as 15, the
    // upper bound of this size.
    EXPECT_EQ(values.at("trackpadCornerSize"), DefaultsValue(40));
    EXPECT_EQ(s->trackpadCornerSize.peek(), 40);
}

// Separates the two effects of an assignment: the store is written even when the value is equal,
// while observers hear about real changes.
TEST(AppSettings, AssignmentWritesAlwaysAndNotifiesOnChange) {
    Store store;
    auto s = store.launch();
    int changes = 0;
    // Reading with get inside the tracked block is what registers the two properties. A
    // registration serves for one change, so arm has to be called again after a notification. If
    // old ones lived on, the second change below would fire twice and the count would be 3, not 2.
    auto arm = [&] {
        withObservationTracking(
            [&] {
                s->isEnabled.get();
                s->trackpadZoneActions.get();
            },
            [&] { ++changes; });
    };
    arm();
    // Both assignments repeat the current defaults, so the write log grows by two keys while the
    // count stays at 0.
    s->isEnabled.set(true);
    s->trackpadZoneActions.set(TrackpadAction::defaultZoneActions());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store.defaults->writes, (std::vector<std::string>{"isEnabled", "trackpadCornerActions"}));
    s->isEnabled.set(false);
    EXPECT_EQ(changes, 1);
    arm();
    // Edits the current map in place, adding topLeft beside the default topCenter entry; the map
    // now differs, so observers are told.
    s->trackpadZoneActions.modify([](auto& zones) { zones[TrackpadZone::topLeft] = {TrackpadAction::Kind::app}; });
    EXPECT_EQ(changes, 2);
    // An unobserved preference changes without telling the observers of others.
    arm();
    // The limit really changes, from 200 to 1, so the unchanged count comes from the property not
    // being observed and not from an equal value.
    s->historyLimit.set(1);
    EXPECT_EQ(changes, 2);
    // Setting one property writes no other key.
    EXPECT_EQ(store.defaults->writes.back(), "historyLimit");
}

// Three outcomes are kept apart: a missing key or a value that is not text gives the default, text
// that does not parse gives no hot key, and "11:8" gives key code 11 with modifiers 8.
TEST(AppSettings, HotKeysFromStoredText) {
    struct Case {
        // Empty means the key is not seeded at all, which differs from seeding a text without a
        // hot key in it.
        std::optional<DefaultsValue> stored;
        std::optional<HotKey> expected;
    };
    const Case cases[] = {
        {std::nullopt, controlOption(9)},
        {DefaultsValue(""), std::nullopt},
        {DefaultsValue("9"), std::nullopt},
        {DefaultsValue("9:x"), std::nullopt},
        {DefaultsValue("9:-1"), std::nullopt},
        {DefaultsValue("11:8"), HotKey{11, {8}}},
        {DefaultsValue(9), controlOption(9)},  // not a text: absent
        {DefaultsValue(DefaultsValue::Array{}), controlOption(9)},
    };
    for (const auto& c : cases) {
        Store store;
        if (c.stored) store.defaults->seed("pasteHotKey", *c.stored);
        EXPECT_EQ(store.launch()->pasteHotKey.peek(), c.expected);
    }
    // Cleared, then relaunched: no hot key, not the default.
    Store store;
    // Assignment and reading use two separate launches, so the cleared state has to come through
    // the store.
    store.launch()->pasteHotKey.set(std::nullopt);
    EXPECT_EQ(store.launch()->pasteHotKey.peek(), std::nullopt);
}

TEST(AppSettings, TrackpadSizesAreClampedWhenRead) {
    struct Case {
        const char* key;
        // Stored numbers are 64-bit while the properties are read as int, which is why the table
        // includes the 64-bit extremes.
        std::int64_t stored;
        int expected;
    };
    // The rows cover values below, above and on the bounds. INT64_MAX must give 15, so the clamp
    // has to come before narrowing to int: narrowed first, it would typically become -1 and end up
    // as 8.
    const Case cases[] = {
        {"trackpadCornerSize", 40, 15},        {"trackpadCornerSize", 7, 8},
        {"trackpadCornerSize", 8, 8},          {"trackpadEdgeZoneWidth", 5, 10},
        {"trackpadEdgeZoneWidth", 100, 70},    {"trackpadEdgeZoneWidth", 70, 70},
        {"trackpadEdgeZoneHeight", 0, 3},      {"trackpadEdgeZoneHeight", 11, 10},
        {"trackpadCyclerRowStep", -5, 3},      {"trackpadCyclerRowStep", 9, 8},
        {"trackpadCyclerSourceStep", 7, 8},    {"trackpadCyclerSourceStep", 21, 20},
        {"trackpadCornerSize", INT64_MAX, 15}, {"trackpadCornerSize", INT64_MIN, 8},
    };
    for (const auto& c : cases) {
        Store store;
        store.defaults->seed(c.key, DefaultsValue(c.stored));
        auto s = store.launch();
        // Maps stored key names to the properties that read them, so a table row can pick its
        // property by key. A new clamped size needs an entry here, or at() throws.
        const std::map<std::string, int> read{
            {"trackpadCornerSize", s->trackpadCornerSize.peek()},
            {"trackpadEdgeZoneWidth", s->trackpadEdgeZoneWidth.peek()},
            {"trackpadEdgeZoneHeight", s->trackpadEdgeZoneHeight.peek()},
            {"trackpadCyclerRowStep", s->trackpadCyclerRowStep.peek()},
            {"trackpadCyclerSourceStep", s->trackpadCyclerSourceStep.peek()},
        };
        EXPECT_EQ(read.at(c.key), c.expected) << c.key << " " << c.stored;
        // The stored value stays until the property is assigned.
        EXPECT_EQ(store.defaults->values.at(c.key), DefaultsValue(c.stored));
    }
    // The limits that are offered are not clamps.
    Store store;
    // Both numbers are returned exactly as stored, negative ones included, so code that uses these
    // limits cannot count on a positive value.
    store.defaults->seed("historyLimit", DefaultsValue(7));
    store.defaults->seed("cyclerLimit", DefaultsValue(-3));
    auto s = store.launch();
    EXPECT_EQ(s->historyLimit.peek(), 7);
    EXPECT_EQ(s->cyclerLimit.peek(), -3);
}

TEST(AppSettings, EnumerationListsDropUnknownNames) {
    Store store;
    store.defaults->seed("ignoredContentPresets", DefaultsValue::strings({"cardNumbers", "passwords"}));
    // Names match by exact case, so "Dash" is dropped along with "quotes", while the two "dash"
    // entries both stay: unknown names are filtered out, duplicates are not.
    store.defaults->seed("typographyDisabledGroups", DefaultsValue::strings({"dash", "Dash", "quotes", "dash"}));
    auto s = store.launch();
    EXPECT_EQ(s->ignoredContentPresets.peek(), std::vector{SensitiveContentPreset::cardNumbers});
    EXPECT_EQ(s->typographyDisabledGroups.peek(), (std::vector{TypographyGroup::dash, TypographyGroup::dash}));

    // A stored empty list is no presets, not the default, across launches.
    store.launch()->ignoredContentPresets.set({});
    // The default has three presets, so an empty result proves that the stored empty list was
    // honoured.
    EXPECT_TRUE(store.launch()->ignoredContentPresets.peek().empty());
}

// A value that is present but of the wrong type follows one of two paths. Booleans and numbers are
// converted, with 0 or false when nothing can be made of them; texts, lists and structured data
// are treated as absent and take the default.
TEST(AppSettings, WrongTypedValues) {
    Store store;
    auto& d = *store.defaults;
    d.seed("isEnabled", DefaultsValue("NO"));
    d.seed("copyOnDragSelection", DefaultsValue(0));
    d.seed("autoCopyToSystemClipboard", DefaultsValue("YES"));
    d.seed("middleClickPaste", DefaultsValue(2.5));
    d.seed("markAsTransient", DefaultsValue::data("1"));  // converts to false, not the default
    // Text yields its leading number, here 42. The next two rows show a fraction cut to 99 and
    // true counted as 1.
    d.seed("cyclerLimit", DefaultsValue("42 items"));
    d.seed("historyLimit", DefaultsValue(99.9));
    d.seed("historyRetentionDays", DefaultsValue(true));
    d.seed("trackpadCornerSize", DefaultsValue("many"));  // 0, then clamped
    d.seed("popupIconSize", DefaultsValue("31.5"));
    // A list has no numeric reading, so the delay becomes 0 and not the default 4; the default is
    // for a missing key.
    d.seed("popupAutoHideDelay", DefaultsValue(DefaultsValue::Array{}));
    d.seed("searchURLTemplate", DefaultsValue(5));
    d.seed("translateTargetLanguage", DefaultsValue::strings({"en"}));
    d.seed("popupExcludedBundleIDs", DefaultsValue("firefox"));
    // One element that is not text makes the whole list unreadable, so the three default presets
    // return. An unknown name in a proper list of texts would merely be dropped.
    d.seed("ignoredContentPresets", DefaultsValue(DefaultsValue::Array{DefaultsValue("apiTokens"), DefaultsValue(1)}));
    // The JSON itself is well formed, but zone actions are read from data values, so the default
    // map applies.
    d.seed("trackpadCornerActions", DefaultsValue(R"({"topLeft":{"kind":"app"}})"));  // text, not data
    d.seed("threeFingerClickAction", DefaultsValue::data("garbage"));
    d.seed("customActions", DefaultsValue::data("not json"));
    d.seed("typographyDisabledGroups", DefaultsValue(DefaultsValue::Dictionary{{"dash", DefaultsValue(true)}}));
    auto s = store.launch();
    EXPECT_FALSE(s->isEnabled.peek());
    EXPECT_FALSE(s->copyOnDragSelection.peek());
    EXPECT_TRUE(s->autoCopyToSystemClipboard.peek());
    EXPECT_TRUE(s->middleClickPaste.peek());
    EXPECT_FALSE(s->markAsTransient.peek());
    EXPECT_EQ(s->cyclerLimit.peek(), 42);
    EXPECT_EQ(s->historyLimit.peek(), 99);
    EXPECT_EQ(s->historyRetentionDays.peek(), 1);
    EXPECT_EQ(s->trackpadCornerSize.peek(), 8);
    EXPECT_EQ(s->popupIconSize.peek(), 31.5);
    EXPECT_EQ(s->popupAutoHideDelay.peek(), 0);
    EXPECT_EQ(utf8(s->searchURLTemplate.peek()).find("https://"), 0u);
    EXPECT_EQ(s->translateTargetLanguage.peek(), "ru");
    // A lone text is not taken as a list of one element.
    EXPECT_TRUE(s->popupExcludedBundleIDs.peek().empty());
    EXPECT_EQ(s->ignoredContentPresets.peek().size(), 3u);
    EXPECT_EQ(s->trackpadZoneActions.peek(), TrackpadAction::defaultZoneActions());
    EXPECT_EQ(s->threeFingerClickAction.peek(), TrackpadAction{});
    EXPECT_TRUE(s->customActions.peek().empty());
    EXPECT_TRUE(s->typographyDisabledGroups.peek().empty());
}

TEST(AppSettings, DamagedStructuredValues) {
    Store store;
    // The unknown zone "middle" is skipped without spoiling its neighbour, and topLeft is read
    // although its "script" field is missing. The default topCenter entry is not added to the
    // stored map.
    store.defaults->seed("trackpadCornerActions",
                         DefaultsValue::data(R"({"middle":{"kind":"app"},"topLeft":{"kind":"app","command":"cut"}})"));
    EXPECT_EQ(store.launch()->trackpadZoneActions.peek(),
              (std::map<TrackpadZone, TrackpadAction>{
                  {TrackpadZone::topLeft, {TrackpadAction::Kind::app, AppCommand::cut}}}));
    // Damaged zone data is no zone actions, not the default map.
    store.defaults->seed("trackpadCornerActions", DefaultsValue::data(""));
    EXPECT_TRUE(store.launch()->trackpadZoneActions.peek().empty());
    // A partial object is enough: fields left out of the JSON keep the values of a
    // default-constructed action.
    store.defaults->seed("threeFingerClickAction", DefaultsValue::data(R"({"kind":"app","command":"convertLayout"})"));
    EXPECT_EQ(store.launch()->threeFingerClickAction.peek(),
              (TrackpadAction{TrackpadAction::Kind::app, AppCommand::convertLayout}));
}
