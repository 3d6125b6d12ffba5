/*
 * Checks global hot keys on two levels, with a fake registrar in place of the desktop. The centre
 * gives each registration an id, passes a press to the handler of that id and reports refusals.
 * The controller above it turns settings into one registration per role and stores what went wrong
 * in the application state. A changed setting is applied later, through a queue the tests run by
 * hand, while start, pause, resume and stop act at once. Ids are never reused within a centre, so
 * the ids in the expected maps show how often the keys were registered again.
 */
#include "Core/HotKeys/Control/HotKeyController.h"
#include "Core/HotKeys/HotKeyCenter.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeHotKeyRegistrar.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

using Combination = FakeHotKeyRegistrar::Combination;
// Both modifiers as one bit mask, the form in which the registrar compares combinations.
constexpr std::uint64_t superAlt = HotKeyModifiers::super | HotKeyModifiers::alt;

TEST(HotKeyCenter, RegistersDispatchesAndUnregisters) {
    auto registrar = std::make_shared<FakeHotKeyRegistrar>();
    auto center = HotKeyCenter::make(registrar);
    int presses = 0;
    auto token = center->registerHotKey(HotKey{9, {superAlt}}, [&] { ++presses; });
    ASSERT_TRUE(token);
    EXPECT_EQ(token->id, 1u);
    EXPECT_TRUE(registrar->press({9, superAlt}));
    EXPECT_EQ(presses, 1);

    // A refused registration still uses up its id.
    registrar->takeByOtherClient({8, superAlt});
    auto taken = center->registerHotKey(HotKey{8, {superAlt}}, [] {});
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, HotKeyCenter::RegistrationError::Kind::alreadyInUse);
    EXPECT_EQ(taken.error().message(), "Сочетание уже занято другим приложением");
    // The id is 3 because the first key took 1 and the refused one took 2.
    EXPECT_EQ(center->registerHotKey(HotKey{4, {superAlt}}, [] {})->id, 3u);

    // The 2 is the error code the registrar will answer with. Without it the refusal means that
    // another application has the combination; any other failure shows its code in the message.
    registrar->takeByOtherClient({5, superAlt}, 2);
    auto failed = center->registerHotKey(HotKey{5, {superAlt}}, [] {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Не удалось назначить сочетание (код 2)");

    // Unknown and already dropped tokens are skipped.
    center->unregisterAll({*token, HotKeyCenter::Token{42}, *token});
    EXPECT_FALSE(registrar->press({9, superAlt}));
    // Called on the centre directly, because the registrar no longer delivers a press for this
    // key.
    center->handlePressed(1);  // a press arriving after the key was dropped does nothing
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(registrar->registered().size(), 1u);
}

TEST(HotKeyCenter, AHandlerMayUnregisterItself) {
    auto registrar = std::make_shared<FakeHotKeyRegistrar>();
    auto center = HotKeyCenter::make(registrar);
    // Declared before the registration because the handler captures it by reference. It has its
    // value by the time a press runs the handler.
    HotKeyCenter::Token token;
    int presses = 0;
    token = *center->registerHotKey(HotKey{9, {superAlt}}, [&] {
        ++presses;
        // The handler drops its own registration while it is still running, so the centre must not
        // depend on the stored entry once the call has begun.
        center->unregisterAll({token});
    });
    registrar->press({9, superAlt});
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(registrar->registered().empty());
}

class HotKeyControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = std::make_shared<FakeDefaults>();
        // Turns the screen-text feature on before the settings are created, so that all five roles
        // have a key in the tests that change nothing.
        defaults->seed("screenTextEnabled", DefaultsValue(true));
        makeController();
    }

    // Builds a new controller with its own centre and registrar, so ids start again at 1. The
    // defaults, the queue and the layout-switch key are kept from before.
    void makeController() {
        settings = std::make_shared<AppSettings>(defaults);
        state = std::make_shared<AppState>();
        registrar = std::make_shared<FakeHotKeyRegistrar>();
        center = HotKeyCenter::make(registrar);
        // The layout-switch key comes from a function, not from the settings. It reads with get(),
        // not peek(), so that a later change of the value reaches the controller.
        controller = HotKeyController::make(settings, state, center, queue,
                                            [this](const AppSettings&) { return layoutSwitchHotKey.get(); });
        controller->handlers.paste = [this] { pressed.push_back("paste"); };
        controller->handlers.cycler = [this](const HotKey& key) { pressed.push_back("cycler " + key.rawValue()); };
        controller->handlers.history = [this] { pressed.push_back("history"); };
        controller->handlers.screenText = [this] { pressed.push_back("screenText"); };
        controller->handlers.layoutSwitch = [this] { pressed.push_back("layoutSwitch"); };
        controller->handlers.willUnregister = [this] { ++willUnregister; };
    }

    // id -> key code of what is registered now.
    std::map<std::uint32_t, std::uint32_t> registeredKeys() const {
        // A map sorted by id shows the order of registration, since ids only grow.
        std::map<std::uint32_t, std::uint32_t> keys;
        for (const auto& [id, combination] : registrar->registered()) keys[id] = combination.keyCode;
        return keys;
    }

    // Holds posted work until the test runs it, which makes the moment between a change and its
    // effect visible.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<FakeDefaults> defaults;
    std::shared_ptr<AppSettings> settings;
    std::shared_ptr<AppState> state;
    std::shared_ptr<FakeHotKeyRegistrar> registrar;
    std::shared_ptr<HotKeyCenter> center;
    std::shared_ptr<HotKeyController> controller;
    Observed<std::optional<HotKey>> layoutSwitchHotKey{HotKeyController::defaultLayoutSwitchHotKey()};
    std::vector<std::string> pressed;
    int willUnregister = 0;
};

