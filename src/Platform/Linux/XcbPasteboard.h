#pragma once
// The X11 CLIPBOARD (or PRIMARY) selection as a pasteboard on the shared connection. We keep the change
// count ourselves: XFixes tells of every new owner, our own writes count once. While we own the
// selection, the connection's reader thread serves other applications' requests (large data in
// increments), so callers may wait for a paste without blocking it. Other owners' data is read through
// the converter, bounded in size and time; a thread that must not wait on another client never reads it.

#include "Platform/Linux/XcbSelectionConverter.h"
#include "Platform/Pasteboard.h"

#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace tekstush {

class XConnection;

class XcbPasteboard final : public Pasteboard {
public:
    enum class Selection { clipboard, primary };
    struct Limits {
        std::size_t maxBytes = 128u << 20;        // per type
        std::chrono::milliseconds timeout{2000};  // the longest wait for the owner's next step
    };

    // Without a display the pasteboard is empty and writes do nothing.
    explicit XcbPasteboard(std::shared_ptr<XConnection> x, Selection selection = Selection::clipboard);
    // Without a converter, one of its own.
    XcbPasteboard(std::shared_ptr<XConnection> x, Selection selection, Limits limits,
                  std::shared_ptr<XcbSelectionConverter> converter = nullptr);
    ~XcbPasteboard() override;
    XcbPasteboard(const XcbPasteboard&) = delete;
    XcbPasteboard& operator=(const XcbPasteboard&) = delete;

    bool isConnected() const { return connected_; }

    std::int64_t changeCount() override;
    std::int64_t heardChangeCount() override;
    std::vector<std::string> types() override;
    std::optional<std::string> data(const std::string& type) override;
    std::optional<std::u16string> string() override;
    std::vector<std::string> fileURLs() override;
    std::int64_t write(const std::vector<PasteboardItem>& items) override;
    PasteboardSnapshot snapshot() override;
    std::optional<std::int32_t> ownerProcessIdentifier() override;
    std::unique_ptr<PasteboardReading> read(PasteboardAllowance allowance) override;

    // The X targets written for the items, in order, each once (exposed for tests).
    static std::vector<std::pair<std::string, std::string>> targetsForItems(const std::vector<PasteboardItem>& items);

private:
    struct Owned;
    class Reading;

    void handleEvent(const xcb_generic_event_t& event);
    void serve(const void* request);
    void continueTransfer(std::uint32_t window, std::uint32_t property);
    void sync();
    std::uint32_t atom(const std::string& name);
    std::string atomName(std::uint32_t atom);

    std::shared_ptr<XConnection> x_;
    Selection which_;
    Limits limits_;
    std::shared_ptr<XcbSelectionConverter> converter_;
    bool connected_ = false;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t selection_ = 0;
    std::uint8_t xfixesEvent_ = 0;

    std::recursive_mutex mutex_;  // the owner window's events and everything below
    std::int64_t changeCount_ = 0;
    int ownNotifiesPending_ = 0;
    std::shared_ptr<Owned> owned_;
    struct Transfer {
        std::shared_ptr<Owned> owned;
        std::string data;
        std::size_t offset = 0;
        std::uint32_t type = 0;
        std::chrono::steady_clock::time_point lastActivity;
        bool restoreMask = true;  // we chose the requestor's events; false for a window that wanted them already
    };
    std::map<std::pair<std::uint32_t, std::uint32_t>, Transfer> transfers_;

    std::shared_ptr<void> subscription_;
};

}  // namespace tekstush
