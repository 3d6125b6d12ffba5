#include "Core/Foundation/Queue.h"
#include "InputTarget.h"
#include "Platform/KeyPoster.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XTestMousePoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbHotKeyRegistrar.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tekstush {
namespace {

using testing::eventually;
using testing::run;
using T = InputEventType;

std::uint64_t maskOf(std::initializer_list<InputEventType> types) {
    std::uint64_t mask = 0;
    for (auto type : types) mask |= std::uint64_t(1) << static_cast<std::uint32_t>(type);
    return mask;
}

void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    ASSERT_EQ(run(arguments).status, 0);
}

// Presses each of the space-separated xdotool keys in turn.
void pressKeys(const std::string& keys) {
    std::vector<std::string> arguments{"key", "--delay", "60"};
    for (std::string rest = keys; !rest.empty();) {
        const auto space = rest.find(' ');
        arguments.push_back(rest.substr(0, space));
        rest = space == std::string::npos ? "" : rest.substr(space + 1);
    }
    xdotool(arguments);
}

using Target = testing::InputTarget;

// The keys the taps hold are those of the first layout: in another, a key that types another character there is
// not held.
void selectFirstLayout() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    xcb_xkb_latch_lock_state(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

void turnCapsLockOff() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    xcb_xkb_latch_lock_state(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, 0, 0, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

class EventTapX11 : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        selectFirstLayout();
        XRecordEventTaps::Config config;
        config.holdTimeout = std::chrono::milliseconds(300);
        taps = std::make_unique<XRecordEventTaps>(std::make_shared<XTypingProtocol>(x), queue, config);
    }
    // For a test of what a held event's answer does rather than of the bound: the hold lasts as long as a loaded
    // machine takes to answer. It ends before the server would repeat the key, so the repeat is slowed first.
    void holdPatiently() {
        repeat.emplace(testing::KeyRepeat::longest);
        ASSERT_TRUE(repeat->set());
        taps = std::make_unique<XRecordEventTaps>(
            std::make_shared<XTypingProtocol>(x), queue,
            XRecordEventTaps::Config{.holdTimeout = std::chrono::milliseconds(testing::KeyRepeat::longest / 2)});
    }

    std::unique_ptr<EventTap> listen(std::uint64_t mask) {
        auto tap = taps->create({mask, false, {}, std::nullopt}, [this](const InputEvent& event) {
            events.push_back(event);
            return TapDecision::swallow;  // ignored by a listening tap
        });
        if (tap) tap->enable();
        return tap;
    }

    // An active tap that holds the X key and swallows what it hears, unless its answer comes too late.
    std::unique_ptr<EventTap> holdingX() {
        auto tap = taps->create(
            {maskOf({InputEventType::keyDown}), true, {{TapHold::Kind::key, 7, std::nullopt}}, std::nullopt},
            [this](const InputEvent& event) {
                events.push_back(event);
                return TapDecision::swallow;
            });
        if (tap) tap->enable();
        return tap;
    }

    std::vector<InputEvent> eventsOf(std::initializer_list<InputEventType> types) {
        std::vector<InputEvent> found;
        for (const auto& event : events)
            for (auto type : types)
                if (event.type == type) found.push_back(event);
        return found;
    }

    template <class Condition>
    bool until(Condition condition) {
        return eventually([&] {
            queue->runUntilIdle();
            return condition();
        });
    }

    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<XConnection> x = XConnection::open();
    std::optional<testing::KeyRepeat> repeat;
    std::unique_ptr<XRecordEventTaps> taps;
    std::vector<InputEvent> events;
};

