/*
 * Drives the status bar controller through a fake view and records what comes out. Changes to
 * state and settings reach the view as appearances once the manual queue has run, and the last one
 * recorded is the face on show. The menu is rebuilt by calling the handler the controller
 * installed, and chosen actions go back through perform() to callbacks that append to the
 * fixture's lists. Time moves only when a test advances the queue, which makes the delayed screen
 * text command testable.
 */
#include "Core/StatusItem/StatusBarController.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tekstush;

namespace {

struct FakeStatusItemView final : StatusItemView {
    // Tests clear this flag to act as a system with no place for the icon.
    bool hasButton() const override { return button; }
    // Keeps the whole history, so a test can tell "drawn again" from "never drawn" as well as read
    // the latest look.
    void setAppearance(const StatusItemAppearance& appearance) override { shown.push_back(appearance); }
    void setHandlers(Handlers h) override { handlers = std::move(h); }

    bool button = true;
    std::vector<StatusItemAppearance> shown;
    Handlers handlers;
};

struct StatusBar : ::testing::Test {
    // The state is made healthy before the controller exists, so tests start from the working face
    // with no permission line in the menu. The body runs after the members below are initialised,
    // which is why it can use them all.
    StatusBar() {
        state->isAccessibilityTrusted.set(true);
        state->isEventTapRunning.set(true);
        StatusBarController::Callbacks callbacks{
            [this](SettingsTab tab) { settingsTabs.push_back(tab); },
            [this](AppCommand command) { commands.push_back(command); },
            [this] { calls.push_back("welcome"); },
            [this] { calls.push_back("about"); },
            [this] { calls.push_back("bug"); },
            [this] { calls.push_back("updates"); },
        };
        controller = StatusBarController::make(settings, state, callbacks, view, layout, queue);
    }

    // The menu as the user opens it.
    std::vector<StatusMenuItem> openMenu() { return view->handlers.menuNeedsUpdate(); }
    // Separators become dashes, so the order test covers their places too.
    std::vector<std::u16string> titles() {
        std::vector<std::u16string> result;
        for (const auto& item : openMenu()) result.push_back(item.isSeparator ? u"—" : item.title);
        return result;
    }
    // Opens the menu afresh on each call, so the result reflects the settings and state of that
    // moment. It returns a copy of the first match, or nothing when the menu has no such entry.
    std::optional<StatusMenuItem> entry(StatusMenuAction action) {
        for (const auto& item : openMenu()) {
            if (item.action == action) return item;
        }
        return std::nullopt;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Takes a raw pointer to the clock, so the clock must stay declared above it: members are
    // initialised in declaration order.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<FakeStatusItemView> view = std::make_shared<FakeStatusItemView>();
    std::shared_ptr<FakeKeyboardLayout> layout =
        std::make_shared<FakeKeyboardLayout>(FakeKeyboardLayout::usAndRussian());
    std::vector<SettingsTab> settingsTabs;
    std::vector<AppCommand> commands;
    std::vector<std::string> calls;
    // Declared last and therefore destroyed first, while the lists that the callbacks write to
    // still exist.
    std::shared_ptr<StatusBarController> controller;
};

TEST_F(StatusBar, FaceTooltipAndMenuFollowTheState) {
    struct Case {
        const char* name;
        bool trusted, enabled, tapRunning;
        const char* image;
        bool disabled;
        std::u16string toolTip;
        std::optional<std::u16string> permissionLine;
        std::optional<std::string> permissionSymbol;
    } cases[] = {
        {"not trusted", false, true, false, "CRTFaceConfused", true, u"Текстуш отдыхает",
         u"Нужен доступ «Специальные возможности»…", "exclamationmark.triangle.fill"},
        {"working", true, true, true, "CRTFace", false, u"Текстуш на посту", std::nullopt, std::nullopt},
        {"tap not running", true, true, false, "CRTFaceResting", true, u"Текстуш отдыхает",
         u"Перехват мыши не запущен…", std::nullopt},
        {"switched off", true, false, true, "CRTFaceResting", true, u"Текстуш отдыхает", std::nullopt, std::nullopt},
    };
    // One controller goes through all the cases, so each also tests the change from the case
    // before. Lost permission outranks a stopped tap: the first case has both, and shows the
    // confused face. A stopped tap reuses the permission action with another title and no symbol,
    // and switching off gives the resting face without any line.
    for (const auto& c : cases) {
        state->isAccessibilityTrusted.set(c.trusted);
        state->isEventTapRunning.set(c.tapRunning);
        settings->isEnabled.set(c.enabled);
        // Without this, back() could still be the appearance of the previous case.
        queue->runUntilIdle();

        ASSERT_FALSE(view->shown.empty()) << c.name;
        const auto& shown = view->shown.back();
        EXPECT_EQ(shown.imageName, c.image) << c.name;
        EXPECT_EQ(shown.appearsDisabled, c.disabled) << c.name;
        EXPECT_EQ(shown.toolTip, c.toolTip) << c.name;
        EXPECT_EQ(shown.accessibilityDescription, u"Текстуш") << c.name;
        EXPECT_FALSE(shown.badged) << c.name;

        const auto permission = entry(StatusMenuAction::openPermissions);
        EXPECT_EQ(permission.has_value(), c.permissionLine.has_value()) << c.name;
        // A mismatch was already reported above; the check keeps the dereferences below from
        // touching an empty optional.
        if (permission && c.permissionLine) {
            EXPECT_EQ(permission->title, *c.permissionLine) << c.name;
            EXPECT_EQ(permission->symbolName, c.permissionSymbol) << c.name;
        }
    }
}

TEST_F(StatusBar, TheMenuHasItsEntriesInOrder) {
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"Включён", u"—", u"История буфера…", u"Текст с экрана…", u"—",
                                                     u"Что я умею…", u"О Текстуше", u"Замолвить текстушко об ошибке…",
                                                     u"Настройки…", u"Выйти из Текстуша"}));
    const auto menu = openMenu();
    const auto settingsEntry = *std::find_if(menu.begin(), menu.end(), [](const StatusMenuItem& item) {
        return item.action == StatusMenuAction::openGeneralSettings;
    });
    EXPECT_EQ(settingsEntry.symbolName, "gearshape");
    EXPECT_EQ(settingsEntry.keyEquivalent->display(), u"Ctrl+,");
    EXPECT_EQ(menu.back().action, StatusMenuAction::terminate);
    EXPECT_EQ(menu.back().keyEquivalent->display(), u"Ctrl+Q");
    EXPECT_FALSE(menu.back().symbolName);

    // The queue is not run here. Opening the menu again is enough for the change to show.
    settings->screenTextEnabled.set(false);
    EXPECT_FALSE(entry(StatusMenuAction::recognizeScreenText));
}

