/*
 * Checks the texts and decisions behind the general settings: the status line, the launch-at-login
 * switch, the version row and the updates help. The status tests set values on AppSettings and
 * AppState and compare what appStatus derives from them. The switch tests put a FakeLoginItem
 * under the switch and read both what the switch shows and which calls reached the item. Each test
 * builds its own fakes, so no state passes between tests.
 */
#include "Core/App/AppState.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/GeneralPage.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeLoginItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(AppStatus, TheFirstConditionThatHoldsDecides) {
    using C = AppStatus::Color;
    struct Case {
        bool trusted, enabled, tapRunning;
        AppStatus expected;
    };
    // The rows pin the precedence: permission, then the on/off setting, then the mouse tap. In
    // {true, false, true} the tap runs, yet the setting decides and the status is "Выключен".
    const Case cases[] = {
        {false, false, false, {u"Не выдано разрешение", C::orange}},
        {false, true, true, {u"Не выдано разрешение", C::orange}},
        {true, false, true, {u"Выключен", C::secondary}},
        {true, false, false, {u"Выключен", C::secondary}},
        {true, true, true, {u"Работает — копирует, исправляет и подсказывает", C::green}},
        {true, true, false, {u"Перехват мыши остановлен", C::orange}},
    };
    for (const Case& c : cases) {
        // Fresh objects for each row, so a value set for one row cannot decide the next.
        AppSettings settings(std::make_shared<FakeDefaults>());
        AppState state;
        state.isAccessibilityTrusted.set(c.trusted);
        settings.isEnabled.set(c.enabled);
        state.isEventTapRunning.set(c.tapRunning);
        EXPECT_EQ(appStatus(settings, state), c.expected) << c.trusted << c.enabled << c.tapRunning;
    }
}

TEST(AppStatus, FollowsEachOfItsValues) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    AppState state;
    // Without the permission the first condition would decide, and flipping isEnabled below would
    // not change the status.
    state.isAccessibilityTrusted.set(true);
    int heard = 0;
    // One arming reports one change, so it is repeated before the second change. If the first
    // arming were still live then, heard would end at 3 instead of 2.
    const auto arm = [&] { withObservationTracking([&] { (void)appStatus(settings, state); }, [&] { ++heard; }); };
    arm();
    // Flipping the current value guarantees a real change whatever the default is.
    settings.isEnabled.set(!settings.isEnabled.peek());
    arm();
    state.isAccessibilityTrusted.set(false);
    EXPECT_EQ(heard, 2);
}

TEST(LaunchAtLoginSwitch, ShowsTheRealStatusWhenMadeAndAfterAFailure) {
    auto item = std::make_shared<FakeLoginItem>();
    LaunchAtLoginSwitch off(item);
    EXPECT_FALSE(off.isOn());

    off.set(true);
    EXPECT_TRUE(off.isOn());
    EXPECT_EQ(off.error(), std::nullopt);
    // A new switch on the same item takes its state from the item, not from the first switch.
    EXPECT_TRUE(LaunchAtLoginSwitch(item).isOn());

    item->nextError = Error{"Нет доступа к папке автозапуска"};
    // The prepared error is used up by this call: the same request further down succeeds with
    // nothing reset in between.
    off.set(false);
    EXPECT_TRUE(off.isOn()) << "the switch jumps back";
    EXPECT_EQ(off.error(), "Нет доступа к папке автозапуска");
    // A later success clears the message.
    off.set(false);
    EXPECT_FALSE(off.isOn());
    EXPECT_EQ(off.error(), std::nullopt);
    // The refused call is recorded too, hence two false entries after the true.
    EXPECT_THAT(item->calls, ElementsAre(true, false, false));
}

TEST(LaunchAtLoginSwitch, AChangeToWhatTheSystemHoldsCallsNothing) {
    auto item = std::make_shared<FakeLoginItem>();
    LaunchAtLoginSwitch shown(item);
    // The entry was made elsewhere while the page showed the switch off.
    ASSERT_TRUE(item->setEnabled(true));
    // The fake also recorded the direct setEnabled call, so the list is emptied to leave only what
    // the switch itself does.
    item->calls.clear();
    shown.set(true);
    EXPECT_TRUE(shown.isOn());
    EXPECT_THAT(item->calls, IsEmpty());
}

TEST(LaunchAtLoginSwitch, AnItemWaitingForApprovalStaysOnWithTheHint) {
    auto item = std::make_shared<FakeLoginItem>();
    item->statusWhenEnabled = LoginItem::Status::requiresApproval;
    LaunchAtLoginSwitch shown(item);
    shown.set(true);
    // Waiting for approval counts as on, although the status is not "enabled".
    EXPECT_TRUE(shown.isOn());
    EXPECT_EQ(shown.error(), "Подтвердите автозапуск в настройках системы.");
    // Off while waiting: the status is not "enabled" already, so nothing is called and the hint stays.
    item->calls.clear();
    shown.set(false);
    EXPECT_FALSE(shown.isOn());
    EXPECT_THAT(item->calls, IsEmpty());
    EXPECT_TRUE(shown.error());
}

TEST(GeneralPage, TheVersionRowAndTheUpdatesHelp) {
    // An empty build number leaves out the parentheses, and no offered version means no subtitle.
    const VersionRow current = versionRow("1.2", "", std::nullopt);
    EXPECT_EQ(current.title, u"Версия 1.2");
    EXPECT_EQ(current.subtitle, std::nullopt);
    EXPECT_EQ(current.buttonTitle, u"Проверить сейчас");
    // An empty version turns into a dash while the build still follows in parentheses. The offered
    // version changes both the subtitle and the button.
    const VersionRow offered = versionRow("", "7", std::string("1.3"));
    EXPECT_EQ(offered.title, u"Версия — (7)");
    EXPECT_EQ(offered.subtitle, u"Доступна версия 1.3");
    EXPECT_EQ(offered.buttonTitle, u"Установить…");

    EXPECT_EQ(updatesHelp(std::string("updates.example.org")),
              u"Раз в день я заглядываю на updates.example.org — нет ли новой версии.");
    // With no host the fault picks the wording, and leaving the fault out reads as an address that
    // was not set.
    EXPECT_EQ(updatesHelp(std::nullopt), u"Адрес, где искать новые версии, не задан: я не проверяю обновления.");
    EXPECT_EQ(updatesHelp(std::nullopt, AddressFault::notHttps),
              u"Адрес, где искать новые версии, должен начинаться с https://: я не проверяю обновления.");
    EXPECT_EQ(updatesHelp(std::nullopt, AddressFault::malformed),
              u"Адрес, где искать новые версии, записан с ошибкой: я не проверяю обновления.");
}

}  // namespace
}  // namespace tekstush