TEST_F(HotKeyControllerTest, RegistersTheFiveRolesInOrderAndAgainAfterAChange) {
    controller->start();
    // A second start would otherwise register the five keys again and use up ids 6 to 10.
    controller->start();  // once only
    // Super+Alt+V, C, H, T, L.
    EXPECT_EQ(registeredKeys(), (std::map<std::uint32_t, std::uint32_t>{{1, 9}, {2, 8}, {3, 4}, {4, 17}, {5, 37}}));
    EXPECT_TRUE(state->hotKeyErrors.peek().empty());
    EXPECT_EQ(willUnregister, 0);

    for (std::uint32_t key : {9u, 8u, 4u, 17u, 37u}) EXPECT_TRUE(registrar->press({key, superAlt}));
    EXPECT_EQ(pressed, (std::vector<std::string>{"paste", "cycler 8:3", "history", "screenText", "layoutSwitch"}));

    // One changed key replaces all five: the old ones are dropped and the new ones take ids 6 to
    // 10 in the same order of roles. willUnregister is called once for the whole batch, not once
    // per key.
    settings->historyHotKey.set(HotKey{11, {HotKeyModifiers::ctrl | HotKeyModifiers::shift}});
    EXPECT_EQ(registeredKeys().size(), 5u);  // re-registered on the main queue, not in the writer's call
    queue->runUntilIdle();
    EXPECT_EQ(registeredKeys(), (std::map<std::uint32_t, std::uint32_t>{{6, 9}, {7, 8}, {8, 11}, {9, 17}, {10, 37}}));
    EXPECT_EQ(willUnregister, 1);

    // The layout-switch key is followed like the others.
    layoutSwitchHotKey.set(std::nullopt);
    queue->runUntilIdle();
    // A role without a key uses no id, so four registrations take 11 to 14.
    EXPECT_EQ(registeredKeys(), (std::map<std::uint32_t, std::uint32_t>{{11, 9}, {12, 8}, {13, 11}, {14, 17}}));
}

TEST_F(HotKeyControllerTest, ScreenTextKeyOnlyWhileTheFeatureIsOn) {
    settings->screenTextEnabled.set(false);
    controller->start();
    // With the feature off its combination is not taken at all, which leaves it free for other
    // applications.
    EXPECT_FALSE(registrar->idOf({17, superAlt}));
    EXPECT_EQ(registeredKeys().size(), 4u);

    settings->screenTextEnabled.set(true);
    queue->runUntilIdle();
    EXPECT_TRUE(registrar->idOf({17, superAlt}));

    // A cleared key registers nothing for its role.
    settings->pasteHotKey.set(std::nullopt);
    queue->runUntilIdle();
    EXPECT_FALSE(registrar->idOf({9, superAlt}));
    EXPECT_EQ(registeredKeys().size(), 4u);
}

TEST_F(HotKeyControllerTest, ARoleWithoutAHandlerTakesNoKey) {
    // Handlers must be set before start. A role without one is passed over without an error and
    // without using an id, so history gets id 2.
    controller->handlers.cycler = nullptr;
    controller->handlers.screenText = nullptr;
    controller->handlers.layoutSwitch = nullptr;
    controller->start();
    EXPECT_EQ(registeredKeys(), (std::map<std::uint32_t, std::uint32_t>{{1, 9}, {2, 4}}));
    EXPECT_TRUE(state->hotKeyErrors.peek().empty());
}