TEST_F(StatusBar, AWaitingUpdateBadgesTheFaceAndLeadsTheMenu) {
    state->availableUpdateVersion.set("2.4.1");
    queue->runUntilIdle();
    // Refers into a vector that grows with each drawing, so finish reading it before doing
    // anything that may draw again.
    const auto& shown = view->shown.back();
    EXPECT_TRUE(shown.badged);
    // The update adds a badge and new texts but keeps the working face.
    EXPECT_EQ(shown.imageName, "CRTFace");
    EXPECT_EQ(shown.toolTip, u"Доступна версия 2.4.1");
    EXPECT_EQ(shown.accessibilityDescription, u"Текстуш, есть обновление");

    const auto menu = openMenu();
    // Stops the test before the two indexed reads below if the menu is too short.
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[0].title, u"Установить версию 2.4.1…");
    EXPECT_EQ(menu[0].symbolName, "arrow.down.circle.fill");
    EXPECT_TRUE(menu[1].isSeparator);
    view->handlers.perform(StatusMenuAction::checkForUpdates);
    EXPECT_EQ(calls, std::vector<std::string>{"updates"});
}

TEST_F(StatusBar, HotKeyEntriesShowLettersAndDigitsOnly) {
    struct Case {
        const char* name;
        std::optional<HotKey> hotKey;
        std::optional<std::u16string> shown;
        std::uint32_t mask;
    } cases[] = {
        {"Control-Option-V", HotKey{9, {HotKeyModifiers::super | HotKeyModifiers::alt}}, u"Super+Alt+V",
         0x40000 | 0x80000},
        {"Command-Shift-5", HotKey{23, {HotKeyModifiers::ctrl | HotKeyModifiers::shift}}, u"Ctrl+Shift+5",
         0x100000 | 0x20000},
        {"F5", HotKey{96, {HotKeyModifiers::super}}, std::nullopt, 0},
        {"punctuation", HotKey{43, {HotKeyModifiers::super}}, std::nullopt, 0},
        {"beyond 16 bits", HotKey{0x10009, {HotKeyModifiers::super}}, std::nullopt, 0},
        {"cleared", std::nullopt, std::nullopt, 0},
    };
    // Pressing Super and Alt gives 0x40000 | 0x80000 = 0xC0000, and Ctrl with Shift gives 0x100000
    // | 0x20000 = 0x120000. Key 0x10009 has 9 in its low 16 bits, the key of the first case, so
    // cutting it to 16 bits would wrongly show V.
    for (const auto& c : cases) {
        settings->historyHotKey.set(c.hotKey);
        const auto history = entry(StatusMenuAction::openHistory);
        // The entry stays in the menu whatever the hot key is; only its key equivalent may be
        // absent.
        ASSERT_TRUE(history) << c.name;
        EXPECT_EQ(history->keyEquivalent.has_value(), c.shown.has_value()) << c.name;
        if (history->keyEquivalent && c.shown) {
            EXPECT_EQ(history->keyEquivalent->display(), *c.shown) << c.name;
            EXPECT_EQ(history->keyEquivalent->modifierMask, c.mask) << c.name;
        }
    }
    // The character comes from the layout, without modifiers.
    layout->setCharacters(CharacterModifiers::none, {{9, u'ж'}});
    settings->historyHotKey.set(HotKey{9, {HotKeyModifiers::super}});
    // The letter test is not limited to Latin letters, so ж is shown too.
    EXPECT_EQ(entry(StatusMenuAction::openHistory)->keyEquivalent->character, u'ж');
}

