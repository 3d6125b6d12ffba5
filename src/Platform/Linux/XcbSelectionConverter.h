#pragma once
// Asks other clients for selection data on a connection of its own, so that neither the program's
// event loop nor the thread serving our own selection ever waits on another client. The connection
// is opened in one place, on first use. Conversions take turns; each has a window of its own, so an
// answer that comes after its conversion was given up on reaches no one.

#include "Platform/Pasteboard.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

typedef struct xcb_connection_t xcb_connection_t;

namespace tekstush {

class XcbSelectionConverter {
public:
    struct Bounds {
        std::size_t maxBytes = 0;
        std::chrono::milliseconds idle{2000};  // the longest wait for the owner's next step
        PasteboardAllowance allowance;         // none: idle × 10 for the whole conversion
    };

    XcbSelectionConverter() = default;
    ~XcbSelectionConverter();
    XcbSelectionConverter(const XcbSelectionConverter&) = delete;
    XcbSelectionConverter& operator=(const XcbSelectionConverter&) = delete;

    // The one the process's pasteboards share unless given another.
    static std::shared_ptr<XcbSelectionConverter> shared();

    // The target's data in the selection. `unanswered` tells an owner that kept us waiting past the
    // bounds, so that callers stop asking it.
    PasteboardData convert(std::uint32_t selection, std::uint32_t target, const Bounds& bounds,
                           bool* unanswered = nullptr);

private:
    bool connect();
    PasteboardData transfer(std::uint32_t window, const Bounds& bounds, std::chrono::steady_clock::time_point hard,
                            bool* unanswered);

    std::timed_mutex mutex_;
    bool tried_ = false;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0, property_ = 0, incr_ = 0;
};

}  // namespace tekstush
