// Kernel event streams of a touchpad, decoded into the frames the click classification reads.

#include "Core/App/AppState.h"
#include "Core/Foundation/Files.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Trackpad/Control/TrackpadGestureController.h"
#include "Core/Trackpad/Control/TrackpadRig.h"
#include "Core/Trackpad/Values/TrackpadZone.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Linux/EvdevTouchDecoder.h"
#include "Platform/Linux/EvdevTouchpad.h"
#include "Platform/Linux/XInputTrackpadSettings.h"

#include <gtest/gtest.h>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tekstush {
namespace {

// The device of the recorded streams: 100 x 62.5 mm at 32 units per millimetre.
constexpr EvdevAxis xAxis{0, 3200, 32}, yAxis{0, 2000, 32};

std::vector<EvdevEvent> events(const std::string& name) {
    const auto bytes = readFile(std::string(TEKSTUSH_FIXTURES_DIR "/Touchpad/") + name, 1u << 16);
    EXPECT_TRUE(bytes) << name;
    if (!bytes) return {};
    return EvdevTouchDecoder::parse(std::as_bytes(std::span(*bytes)));
}

std::vector<TrackpadTouchFrame> frames(const std::string& name, int slots = 4) {
    EvdevTouchDecoder decoder(xAxis, yAxis, slots);
    std::vector<TrackpadTouchFrame> result;
    for (const EvdevEvent& event : events(name))
        if (auto frame = decoder.feed(event)) result.push_back(*frame);
    return result;
}

std::vector<std::optional<TrackpadZone>> zones(const TrackpadTouchFrame& frame) {
    std::vector<std::optional<TrackpadZone>> result;
    for (const TouchPoint& touch : frame.touches)
        result.push_back(TrackpadZoneLayout{}.zone(touch, frame.deviceWidth, frame.deviceHeight));
    return result;
}

TEST(TouchpadStream, OneFingerInACornerUntilItLifts) {
    const auto decoded = frames("corner-click.evdev");
    // Landing, the drift during the click, the lift: pressure and the click button alone make no frame.
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(zones(decoded[0]), (std::vector<std::optional<TrackpadZone>>{TrackpadZone::bottomRight}));
    EXPECT_NEAR(decoded[0].touches[0].x, 3120 / 3200.0, 1e-9);
    EXPECT_NEAR(decoded[0].touches[0].y, 1 - 1940 / 2000.0, 1e-9);  // origin at the lower left
    EXPECT_NEAR(decoded[0].deviceWidth, 100 * 72 / 25.4, 1e-6);
    EXPECT_NEAR(decoded[0].deviceHeight, 62.5 * 72 / 25.4, 1e-6);
    EXPECT_DOUBLE_EQ(decoded[0].time, 1000.0);
    EXPECT_NEAR(decoded[1].touches[0].x, 3122 / 3200.0, 1e-9);
    EXPECT_GT(decoded[2].time, decoded[1].time);
    EXPECT_TRUE(decoded[2].touches.empty());
}

TEST(TouchpadStream, FingerCountsAndCorners) {
    struct Case {
        const char* stream;
        int slots;
        std::vector<std::size_t> counts;  // touches of each frame
    };
    const Case cases[] = {
        {"two-finger-corner-tap.evdev", 4, {1, 2, 0}},
        {"three-finger-click.evdev", 4, {3, 0}},
        // Two tracked contacts and a third counted by the tool button: the count holds.
        {"semi-mt-three-fingers.evdev", 2, {2, 3, 0}},
        // What came between the drop and its report is left out; the restored state counts again.
        {"dropped-events.evdev", 4, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> counts;
        for (const auto& frame : frames(c.stream, c.slots)) counts.push_back(frame.touches.size());
        EXPECT_EQ(counts, c.counts) << c.stream;
    }
    const auto twoFingers = frames("two-finger-corner-tap.evdev");
    ASSERT_EQ(twoFingers.size(), 3u);
    EXPECT_EQ(zones(twoFingers[1]), (std::vector<std::optional<TrackpadZone>>(2, TrackpadZone::topLeft)));
    const auto three = frames("three-finger-click.evdev");
    ASSERT_FALSE(three.empty());
    EXPECT_EQ(zones(three[0]), (std::vector<std::optional<TrackpadZone>>(3, std::nullopt)));
    const auto dropped = frames("dropped-events.evdev");
    ASSERT_EQ(dropped.size(), 3u);
    EXPECT_NEAR(dropped[1].touches[0].x, 1800 / 3200.0, 1e-9);
}

TEST(TouchpadStream, OutsideValuesStayBounded) {
    EvdevTouchDecoder decoder(xAxis, yAxis, 2);
    const auto feed = [&](std::uint16_t type, std::uint16_t code, std::int32_t value) {
        return decoder.feed({1.0, type, code, value});
    };
    // A slot the device does not track, positions beyond the range, an axis without a size.
    feed(EV_ABS, ABS_MT_SLOT, 7);
    feed(EV_ABS, ABS_MT_TRACKING_ID, 5);
    feed(EV_ABS, ABS_MT_SLOT, 0);
    feed(EV_ABS, ABS_MT_TRACKING_ID, 6);
    feed(EV_ABS, ABS_MT_POSITION_X, 99999);
    feed(EV_ABS, ABS_MT_POSITION_Y, -500);
    const auto frame = feed(EV_SYN, SYN_REPORT, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->touches, (std::vector<TouchPoint>{{1, 1}}));
    EvdevTouchDecoder sizeless({0, 0, 0}, {0, 100, 0}, 1);
    sizeless.feed({1.0, EV_ABS, ABS_MT_TRACKING_ID, 1});
    const auto unsized = sizeless.feed({1.0, EV_SYN, SYN_REPORT, 0});
    ASSERT_TRUE(unsized);
    EXPECT_EQ(unsized->deviceWidth, 0);
    EXPECT_EQ(unsized->deviceHeight, 0);

    // A record cut short at the end of a read is not an event.
    input_event raw{};
    raw.type = EV_KEY;
    raw.code = BTN_LEFT;
    raw.value = 1;
    std::vector<std::byte> bytes(sizeof raw + 10);
    std::memcpy(bytes.data(), &raw, sizeof raw);
    const auto parsed = EvdevTouchDecoder::parse(bytes);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0], (EvdevEvent{0, EV_KEY, BTN_LEFT, 1}));
}

