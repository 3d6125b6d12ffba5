/*
 * Tests the update check from the timer or the click to the badge or window, with a fake clock,
 * HTTP client and settings store. A controller makes its updater on first use through a factory;
 * the updater fetches on the work queue, and the outcome reaches the test as a recorded window or
 * as a version in the shared state. Nothing runs until a test advances or drains a queue, so the
 * order of those calls decides what overlaps. Settings of the harness that the factory reads must
 * be changed before the controller is first used. The last tests cover feed parsing, address
 * faults and version order.
 */
#include "Core/Updates/FeedUpdater.h"
#include "Core/Updates/UpdateController.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeHttpClient.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

constexpr const char* feed = "https://updates.example.org/tekstush.json";

// The factory and its callbacks hold this object's address, so a harness must stay where it was
// made. The controller is declared last and is therefore destroyed first, while the queues, the
// client and the recorded windows still exist.
struct UpdatesHarness {
    UpdatesHarness() { controller = std::make_unique<UpdateController>(state, makeUpdater()); }
    // The returned function reads the fields when it is called, not now. That is why a test can
    // still replace the feed address or the work queue after the harness is built. The focus is
    // read later still, each time the updater asks.
    std::function<std::unique_ptr<Updater>(UpdaterUserDriverDelegate&)> makeUpdater() {
        return [this](UpdaterUserDriverDelegate& delegate) {
            ++updatersMade;
            return FeedUpdater::make({.feedURL = feedURL,
                                      .feedFault = feedFault,
                                      .currentVersion = "0.1.0",
                                      .http = http,
                                      .defaults = defaults,
                                      .mainQueue = queue,
                                      .workQueue = work,
                                      .isInImmediateFocus = [this] { return focused; },
                                      .showWindow =
                                          [this](const UpdateCheckOutcome& outcome, std::function<void()> closed) {
                                              // Stands in for a real window: the outcome is noted
                                              // and the closing callback is kept until the test
                                              // calls closeWindow.
                                              windows.push_back(outcome);
                                              close = std::move(closed);
                                          },
                                      .firstCheckDelay = 60,
                                      .checkInterval = 86'400},
                                     delegate);
        };
    }
    void closeWindow() {
        // The field is emptied before the callback runs, so a window opened from inside it can
        // store its own callback, and closing twice does nothing.
        if (auto c = std::exchange(close, nullptr)) c();
    }
    std::size_t requests() const { return http->requests().size(); }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Takes a bare pointer to the clock, so the clock has to be declared before the queue.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(clock.get());
    // By default transfers share the main queue, and draining one queue carries a check from start
    // to finish. Tests that need to stop halfway put a separate queue here.
    std::shared_ptr<ManualQueue> work = queue;  // read when the updater is made
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::optional<std::string> feedURL = feed;
    AddressFault feedFault = AddressFault::unset;
    bool focused = false;
    int updatersMade = 0;
    std::vector<UpdateCheckOutcome> windows;
    std::function<void()> close;
    std::unique_ptr<UpdateController> controller;
};

// Inheriting the harness gives each test a new set of fakes and lets it use the fields directly.
struct Updates : ::testing::Test, UpdatesHarness {};

TEST_F(Updates, TheUpdaterIsMadeOnFirstUseAndKept) {
    EXPECT_FALSE(controller->hasUpdater());
    controller->startUpdater();
    EXPECT_TRUE(controller->automaticallyChecksForUpdates());
    controller->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(controller->automaticallyChecksForUpdates());
    // Four calls reached the updater and one was made, so the controller keeps it.
    EXPECT_EQ(updatersMade, 1);
    EXPECT_EQ(defaults->values.at(FeedUpdater::automaticChecksKey), DefaultsValue(false));
}

TEST_F(Updates, DelegateAnswersPublishTheWaitingVersionOnce) {
    EXPECT_TRUE(controller->supportsGentleScheduledUpdateReminders());
    const UpdateItem item{"0.2.0", std::nullopt};
    EXPECT_TRUE(controller->shouldHandleShowingScheduledUpdate(item, true));
    EXPECT_FALSE(controller->shouldHandleShowingScheduledUpdate(item, false));

    int notified = 0;
    std::function<void()> track = [&] { state->availableUpdateVersion.get(); };
    // Declared before it is assigned, because the function registers itself again. Without that
    // renewal the later changes would not be counted.
    std::function<void()> onChange;
    onChange = [&] {
        ++notified;
        withObservationTracking(track, onChange);
    };
    withObservationTracking(track, onChange);

    // With true as the first argument the version is not published; with false it is. The second
    // identical call below sets the same value and notifies no one.
    controller->willHandleShowingUpdate(true, item, {});
    EXPECT_FALSE(state->availableUpdateVersion.peek());
    controller->willHandleShowingUpdate(false, item, {});
    controller->willHandleShowingUpdate(false, item, {});
    EXPECT_EQ(state->availableUpdateVersion.peek(), "0.2.0");
    EXPECT_EQ(notified, 1);
    controller->didReceiveAttentionForUpdate(item);
    EXPECT_FALSE(state->availableUpdateVersion.peek());
    controller->willHandleShowingUpdate(false, item, {});
    controller->willFinishUpdateSession();
    EXPECT_FALSE(state->availableUpdateVersion.peek());
    // Four changes: set, cleared by attention, set again, cleared at the end of the session.
    EXPECT_EQ(notified, 4);
}

TEST_F(Updates, ScheduledChecksBadgeInTheBackgroundAndShowAWindowInFront) {
    // A newer version gives a badge in the background or a window in front, not both. An equal
    // version or an unreadable feed gives neither: a scheduled check fails silently.
    struct Case {
        const char* name;
        std::string body;
        bool focused;
        std::optional<std::string> badge;
        std::size_t windows;
    } cases[] = {
        {"newer, in the background", R"({"version": "0.2.0"})", false, "0.2.0", 0},
        {"newer, in front", R"({"version": "0.2.0"})", true, std::nullopt, 1},
        {"same version", R"({"version": "0.1.0"})", false, std::nullopt, 0},
        {"unreadable feed", R"({"version": "0.2.0 rm -rf"})", false, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // Each case gets its own harness, since the timer and the badge would carry over.
        UpdatesHarness f;
        f.http->respond(200, c.body);
        f.focused = c.focused;
        f.controller->startUpdater();
        // The first check is due after 60 seconds, so at 59 nothing may have been sent, and one
        // more second sends it.
        f.queue->advance(59);
        EXPECT_EQ(f.requests(), 0u) << c.name;
        f.queue->advance(1);
        EXPECT_EQ(f.requests(), 1u) << c.name;
        EXPECT_EQ(f.http->requests()[0].url, feed) << c.name;
        EXPECT_EQ(f.state->availableUpdateVersion.peek(), c.badge) << c.name;
        EXPECT_EQ(f.windows.size(), c.windows) << c.name;
        // And again a day later.
        f.queue->advance(86'400);
        EXPECT_EQ(f.requests(), 2u) << c.name;
    }
}

TEST_F(Updates, AUserCheckAlwaysShowsAWindowAndClearsTheBadge) {
    http->respond(200, R"({"version": "0.2.0", "url": "https://example.org/download"})");
    controller->startUpdater();
    queue->advance(60);
    ASSERT_EQ(state->availableUpdateVersion.peek(), "0.2.0");

    // The scheduled check found the version first and set the badge. The user's check has to show
    // the same version in a window and take the badge away.
    controller->checkForUpdates();
    queue->runUntilIdle();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].kind, UpdateCheckOutcome::Kind::available);
    EXPECT_EQ(windows[0].item, (UpdateItem{"0.2.0", "https://example.org/download"}));
    EXPECT_FALSE(state->availableUpdateVersion.peek());
    closeWindow();

    http->respond(200, R"({"version": "0.1.0"})");
    controller->checkForUpdates();
    queue->runUntilIdle();
    EXPECT_EQ(windows.back().kind, UpdateCheckOutcome::Kind::upToDate);

    http->fail("Нет сети");
    controller->checkForUpdates();
    queue->runUntilIdle();
    EXPECT_EQ(windows.back().kind, UpdateCheckOutcome::Kind::failed);
    EXPECT_EQ(windows.back().message, "Нет сети");
}

// Clicks while a check runs, or a click during a scheduled one, wait for that check: one request, one window.
TEST_F(Updates, ClicksDuringACheckShareItsWindow) {
    // A separate queue holds the transfer back, so all three clicks fall within one check. It must
    // be set before the first click, which makes the updater.
    work = std::make_shared<ManualQueue>();
    http->respond(200, R"({"version": "0.1.0"})");
    controller->checkForUpdates();
    controller->checkForUpdates();
    controller->checkForUpdates();
    work->runUntilIdle();
    queue->runUntilIdle();
    EXPECT_EQ(requests(), 1u);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].kind, UpdateCheckOutcome::Kind::upToDate);
    closeWindow();