TEST_F(EventTapX11, ListenTapHearsClicksDragsScrollAndKeys) {
    auto tap = listen(maskOf({T::leftMouseDown, T::leftMouseUp, T::rightMouseDown, T::otherMouseDown, T::scrollWheel,
                              T::leftMouseDragged, T::keyDown, T::keyUp}));
    ASSERT_TRUE(tap);
    Target target;  // takes the clicks, so that nothing else reacts to them

    xdotool({"mousemove", "100", "200", "click", "1"});
    ASSERT_TRUE(until([&] { return eventsOf({T::leftMouseUp}).size() == 1; }));
    auto downs = eventsOf({T::leftMouseDown});
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].x, 100);
    EXPECT_EQ(downs[0].y, 200);
    EXPECT_EQ(downs[0].clickCount, 1);
    EXPECT_EQ(downs[0].buttonNumber, 0);

    // A double and a triple click, apart by more than the double-click interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    events.clear();
    xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(until([&] { return eventsOf({T::leftMouseUp}).size() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    xdotool({"click", "--repeat", "3", "--delay", "60", "1"});
    ASSERT_TRUE(until([&] { return eventsOf({T::leftMouseUp}).size() == 5; }));
    std::vector<std::int64_t> counts;
    for (const auto& event : eventsOf({T::leftMouseDown, T::leftMouseUp})) counts.push_back(event.clickCount);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3}));

    // A drag: dragged events on the way, the release where it ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    events.clear();
    xdotool({"mousemove", "50", "60", "mousedown", "1", "mousemove", "120", "90", "mousemove", "300", "310", "mouseup",
             "1"});
    ASSERT_TRUE(until([&] { return eventsOf({T::leftMouseUp}).size() == 1; }));
    const auto drags = eventsOf({T::leftMouseDragged});
    ASSERT_FALSE(drags.empty());
    EXPECT_EQ(drags.back().x, 300);
    EXPECT_EQ(drags.back().y, 310);
    const auto up = eventsOf({T::leftMouseUp})[0];
    EXPECT_EQ(up.x, 300);
    EXPECT_EQ(up.y, 310);
    EXPECT_EQ(eventsOf({T::leftMouseDown})[0].x, 50);

    // Scrolling, the other buttons, a key with Shift.
    events.clear();
    xdotool({"click", "4", "click", "5", "click", "3", "click", "2", "key", "shift+a"});
    ASSERT_TRUE(until([&] { return eventsOf({T::keyUp}).size() == 1; }));
    const auto scrolls = eventsOf({T::scrollWheel});
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].scrollDeltaY, 1);
    EXPECT_EQ(scrolls[1].scrollDeltaY, -1);
    ASSERT_EQ(eventsOf({T::rightMouseDown}).size(), 1u);
    EXPECT_EQ(eventsOf({T::rightMouseDown})[0].buttonNumber, 1);
    ASSERT_EQ(eventsOf({T::otherMouseDown}).size(), 1u);
    EXPECT_EQ(eventsOf({T::otherMouseDown})[0].buttonNumber, 2);
    const auto keys = eventsOf({T::keyDown});
    ASSERT_EQ(keys.size(), 1u);  // Shift is a flags change, not asked for
    EXPECT_EQ(keys[0].keyCode, 0);
    EXPECT_TRUE(keys[0].flags & KeyEventFlags::shift);
    EXPECT_TRUE(eventsOf({T::mouseMoved, T::flagsChanged}).empty());

    // An invalidated tap hears nothing more.
    tap->invalidate();
    events.clear();
    xdotool({"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    queue->runUntilIdle();
    EXPECT_TRUE(events.empty());
}

TEST_F(EventTapX11, ActiveTapPassesOrSwallowsHeldKeysAndButtons) {
    ASSERT_NO_FATAL_FAILURE(holdPatiently());
    Target target;
    TapDecision decision = TapDecision::swallow;
    auto tap = taps->create({maskOf({T::keyDown, T::leftMouseDown}),
                             true,
                             {{TapHold::Kind::key, 7, std::nullopt}, {TapHold::Kind::button, 0, std::nullopt}},
                             std::nullopt},
                            [&](const InputEvent& event) {
                                events.push_back(event);
                                return decision;
                            });
    ASSERT_TRUE(tap);
    tap->enable();
    constexpr int xKey = 53, yKey = 29;  // X and Y

    xdotool({"mousemove", "100", "100", "key", "x", "click", "1", "key", "y"});
    ASSERT_TRUE(until([&] { return target.keys() == std::vector<int>{yKey}; }));
    EXPECT_TRUE(target.buttons().empty());
    // The held X, and Y heard (the recording may hear Y after its window had it).
    ASSERT_TRUE(until([&] { return eventsOf({T::keyDown}).size() == 2u; }));
    EXPECT_EQ(eventsOf({T::keyDown})[0].keyCode, 7);
    EXPECT_EQ(eventsOf({T::leftMouseDown}).size(), 1u);

    decision = TapDecision::pass;
    xdotool({"key", "x", "click", "1"});
    ASSERT_TRUE(until([&] { return target.keys().size() == 2 && target.buttons().size() == 1; }));
    EXPECT_EQ(target.keys()[1], xKey);
    EXPECT_EQ(target.buttons()[0], 1);
    // A replayed event is heard once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    queue->runUntilIdle();
    EXPECT_EQ(eventsOf({T::keyDown}).size(), 3u);
    EXPECT_EQ(eventsOf({T::leftMouseDown}).size(), 2u);
}

TEST_F(EventTapX11, AHeldEventNeverFreezesInput) {
    Target target;
    auto tap = holdingX();
    ASSERT_TRUE(tap);
    constexpr int xKey = 53, yKey = 29;

    // The main queue is busy and never answers: after the time-out the key goes on anyway.
    xdotool({"key", "x", "key", "y"});
    ASSERT_TRUE(eventually([&] { return target.keys() == std::vector<int>{xKey, yKey}; }));
    EXPECT_TRUE(until([&] { return !tap->isEnabled() && eventsOf({T::tapDisabledByTimeout}).size() == 1; }));
    // The late answer changes nothing; the disabled tap lets the key through without asking.
    events.clear();
    xdotool({"key", "x"});
    ASSERT_TRUE(until([&] { return target.keys().size() == 3; }));
    EXPECT_TRUE(eventsOf({T::keyDown}).empty());

    // Re-enabled, it holds again; destroyed while holding, it lets the key go.
    tap->enable();
    xdotool({"key", "x"});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tap.reset();
    ASSERT_TRUE(eventually([&] { return target.keys().size() == 4; }));
    xdotool({"key", "y"});
    ASSERT_TRUE(eventually([&] { return target.keys().size() == 5; }));
    queue->runUntilIdle();  // callbacks still queued for the destroyed tap do nothing
    EXPECT_TRUE(eventsOf({T::keyDown}).empty());
}

// A held key's callback that runs past the bound: the key goes on, and the tap is off until its owner turns it back
// on from the report that says so. The report tells whether anything the callback would have heard went by while the
// tap was off; where it says nothing did, every key is heard.
TEST_F(EventTapX11, TheReportOfATapTurnedOffSaysWhetherAKeyWentByUnheard) {
    Target target;
    constexpr std::uint16_t yKey = 16;
    const struct {
        const char* name;
        bool keyBehind;  // Y, pressed while X is held
    } cases[] = {
        {"only the held key", false},
        {"a key behind it", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::vector<InputEvent> heard;
        std::atomic<EventTap*> self{nullptr};
        auto tap =
            taps->create({maskOf({T::keyDown}), true, {{TapHold::Kind::key, 7, std::nullopt}}, "ru.tekstush.test-tap"},
                         [&](const InputEvent& event) {
                             if (event.type == T::tapDisabledByTimeout)
                                 self.load()->enable();
                             else if (event.held)
                                 eventually([&] { return !self.load()->isEnabled(); });
                             std::lock_guard lock(mutex);
                             heard.push_back(event);
                             return TapDecision::swallow;
                         });
        ASSERT_TRUE(tap);
        self = tap.get();
        tap->enable();
        const std::size_t typed = target.keys().size();
        xdotool(c.keyBehind ? std::vector<std::string>{"key", "x", "key", "y"} : std::vector<std::string>{"key", "x"});
        const auto find = [&](auto predicate) -> std::optional<InputEvent> {
            std::lock_guard lock(mutex);
            const auto found = std::find_if(heard.begin(), heard.end(), predicate);
            return found == heard.end() ? std::nullopt : std::optional(*found);
        };
        const auto report = [&] { return find([](const InputEvent& e) { return e.type == T::tapDisabledByTimeout; }); };
        const auto y = [&] { return find([&](const InputEvent& e) { return e.keyCode == yKey; }); };
        ASSERT_TRUE(eventually([&] { return target.keys().size() == typed + (c.keyBehind ? 2 : 1) && report(); }));
        if (!c.keyBehind)
            EXPECT_TRUE(report()->missedNothing);
        else if (report()->missedNothing)
            EXPECT_TRUE(eventually([&] { return y().has_value(); }));
        else
            EXPECT_FALSE(y());
        tap.reset();
    }
}

// A held key let go at its bound before its callback ran went on already: the callback hears it as a key that was
// not held, so that nothing waits for a decision nobody can use any more, and callbacks behind it do not queue. It
// is heard ahead of the report that the tap went off, also where the owner turns the tap back on only from that
// report (as the typing tap does), and the report then says nothing went by unheard. Until the report is through,
// the tap counts as one to be turned back on, not as one to be made anew.
TEST_F(EventTapX11, AKeyLetGoBeforeItsCallbackRanIsHeardAsNotHeld) {
    Target target;
    constexpr int xKey = 53;
    enum class On { beforeTheCallbacks, fromTheReport, never };
    const struct {
        const char* name;
        On on;
    } cases[] = {
        {"on again before the callbacks run", On::beforeTheCallbacks},
        {"on again from the report", On::fromTheReport},
        {"left off", On::never},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        std::unique_ptr<EventTap> tap;
        tap = taps->create({maskOf({T::keyDown}), true, {{TapHold::Kind::key, 7, std::nullopt}}, std::nullopt},
                           [&](const InputEvent& event) {
                               if (event.type == T::tapDisabledByTimeout && c.on == On::fromTheReport) tap->enable();
                               events.push_back(event);
                               return TapDecision::swallow;
                           });
        ASSERT_TRUE(tap);
        tap->enable();
        const std::size_t typed = target.keys().size();
        xdotool({"key", "x"});
        ASSERT_TRUE(eventually([&] { return target.keys().size() == typed + 1; }));
        EXPECT_EQ(target.keys().back(), xKey);
        // The tap says it was disabled right after it let the key go.
        ASSERT_TRUE(eventually([&] { return !tap->isEnabled(); }));
        EXPECT_TRUE(tap->isOnOrReportingOff());
        if (c.on == On::beforeTheCallbacks) tap->enable();
        ASSERT_TRUE(until([&] { return eventsOf({T::keyDown}).size() == 1; }));
        EXPECT_FALSE(eventsOf({T::keyDown})[0].held);
        EXPECT_EQ(target.keys().size(), typed + 1) << "swallowed after it went on";
        ASSERT_TRUE(until([&] { return eventsOf({T::tapDisabledByTimeout}).size() == 1; }));
        EXPECT_EQ(events.front().type, T::keyDown) << "heard ahead of the report";
        EXPECT_TRUE(eventsOf({T::tapDisabledByTimeout})[0].missedNothing);
        EXPECT_EQ(tap->isEnabled(), c.on != On::never);
        EXPECT_EQ(tap->isOnOrReportingOff(), c.on != On::never);
    }
}

// Keys sent in place of a held key wait behind their fence until the press is swallowed: while the recording has
// not heard that fence yet, whether a key of the user's got ahead of them is unknown, and no go-ahead may come. A
// go-ahead then would neither swallow the press nor lower the fence: the keys would be lost, though taken as typed.
TEST_F(EventTapX11, KeysBehindAFenceNotHeardYetGetNoGoAhead) {
    ASSERT_NO_FATAL_FAILURE(holdPatiently());
    const auto typing = std::make_shared<XTypingProtocol>(x);
    taps = std::make_unique<XRecordEventTaps>(
        typing, queue,
        XRecordEventTaps::Config{.holdTimeout = std::chrono::milliseconds(testing::KeyRepeat::longest / 2)});
    // A keycode of no key: its press never comes, as when the server has yet to take the fenced keys.
    constexpr std::uint8_t fence = 8;
    typing->setFenceKey(fence);
    Target target;
    std::optional<bool> goesAhead;
    std::unique_ptr<EventTap> tap;
    tap = taps->create({maskOf({T::keyDown}), true, {{TapHold::Kind::key, 7, std::nullopt}}, std::nullopt},
                       [&](const InputEvent& event) {
                           events.push_back(event);
                           if (!event.held) return TapDecision::pass;
                           const std::uint64_t sequence = typing->noteOwnPresses({fence, 53});
                           goesAhead = tap->catchUpOnKeyPresses(5) &&
                                       tap->swallowIfNothingPressedAfter(event.heldID, event.timestamp);
                           typing->endFencedSequence(sequence);
                           return TapDecision::pass;
                       });
    ASSERT_TRUE(tap);
    tap->enable();
    constexpr int xKey = 53;
    xdotool({"key", "x"});
    ASSERT_TRUE(until([&] { return goesAhead.has_value(); }));
    EXPECT_FALSE(*goesAhead);
    // Not swallowed either: the key goes on as typed.
    EXPECT_TRUE(until([&] { return target.keys() == std::vector<int>{xKey}; }));
    typing->setFenceKey(0);
}

TEST_F(EventTapX11, AKeyTakenAsItsHoldEndsNeverFreezesInput) {
    Target target;
    constexpr int xKey = 53, yKey = 29;
    // Keeps the reader on the press its grab took until the hold has ended: the owner lets go of the key
    // (its decision no longer needs it) while the press is on its way.
    std::mutex mutex;
    std::condition_variable changed;
    bool pressArrived = false, holdEnded = false;
    const auto blocker = x->subscribe([&](const xcb_generic_event_t& event) {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(&event);
        if ((event.response_type & 0x7F) != XCB_KEY_PRESS || press->detail != xKey) return;
        std::unique_lock lock(mutex);
        pressArrived = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return holdEnded; });
    });
    auto tap = holdingX();
    ASSERT_TRUE(tap);

    xdotool({"keydown", "x"});
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return pressArrived; }));
    }
    tap->setHolds({});
    {
        std::lock_guard lock(mutex);
        holdEnded = true;
    }
    changed.notify_all();
    xdotool({"keyup", "x", "key", "y"});
    // No longer held, the key goes on to its window, and the keyboard with it.
    EXPECT_TRUE(eventually([&] { return target.keys() == std::vector<int>{xKey, yKey}; })) << target.keys().size();
    tap.reset();
}