// A recorded gesture, what the settings ask of it and what the X server makes of its click.
struct GestureCase {
    const char* name;
    const char* stream;
    std::map<TrackpadZone, TrackpadAction> zones;
    TrackpadAction threeFingers;
    InputEventType press;
    bool swallowed;
    std::vector<AppCommand> performed;
};

std::vector<GestureCase> gestureCases() {
    using K = TrackpadAction::Kind;
    const TrackpadAction history{K::app, AppCommand::showHistory}, paste{K::app, AppCommand::pasteLatest};
    const auto left = InputEventType::leftMouseDown, right = InputEventType::rightMouseDown;
    return {
        {"a corner click",
         "corner-click.evdev",
         {{TrackpadZone::bottomRight, history}},
         {},
         left,
         true,
         {AppCommand::showHistory}},
        // The corner where the desktop makes a press the secondary click: the action takes its place...
        {"the secondary-click corner with an action",
         "corner-click.evdev",
         {{TrackpadZone::bottomRight, history}},
         {},
         right,
         true,
         {AppCommand::showHistory}},
        // ...and without one the right click reaches the application.
        {"the secondary-click corner without an action",
         "corner-click.evdev",
         {{TrackpadZone::topLeft, history}},
         {},
         right,
         false,
         {}},
        {"three fingers", "three-finger-click.evdev", {}, paste, left, true, {AppCommand::pasteLatest}},
        {"three fingers with nothing to do", "three-finger-click.evdev", {}, {}, left, false, {}},
        // A one-finger press makes a zone click; two fingers in a corner are neither rule's, and a tap's
        // press comes once the fingers are gone.
        {"a two-finger tap in a corner",
         "two-finger-corner-tap.evdev",
         {{TrackpadZone::topLeft, history}},
         paste,
         right,
         false,
         {}},
    };
}

