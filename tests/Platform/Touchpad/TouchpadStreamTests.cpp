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

#include <dlfcn.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <span>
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
    const auto left = InputEventType::leftMouseDown, right = InputEventType::rightMouseDown,
               middle = InputEventType::otherMouseDown;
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
        // A touchpad that clicks by finger count makes three fingers a middle press: the finger rule decides
        // all the same, and with nothing to do the middle click reaches the application.
        {"three fingers as a middle press",
         "three-finger-click.evdev",
         {},
         paste,
         middle,
         true,
         {AppCommand::pasteLatest}},
        {"three fingers as a middle press with nothing to do", "three-finger-click.evdev", {}, {}, middle, false, {}},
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
    switch (press) {
        case InputEventType::leftMouseDown:
            return InputEventType::leftMouseUp;
        case InputEventType::rightMouseDown:
            return InputEventType::rightMouseUp;
        default:
            return InputEventType::otherMouseUp;
    }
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

int realIoctl(int fd, unsigned long request, void* argument) {
    static const auto next = reinterpret_cast<int (*)(int, unsigned long, ...)>(::dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, argument);
}

// The recorded device: four slots, 100 x 62.5 mm at 32 units per millimetre, a clickpad.
constexpr const char* deviceName = "Tekstush test touchpad";
constexpr int deviceSlots = 4;
constexpr unsigned int deviceKeys[] = {BTN_LEFT,           BTN_TOUCH,        BTN_TOOL_FINGER,  BTN_TOOL_DOUBLETAP,
                                       BTN_TOOL_TRIPLETAP, BTN_TOOL_QUADTAP, BTN_TOOL_QUINTTAP};
constexpr unsigned int deviceProperties[] = {INPUT_PROP_POINTER, INPUT_PROP_BUTTONPAD};
input_absinfo deviceAxis(unsigned int code) {
    input_absinfo info{};
    switch (code) {
        case ABS_X:
        case ABS_MT_POSITION_X:
            info.maximum = xAxis.maximum, info.resolution = xAxis.resolution;
            break;
        case ABS_Y:
        case ABS_MT_POSITION_Y:
            info.maximum = yAxis.maximum, info.resolution = yAxis.resolution;
            break;
        case ABS_PRESSURE:
        case ABS_MT_PRESSURE:
            info.maximum = 255;
            break;
        case ABS_MT_SLOT:
            info.maximum = deviceSlots - 1;
            break;
        case ABS_MT_TRACKING_ID:
            info.maximum = 65535;
            break;
    }
    return info;
}
constexpr unsigned int deviceAxes[] = {
    ABS_X, ABS_Y, ABS_PRESSURE, ABS_MT_SLOT, ABS_MT_POSITION_X, ABS_MT_POSITION_Y, ABS_MT_TRACKING_ID, ABS_MT_PRESSURE};

// A device node the test writes the recorded events into, for the program's reader to open.
class TestTouchpad {
public:
    virtual ~TestTouchpad() = default;
    virtual const std::filesystem::path& node() const = 0;
    virtual void write(const EvdevEvent& event) = 0;
};