// A monitor left of the primary one, and the primary one at twice the scale: the taps and the poster
// speak the global space, whose origin is the primary's top-left, in the primary's logical pixels.
TEST_F(EventTapX11, PointsAreGlobalWhereThePrimaryScreenIsNeitherFirstNorUnscaled) {
    x->geometry().setMonitors({{{300, 0, 980, 1024}, {300, 0, 490, 512}}, {{0, 0, 300, 1024}, {0, 0, 300, 1024}}});
    auto tap = listen(maskOf({T::leftMouseDown}));
    ASSERT_TRUE(tap);
    Target target;

    xdotool({"mousemove", "400", "200", "click", "1", "mousemove", "100", "300", "click", "1"});
    ASSERT_TRUE(until([&] { return eventsOf({T::leftMouseDown}).size() == 2; }));
    const auto downs = eventsOf({T::leftMouseDown});
    EXPECT_EQ((Point{downs[0].x, downs[0].y}), (Point{50, 100}));
    EXPECT_EQ((Point{downs[1].x, downs[1].y}), (Point{-200, 300}));

    XTestMousePoster mouse(x);
    ASSERT_TRUE(mouse.movePointer(60, 110));
    auto pointer = xcb_query_pointer_reply(x->get(), xcb_query_pointer(x->get(), x->root()), nullptr);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->root_x, 420);
    EXPECT_EQ(pointer->root_y, 220);
    std::free(pointer);
}

