#include "Core/AutoPairs/AutoPairSettings.h"
#include "Core/Autocorrect/AutocorrectSettings.h"
#include "Core/LayoutSwitch/LayoutSwitchSettings.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/SuggestionSettings.h"
#include "Core/Trackpad/TrackpadSettings.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

const UUID first = *UUID::parse("11111111-2222-4333-8444-555555555555");
const UUID second = *UUID::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
const UUID third = *UUID::parse("00000000-0000-4000-8000-00000000000C");

struct Queries : testing::Test {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings s{defaults};
};

using Gate = bool (*)(const AppSettings&, const std::optional<std::string>&);

struct GateCase {
    std::optional<std::string> bundleID;
    bool expected;
};

void expectGate(const AppSettings& s, Gate gate, std::initializer_list<GateCase> cases, const char* what) {
    for (const auto& c : cases)
        EXPECT_EQ(gate(s, c.bundleID), c.expected) << what << " " << c.bundleID.value_or("(none)");
}

const std::optional<std::string> none;

}  // namespace

TEST_F(Queries, GatesWithEmptyDefaults) {
    expectGate(s, &correctsLayout,
               {{none, true},
                {"com.apple.TextEdit", true},
                {"org.gnome.TextEditor", true},
                {"com.apple.Terminal", false},
                {"org.gnome.Terminal", false},
                {"org.kde.konsole", false},
                {"com.apple.terminal", true},  // the list is compared exactly
                {"com.1password.1password", false},
                {"org.keepassxc.KeePassXC", false},
                {"com.microsoft.VSCode", true}},
               "layout");
    for (Gate gate : {&autocorrects, &autoPairs, &suggests})
        expectGate(s, gate, {{none, false}, {"com.apple.TextEdit", false}, {"org.gnome.TextEditor", false}}, "off");
}

TEST_F(Queries, LayoutAndAutocorrectionHaveNoCodeEditorTest) {
    s.autocorrectEnabled.set(true);
    for (Gate gate : {&correctsLayout, &autocorrects})
        expectGate(s, gate,
                   {{none, true},
                    {"com.microsoft.VSCode", true},
                    {"com.jetbrains.pycharm", true},
                    {"dev.warp.Warp-Stable", false},
                    {"kitty", false},
                    {"Alacritty", false},
                    {"com.bitwarden.desktop", false},
                    {"bitwarden", false}},
                   "layout/autocorrect");
    s.autocorrectExcludedBundleIDs.set({"firefox"});
    s.excludedBundleIDs.set({});
    expectGate(s, &autocorrects,
               {{"firefox", false}, {"Firefox", true}, {"kitty", true}, {"bitwarden", true}}, "own list");
    s.layoutSwitchEnabled.set(false);
    expectGate(s, &correctsLayout, {{none, false}, {"firefox", false}}, "layout off");
}

TEST_F(Queries, Suggestions) {
    s.suggestionsEnabled.set(true);
    expectGate(s, &suggests,
               {{none, true},
                {"org.gnome.TextEditor", true},
                {"com.jetbrains.intellij", false},
                {"com.jetbrains.", false},
                {"jetbrains-idea", false},
                {"com.apple.dt.Xcode", false},  // the code-editor test ignores case
                {"COM.SUBLIMETEXT.4", false},
                {"code", false},
                {"org.kde.kate", false},
                {"org.gnome.Terminal", false},
                {"com.apple.keychainaccess", false}},
               "suggestions");
    s.suggestionsSkipsCodeApps.set(false);
    s.suggestionsExcludedBundleIDs.set({});
    expectGate(s, &suggests,
               {{"com.apple.dt.Xcode", true},
                {"code", true},
                {"org.gnome.Terminal", true},
                {"com.apple.keychainaccess", false},  // the program-wide list still holds
                {"org.keepassxc.KeePassXC", false}},
               "no code test");
}