TEST_F(StatusBar, ActionsReachTheApplication) {
    auto& perform = view->handlers.perform;
    perform(StatusMenuAction::openHistory);
    perform(StatusMenuAction::openPermissions);
    perform(StatusMenuAction::openGeneralSettings);
    perform(StatusMenuAction::showWelcome);
    perform(StatusMenuAction::showAbout);
    perform(StatusMenuAction::reportBug);
    EXPECT_EQ(commands, std::vector<AppCommand>{AppCommand::showHistory});
    // Permissions and general settings both lead to the general tab, hence the same value twice.
    EXPECT_EQ(settingsTabs, (std::vector<SettingsTab>{SettingsTab::general, SettingsTab::general}));
    EXPECT_EQ(calls, (std::vector<std::string>{"welcome", "about", "bug"}));

    // Screen text waits for the menu to go.
    perform(StatusMenuAction::recognizeScreenText);
    // The command is due between 0.19 and 0.21 seconds after the choice. At 0.19 the list still
    // holds just showHistory.
    queue->advance(0.19);
    EXPECT_EQ(commands.size(), 1u);
    queue->advance(0.02);
    EXPECT_EQ(commands.back(), AppCommand::recognizeScreenText);

    perform(StatusMenuAction::recognizeScreenText);
    // Lets go of the controller while a second request is waiting. A full second later the count
    // is still 2, showHistory and the first screen text, so the waiting request was dropped.
    controller.reset();
    queue->advance(1);
    EXPECT_EQ(commands.size(), 2u);
}

TEST_F(StatusBar, TheSwitchFlipsTheCheckMarkAndTheFaceAtOnce) {
    EXPECT_EQ(entry(StatusMenuAction::toggleEnabled)->checked, true);
    view->handlers.perform(StatusMenuAction::toggleEnabled);
    // The queue is not run in this test, so the new face must have been drawn by the time this
    // call returns.
    view->handlers.menuDidClose();
    EXPECT_EQ(view->shown.back().imageName, "CRTFaceResting");
    EXPECT_FALSE(settings->isEnabled.peek());
    EXPECT_EQ(entry(StatusMenuAction::toggleEnabled)->checked, false);
}

TEST_F(StatusBar, NoTrayNoDrawing) {
    view->button = false;
    // Forgets what was drawn during setup, when there was still a button. After this neither a
    // state change nor a closing menu may draw.
    view->shown.clear();
    state->availableUpdateVersion.set("3.0");
    queue->runUntilIdle();
    view->handlers.menuDidClose();
    EXPECT_TRUE(view->shown.empty());
}

}  // namespace