TEST_F(EventTapX11, AHeldClickNeverFreezesThePointer) {
    Target target;
    std::atomic<bool> letGo{false};
    auto tap = taps->create(
        {maskOf({T::leftMouseDown}), true, {{TapHold::Kind::button, 0, std::nullopt}}, "ru.tekstush.stuck-tap"},
        [&](const InputEvent&) {
            while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return TapDecision::swallow;
        });
    ASSERT_TRUE(tap);
    tap->enable();
    // The callback never answers in time: after the bound the click reaches its window whole.
    xdotool({"mousemove", "100", "100", "click", "1"});
    EXPECT_TRUE(eventually([&] { return target.buttons().size() == 1 && target.releases().size() == 1; }));
    EXPECT_TRUE(target.pointerIsFree());
    letGo = true;
    tap.reset();
}

TEST_F(EventTapX11, CapsLockIsTheKeyThatTypesItInTheLayout) {
    // With Caps Lock as the layout switch, its key turns nothing on: the keys after it are not in capitals.
    struct Case {
        const char* name;
        const char* option;
        const char* keys;  // xdotool keys before the digit
        bool capsLock;
    };
    const Case cases[] = {
        {"Caps Lock", "", "Caps_Lock", true},
        {"Caps Lock twice", "", "Caps_Lock Caps_Lock", false},
        {"the layout switch on its key", "grp:caps_toggle", "ISO_Next_Group", false},
        {"Shift with the layout switch key", "grp:caps_toggle", "shift+Caps_Lock", true},
    };
    Target target;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
        if (*c.option) {
            ASSERT_EQ(run({"setxkbmap", "-option", c.option}).status, 0);
        }
        auto tap = listen(maskOf({T::keyDown}));
        ASSERT_TRUE(tap);
        events.clear();
        pressKeys(std::string(c.keys) + " 1");
        ASSERT_TRUE(
            until([&] { return !eventsOf({T::keyDown}).empty() && eventsOf({T::keyDown}).back().keyCode == 18; }));
        EXPECT_EQ(bool(eventsOf({T::keyDown}).back().flags & KeyEventFlags::capsLock), c.capsLock);
        tap->invalidate();
        turnCapsLockOff();
    }
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
}