// The gesture controller of a case over the given taps, touchpad and clock; performed commands are
// added to `performed`.
std::shared_ptr<TrackpadGestureController> gestureController(const GestureCase& c, testing::TrackpadRig& rig,
                                                             std::shared_ptr<Touchpad> touchpad,
                                                             std::shared_ptr<Clock> clock,
                                                             std::vector<AppCommand>& performed) {
    auto settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    auto state = std::make_shared<AppState>();
    state->isAccessibilityTrusted.set(true);
    settings->trackpadZoneActions.set(c.zones);
    settings->threeFingerClickAction.set(c.threeFingers);
    auto controller = TrackpadGestureController::create({.settings = settings,
                                                         .state = state,
                                                         .taps = rig.taps,
                                                         .touchpad = touchpad,
                                                         .main = rig.main,
                                                         .clock = clock});
    controller->setPerformCommand([&performed](AppCommand command) { performed.push_back(command); });
    controller->start();
    return controller;
}

InputEventType releaseOf(InputEventType press) {
    return press == InputEventType::leftMouseDown ? InputEventType::leftMouseUp : InputEventType::rightMouseUp;
}

// The recorded streams through the decoder into the gesture controller, their clicks as the X server
// hands them on: a clickpad's button press when its click comes, a tap's press a little after the lift.
TEST(TouchpadStream, RecordedGesturesPerformTheirActions) {
    for (const GestureCase& c : gestureCases()) {
        testing::TrackpadRig rig;
        std::vector<AppCommand> performed;
        auto controller = gestureController(c, rig, rig.touchpad, rig.clock, performed);

        EvdevTouchDecoder decoder(xAxis, yAxis, 4);
        std::vector<bool> decisions;
        const auto at = [&](double time) {
            if (time > rig.clock->uptime()) rig.clock->advance(time - rig.clock->uptime());
        };
        double last = 0;
        for (const EvdevEvent& event : events(c.stream)) {
            at(event.time);
            last = event.time;
            if (auto frame = decoder.feed(event)) rig.touchpad->touch(*frame);
            if (event.type == EV_KEY && event.code == BTN_LEFT)
                decisions.push_back(rig.button(event.value ? c.press : releaseOf(c.press)));
        }
        if (decisions.empty()) {
            // Tapping: the desktop clicks once it is sure no drag follows.
            at(last + 0.18);
            decisions.push_back(rig.button(c.press));
            decisions.push_back(rig.button(releaseOf(c.press)));
        }
        rig.main->runUntilIdle();
        EXPECT_EQ(decisions, std::vector<bool>(2, c.swallowed)) << c.name;
        EXPECT_EQ(performed, c.performed) << c.name;
    }
}

