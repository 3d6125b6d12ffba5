/*
 * Checks when a trackpad action counts as set, and how single actions and whole zone maps travel
 * to JSON and back. The two decoders differ in strictness: a bad kind, command or script rejects a
 * single action outright, while a zone map loses only the entries it can't read and keeps the
 * others.
 */
#include "Core/Foundation/Json.h"
#include "Core/Trackpad/Values/TrackpadAction.h"

#include <gtest/gtest.h>

using namespace tekstush;
using Kind = TrackpadAction::Kind;

TEST(TrackpadAction, IsSet) {
    EXPECT_FALSE(TrackpadAction{}.isSet());
    EXPECT_TRUE((TrackpadAction{Kind::app, AppCommand::cut}.isSet()));
    EXPECT_FALSE((TrackpadAction{Kind::shortcut}.isSet()));
    EXPECT_TRUE((TrackpadAction{Kind::shortcut, AppCommand::pasteLatest, HotKey{9, {8}}}.isSet()));
    EXPECT_FALSE((TrackpadAction{Kind::shell, AppCommand::pasteLatest, {}, u" \n\t"}.isSet()));
    EXPECT_TRUE((TrackpadAction{Kind::shell, AppCommand::pasteLatest, {}, u" ls "}.isSet()));
    // Whether a cycler is set depends on the zone passed in: the top centre accepts it, while the
    // bottom centre or no zone at all does not.
    EXPECT_TRUE((TrackpadAction{Kind::cycler}.isSet(TrackpadZone::topCenter)));
    EXPECT_FALSE((TrackpadAction{Kind::cycler}.isSet(TrackpadZone::bottomCenter)));
    EXPECT_FALSE((TrackpadAction{Kind::cycler}.isSet()));
}

TEST(TrackpadAction, SingleActionJson) {
    // Fills all four fields, with non-ASCII quotes in the script, so that a field lost on the way
    // would break the equality.
    TrackpadAction action{Kind::shortcut, AppCommand::showHistory, HotKey{17, {9}}, u"echo «hi»"};
    EXPECT_EQ(TrackpadAction::decode(action.encode()), action);
    // Compared as text, so key order counts. The command and the empty script are written even for
    // kind none, but a missing shortcut leaves no key.
    EXPECT_EQ(TrackpadAction{}.encode(), R"({"kind":"none","command":"pasteLatest","script":""})");

    struct Case {
        const char* json;
        std::optional<TrackpadAction> expected;
    };
    // Only kind is required. Absent or null fields take their defaults, and a malformed shortcut
    // is dropped while the action survives: "9:8" gives key 9 with modifier 8, but "9" gives no
    // shortcut. An unknown or wrongly typed command, a script that isn't a string, or a kind in
    // the wrong case fails the whole action.
    const Case cases[] = {
        {R"({"kind":"shell"})", TrackpadAction{Kind::shell}},
        {R"({"script":"x","kind":"app","command":"cut"})", TrackpadAction{Kind::app, AppCommand::cut, {}, u"x"}},
        {R"({"kind":"app","command":null,"script":null,"shortcut":null})", TrackpadAction{Kind::app}},
        {R"({"kind":"shortcut","shortcut":"9"})", TrackpadAction{Kind::shortcut}},
        {R"({"kind":"shortcut","shortcut":5})", TrackpadAction{Kind::shortcut}},
        {R"({"kind":"shortcut","shortcut":"9:8"})",
         TrackpadAction{Kind::shortcut, AppCommand::pasteLatest, HotKey{9, {8}}}},
        {R"({"kind":"app","command":"paste"})", std::nullopt},
        {R"({"kind":"app","command":1})", std::nullopt},
        {R"({"kind":"App"})", std::nullopt},
        {R"({"command":"cut"})", std::nullopt},
        {R"({"kind":"shell","script":3})", std::nullopt},
        {R"(["kind","shell"])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TrackpadAction::decode(c.json), c.expected) << c.json;
}

TEST(TrackpadAction, ZoneMapLeavesDefaultEntriesOut) {
    EXPECT_EQ(TrackpadAction::encode(TrackpadAction::defaultZoneActions()),
              R"({"topCenter":{"kind":"cycler","command":"pasteLatest","script":""}})");
    // An empty object is therefore not the same as the default map, which does write its topCenter
    // entry.
    std::map<TrackpadZone, TrackpadAction> allDefault;
    for (auto zone : trackpadZoneNames.all()) allDefault[zone] = {};
    EXPECT_EQ(TrackpadAction::encode(allDefault), "{}");

    std::map<TrackpadZone, TrackpadAction> actions{
        {TrackpadZone::topLeft, {Kind::app, AppCommand::recognizeScreenText}},
        {TrackpadZone::topRight, {}},
        {TrackpadZone::bottomLeft, {Kind::none, AppCommand::cut}},  // not the default: kept
        {TrackpadZone::bottomRight, {Kind::shell, AppCommand::pasteLatest, {}, u"date | pbcopy"}},
    };
    auto decoded = TrackpadAction::decodeZones(TrackpadAction::encode(actions));
    // The default entry was dropped in encoding, so it has to leave the expected map as well: four
    // entries become three.
    actions.erase(TrackpadZone::topRight);
    EXPECT_EQ(decoded, actions);
    EXPECT_EQ(parseJson(TrackpadAction::encode(actions))->size(), 3u);
}

TEST(TrackpadAction, ZoneMapDecodingIsLenient) {
    // An unknown kind and an unknown zone name each cost only their own entry.
    auto decoded = TrackpadAction::decodeZones(
        R"({"topCenter":{"kind":"swipe"},"middle":{"kind":"app"},"topLeft":{"kind":"app","command":"cut"}})");
    EXPECT_EQ(decoded, (std::map<TrackpadZone, TrackpadAction>{{TrackpadZone::topLeft, {Kind::app, AppCommand::cut}}}));
    // Unreadable text gives an empty map, not the default zone actions.
    for (const char* damaged : {"", "[]", "null", R"("topLeft")", "{", R"({"topLeft":3})"})
        EXPECT_TRUE(TrackpadAction::decodeZones(damaged).empty()) << damaged;
}
