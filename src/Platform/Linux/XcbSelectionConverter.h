#pragma once
// Asks other clients for selection data over the shared connection, waiting on the calling thread for
// the answers the connection's reader hands over, so that neither the program's event loop nor the
// thread serving our own selection ever waits on another client (the reader thread itself never
// converts). Conversions take turns; each has a window of its own, so an answer that comes after its
// conversion was given up on reaches no one.

#include "Platform/Pasteboard.h"

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace tekstush {

class XConnection;

class XcbSelectionConverter {
public:
    struct Bounds {
        std::size_t maxBytes = 0;
        std::chrono::milliseconds idle{2000};  // the longest wait for the owner's next step
        PasteboardAllowance allowance;         // none: idle × 10 for the whole conversion
    };

    explicit XcbSelectionConverter(std::shared_ptr<XConnection> x);
    ~XcbSelectionConverter();
    XcbSelectionConverter(const XcbSelectionConverter&) = delete;
    XcbSelectionConverter& operator=(const XcbSelectionConverter&) = delete;

    // The target's data in the selection. `unanswered` tells an owner that kept us waiting past the
    // bounds, so that callers stop asking it.
    PasteboardData convert(std::uint32_t selection, std::uint32_t target, const Bounds& bounds,
                           bool* unanswered = nullptr);

private:
    PasteboardData transfer(std::uint32_t window, const Bounds& bounds, std::chrono::steady_clock::time_point hard,
                            bool* unanswered);

    std::shared_ptr<XConnection> x_;
    // Whose turn it is: a flag under a plain mutex rather than a timed mutex, whose clock-bound lock the thread
    // checker cannot see.
    std::mutex turnMutex_;
    std::condition_variable turnFreed_;
    bool converting_ = false;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t property_ = 0, incr_ = 0;

    // The events of the conversion's window, handed over by the reader thread.
    std::mutex inboxMutex_;
    std::condition_variable inboxChanged_;
    std::uint32_t window_ = 0;  // the conversion's window; none between conversions
    std::deque<xcb_generic_event_t> inbox_;
    std::shared_ptr<void> subscription_;
};

}  // namespace tekstush