// A touchpad made by the kernel from the events the test writes, like the recorded device: four slots,
// 100 x 62.5 mm at 32 units per millimetre.
class VirtualTouchpad {
public:
    // None where no virtual input device can be made (no uinput, no permission, no device node).
    static std::unique_ptr<VirtualTouchpad> make() {
        std::unique_ptr<VirtualTouchpad> made(new VirtualTouchpad);
        libevdev* device = libevdev_new();
        libevdev_set_name(device, "Tekstush test touchpad");
        libevdev_set_id_bustype(device, BUS_VIRTUAL);
        libevdev_enable_property(device, INPUT_PROP_POINTER);
        libevdev_enable_property(device, INPUT_PROP_BUTTONPAD);
        for (unsigned int key : {BTN_LEFT, BTN_TOUCH, BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP, BTN_TOOL_TRIPLETAP,
                                 BTN_TOOL_QUADTAP, BTN_TOOL_QUINTTAP})
            libevdev_enable_event_code(device, EV_KEY, key, nullptr);
        const auto axis = [&](unsigned int code, int maximum, int resolution) {
            input_absinfo info{};
            info.maximum = maximum;
            info.resolution = resolution;
            libevdev_enable_event_code(device, EV_ABS, code, &info);
        };
        axis(ABS_X, xAxis.maximum, xAxis.resolution);
        axis(ABS_Y, yAxis.maximum, yAxis.resolution);
        axis(ABS_PRESSURE, 255, 0);
        axis(ABS_MT_SLOT, 3, 0);
        axis(ABS_MT_POSITION_X, xAxis.maximum, xAxis.resolution);
        axis(ABS_MT_POSITION_Y, yAxis.maximum, yAxis.resolution);
        axis(ABS_MT_TRACKING_ID, 65535, 0);
        axis(ABS_MT_PRESSURE, 255, 0);
        const int created = libevdev_uinput_create_from_device(device, LIBEVDEV_UINPUT_OPEN_MANAGED, &made->uinput_);
        libevdev_free(device);
        if (created != 0) return nullptr;
        const char* node = libevdev_uinput_get_devnode(made->uinput_);
        if (!node) return nullptr;
        made->node_ = node;
        // The node appears when the device manager has made it.
        for (int waited = 0; !std::filesystem::exists(made->node_); waited += 10) {
            if (waited > 2000) return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return made;
    }
    ~VirtualTouchpad() {
        if (uinput_) libevdev_uinput_destroy(uinput_);
    }
    const std::filesystem::path& node() const { return node_; }
    void write(const EvdevEvent& event) { libevdev_uinput_write_event(uinput_, event.type, event.code, event.value); }

private:
    VirtualTouchpad() = default;
    libevdev_uinput* uinput_ = nullptr;
    std::filesystem::path node_;
};

// The program's touchpad reader on one device node, counting the frames it hands on.
class NodeTouchpad final : public Touchpad {
public:
    explicit NodeTouchpad(std::filesystem::path node) : node_(std::move(node)) {}
    TouchpadAccess start(FrameHandler onFrame) override {
        reader_ =
            std::make_unique<EvdevTouchpad>([this, onFrame = std::move(onFrame)](const TrackpadTouchFrame& frame) {
                onFrame(frame);
                std::lock_guard lock(mutex_);
                frames_.push_back(frame);
            });
        return reader_->start(node_) ? TouchpadAccess::readable : TouchpadAccess::none;
    }
    void stop() override { reader_.reset(); }
    bool isReading() const override { return reader_ && reader_->isReading(); }
    // The frames so far, once there are `count` of them or two seconds have passed.
    std::vector<TrackpadTouchFrame> awaitFrames(std::size_t count) {
        for (int waited = 0; waited < 2000; waited += 2) {
            {
                std::lock_guard lock(mutex_);
                if (frames_.size() >= count) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    std::filesystem::path node_;
    std::unique_ptr<EvdevTouchpad> reader_;
    std::mutex mutex_;
    std::vector<TrackpadTouchFrame> frames_;
};

// The same streams written into a virtual device and read by the program's reader, where this machine
// lets a test make one.
TEST(TouchpadStream, RecordedGesturesThroughAVirtualDevice) {
    if (::access("/dev/uinput", W_OK) != 0) GTEST_SKIP() << "/dev/uinput is not writable here";
    for (const GestureCase& c : gestureCases()) {
        auto device = VirtualTouchpad::make();
        if (!device) GTEST_SKIP() << "no virtual input device could be made";
        testing::TrackpadRig rig;
        auto touchpad = std::make_shared<NodeTouchpad>(device->node());
        std::vector<AppCommand> performed;
        auto controller = gestureController(c, rig, touchpad, std::make_shared<SystemClock>(), performed);
        rig.main->runUntilIdle();
        ASSERT_TRUE(touchpad->isReading()) << c.name;

        EvdevTouchDecoder decoder(xAxis, yAxis, 4);
        std::vector<TrackpadTouchFrame> expected;
        std::vector<bool> decisions;
        for (const EvdevEvent& event : events(c.stream)) {
            device->write(event);
            if (auto frame = decoder.feed(event)) expected.push_back(*frame);
            if (event.type == EV_KEY && event.code == BTN_LEFT) {
                // The click reaches the X server after the touches that made it.
                touchpad->awaitFrames(expected.size());
                decisions.push_back(rig.button(event.value ? c.press : releaseOf(c.press)));
            }
        }
        const auto read = touchpad->awaitFrames(expected.size());
        if (decisions.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(180));
            decisions.push_back(rig.button(c.press));
            decisions.push_back(rig.button(releaseOf(c.press)));
        }
        rig.main->runUntilIdle();
        ASSERT_EQ(read.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].touches, expected[i].touches) << c.name << ", frame " << i;
            EXPECT_EQ(read[i].deviceWidth, expected[i].deviceWidth) << c.name;
            EXPECT_EQ(read[i].deviceHeight, expected[i].deviceHeight) << c.name;
        }
        EXPECT_EQ(decisions, std::vector<bool>(2, c.swallowed)) << c.name;
        EXPECT_EQ(performed, c.performed) << c.name;
        controller->stop();
    }
}

TEST(TouchpadStream, TheSecondaryClickCornerFromTheDriversProperties) {
    using Corner = TrackpadSystemSettings::Corner;
    using P = XInputTrackpadSettings::Properties;
    struct Case {
        const char* name;
        P properties;
        std::optional<Corner> corner;
    };
    const Case cases[] = {
        {"libinput's button areas", {.libinputClickMethod = {1, 0}, .libinputLeftHanded = {0}}, Corner::bottomRight},
        {"left-handed", {.libinputClickMethod = {1, 0}, .libinputLeftHanded = {1}}, Corner::bottomLeft},
        {"clicks by finger count", {.libinputClickMethod = {0, 1}}, std::nullopt},
        {"synaptics, right half", {.synapticsSoftButtonAreas = {3000, 0, 4000, 0, 0, 0, 0, 0}}, Corner::bottomRight},
        {"synaptics, left half", {.synapticsSoftButtonAreas = {0, 2000, 4000, 0, 0, 0, 0, 0}}, Corner::bottomLeft},
        {"synaptics without soft buttons", {.synapticsSoftButtonAreas = {0, 0, 0, 0, 0, 0, 0, 0}}, std::nullopt},
        {"no touchpad", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(XInputTrackpadSettings::cornerOf(c.properties), c.corner) << c.name;
}

// Without a touchpad among the devices nothing is read, and files that are no devices are passed over.
TEST(TouchpadStream, NoTouchpadAmongTheDevices) {
    char pattern[] = "/tmp/tekstush-input-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory(pattern);
    EXPECT_EQ(EvdevTouchpad::find(directory).access, EvdevTouchpad::Access::none);
    std::ofstream(directory / "event0") << "not a device";
    std::filesystem::create_directory(directory / "event1");
    EXPECT_EQ(EvdevTouchpad::find(directory).access, EvdevTouchpad::Access::none);
    EXPECT_EQ(EvdevTouchpad::find(directory / "missing").access, EvdevTouchpad::Access::none);
    EvdevTouchpad touchpad([](const TrackpadTouchFrame&) {});
    EXPECT_FALSE(touchpad.start(directory / "event0"));
    EXPECT_FALSE(touchpad.isRunning());
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace tekstush
