/*
 * One mutex-guarded flag links the two functions: clearing it wakes all waiters, and a wait
 * returns at once when nothing is held.
 */
#include "Platform/Linux/HotKeyGrab.h"

#include <condition_variable>
#include <mutex>

namespace tekstush::HotKeyGrab {
namespace {

std::mutex mutex;
std::condition_variable released;
bool isHeld = false;

}  // namespace

void setHeld(bool held) {
    {
        std::lock_guard lock(mutex);
        isHeld = held;
    }
    if (!held) released.notify_all();
}

bool waitUntilReleased(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    // The predicate absorbs spurious wakeups; on timeout its last value is the answer.
    return released.wait_for(lock, limit, [] { return !isHeld; });
}

}  // namespace tekstush::HotKeyGrab