// The device made by the kernel through uinput.
class VirtualTouchpad final : public TestTouchpad {
public:
    // None where no virtual input device can be made (no uinput, no permission, no device node).
    static std::unique_ptr<VirtualTouchpad> make() {
        if (::access("/dev/uinput", W_OK) != 0) return nullptr;
        std::unique_ptr<VirtualTouchpad> made(new VirtualTouchpad);
        libevdev* device = libevdev_new();
        libevdev_set_name(device, deviceName);
        libevdev_set_id_bustype(device, BUS_VIRTUAL);
        for (unsigned int property : deviceProperties) libevdev_enable_property(device, property);
        for (unsigned int key : deviceKeys) libevdev_enable_event_code(device, EV_KEY, key, nullptr);
        for (unsigned int code : deviceAxes) {
            const input_absinfo info = deviceAxis(code);
            libevdev_enable_event_code(device, EV_ABS, code, &info);
        }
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
    ~VirtualTouchpad() override {
        if (uinput_) libevdev_uinput_destroy(uinput_);
    }
    const std::filesystem::path& node() const override { return node_; }
    void write(const EvdevEvent& event) override {
        libevdev_uinput_write_event(uinput_, event.type, event.code, event.value);
    }

private:
    VirtualTouchpad() = default;
    libevdev_uinput* uinput_ = nullptr;
    std::filesystem::path node_;
};

// Where the kernel makes no virtual device (no uinput in a container), the kernel's side of one: a named pipe
// the reader opens as its node and reads the events from, and the device queries libevdev makes of it
// (ioctl, answered below) answered from the device above and the state of the events the reader has read.
class PipeTouchpad final : public TestTouchpad {
public:
    PipeTouchpad() {
        char pattern[] = "/tmp/tekstush-evdev-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        node_ = folder_ / "event0";
        EXPECT_EQ(::mkfifo(node_.c_str(), 0600), 0);
        // Held open for reading too, so that the node never reads as closed before the test is done.
        fd_ = ::open(node_.c_str(), O_RDWR | O_CLOEXEC);
        struct stat info {};
        ::fstat(fd_, &info);
        identity_ = {info.st_dev, info.st_ino};
        std::lock_guard lock(registry());
        devices().push_back(this);
    }
    ~PipeTouchpad() override {
        {
            std::lock_guard lock(registry());
            std::erase(devices(), this);
        }
        ::close(fd_);
        std::filesystem::remove_all(folder_);
    }
    const std::filesystem::path& node() const override { return node_; }

