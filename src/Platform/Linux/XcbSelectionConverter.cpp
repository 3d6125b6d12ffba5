#include "Platform/Linux/XcbSelectionConverter.h"

#include "Core/Foundation/Log.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tekstush {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a wait asks the allowance again: a change of the contents drops a read within this.
constexpr auto allowanceSlice = std::chrono::milliseconds(20);
// Property data is fetched in pieces of this size, so that no reply doubles what the read holds.
constexpr std::uint32_t pieceWords = 256 * 1024;

double secondsLeft(const PasteboardAllowance& allowance) {
    return allowance ? allowance() : 1e9;
}

PasteboardData failed() {
    return {PasteboardData::Status::failed, {}};
}
PasteboardData tooLarge(std::size_t limit) {
    Log::pasteboard.notice("Clipboard data over {} bytes: transfer stopped", limit);
    return {PasteboardData::Status::tooLarge, {}};
}

}  // namespace

XcbSelectionConverter::XcbSelectionConverter(std::shared_ptr<XConnection> x) : x_(std::move(x)) {
    if (!x_->isConnected()) return;
    connection_ = x_->get();
    incr_ = x_->atom("INCR");
    property_ = incr_ ? x_->atom("TEKSTUSH_SELECTION") : 0;
    subscription_ = x_->subscribe([this](const xcb_generic_event_t& event) {
        const std::uint8_t type = event.response_type & 0x7f;
        const std::uint32_t window =
            type == XCB_SELECTION_NOTIFY  ? reinterpret_cast<const xcb_selection_notify_event_t&>(event).requestor
            : type == XCB_PROPERTY_NOTIFY ? reinterpret_cast<const xcb_property_notify_event_t&>(event).window
                                          : 0;
        if (!window) return;
        {
            std::lock_guard lock(inboxMutex_);
            if (window != window_) return;
            inbox_.push_back(event);
        }
        inboxChanged_.notify_all();
    });
}

XcbSelectionConverter::~XcbSelectionConverter() {
    subscription_.reset();
}

