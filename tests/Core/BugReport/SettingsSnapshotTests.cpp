/*
 * Checks how stored settings become the readable text that goes into a bug report.
 * SettingsSnapshot turns raw values into display strings, replaces those under personal keys with
 * a notice and an entry count, drops keys that belong to the system, and finally joins the rest
 * into sorted lines. The set of personal keys is passed in by the caller, and the tests take it
 * from AppSettings.
 */
#include "Core/BugReport/SettingsSnapshot.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

const std::set<std::string> personal = AppSettings::personalKeys();

// Sends a single pair through make(). A key that was dropped comes back as "(absent)", so a wrong
// omission shows up as a failed comparison instead of a read past the end of the map.
std::u16string shown(const DefaultsValue& value, const std::string& key = "someKey") {
    const auto snapshot = SettingsSnapshot::make({{key, value}}, personal);
    const auto found = snapshot.find(key);
    return found == snapshot.end() ? u"(absent)" : found->second;
}

// A Boolean stays a word and does not turn into 1, and a whole double loses its fraction. Data
// holding a JSON object is shown byte for byte, with its spacing and key order, while other data,
// a JSON scalar included, is given only by its size. Dictionaries are written in key order: b and
// a come out as a, b.
TEST(SettingsSnapshot, DisplayForms) {
    struct Case {
        const char* name;
        DefaultsValue value;
        std::u16string text;
    } cases[] = {
        {"true", true, u"true"},
        {"false", false, u"false"},
        {"integer 1", 1, u"1"},
        {"double", 0.2, u"0.2"},
        {"whole double", 26.0, u"26"},
        {"text, unquoted", "ru", u"ru"},
        {"JSON data, as stored", DefaultsValue::data(R"({"b" : [1,2],  "a":1})"), uR"({"b" : [1,2],  "a":1})"},
        {"archived object",
         DefaultsValue::data(std::string("bplist00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 20)), u"20 байт"},
        {"JSON scalar data", DefaultsValue::data("\"text\""), u"6 байт"},
        {"empty array", DefaultsValue::Array{}, u"[]"},
        {"empty dictionary", DefaultsValue::Dictionary{}, u"{}"},
        {"nested", DefaultsValue::Dictionary{{"b", DefaultsValue::strings({"x", "y"})}, {"a", 1}},
         u"{a: 1, b: [x, y]}"},
        // Inside a value no key is private, whatever its name.
        {"nested private name", DefaultsValue::Dictionary{{"cannedTexts", "a"}}, u"{cannedTexts: a}"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.value), c.text) << c.name;
}

// Only top-level entries are counted, in native containers and in JSON data alike: the object with
// x and y gives 2, whatever its values hold. Scalars and data that does not parse have nothing to
// count and give the bare notice, so no part of the value leaks through.
TEST(SettingsSnapshot, PrivateValuesAreOnlyCounted) {
    struct Case {
        const char* key;
        DefaultsValue value;
        std::u16string text;
    } cases[] = {
        {"suggestionsBlockedWords", DefaultsValue::strings({"раз", "два", "три"}), u"скрыто, записей: 3"},
        {"cannedTexts", DefaultsValue::data(R"([{"a":1},{"a":2},{"a":3},{"a":4},{"a":5}])"), u"скрыто, записей: 5"},
        {"customActions", DefaultsValue::data(R"({"x": "секрет", "y": 2})"), u"скрыто, записей: 2"},
        {"textReplacements", DefaultsValue::data("not json"), u"скрыто"},
        {"suggestionPhrases", DefaultsValue::data("\"секрет\""), u"скрыто"},
        {"layoutSwitchIgnoredWords", "секрет", u"скрыто"},
        {"autocorrectIgnoredWords", 3, u"скрыто"},
        {"trackpadCornerActions", DefaultsValue::Dictionary{{"a", 1}}, u"скрыто, записей: 1"},
        {"threeFingerClickAction", DefaultsValue::data(R"({"kind":"paste"})"), u"скрыто, записей: 1"},
        {"ignoreRules", DefaultsValue::Array{"a", "b"}, u"скрыто, записей: 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.value, c.key), c.text) << c.key;
    // Ties the table to the real key set: a personal key added to AppSettings fails here until it
    // gets a row above.
    EXPECT_EQ(personal.size(), std::size(cases));
}

// The match on system names respects case, so "nsLike" stays although "NSWindow Frame main" goes.
TEST(SettingsSnapshot, SystemKeysAreLeftOut) {
    const auto snapshot = SettingsSnapshot::make({{"NSWindow Frame main", "0 0 10 10"},
                                                  {"NSNavLastRootDirectory", "~"},
                                                  {"AppleLanguages", DefaultsValue::strings({"ru"})},
                                                  {"com.apple.something", true},
                                                  {"window frame", "x"},
                                                  {"historyLimit", 500},
                                                  {"nsLike", true}},
                                                 personal);
    EXPECT_EQ(snapshot, (SettingsSnapshotMap{{"historyLimit", u"500"}, {"nsLike", u"true"}}));
}

TEST(SettingsSnapshot, CurrentHoldsOnlyStoredValues) {
    FakeDefaults defaults;
    // Nothing is stored yet, so the result is empty: settings left untouched by the user do not
    // appear.
    EXPECT_TRUE(SettingsSnapshot::current(defaults, personal).empty());
    defaults.seed("historyLimit", 500);
    defaults.seed("cannedTexts", DefaultsValue::data("[1,2]"));
    // Every address the user typed in the preferences.
    for (const char* key : {"searchURLTemplate", "updateFeedURL", "bugReportURL", "languageModelURL"})
        defaults.seed(key, "https://private.example/?token=secret&q={query}");
    // The address keys are joined to the personal ones for this call. Their values are plain
    // strings, so the notice has no count, and neither the host nor the token in the query reaches
    // the report.
    auto keys = personal;
    keys.insert(SettingsSnapshot::typedAddressKeys.begin(), SettingsSnapshot::typedAddressKeys.end());
    EXPECT_EQ(SettingsSnapshot::current(defaults, keys), (SettingsSnapshotMap{{"cannedTexts", u"скрыто, записей: 2"},
                                                                              {"historyLimit", u"500"},
                                                                              {"searchURLTemplate", u"скрыто"},
                                                                              {"updateFeedURL", u"скрыто"},
                                                                              {"bugReportURL", u"скрыто"},
                                                                              {"languageModelURL", u"скрыто"}}));
}

// Upper case sorts before lower case, so "A" (65) precedes "a" (97) and "b" (98). Line breaks
// stand only between lines, so there is none at the end.
TEST(SettingsSnapshot, LinesAreSortedByCodePoint) {
    EXPECT_EQ(SettingsSnapshot::lines({{"b", u"2"}, {"A", u"1"}, {"a", u"x"}}), u"A = 1\na = x\nb = 2");
    EXPECT_EQ(SettingsSnapshot::lines({}), u"");
}

}  // namespace
}  // namespace tekstush