    // Events go to the reader a report at a time, as the kernel hands them on, each once the reader has
    // taken the one before.
    void write(const EvdevEvent& event) override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        input_event raw{};
        raw.input_event_sec = now.tv_sec;
        raw.input_event_usec = now.tv_nsec / 1000;
        raw.type = event.type;
        raw.code = event.code;
        raw.value = event.value;
        pending_.push_back(raw);
        if (event.type != EV_SYN || event.code != SYN_REPORT) return;
        {
            std::lock_guard lock(mutex_);
            const auto bytes = std::as_bytes(std::span(pending_));
            ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            written_.insert(written_.end(), pending_.begin(), pending_.end());
        }
        pending_.clear();
        for (int waited = 0; unread() > 0; ++waited) {
            ASSERT_LT(waited, 5000) << "the reader took no events for five seconds";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The device whose node `fd` is open on, if it is one of these.
    static PipeTouchpad* owning(int fd) {
        std::lock_guard lock(registry());
        if (devices().empty()) return nullptr;
        struct stat info {};
        if (::fstat(fd, &info) != 0) return nullptr;
        for (PipeTouchpad* device : devices())
            if (device->identity_ == std::pair{info.st_dev, info.st_ino}) return device;
        return nullptr;
    }

    // An evdev query, as the kernel answers it.
    int answer(unsigned long request, void* argument) {
        const unsigned int number = _IOC_NR(request), size = _IOC_SIZE(request);
        auto* bytes = static_cast<unsigned char*>(argument);
        const auto bits = [&](auto isSet, unsigned int count) {
            std::memset(bytes, 0, size);
            for (unsigned int i = 0; i < count && i / 8 < size; ++i)
                if (isSet(i)) bytes[i / 8] |= 1u << (i % 8);
            return static_cast<int>(std::min(size, (count + 7) / 8));
        };
        const auto has = [](const auto& list, unsigned int code) {
            return std::find(std::begin(list), std::end(list), code) != std::end(list);
        };
        if (_IOC_TYPE(request) != 'E') return fail(ENOTTY);
        const State state = this->state();
        switch (number) {
            case _IOC_NR(EVIOCGVERSION):
                *static_cast<int*>(argument) = EV_VERSION;
                return 0;
            case _IOC_NR(EVIOCGID):
                *static_cast<input_id*>(argument) = {BUS_VIRTUAL, 1, 1, 1};
                return 0;
            case _IOC_NR(EVIOCGNAME(0)):
                std::strncpy(static_cast<char*>(argument), deviceName, size);
                return static_cast<int>(std::min<std::size_t>(size, std::strlen(deviceName) + 1));
            case _IOC_NR(EVIOCGPHYS(0)):
            case _IOC_NR(EVIOCGUNIQ(0)):
                return fail(ENOENT);
            case _IOC_NR(EVIOCGPROP(0)):
                return bits([&](unsigned int p) { return has(deviceProperties, p); }, INPUT_PROP_CNT);
            case _IOC_NR(EVIOCGKEY(0)):
                return bits([&](unsigned int k) { return state.keys.contains(k); }, KEY_CNT);
            case _IOC_NR(EVIOCGLED(0)):
            case _IOC_NR(EVIOCGSND(0)):
            case _IOC_NR(EVIOCGSW(0)):
                return bits([](unsigned int) { return false; }, KEY_CNT);
            case _IOC_NR(EVIOCGMTSLOTS(0)): {
                auto* values = static_cast<std::int32_t*>(argument);
                const unsigned int code = static_cast<unsigned int>(values[0]);
                for (unsigned int slot = 0; slot < deviceSlots && (slot + 2) * sizeof(std::int32_t) <= size; ++slot)
                    values[slot + 1] = state.slotValue(slot, code);
                return 0;
            }
            case _IOC_NR(EVIOCSCLOCKID):
            case _IOC_NR(EVIOCGRAB):
                return 0;
        }
        if (number >= _IOC_NR(EVIOCGBIT(0, 0)) && number < _IOC_NR(EVIOCGBIT(EV_MAX + 1, 0))) {
            switch (number - _IOC_NR(EVIOCGBIT(0, 0))) {
                case 0:
                    return bits([](unsigned int t) { return t == EV_SYN || t == EV_KEY || t == EV_ABS; }, EV_CNT);
                case EV_KEY:
                    return bits([&](unsigned int k) { return has(deviceKeys, k); }, KEY_CNT);
                case EV_ABS:
                    return bits([&](unsigned int a) { return has(deviceAxes, a); }, ABS_CNT);
                default:
                    return bits([](unsigned int) { return false; }, KEY_CNT);
            }
        }
        if (_IOC_DIR(request) == _IOC_READ && number >= _IOC_NR(EVIOCGABS(0)) && number < _IOC_NR(EVIOCGABS(ABS_CNT))) {
            const unsigned int code = number - _IOC_NR(EVIOCGABS(0));
            if (!has(deviceAxes, code)) return fail(EINVAL);
            input_absinfo info = deviceAxis(code);
            info.value = code == ABS_MT_SLOT       ? state.slot
                         : code >= ABS_MT_SLOT + 1 ? state.slotValue(state.slot, code)
                                                   : (state.axes.contains(code) ? state.axes.at(code) : 0);
            std::memcpy(argument, &info, std::min<std::size_t>(size, sizeof info));
            return 0;
        }
        ADD_FAILURE() << "an evdev query the test device does not answer: " << std::hex << request;
        return fail(EINVAL);
    }

private:
    struct State {
        std::set<unsigned int> keys;
        std::map<unsigned int, int> axes;
        std::map<std::pair<unsigned int, unsigned int>, int> slots;  // by slot and code
        int slot = 0;
        int slotValue(unsigned int slot, unsigned int code) const {
            const auto found = slots.find({slot, code});
            return found != slots.end() ? found->second : code == ABS_MT_TRACKING_ID ? -1 : 0;
        }
    };

    static int fail(int error) {
        errno = error;
        return -1;
    }
    static std::mutex& registry() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<PipeTouchpad*>& devices() {
        static std::vector<PipeTouchpad*> list;
        return list;
    }

    std::size_t unread() const {
        int bytes = 0;
        return realIoctl(fd_, FIONREAD, &bytes) == 0 ? static_cast<std::size_t>(bytes) : 0;
    }

    // The device's state once the events read so far have happened: the kernel's state runs ahead of what a
    // reader has taken only by what it has not yet read.
    State state() {
        std::lock_guard lock(mutex_);
        const std::size_t read = written_.size() - unread() / sizeof(input_event);
        State state;
        for (std::size_t i = 0; i < read; ++i) {
            const input_event& event = written_[i];
            if (event.type == EV_KEY) {
                if (event.value)
                    state.keys.insert(event.code);
                else
                    state.keys.erase(event.code);
            } else if (event.type == EV_ABS && event.code == ABS_MT_SLOT) {
                state.slot = std::clamp(event.value, 0, deviceSlots - 1);
            } else if (event.type == EV_ABS && event.code > ABS_MT_SLOT) {
                state.slots[{static_cast<unsigned int>(state.slot), event.code}] = event.value;
            } else if (event.type == EV_ABS) {
                state.axes[event.code] = event.value;
            }
        }
        return state;
    }

    std::filesystem::path folder_, node_;
    int fd_ = -1;
    std::pair<dev_t, ino_t> identity_;
    std::mutex mutex_;
    std::vector<input_event> pending_;  // the test's own
    std::vector<input_event> written_;  // guarded by mutex_
};

}  // namespace
}  // namespace tekstush