TEST_F(Queries, AutoPairs) {
    s.autoPairsEnabled.set(true);
    expectGate(s, &autoPairs,
               {{none, true},
                {"org.gnome.TextEditor", true},
                {"com.apple.Terminal", false},  // a code application, not an excluded one
                {"org.gnome.Terminal", false},
                {"com.microsoft.VSCode", false},
                {"com.1password.1password", false}},
               "pairs");
    s.autoPairsSkipsCodeApps.set(false);
    s.autoPairsExcludedBundleIDs.set({"firefox"});
    expectGate(s, &autoPairs,
               {{"com.apple.Terminal", true}, {"com.microsoft.VSCode", true}, {"firefox", false}, {"Firefox", true}},
               "no code test");

    // Nothing to pair: no groups and no code fence.
    s.autoPairGroups.set({});
    s.autoPairsCodeFence.set(false);
    expectGate(s, &autoPairs, {{none, false}, {"org.gnome.TextEditor", false}}, "nothing");
    EXPECT_TRUE(autoPairOpeners(s).empty());
    s.autoPairsCodeFence.set(true);
    expectGate(s, &autoPairs, {{none, true}}, "fence");
    EXPECT_EQ(autoPairOpeners(s), std::set<char16_t>{u'`'});
}

TEST_F(Queries, PairOpeners) {
    EXPECT_EQ(autoPairOpeners(s), (std::set<char16_t>{u'(', u'[', u'{', u'"', u'«', u'„', u'“', u'‘', u'\'', u'`'}));
    s.autoPairGroups.set({AutoPairGroup::brackets});
    EXPECT_EQ(autoPairOpeners(s), (std::set<char16_t>{u'(', u'[', u'{', u'`'}));
    s.autoPairsCodeFence.set(false);
    EXPECT_EQ(autoPairOpeners(s), (std::set<char16_t>{u'(', u'[', u'{'}));
}

TEST_F(Queries, GatesAreToldOnlyOfWhatTheyRead) {
    s.layoutSwitchEnabled.set(false);
    int changes = 0;
    withObservationTracking([&] { correctsLayout(s, "kitty"); }, [&] { ++changes; });
    s.excludedBundleIDs.set({});
    s.layoutSwitchExcludedBundleIDs.set({});
    EXPECT_EQ(changes, 0);
    s.layoutSwitchEnabled.set(true);
    EXPECT_EQ(changes, 1);
    withObservationTracking([&] { correctsLayout(s, "kitty"); }, [&] { ++changes; });
    s.layoutSwitchExcludedBundleIDs.set({"kitty"});
    EXPECT_EQ(changes, 2);
}

TEST_F(Queries, NeuralRules) {
    EXPECT_FALSE(autocorrectUsesNeuralRules(s));  // autocorrection is off
    s.autocorrectEnabled.set(true);
    EXPECT_TRUE(autocorrectUsesNeuralRules(s));
    s.autocorrectFixesSpelling.set(false);
    s.autocorrectFixesWordChoice.set(false);
    EXPECT_TRUE(autocorrectUsesNeuralRules(s));
    s.autocorrectRestoresYoByContext.set(false);
    EXPECT_FALSE(autocorrectUsesNeuralRules(s));
    s.autocorrectAddsCommas.set(true);
    EXPECT_TRUE(autocorrectUsesNeuralRules(s));
    s.languageModelEnabled.set(false);
    EXPECT_FALSE(autocorrectUsesNeuralRules(s));
}