PasteboardData XcbSelectionConverter::convert(std::uint32_t selection, std::uint32_t target, const Bounds& bounds,
                                              bool* unanswered) {
    // Another conversion may be waiting on a slow owner: ours waits its turn only as long as it may.
    {
        std::unique_lock turn(turnMutex_);
        while (!turnFreed_.wait_for(turn, allowanceSlice, [&] { return !converting_; }))
            if (secondsLeft(bounds.allowance) <= 0) return failed();
        converting_ = true;
    }
    const std::shared_ptr<void> turnDone(nullptr, [this](void*) {
        {
            std::lock_guard turn(turnMutex_);
            converting_ = false;
        }
        turnFreed_.notify_all();
    });
    if (!property_ || !x_->isConnected() || x_->isReaderThread() || target == 0) return failed();
    const auto hard = SteadyClock::now() + bounds.idle * 10;

    const std::uint32_t window = xcb_generate_id(connection_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, x_->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    {
        std::lock_guard inbox(inboxMutex_);
        window_ = window;
        inbox_.clear();
    }
    xcb_convert_selection(connection_, window, selection, target, property_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    auto result = transfer(window, bounds, hard, unanswered);
    // Whatever the owner still sends goes to a window that is gone; what it wrote is freed with it.
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
    {
        // Events of the window that come after it went are of no use to the next conversion.
        std::lock_guard inbox(inboxMutex_);
        window_ = 0;
        inbox_.clear();
    }
    return result;
}

PasteboardData XcbSelectionConverter::transfer(std::uint32_t window, const Bounds& bounds, SteadyClock::time_point hard,
                                               bool* unanswered) {
    bool outOfTime = false;
    // Waits for an event of our window that matches; false when the bounds end it first.
    const auto waitFor = [&](auto match) {
        const auto idleEnd = std::min(SteadyClock::now() + bounds.idle, hard);
        // An owner that keeps up but sends too much for the time is stopped here.
        if (secondsLeft(bounds.allowance) <= 0 || SteadyClock::now() >= hard) {
            outOfTime = true;
            return false;
        }
        while (true) {
            {
                std::lock_guard lock(inboxMutex_);
                while (!inbox_.empty()) {
                    const xcb_generic_event_t event = inbox_.front();
                    inbox_.pop_front();
                    if (match(&event)) return true;
                }
            }
            if (!x_->isConnected()) return false;
            // Asked without the inbox held: the allowance may wait for the reader, which fills it.
            const double allowed = secondsLeft(bounds.allowance);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idleEnd - SteadyClock::now());
            if (allowed <= 0 || left.count() <= 0) {
                outOfTime = true;
                return false;
            }
            const auto slice =
                std::min({left, allowanceSlice, std::chrono::milliseconds(static_cast<long long>(allowed * 1000) + 1)});
            std::unique_lock lock(inboxMutex_);
            inboxChanged_.wait_for(lock, slice, [&] { return !inbox_.empty(); });
        }
    };
    // Past the limit the data is known to be too large, whether or not the rest could be let go in time.
    bool overflow = false;
    const auto giveUp = [&] {
        if (outOfTime && unanswered) *unanswered = true;
        return overflow ? tooLarge(bounds.maxBytes) : failed();
    };

    xcb_selection_notify_event_t notify{};
    if (!waitFor([&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            notify = *reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            return notify.requestor == window;
        }))
        return giveUp();
    if (notify.property == XCB_NONE) return {};

    // The property in pieces, then deleted: for an incremental transfer the deletion is the go-ahead.
    std::string data;
    bool incremental = false;
    for (std::uint32_t offset = 0;;) {
        const std::size_t room = bounds.maxBytes - data.size();
        const std::uint32_t words = std::uint32_t(std::min<std::size_t>(room / 4 + 1, pieceWords));
        auto piece = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, words),
            nullptr));
        if (!piece) return failed();
        const auto length = std::size_t(std::max(xcb_get_property_value_length(piece.get()), 0));
        const auto* value = static_cast<const char*>(xcb_get_property_value(piece.get()));
        if (piece->type == incr_) {
            // The owner's lower bound of the size.
            std::uint32_t hint = 0;
            if (length >= 4) std::memcpy(&hint, value, 4);
            data.reserve(std::min<std::size_t>(hint, bounds.maxBytes));
            incremental = true;
            break;
        }
        if (length > room || piece->bytes_after > room - length) return tooLarge(bounds.maxBytes);
        if (offset == 0) data.reserve(length + piece->bytes_after);
        data.append(value, length);
        if (piece->bytes_after == 0) break;
        offset += std::uint32_t(length / 4);
    }
    xcb_delete_property(connection_, window, property_);
    xcb_flush(connection_);
    if (!incremental) return {PasteboardData::Status::ok, std::move(data)};

    // Each deletion of the property asks for the next chunk. Past the limit the rest is deleted unread, to the
    // end: an owner that serves one transfer at a time (xclip) would otherwise wait for us for good.
    while (true) {
        if (!waitFor([&](const xcb_generic_event_t* event) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                return property->window == window && property->atom == property_ &&
                       property->state == XCB_PROPERTY_NEW_VALUE;
            }))
            return giveUp();
        if (overflow) {
            const auto size = reply(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                nullptr));
            if (!size) return failed();
            xcb_delete_property(connection_, window, property_);
            xcb_flush(connection_);
            if (size->bytes_after == 0) return tooLarge(bounds.maxBytes);
            continue;
        }
        const std::size_t room = bounds.maxBytes - data.size();
        const std::uint32_t words = std::uint32_t(std::min<std::size_t>(room / 4 + 1, 0x3fffffff));
        auto chunk = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 1, window, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
            nullptr));
        xcb_flush(connection_);
        if (!chunk) return failed();
        const int length = std::max(xcb_get_property_value_length(chunk.get()), 0);
        if (length == 0) return {PasteboardData::Status::ok, std::move(data)};
        if (chunk->bytes_after > 0 || std::size_t(length) > room) {
            overflow = true;
            std::string().swap(data);
            // A piece read only in part was not deleted by the read.
            if (chunk->bytes_after > 0) {
                xcb_delete_property(connection_, window, property_);
                xcb_flush(connection_);
            }
            continue;
        }
        data.append(static_cast<const char*>(xcb_get_property_value(chunk.get())), std::size_t(length));
    }
}

}  // namespace tekstush
