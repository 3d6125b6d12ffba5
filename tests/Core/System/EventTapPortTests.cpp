/*
 * Drives EventTapPort against a fake tap provider that records the taps it creates and lets the
 * test send events into them. A port starts disabled, delivers events in its mask to the callback
 * once enabled, and stops for good when invalidated or destroyed. The callback's decision counts
 * only for an active tap; a listen-only one passes events on regardless.
 */
#include "Core/System/EventTapPort.h"
#include "Platform/Fake/FakeEventTaps.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

using T = InputEventType;

TEST(EventTapPort, Mask) {
    EXPECT_EQ(EventTapPort::mask({}), 0u);
    // Each type sets the bit of its own number, here 1 and 10.
    EXPECT_EQ(EventTapPort::mask({T::leftMouseDown, T::keyDown}), (1u << 1) | (1u << 10));
    // The two disabled notices are not maskable events and add no bit, so the mask equals that of
    // the mouse button alone.
    EXPECT_EQ(EventTapPort::mask({T::leftMouseDown, T::tapDisabledByTimeout, T::tapDisabledByUserInput}),
              EventTapPort::mask({T::leftMouseDown}));
    // Bits are combined with OR, so a repeated type changes nothing; adding them would carry into
    // bit 23.
    EXPECT_EQ(EventTapPort::mask({T::scrollWheel, T::scrollWheel, T::otherMouseDragged}), (1u << 22) | (1u << 27));
}

TEST(EventTapPort, CreatesPlacesEnablesAndTearsDown) {
    FakeEventTaps taps;
    int heard = 0;
    auto port = EventTapPort::make(taps, EventTapPort::mask({T::keyDown}), EventTapPort::Options::defaultTap,
                                   EventTapPort::RunLoopPlacement::thread("ru.tekstush.typing-tap"),
                                   [&](const InputEvent&) {
                                       ++heard;
                                       return TapDecision::swallow;
                                   },
                                   {{TapHold::Kind::key, 48, std::nullopt}});
    ASSERT_TRUE(port);
    ASSERT_EQ(taps.taps.size(), 1u);
    // The reference is read again after the port is invalidated, which works because the fake
    // keeps its record of the tap.
    const auto& created = *taps.taps[0];
    EXPECT_TRUE(created.options.active);
    EXPECT_EQ(created.options.threadName, "ru.tekstush.typing-tap");
    EXPECT_EQ(created.options.holds.size(), 1u);

    // Not enabled until the owner says so.
    EXPECT_FALSE(port->isEnabled());
    EXPECT_EQ(taps.send({T::keyDown}), TapDecision::pass);
    port->enable();
    EXPECT_TRUE(port->isEnabled());
    EXPECT_EQ(taps.send({T::keyDown}), TapDecision::swallow);
    EXPECT_EQ(taps.send({T::keyUp}), TapDecision::pass);  // not in the mask
    // Of the three events sent so far only one reached the callback: the first came while the port
    // was disabled and the last was outside the mask.
    EXPECT_EQ(heard, 1);

    port->invalidate();
    EXPECT_FALSE(port->isEnabled());
    EXPECT_TRUE(created.invalidated);
    port->enable();  // an invalidated port stays down
    EXPECT_FALSE(port->isEnabled());
}

TEST(EventTapPort, ListenOnlyHoldsNothingAndAMainPlacementHasNoThread) {
    FakeEventTaps taps;
    // The callback answers swallow and a hold is passed in on purpose, to show that listen-only
    // overrides both.
    auto port = EventTapPort::make(taps, EventTapPort::mask({T::leftMouseDown}), EventTapPort::Options::listenOnly,
                                   EventTapPort::RunLoopPlacement::mainRunLoop(),
                                   [](const InputEvent&) { return TapDecision::swallow; },
                                   {{TapHold::Kind::button, 0, std::nullopt}});
    ASSERT_TRUE(port);
    EXPECT_FALSE(taps.taps[0]->options.active);
    EXPECT_TRUE(taps.taps[0]->options.holds.empty());
    EXPECT_FALSE(taps.taps[0]->options.threadName);
    port->enable();
    EXPECT_EQ(taps.send({T::leftMouseDown}), TapDecision::pass);

    // Dropping the port stops its tap.
    port.reset();
    EXPECT_TRUE(taps.taps[0]->invalidated);
}

TEST(EventTapPort, RefusedTapGivesNoPort) {
    FakeEventTaps taps;
    taps.refusesTaps = true;
    EXPECT_FALSE(EventTapPort::make(taps, EventTapPort::mask({T::keyDown}), EventTapPort::Options::listenOnly,
                                    EventTapPort::RunLoopPlacement::thread("ru.tekstush.trackpad-clicks"),
                                    [](const InputEvent&) { return TapDecision::pass; }));
    // A refusal gives an empty port and leaves no half-made tap behind.
    EXPECT_TRUE(taps.taps.empty());
}

TEST(EventTapPort, OwnerReenablesAfterATimeout) {
    FakeEventTaps taps;
    // Declared before it is assigned, because the callback captures the variable by reference and
    // must find the finished port there. No event may arrive before make returns, or the callback
    // would use an empty pointer.
    std::unique_ptr<EventTapPort> port;
    port = EventTapPort::make(taps, EventTapPort::mask({T::keyDown}), EventTapPort::Options::defaultTap,
                              EventTapPort::RunLoopPlacement::mainRunLoop(), [&](const InputEvent& event) {
                                  // The timeout notice is handled here although the mask names
                                  // only keyDown, and enabling from inside the callback has to
                                  // work.
                                  if (event.type == T::tapDisabledByTimeout) port->enable();
                                  return TapDecision::pass;
                              });
    port->enable();
    taps.disableByTimeout(0);
    EXPECT_TRUE(port->isEnabled());
}

}  // namespace