TEST_F(Queries, RulesSnapshot) {
    EXPECT_EQ(autocorrectRules(s), AutocorrectRules{});
    s.cannedTexts.set({
        {first, u"+7 900 000-00-00", u"тлф ", true},
        {second, u"спасибо", u"  ", true},    // blank abbreviation
        {third, u"\n\r\n", u"пусто", false},  // nothing left without line breaks
        {first, u"Адрес:\n{ввод:Город}", u"адр", false},
        {second, u"ещё", u"", false},
    });
    s.autocorrectFixesCapsLock.set(false);
    s.autocorrectAddsCommas.set(true);
    s.autocorrectIgnoredWords.set({u"тлф", u"Тлф", u"тлф"});
    auto rules = autocorrectRules(s);
    EXPECT_EQ(rules.replacements, (std::vector<TextReplacement>{{first, u"тлф ", u"+7 900 000-00-00"},
                                                                {first, u"адр", u"Адрес:\n{ввод:Город}"}}));
    EXPECT_FALSE(rules.fixesCapsLock);
    EXPECT_TRUE(rules.addsCommas);
    EXPECT_TRUE(rules.fixesSpelling);
    EXPECT_EQ(rules.ignoredWords, (std::set<std::u16string>{u"тлф", u"Тлф"}));
    // Every switch lands in its own field.
    AutocorrectRules expected = rules;
    expected.fixesSpelling = expected.splitsWords = expected.fixesCommonMistakes = expected.restoresYo =
        expected.fixesDoubleCapitals = expected.capitalizesSentences = expected.capitalizesI =
            expected.fixesPunctuationSpacing = expected.fixesHyphenParticles = expected.fixesOrdinals =
                expected.fixesWordChoice = expected.restoresYoByContext = false;
    for (auto* p :
         {&s.autocorrectFixesSpelling, &s.autocorrectSplitsWords, &s.autocorrectFixesCommonMistakes,
          &s.autocorrectRestoresYo, &s.autocorrectFixesDoubleCapitals, &s.autocorrectCapitalizesSentences,
          &s.autocorrectCapitalizesI, &s.autocorrectFixesPunctuationSpacing, &s.autocorrectFixesHyphenParticles,
          &s.autocorrectFixesOrdinals, &s.autocorrectFixesWordChoice, &s.autocorrectRestoresYoByContext})
        p->set(false);
    EXPECT_EQ(autocorrectRules(s), expected);
}

TEST_F(Queries, UsableSuggestionPhrases) {
    s.cannedTexts.set({
        {first, u"  до встречи\n", u"", true},
        {second, u"спасибо", u"спс", true},
        {third, u"не предлагать", u"", false},
        {first, u"Сегодня {дата}", u"", true},  // a template
        {second, u"цена ${price}", u"", true},  // no template
        {third, u" \n ", u"", true},
        {first, u"спасибо", u"", true},
    });
    EXPECT_EQ(usableSuggestionPhrases(s),
              (std::vector<std::u16string>{u"до встречи", u"спасибо", u"цена ${price}", u"спасибо"}));
}

TEST_F(Queries, BlockingSuggestedWords) {
    auto& words = s.suggestionsBlockedWords;
    // How many times observers of the list hear of the change.
    const auto notifications = [&](std::u16string_view word, bool blocked) {
        auto heard = std::make_shared<int>(0);
        withObservationTracking([&] { words.get(); }, [heard] { ++*heard; });
        defaults->writes.clear();
        setSuggestionBlocked(s, word, blocked);
        const int count = *heard;
        *heard = -100;  // a later change of the list is no business of this call
        return count;
    };
    EXPECT_EQ(notifications(u"Ёлка", true), 1);
    EXPECT_EQ(words.peek(), std::vector<std::u16string>{u"ёлка"});
    EXPECT_EQ(defaults->values.at("suggestionsBlockedWords"), DefaultsValue::strings({"ёлка"}));

    // Already there with е for ё and in another case: nothing changes, nothing is written.
    words.set({u"елка", u"мир"});
    EXPECT_EQ(notifications(u"ЁЛКА", true), 0);
    EXPECT_TRUE(defaults->writes.empty());

    // Unblocking removes every spelling of it.
    words.set({u"ёлка", u"мир", u"Елка", u"елка"});
    EXPECT_EQ(notifications(u"Ёлка", false), 1);
    EXPECT_EQ(words.peek(), std::vector<std::u16string>{u"мир"});
    EXPECT_EQ(defaults->writes, std::vector<std::string>{"suggestionsBlockedWords"});
    EXPECT_EQ(notifications(u"ёлка", false), 0);
    EXPECT_TRUE(defaults->writes.empty());
    EXPECT_EQ(notifications(u"", true), 0);
    EXPECT_TRUE(defaults->writes.empty());

    // Not trimmed: a word with spaces is kept as typed, lower-cased.
    setSuggestionBlocked(s, u" Новый Год", true);
    EXPECT_EQ(words.peek(), (std::vector<std::u16string>{u"мир", u" новый год"}));
}