TEST_F(HotKeyControllerTest, EachRoleReportsItsOwnFailure) {
    // Only history and screen text are blocked. The failure of one role must not stop the roles
    // registered after it.
    registrar->takeByOtherClient({4, superAlt});
    registrar->takeByOtherClient({17, superAlt}, 2);
    controller->start();
    EXPECT_EQ(state->hotKeyErrors.peek(),
              (std::map<HotKeyRole, std::string>{{HotKeyRole::history, "Сочетание уже занято другим приложением"},
                                                 {HotKeyRole::screenText, "Не удалось назначить сочетание (код 2)"}}));
    EXPECT_TRUE(registrar->press({9, superAlt}));
    EXPECT_TRUE(registrar->press({37, superAlt}));
    EXPECT_EQ(pressed, (std::vector<std::string>{"paste", "layoutSwitch"}));

    // The same combination for two roles: the second is refused, the first keeps working.
    settings->historyHotKey.set(HotKey{9, {superAlt}});
    queue->runUntilIdle();
    // Not another application's: the row that has it is named.
    EXPECT_EQ(state->hotKeyErrors.peek().at(HotKeyRole::history), "Это сочетание уже у «Вставить последнее»");
    pressed.clear();
    EXPECT_TRUE(registrar->press({9, superAlt}));
    EXPECT_EQ(pressed, (std::vector<std::string>{"paste"}));

    // Fixing the combinations clears the errors.
    settings->historyHotKey.set(HotKey{4, {HotKeyModifiers::ctrl}});
    settings->screenTextHotKey.set(HotKey{17, {HotKeyModifiers::ctrl}});
    queue->runUntilIdle();
    // The errors are worked out anew with each registration, so roles that now succeed leave no
    // old message behind.
    EXPECT_TRUE(state->hotKeyErrors.peek().empty());
}

TEST_F(HotKeyControllerTest, PauseAndResume) {
    controller->start();
    // Pausing drops the keys at once, without waiting for the queue.
    controller->setPaused(true);
    EXPECT_TRUE(registrar->registered().empty());
    EXPECT_EQ(willUnregister, 1);

    // Nothing is registered while paused, whatever changes.
    settings->pasteHotKey.set(HotKey{9, {HotKeyModifiers::ctrl}});
    queue->runUntilIdle();
    EXPECT_TRUE(registrar->registered().empty());
    // Already paused, so nothing is left to drop and willUnregister is not called a second time.
    controller->setPaused(true);
    EXPECT_EQ(willUnregister, 1);

    // Resuming registers at once with the settings as they are now, so the paste key changed
    // during the pause comes back with ctrl. Nothing was registered before, so willUnregister is
    // not called.
    controller->setPaused(false);
    EXPECT_EQ(registeredKeys(), (std::map<std::uint32_t, std::uint32_t>{{6, 9}, {7, 8}, {8, 4}, {9, 17}, {10, 37}}));
    EXPECT_EQ(registrar->registered().at(6).modifiers, HotKeyModifiers::ctrl);
    EXPECT_EQ(willUnregister, 1);
}

TEST_F(HotKeyControllerTest, AnUnrelatedChangeRegistersNothing) {
    controller->start();
    // Switching the screen-text feature off and on again in one burst leaves the configuration as it was.
    settings->screenTextEnabled.set(false);
    settings->screenTextEnabled.set(true);
    settings->historyLimit.set(50);
    // The three changes are handled together when the queue runs. The resulting keys equal those
    // already registered, so the ids stay 1 to 5; the history limit has no part in the comparison.
    queue->runUntilIdle();
    EXPECT_EQ(registeredKeys(), (std::map<std::uint32_t, std::uint32_t>{{1, 9}, {2, 8}, {3, 4}, {4, 17}, {5, 37}}));
    EXPECT_EQ(willUnregister, 0);
}

TEST_F(HotKeyControllerTest, StoppingDropsEverythingAndPressesAfterReleaseDoNothing) {
    controller->start();
    controller->stop();
    EXPECT_TRUE(registrar->registered().empty());
    // After stop a changed key must not bring the registrations back, even once the queue has run.
    settings->pasteHotKey.set(HotKey{9, {HotKeyModifiers::ctrl}});
    queue->runUntilIdle();
    EXPECT_TRUE(registrar->registered().empty());

    // Starts over with a fresh controller, because the one above has been stopped.
    makeController();
    controller->start();
    // The id is read while the controller still exists, so that a press can be sent to the centre
    // after it is gone.
    auto handler = registrar->idOf({8, superAlt});
    ASSERT_TRUE(handler);
    controller.reset();  // registrations stay with the centre; the handlers hold the controller weakly
    center->handlePressed(*handler);
    EXPECT_TRUE(pressed.empty());
}

}  // namespace
