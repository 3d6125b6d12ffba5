/*
 * Checks how a set of permission flags becomes the sections, rows and buttons of the permissions
 * settings, and when a help card appears. Most tests build the flags by hand and look at what
 * permissionSections or permissionHelpCard returns for them. The last one reads the flags from an
 * AppState, to show that a change there reaches whoever read them.
 */
#include "Core/App/AppState.h"
#include "Core/SettingsUI/PermissionRows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Permission = PermissionAction;

// Reduces the sections to the actions of their buttons. A section without buttons still adds an
// empty list, so the position tells which section offers what.
std::vector<std::vector<Permission>> buttons(const PermissionFlags& flags) {
    std::vector<std::vector<Permission>> out;
    for (const auto& section : permissionSections(flags)) {
        out.emplace_back();
        for (const auto& button : section.buttons) out.back().push_back(button.action);
    }
    return out;
}

TEST(PermissionRows, ButtonsFollowTheFlags) {
    struct Case {
        PermissionFlags flags;
        std::vector<std::vector<Permission>> expected;
        const char* what;
    };
    // The lists stand for accessibility, input and screenshots, in that order. Restarting the tap
    // needs accessibility first: in the last case the tap is stopped too, yet the first section
    // offers just the request.
    const Case cases[] = {
        {{.accessibilityTrusted = true,
          .inputMonitoringGranted = true,
          .screenRecordingGranted = true,
          .eventTapRunning = true},
         {{}, {}, {}},
         "everything granted and running"},
        {{.accessibilityTrusted = true, .inputMonitoringGranted = true, .screenRecordingGranted = true},
         {{Permission::restartEventTap, Permission::relaunch}, {}, {}},
         "the mouse tap stopped"},
        {{.eventTapRunning = false},
         {{Permission::requestAccessibility}, {Permission::relaunch}, {Permission::relaunch}},
         "nothing granted: the tap is never offered without the bus"},
    };
    for (const Case& c : cases) EXPECT_EQ(buttons(c.flags), c.expected) << c.what;
}

TEST(PermissionRows, SectionsShowTheLinuxFacts) {
    const auto sections = permissionSections({.accessibilityTrusted = true, .eventTapRunning = false});
    // An assertion that ends the test, because the lines below index into the list and would read
    // past a shorter one.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].title, u"Специальные возможности");
    EXPECT_NE(sections[0].help.find(u"AT-SPI"), std::u16string_view::npos);
    EXPECT_EQ(sections[1].title, u"Перехват ввода");
    EXPECT_EQ(sections[2].title, u"Снимки экрана");
    ASSERT_EQ(sections[0].rows.size(), 2u);
    // The two rows are judged apart: accessibility is granted and passes, while the stopped tap
    // fails with its own text.
    EXPECT_TRUE(sections[0].rows[0].isOK);
    EXPECT_FALSE(sections[0].rows[1].isOK);
    EXPECT_EQ(sections[0].rows[1].failText, u"Остановлен");
    EXPECT_FALSE(sections[1].rows[0].isOK);
}

TEST(PermissionRows, TheTouchpadHasARowOnlyWhenThereIsOne) {
    struct Case {
        TouchpadAccess access;
        std::optional<bool> rowIsOK;  // none: no row
    };
    const Case cases[] = {{TouchpadAccess::unknown, std::nullopt},
                          {TouchpadAccess::none, std::nullopt},
                          {TouchpadAccess::notPermitted, false},
                          {TouchpadAccess::readable, true}};
    for (const Case& c : cases) {
        // Takes a copy of the input section, so it stays valid once the list returned by the call
        // is gone.
        const auto input = permissionSections({.inputMonitoringGranted = true, .touchpadAccess = c.access})[1];
        // Stays empty unless the row is found, which keeps a missing row distinct from a row that
        // reports a failure.
        std::optional<bool> rowIsOK;
        for (const auto& row : input.rows)
            if (row.title == u"Сенсорная панель") {
                rowIsOK = row.isOK;
                EXPECT_NE(row.subtitle.find(u"группы input"), std::u16string_view::npos);
            }
        EXPECT_EQ(rowIsOK, c.rowIsOK) << int(c.access);
        EXPECT_TRUE(input.buttons.empty());  // nothing the program could do about it
    }
}

TEST(PermissionRows, TheHelpCardShowsOnlyWhileAccessibilityIsMissing) {
    EXPECT_EQ(permissionHelpCard({.accessibilityTrusted = true}), std::nullopt);

    const auto missing = permissionHelpCard({});
    // Ends the test if there is no card, since the lines below dereference it.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->title, u"Я уже включён, а доступа нет?");
    EXPECT_EQ(missing->button.action, Permission::requestAccessibility);
    EXPECT_EQ(missing->errorLine, std::nullopt);

    // Permission reset after a stale entry wins over the stale state.
    const auto reset = permissionHelpCard({.permissionLikelyStale = true, .didResetPermission = true});
    EXPECT_EQ(reset->title, u"Старая запись удалена");
    // A stale permission changes the button from requesting access to resetting it. The error from
    // the flags is set between a fixed opening and a full stop.
    const auto stale = permissionHelpCard({.permissionLikelyStale = true, .permissionResetError = "не поддерживается"});
    EXPECT_EQ(stale->button.action, Permission::resetAccessibility);
    EXPECT_EQ(stale->errorLine, u"Не удалось сбросить: не поддерживается.");
}

TEST(PermissionRows, FlagsAreObservedReads) {
    AppState state;
    int heard = 0;
    // The first function does the reads and the second is called when something read there
    // changes. If permissionResetError were read past the tracking, heard would stay 0 and a page
    // showing these flags would not learn of the change.
    withObservationTracking([&] { (void)PermissionFlags::read(state); }, [&] { ++heard; });
    state.permissionResetError.set("x");
    EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace tekstush