TEST_F(Queries, CustomActionByID) {
    const CustomAction a{first, u"A", "globe", CustomAction::Kind::openURL, u"https://example.org/?q={query}"};
    const CustomAction b{second, u"B", "terminal", CustomAction::Kind::shellScript, u"wc -w"};
    const CustomAction again{second, u"B2", "terminal", CustomAction::Kind::shellScript, u"wc -c"};
    s.customActions.set({a, b, again});
    EXPECT_EQ(s.customAction(second), b);
    EXPECT_EQ(s.customAction(first), a);
    EXPECT_EQ(s.customAction(third), std::nullopt);
}

TEST_F(Queries, TrackpadZones) {
    EXPECT_EQ(assignedTrackpadZones(s), std::set{TrackpadZone::topCenter});
    EXPECT_EQ(trackpadCyclerZones(s), std::set{TrackpadZone::topCenter});
    using K = TrackpadAction::Kind;
    s.trackpadZoneActions.set({
        {TrackpadZone::topLeft, {K::app, AppCommand::cut}},
        {TrackpadZone::topCenter, {K::none}},
        {TrackpadZone::topRight, {K::shortcut, AppCommand::pasteLatest, std::nullopt}},
        {TrackpadZone::bottomLeft, {K::cycler}},
        {TrackpadZone::bottomCenter, {K::shell, AppCommand::pasteLatest, std::nullopt, u" \n\t"}},
        {TrackpadZone::bottomRight, {K::shell, AppCommand::pasteLatest, std::nullopt, u"date"}},
    });
    EXPECT_EQ(assignedTrackpadZones(s), (std::set{TrackpadZone::topLeft, TrackpadZone::bottomRight}));
    EXPECT_TRUE(trackpadCyclerZones(s).empty());
    s.trackpadZoneActions.modify([](auto& zones) {
        zones[TrackpadZone::topRight].shortcut = HotKey{7, {8}};
        zones[TrackpadZone::topCenter].kind = K::cycler;
    });
    EXPECT_EQ(assignedTrackpadZones(s), (std::set{TrackpadZone::topLeft, TrackpadZone::topCenter,
                                                   TrackpadZone::topRight, TrackpadZone::bottomRight}));
    EXPECT_EQ(trackpadCyclerZones(s), std::set{TrackpadZone::topCenter});

    EXPECT_EQ(trackpadZoneLayout(s), TrackpadZoneLayout{});
    s.trackpadCornerSize.set(9);
    s.trackpadEdgeZoneWidth.set(44);
    s.trackpadEdgeZoneHeight.set(5);
    EXPECT_EQ(trackpadZoneLayout(s), (TrackpadZoneLayout{9, 44, 5}));
}

TEST(PersonalKeys, TheTenPrivateKeys) {
    EXPECT_EQ(AppSettings::personalKeys(),
              (std::set<std::string>{"cannedTexts", "textReplacements", "suggestionPhrases", "suggestionsBlockedWords",
                                     "customActions", "layoutSwitchIgnoredWords", "autocorrectIgnoredWords",
                                     "trackpadCornerActions", "threeFingerClickAction", "ignoreRules"}));
}
