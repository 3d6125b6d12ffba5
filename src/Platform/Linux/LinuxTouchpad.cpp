/*
 * Starting stops the current reader, looks for a touchpad and hands the frame handler to a new
 * reader. One mutex covers the reader and the remembered failure, so start, stop and the reading
 * check never overlap.
 */
#include "Platform/Linux/LinuxTouchpad.h"

namespace tekstush {

LinuxTouchpad::LinuxTouchpad(std::filesystem::path devices) : devices_(std::move(devices)) {}

LinuxTouchpad::~LinuxTouchpad() {
    stop();
}

TouchpadAccess LinuxTouchpad::start(FrameHandler onFrame) {
    // Declared before the lock, so the old reader is destroyed only after the mutex is released.
    std::unique_ptr<EvdevTouchpad> previous;
    std::lock_guard lock(mutex_);
    previous = std::move(reader_);
    if (previous) previous->stop();
    const auto now = std::chrono::steady_clock::now();
    // After a failure at 0 s, a call at 4 s gets the kept answer and one at 10 s looks again.
    if (lastFailedLook_ && now - *lastFailedLook_ < lookAgainAfter) return lastFailure_;
    const EvdevTouchpad::Found found = EvdevTouchpad::find(devices_);
    if (found.access == EvdevTouchpad::Access::readable) {
        auto reader = std::make_unique<EvdevTouchpad>(std::move(onFrame));
        if (reader->start(found.path)) {
            reader_ = std::move(reader);
            lastFailedLook_.reset();
            return TouchpadAccess::readable;
        }
    }
    lastFailedLook_ = now;
    lastFailure_ =
        found.access == EvdevTouchpad::Access::notPermitted ? TouchpadAccess::notPermitted : TouchpadAccess::none;
    return lastFailure_;
}

void LinuxTouchpad::stop() {
    std::lock_guard lock(mutex_);
    if (reader_) reader_->stop();
    reader_.reset();
}

bool LinuxTouchpad::isReading() const {
    std::lock_guard lock(mutex_);
    return reader_ && reader_->isReading();
}

}  // namespace tekstush