    controller->startUpdater();
    queue->advance(60);
    // The scheduled check has started but its transfer is still waiting. The click joins it: the
    // total rises to two requests, not three, and a window appears, although a scheduled check
    // that finds the same version shows none by itself.
    controller->checkForUpdates();
    work->runUntilIdle();
    queue->runUntilIdle();
    EXPECT_EQ(requests(), 2u);
    EXPECT_EQ(windows.size(), 2u);
}

// The queue of the transfers is asked to stop at quit: a check under way gives up rather than holding the quit.
TEST_F(Updates, ACheckGivesUpWhenItsQueueStops) {
    work = std::make_shared<ManualQueue>();
    http->respond(200, R"({"version": "0.2.0"})");
    controller->checkForUpdates();
    // The stop comes after the check is queued and before it runs. The prepared answer of 200 must
    // not win: the window reports the cancellation.
    work->requestStop();
    work->runUntilIdle();
    queue->runUntilIdle();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].kind, UpdateCheckOutcome::Kind::failed);
    EXPECT_EQ(windows[0].message, HttpErrors::cancelled);
}

TEST_F(Updates, WithoutAFeedOrAutomaticChecksNothingIsFetched) {
    feedURL.reset();
    controller->startUpdater();
    // The switch reads off, whatever is stored, while no check can happen.
    EXPECT_FALSE(controller->automaticallyChecksForUpdates());
    controller->setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(controller->automaticallyChecksForUpdates());
    // More than a full interval of 86,400 seconds, so both the first check and a repeat would have
    // come due.
    queue->advance(100'000);
    controller->checkForUpdates();
    queue->runUntilIdle();
    // The click still gets a window with a failure, but no request is sent for it.
    EXPECT_EQ(requests(), 0u);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].kind, UpdateCheckOutcome::Kind::failed);

    UpdatesHarness f;
    f.defaults->seed(FeedUpdater::automaticChecksKey, false);
    f.controller->startUpdater();
    f.queue->advance(100'000);
    EXPECT_EQ(f.requests(), 0u);
    // Turning the switch on starts the 60 second delay anew, even though the updater has been
    // running for a long time. Turning it off later cancels the repeat as well.
    f.controller->setAutomaticallyChecksForUpdates(true);
    f.queue->advance(60);
    EXPECT_EQ(f.requests(), 1u);
    f.controller->setAutomaticallyChecksForUpdates(false);
    f.queue->advance(100'000);
    EXPECT_EQ(f.requests(), 1u);
}

TEST(UpdateFeed, OnlyAWellFormedFeedIsRead) {
    // A bad version rejects the whole feed, while a bad link is dropped and the version kept.
    // Rejected versions include an empty one, one with a line feed, one of 33 characters and one
    // that is a number. The script case needs its own raw string delimiter, because its text
    // contains the sequence that would end a plain one.
    struct Case {
        const char* body;
        std::optional<UpdateItem> item;
    } cases[] = {
        {R"({"version": "1.2.0", "url": "https://example.org/get"})", UpdateItem{"1.2.0", "https://example.org/get"}},
        {R"({"version": "1.2.0-beta.1+build7"})", UpdateItem{"1.2.0-beta.1+build7", std::nullopt}},
        {R"({"version": "1.2.0", "url": "http://example.org/get"})", UpdateItem{"1.2.0", std::nullopt}},
        {R"x({"version": "1.2.0", "url": "javascript:alert(1)"})x", UpdateItem{"1.2.0", std::nullopt}},
        {R"({"version": "1.2.0", "url": "https://example.org/a b"})", UpdateItem{"1.2.0", std::nullopt}},
        {R"({"version": ""})", std::nullopt},
        {R"({"version": "1.2.0\n"})", std::nullopt},
        {R"({"version": "123456789012345678901234567890123"})", std::nullopt},
        {R"({"version": 2})", std::nullopt},
        {R"(["1.2.0"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FeedUpdater::parseFeed(c.body), c.item) << c.body;

    FakeDefaults defaults;
    EXPECT_FALSE(FeedUpdater::feedURL(defaults));
    EXPECT_EQ(FeedUpdater::feedFault(defaults), AddressFault::unset);
    // The fault, when the address is not taken.
    using enum AddressFault;
    // A stored value that is not a string counts as unset, like an empty one. The long address has
    // 20 + 2100 = 2120 characters and is refused for its length.
    for (const auto& [url, fault] : std::vector<std::pair<DefaultsValue, std::optional<AddressFault>>>{
             {"https://example.org/feed.json", std::nullopt},
             {"http://example.org/feed.json", notHttps},
             {"file:///etc/passwd", notHttps},
             {"https://", malformed},
             {std::string("https://example.org/") + std::string(2100, 'a'), malformed},
             {"", unset},
             {DefaultsValue(true), unset}}) {
        defaults.seed(FeedUpdater::feedKey, url);
        EXPECT_EQ(FeedUpdater::feedURL(defaults).has_value(), !fault);
        // The fault is asked for only when there is one, as it has no meaning for an accepted
        // address.
        if (fault) EXPECT_EQ(FeedUpdater::feedFault(defaults), *fault);
    }
}

TEST_F(Updates, ACheckWithoutAFeedSaysWhatIsWrongWithTheAddress) {
    feedURL.reset();
    const std::pair<AddressFault, std::string> cases[] = {
        {AddressFault::unset, "В настройках не задан https-адрес ленты обновлений."},
        {AddressFault::notHttps, "Адрес ленты обновлений в настройках должен начинаться с https://."},
        {AddressFault::malformed, "Адрес ленты обновлений в настройках записан с ошибкой."},
    };
    for (const auto& [fault, message] : cases) {
        feedFault = fault;
        // The updater is kept once made, so a changed fault is seen only by a new controller.
        // Windows pile up across the rounds, hence the look at the last one.
        controller = std::make_unique<UpdateController>(state, makeUpdater());
        controller->checkForUpdates();
        queue->runUntilIdle();
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(windows.back().message, message);
    }
    EXPECT_EQ(requests(), 0u);
}

TEST(UpdateFeed, VersionsCompareByTheirNumbers) {
    // Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as zero. A suffix
    // after a hyphen puts a version below the plain one, and a suffix after a plus is ignored.
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.10", "1.9", 1},       {"1.2", "1.2.0", 0},     {"0.1.0", "0.2.0", -1},
        {"2", "10", -1},          {"1.0-beta", "1.0", -1}, {"1.0-beta", "1.0-rc", -1},
        {"1.0+build9", "1.0", 0}, {"1.0.1", "1.0", 1},     {"", "0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedUpdater::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // The swapped pair must give the opposite sign, which catches a comparison that treats its
        // two sides differently.
        EXPECT_EQ(FeedUpdater::compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

}  // namespace
