#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/AppListEditor.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct AppListFixture {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings settings{defaults};
    int writes = 0;
    AppListEditor editor{{.get = [this] { return settings.excludedBundleIDs.peek(); },
                          .set =
                              [this](std::vector<std::string> list) {
                                  ++writes;
                                  settings.excludedBundleIDs.set(std::move(list));
                              }}};
    explicit AppListFixture(std::vector<std::string> list) { settings.excludedBundleIDs.set(std::move(list)); }
};

RunningApplication app(std::int32_t pid, std::string id, std::u16string name) {
    return {.processIdentifier = pid, .bundleIdentifier = std::move(id), .localizedName = std::move(name)};
}

std::vector<std::string> ids(const std::vector<RunningApplication>& apps) {
    std::vector<std::string> result;
    for (const auto& a : apps) result.push_back(a.bundleIdentifier);
    return result;
}

TEST(AppListEditor, OffersRunningApplicationsNotListedAndNotItselfByName) {
    AppListFixture e({"org.keepassxc.KeePassXC"});
    const auto offered = e.editor.runningApps(
        {
            app(10, "mousepad", u"Mousepad"), app(11, "org.keepassxc.KeePassXC", u"KeePassXC"),  // listed already
            app(12, "", u"Безымянное"),                                                          // no identifier
            app(13, "tekstush", u"Текстуш"),         // this program, by its process
            app(14, "ru.tekstush.app", u"Текстуш"),  // this program, by its identifier
            app(15, "firefox", u"firefox"), app(16, "xterm", u"XTerm"),
            app(17, "org.gnome.Nameless", u""),  // no name sorts first
            app(18, "xterm-second", u"xterm"),   // an equal name keeps the given order
        },
        13);
    EXPECT_THAT(ids(offered), ElementsAre("org.gnome.Nameless", "firefox", "mousepad", "xterm", "xterm-second"));
    EXPECT_EQ(AppListEditor::menuTitle(offered.front()), u"org.gnome.Nameless");
    EXPECT_EQ(AppListEditor::menuTitle(RunningApplication{}), u"?");
    EXPECT_EQ(AppListEditor::menuTitle(offered[1]), u"firefox");
}

TEST(AppListEditor, AddingAppendsEachIdentifierOnceWithOneWritePerBatch) {
    AppListFixture e({"b"});
    e.editor.add(std::nullopt);
    e.editor.add("b");
    EXPECT_EQ(e.writes, 0);
    e.editor.add("a");
    EXPECT_THAT(e.settings.excludedBundleIDs.peek(), ElementsAre("b", "a"));
    // Identifiers are exact texts: another case is another application.
    e.editor.addChosen({"c", "B", "c", "a", "d"});
    EXPECT_THAT(e.settings.excludedBundleIDs.peek(), ElementsAre("b", "a", "c", "B", "d"));
    EXPECT_EQ(e.writes, 2);
    e.editor.addChosen({"a", "b"});
    EXPECT_EQ(e.writes, 2) << "only listed applications chosen: nothing changes";
}

TEST(AppListEditor, RemovingTakesExactlyTheSelectionAndKeepsTheOrder) {
    AppListFixture e({"a", "b", "c", "d"});
    EXPECT_FALSE(e.editor.canRemove());
    e.editor.setSelection({"d", "b"});
    EXPECT_TRUE(e.editor.canRemove());
    e.editor.add("e");
    EXPECT_THAT(e.editor.selection(), ElementsAre("b", "d")) << "adding keeps the selection";
    e.editor.removeSelected();
    EXPECT_THAT(e.settings.excludedBundleIDs.peek(), ElementsAre("a", "c", "e"));
    EXPECT_THAT(e.editor.selection(), IsEmpty());
    EXPECT_FALSE(e.editor.canRemove());

    // The emptied list is stored as empty, not as the default.
    e.editor.setSelection({"a", "c", "e"});
    e.editor.removeSelected();
    EXPECT_THAT(e.settings.excludedBundleIDs.peek(), IsEmpty());
    AppSettings reread(e.defaults);
    EXPECT_THAT(reread.excludedBundleIDs.peek(), IsEmpty());
}

TEST(AppListEditor, CountTitleFollowsTheRussianPluralRule) {
    const std::pair<int, std::u16string_view> cases[] = {
        {0, u"0 приложений"},     {1, u"1 приложение"},     {2, u"2 приложения"},       {4, u"4 приложения"},
        {5, u"5 приложений"},     {11, u"11 приложений"},   {12, u"12 приложений"},     {14, u"14 приложений"},
        {21, u"21 приложение"},   {22, u"22 приложения"},   {25, u"25 приложений"},     {101, u"101 приложение"},
        {111, u"111 приложений"}, {112, u"112 приложений"}, {1000, u"1000 приложений"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(AppListEditor::countTitle(n), text) << n;
}

// The default lists keep the macOS identifiers a user's stored lists have; here they show only if installed.
TEST(AppListEditor, ShowsAnotherSystemsIdentifiersOnlyWhereInstalled) {
    for (const auto& defaults : {std::vector<std::string>(AppSettings::defaultExcludedBundleIDs.begin(),
                                                          AppSettings::defaultExcludedBundleIDs.end()),
                                 std::vector<std::string>(AppSettings::defaultLayoutSwitchExcludedBundleIDs.begin(),
                                                          AppSettings::defaultLayoutSwitchExcludedBundleIDs.end())}) {
        AppListFixture e(defaults);
        const auto shown = e.editor.shownBundleIDs([](const std::string&) { return false; });
        for (const auto& id : shown)
            EXPECT_FALSE(id.starts_with("com.apple.") || id.find("iterm") != std::string::npos ||
                         id.find("onepassword") != std::string::npos)
                << id;
        EXPECT_GE(shown.size(), 5u);
        EXPECT_EQ(e.editor.bundleIDs(), defaults);
    }
    AppListFixture e({"com.apple.Terminal", "org.gnome.Terminal", "com.bitwarden.desktop", "com.example.Mine"});
    EXPECT_THAT(e.editor.shownBundleIDs({}), ElementsAre("org.gnome.Terminal", "com.example.Mine"));
    EXPECT_THAT(e.editor.shownBundleIDs([](const std::string& id) { return id == "com.bitwarden.desktop"; }),
                ElementsAre("org.gnome.Terminal", "com.bitwarden.desktop", "com.example.Mine"));
}

}  // namespace
}  // namespace tekstush