// The reader's device queries reach the test device here; all others go on to the C library.
extern "C" int ioctl(int fd, unsigned long request, ...) __THROW {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (auto* device = tekstush::PipeTouchpad::owning(fd)) return device->answer(request, argument);
    return tekstush::realIoctl(fd, request, argument);
}

namespace tekstush {
namespace {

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

// The device the streams go through: the kernel's own where this machine lets a test make one, else the
// test's stand-in for the kernel's side.
std::unique_ptr<TestTouchpad> makeTestTouchpad() {
    if (auto device = VirtualTouchpad::make()) return device;
    return std::make_unique<PipeTouchpad>();
}

// The same streams written into a device and read by the program's reader.
TEST(TouchpadStream, RecordedGesturesThroughTheReader) {
    for (const GestureCase& c : gestureCases()) {
        auto device = makeTestTouchpad();
        testing::TrackpadRig rig;
        auto touchpad = std::make_shared<NodeTouchpad>(device->node());
        std::vector<AppCommand> performed;
        auto controller = gestureController(c, rig, touchpad, std::make_shared<SystemClock>(), performed);
        rig.main->runUntilIdle();
        // With nothing to do the touchpad is not read at all.
        const bool reads = !c.zones.empty() || c.threeFingers.kind != TrackpadAction::Kind::none;
        ASSERT_EQ(touchpad->isReading(), reads) << c.name;
        if (!reads) continue;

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
            // Tapping: the desktop clicks once it is sure no drag follows.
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

// After the kernel dropped events the reader goes on from the device's state: the report cut short by the
// drop shows where the finger was once it ended, not where it was before. A reader that comes to the drop only
// once the next report is in has that report drained with it, as from a real device: the state it takes then
// already holds that report's position.
TEST(TouchpadStream, AfterDroppedEventsTheReaderTakesTheDevicesState) {
    PipeTouchpad device;
    NodeTouchpad touchpad(device.node());
    ASSERT_EQ(touchpad.start([](const TrackpadTouchFrame&) {}), TouchpadAccess::readable);
    for (const EvdevEvent& event : events("dropped-events.evdev")) device.write(event);
    std::vector<std::vector<TouchPoint>> touches;
    for (const auto& frame : touchpad.awaitFrames(4)) touches.push_back(frame.touches);
    const auto at = [](int x) { return std::vector<TouchPoint>{{x / 3200.0, 1 - 1000 / 2000.0}}; };
    const std::vector<std::vector<TouchPoint>> prompt{at(1600), at(1750), at(1800), {}};
    const std::vector<std::vector<TouchPoint>> late{at(1600), at(1800), {}};
    EXPECT_TRUE(touches == prompt || touches == late) << ::testing::PrintToString(touches);
    touchpad.stop();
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