// A key typed with AltGr types another character than its own ("»" on the full-stop key), whichever key AltGr
// is: it is heard with Option, so that the typing pipeline does not take it for the key's letter.
TEST_F(EventTapX11, AKeyTypedWithAltGrIsHeardWithOption) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        bool option;
    };
    const Case cases[] = {
        {"the full stop alone", {"key", "period"}, false},
        {"with AltGr", {"keydown", "ISO_Level3_Shift", "key", "period", "keyup", "ISO_Level3_Shift"}, true},
        {"after AltGr let go", {"key", "ISO_Level3_Shift", "period"}, false},
    };
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
    ASSERT_EQ(run({"setxkbmap", "-option", "lv3:ralt_switch,misc:typo"}).status, 0);
    Target target;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tap = listen(maskOf({T::keyDown}));
        ASSERT_TRUE(tap);
        events.clear();
        xdotool(c.keys);
        ASSERT_TRUE(
            until([&] { return !eventsOf({T::keyDown}).empty() && eventsOf({T::keyDown}).back().keyCode == 47; }));
        EXPECT_EQ(bool(eventsOf({T::keyDown}).back().flags & KeyEventFlags::alt), c.option);
        tap->invalidate();
    }
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
}

// A press of one of our hot keys is marked as such from the grabs we hold, not from the moment its grab
// begins: the typing tap must not take it for a key typed while the keyboard is taken.
TEST_F(EventTapX11, OurOwnHotKeysPressesAreMarked) {
    struct Case {
        const char* name;
        const char* keys;
        bool hotKey;
    };
    const Case cases[] = {
        {"the key alone", "v", false},
        {"the hot key", "super+alt+v", true},
        {"the hot key with Caps Lock on", "Caps_Lock super+alt+v Caps_Lock", true},
        {"other modifiers", "alt+v", false},
    };
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
    XcbHotKeyRegistrar registrar(x, queue);
    ASSERT_TRUE(registrar.registerHotKey(1, 9, 1 | 2));  // control and option: Super+Alt+V
    Target target;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tap = listen(maskOf({T::keyDown}));
        ASSERT_TRUE(tap);
        events.clear();
        pressKeys(c.keys);
        ASSERT_TRUE(until([&] {
            const auto downs = eventsOf({T::keyDown});
            return std::ranges::any_of(downs, [](const InputEvent& e) { return e.keyCode == 9; });
        }));
        for (const auto& event : eventsOf({T::keyDown}))
            EXPECT_EQ(event.hotKey, event.keyCode == 9 && c.hotKey) << event.keyCode;
        tap->invalidate();
        turnCapsLockOff();
    }
}

TEST_F(EventTapX11, ThreadedTapCallsBackOnItsOwnThread) {
    ASSERT_NO_FATAL_FAILURE(holdPatiently());
    Target target;
    std::mutex mutex;
    std::vector<std::string> threadNames;
    auto tap =
        taps->create({maskOf({T::keyDown}), true, {{TapHold::Kind::key, 7, std::nullopt}}, "ru.tekstush.typing-tap"},
                     [&](const InputEvent&) {
                         char name[32] = {};
                         pthread_getname_np(pthread_self(), name, sizeof name);
                         std::lock_guard lock(mutex);
                         threadNames.emplace_back(name);
                         return TapDecision::swallow;
                     });
    ASSERT_TRUE(tap);
    tap->enable();
    xdotool({"key", "x", "key", "y"});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return threadNames.size() == 2;
    }));
    EXPECT_EQ(threadNames[0], "tush.typing-tap");  // the tail of the name, as thread names are short
    ASSERT_TRUE(eventually([&] { return target.keys() == std::vector<int>{29}; }));  // X swallowed, no main queue run
    tap.reset();                                                                     // joins its threads
}

}  // namespace
}  // namespace tekstush
