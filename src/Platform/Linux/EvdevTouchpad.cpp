/*
 * Looks through the input devices for a touchpad and turns its events into finger frames on a
 * background thread. Finding and starting use the same opening and recognition helpers, so a found
 * path is tested again when it is started. The reader sleeps until the device or an eventfd has
 * something, drains libevdev and passes the events to the decoder, whose frames go to the handler.
 * Stopping writes to the eventfd and joins the thread.
 */
#include "Platform/Linux/EvdevTouchpad.h"

#include "Core/Foundation/Log.h"
#include "Platform/Linux/EvdevTouchDecoder.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace tekstush {
namespace {

constexpr int maxDevicesLooked = 64;

struct DeviceDeleter {
    void operator()(libevdev* device) const { libevdev_free(device); }
};
using Device = std::unique_ptr<libevdev, DeviceDeleter>;

// An indirect multitouch surface with fingers: not a touchscreen, not a tablet.
bool isTouchpad(const libevdev* device) {
    return libevdev_has_event_code(device, EV_ABS, ABS_MT_POSITION_X) &&
           libevdev_has_event_code(device, EV_ABS, ABS_MT_POSITION_Y) &&
           libevdev_has_event_code(device, EV_KEY, BTN_TOOL_FINGER) &&
           !libevdev_has_event_code(device, EV_KEY, BTN_TOOL_PEN) && !libevdev_has_property(device, INPUT_PROP_DIRECT);
}

// Non-blocking, because the reader drains the device until a read gives EAGAIN and only then goes
// back to poll.
int openDevice(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Null both when libevdev cannot use the descriptor and when the device is no touchpad. The
// descriptor stays the caller's to close.
Device touchpadOn(int fd) {
    libevdev* raw = nullptr;
    if (libevdev_new_from_fd(fd, &raw) != 0) return nullptr;
    Device device(raw);
    return isTouchpad(device.get()) ? std::move(device) : nullptr;
}

EvdevAxis axis(const libevdev* device, unsigned int code) {
    const input_absinfo* info = libevdev_get_abs_info(device, code);
    return info ? EvdevAxis{info->minimum, info->maximum, info->resolution} : EvdevAxis{};
}

}  // namespace

// A refused device is only remembered while the search goes on: with event0 refused and event3 a
// touchpad the result is readable; with event3 a keyboard and nothing else it is notPermitted.
EvdevTouchpad::Found EvdevTouchpad::find(const std::filesystem::path& directory) {
    Found found;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) return found;
    int looked = 0;
    for (const auto& entry : entries) {
        if (entry.path().filename().string().rfind("event", 0) != 0) continue;
        if (++looked > maxDevicesLooked) break;
        const int fd = openDevice(entry.path());
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM) found.access = Access::notPermitted;
            continue;
        }
        const bool touchpad = touchpadOn(fd) != nullptr;
        ::close(fd);
        if (touchpad) return {Access::readable, entry.path()};
    }
    return found;
}

EvdevTouchpad::EvdevTouchpad(FrameHandler onFrame) : onFrame_(std::move(onFrame)) {}

EvdevTouchpad::~EvdevTouchpad() {
    stop();
}

bool EvdevTouchpad::start(const std::filesystem::path& path) {
    stop();
    const int fd = openDevice(path);
    if (fd < 0) {
        Log::tap.notice("The touchpad {} cannot be read: {}", path.string(), std::strerror(errno));
        return false;
    }
    if (!touchpadOn(fd)) {
        ::close(fd);
        return false;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        ::close(fd);
        return false;
    }
    // Set before the thread exists: a reader that ends at once would otherwise have its false
    // overwritten by this true.
    reading_ = true;
    // From here the thread owns `fd`, and run closes it on every way out; the eventfd stays with
    // this object until stop.
    thread_ = std::thread([this, fd, wake = wake_] {
        pthread_setname_np(pthread_self(), "tekstush-touch");
        run(fd, wake);
        reading_ = false;
    });
    Log::tap.info("Reading the touchpad {}", path.string());
    return true;
}

// A reader that ended by itself is still joinable, so its thread and eventfd are cleaned up here
// too. The eventfd is closed only after the join, since the reader polls it until then.
void EvdevTouchpad::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
    wake_ = -1;
}

void EvdevTouchpad::run(int fd, int wake) {
    Device device = touchpadOn(fd);
    if (!device) {
        ::close(fd);
        return;
    }
    // Frames are compared with presses on the monotonic clock.
    libevdev_set_clock_id(device.get(), CLOCK_MONOTONIC);
    EvdevTouchDecoder decoder(axis(device.get(), ABS_MT_POSITION_X), axis(device.get(), ABS_MT_POSITION_Y),
                              libevdev_get_num_slots(device.get()));
    const auto feed = [&](const input_event& raw) {
        const EvdevEvent event{double(raw.input_event_sec) + double(raw.input_event_usec) / 1e6, raw.type, raw.code,
                               raw.value};
        if (auto frame = decoder.feed(event); frame && onFrame_) onFrame_(*frame);
    };
    pollfd fds[] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        // Looked at before the device, so a stop is not held up by events still waiting.
        if (fds[1].revents) break;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            Log::tap.notice("The touchpad went away");
            break;
        }
        input_event raw;
        int status;
        while ((status = libevdev_next_event(device.get(), LIBEVDEV_READ_FLAG_NORMAL, &raw)) >= 0) {
            if (status == LIBEVDEV_READ_STATUS_SYNC) {
                // Events were dropped: libevdev hands over the device's present state instead (the
                // drop itself is not passed on, or the decoder would discard that state as partial).
                while ((status = libevdev_next_event(device.get(), LIBEVDEV_READ_FLAG_SYNC, &raw)) ==
                       LIBEVDEV_READ_STATUS_SYNC)
                    feed(raw);
                continue;
            }
            feed(raw);
        }
        // -EAGAIN only means that the queue is empty; other negative values are negated errno
        // codes.
        if (status != -EAGAIN) {
            Log::tap.notice("Reading the touchpad failed: {}", std::strerror(-status));
            break;
        }
    }
    device.reset();
    ::close(fd);
}

}  // namespace tekstush
