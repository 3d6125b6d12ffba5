/*
 * Offers our data as an X selection and reads the selection of whichever client owns it. Writing
 * turns items into named targets, takes ownership with a hidden window, and from then on requests
 * are answered from the event subscription, large data in increments. Reading goes through a
 * Reading object, which answers from our own data when we are the owner and otherwise asks through
 * the converter. A change count, raised by our writes and by XFixes notices, tells callers when
 * the contents have changed. The mutex guards the offer, the transfers and the counts, which the
 * event handler shares with callers.
 */
#include "Platform/Linux/XcbPasteboard.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Platform/Linux/ForkedXClient.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace tekstush {
namespace {

// The process identifiers X-Resource gave for the clients asked about.
std::set<pid_t> clientProcesses(xcb_res_query_client_ids_reply_t* ids) {
    std::set<pid_t> pids;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids); it.rem; xcb_res_client_id_value_next(&it)) {
        // The length is in bytes: only entries that carry a single 32-bit process identifier are
        // read.
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || it.data->length != 4) continue;
        if (const auto pid = static_cast<pid_t>(*xcb_res_client_id_value_value(it.data)); pid > 0) pids.insert(pid);
    }
    return pids;
}

using SteadyClock = std::chrono::steady_clock;

// Written texts are offered in this order. The plain text row of typeTable() repeats the names for
// reading, so the two lists belong together.
constexpr const char* textTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};
constexpr const char* uriList = "text/uri-list";
constexpr const char* gnomeFiles = "x-special/gnome-copied-files";
constexpr const char* passwordHint = "x-kde-passwordManagerHint";
constexpr const char* concealedType = "org.nspasteboard.ConcealedType";
// Targets that describe the selection rather than hold its data.
constexpr const char* metaTargets[] = {"TARGETS", "TIMESTAMP",        "MULTIPLE",        "SAVE_TARGETS",
                                       "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "INCR"};

// Uniform types and the X targets that carry them, preferred first.
struct TypeTargets {
    const char* type;
    std::vector<const char*> targets;
};
// The order within a row decides which target data() tries first. The table is static, so pointers
// into it stay valid for the life of the program.
const std::vector<TypeTargets>& typeTable() {
    static const std::vector<TypeTargets> table = {
        {PasteboardTypes::plainText, {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"}},
        {PasteboardTypes::html, {"text/html"}},
        {PasteboardTypes::rtf, {"text/rtf", "application/rtf"}},
        {PasteboardTypes::png, {"image/png"}},
        {PasteboardTypes::tiff, {"image/tiff"}},
        {PasteboardTypes::jpeg, {"image/jpeg"}},
        {PasteboardTypes::heic, {"image/heic"}},
        {PasteboardTypes::fileURL, {uriList}},
    };
    return table;
}

// Gives null for a type without a row; callers then use the type's own name as the target.
const TypeTargets* typeTargets(std::string_view type) {
    for (const auto& entry : typeTable())
        if (type == entry.type) return &entry;
    return nullptr;
}

bool isMeta(std::string_view target) {
    return std::find(std::begin(metaTargets), std::end(metaTargets), target) != std::end(metaTargets);
}

std::string latin1(const std::string& utf8Text) {
    // Most copied text is ASCII, the same bytes in Latin-1: only other text is decoded, character by character,
    // which for a copy of many megabytes took the owner seconds before it could take the selection.
    const char* bytes = utf8Text.data();
    std::size_t ascii = 0;
    while (ascii < utf8Text.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    if (ascii == utf8Text.size()) return utf8Text;
    std::string out;
    const std::u16string text = utf16(utf8Text);
    // U+00E9 becomes the single byte E9, while U+20AC does not fit in a byte and becomes a
    // question mark.
    for (std::size_t i = 0, next = 0; i < text.size(); i = next) {
        const char32_t c = codePointAt(text, i, &next);
        out += c <= 0xFF ? char(c) : '?';
    }
    return out;
}

// Each Latin-1 byte equals its code point, so widening it is the whole decoding: E9 becomes
// U+00E9, which is C3 A9 in UTF-8.
std::string fromLatin1(const std::string& bytes) {
    std::u16string text;
    for (unsigned char c : bytes) text += char16_t(c);
    return utf8(text);
}

// "file://localhost/a/./b/../c" -> "file:///a/c".
std::optional<std::string> standardisedFileURL(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() || !std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    // Nine characters go, not ten: the slash after the host stays as the start of the path.
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    if (!rest.starts_with('/')) return std::nullopt;  // another host's file
    std::vector<std::string_view> segments;
    std::size_t start = 1;
    while (start <= rest.size()) {
        const auto slash = rest.find('/', start);
        const auto segment =
            rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../a" gives "/a".
            if (!segments.empty()) segments.pop_back();
        } else if (segment != "." && !(segment.empty() && slash != std::string_view::npos)) {
            // Doubled slashes collapse, but an empty last segment is kept, because it brings back
            // the trailing slash: "/a/" gives "a" and "", which join to "/a/" again.
            segments.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string result = "file://";
    for (const auto& segment : segments) result += "/" + std::string(segment);
    if (segments.empty())
        result += "/";
    else if (rest.ends_with('/') && !segments.back().empty())
        result += "/";
    return result;
}

}  // namespace

// One offer, with each target's name and bytes. It is shared by pointer, so a Reading keeps the
// contents it began with even when a later write or another owner replaces them here.
struct XcbPasteboard::Owned {
    std::vector<std::pair<std::string, std::string>> targets;
    const std::string* find(std::string_view target) const {
        for (const auto& [name, data] : targets)
            if (name == target) return &data;
        return nullptr;
    }
};

XcbPasteboard::XcbPasteboard(std::shared_ptr<XConnection> x, Selection selection)
    : XcbPasteboard(std::move(x), selection, Limits{}) {}

// Without a display this returns early and connected_ stays false, which makes the public calls
// give empty results instead of touching the connection.
XcbPasteboard::XcbPasteboard(std::shared_ptr<XConnection> x, Selection selection, Limits limits,
                             std::shared_ptr<XcbSelectionConverter> converter)
    : x_(std::move(x)),
      which_(selection),
      limits_(limits),
      converter_(converter ? std::move(converter) : std::make_shared<XcbSelectionConverter>(x_)) {
    if (!x_->isConnected()) return;
    connection_ = x_->get();
    window_ = xcb_generate_id(connection_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window is never shown. It exists to own the selection and to tell our events from those
    // of other pasteboards on the same connection.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, x_->root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // PRIMARY has a number fixed by the protocol, while CLIPBOARD must be looked up by name.
    selection_ = which_ == Selection::clipboard ? atom("CLIPBOARD") : std::uint32_t(XCB_ATOM_PRIMARY);
    subscription_ = x_->subscribe([this](const xcb_generic_event_t& event) {
        std::lock_guard lock(mutex_);
        handleEvent(event);
    });
    const auto* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // XFixes expects a client to state its version before it makes other requests, so this
        // must precede the selection input below.
        reply(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr));
        {
            // The subscription is already live, so the handler may be reading this value on
            // another thread.
            std::lock_guard lock(mutex_);
            xfixesEvent_ = xfixes->first_event;
        }
        // Besides a new owner, an owner that closes its window or its connection also changes the
        // contents, so all three are reported.
        xcb_xfixes_select_selection_input(connection_, window_, selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    } else {
        Log::pasteboard.error("XFixes is missing: clipboard changes by other applications go unnoticed");
    }
    xcb_flush(connection_);
    // Set last: the other methods take it to mean that the window, the selection atom and the
    // subscription are ready.
    connected_ = true;
}

XcbPasteboard::~XcbPasteboard() {
    // Events stop before the window and the members that the handler uses go away.
    subscription_.reset();
    // The selection we own goes with its window.
    if (window_ && x_->isConnected()) {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }
}

std::uint32_t XcbPasteboard::atom(const std::string& name) {
    return x_->atom(name);
}

std::string XcbPasteboard::atomName(std::uint32_t value) {
    return x_->atomName(value);
}

void XcbPasteboard::sync() {
    x_->sync();
}

// Runs with mutex_ held by the subscription, and so do serve() and continueTransfer() below it.
// None of them may lock it again.
void XcbPasteboard::handleEvent(const xcb_generic_event_t& raw) {
    // Requestors that went away mid-transfer are forgotten.
    const auto now = SteadyClock::now();
    // There is no timer: stale transfers are swept when some event arrives, so they may linger on
    // a quiet connection.
    std::erase_if(transfers_,
                  [&](const auto& entry) { return now - entry.second.lastActivity > std::chrono::seconds(10); });
    const auto* event = &raw;
    const std::uint8_t type = event->response_type & 0x7f;
    // Extension events are numbered from a base the server hands out at run time, so this cannot
    // be a case of the switch below. A base of zero means that XFixes is missing.
    if (xfixesEvent_ && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        // Other pasteboards on the connection hear of their own selections.
        if (notify->selection != selection_ || notify->window != window_) return;
        // write() has already raised the count for this notice. From 5, a write gives 6 with one
        // notice pending; when the notice arrives, pending falls to 0 and the count stays 6.
        if (notify->owner == window_ && ownNotifiesPending_ > 0) {
            --ownNotifiesPending_;  // counted when we wrote
            return;
        }
        // An owner that went away without a successor is counted here as well.
        ++changeCount_;
        return;
    }
    switch (type) {
        case XCB_SELECTION_CLEAR: {
            const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            // Another client has taken the selection, so the offer is dropped and later readings
            // ask the new owner.
            if (clear->selection == selection_ && clear->owner == window_) {
                owned_.reset();
                transfers_.clear();
            }
            break;
        }
        case XCB_SELECTION_REQUEST:
            // Requests to the other pasteboards on the connection are theirs to answer.
            if (reinterpret_cast<const xcb_selection_request_event_t*>(event)->owner == window_) serve(event);
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // The requestor deletes the property once it has read it, which is the signal to send
            // the next piece. Deletions that belong to no transfer are ignored there.
            if (property->state == XCB_PROPERTY_DELETE) continueTransfer(property->window, property->atom);
            break;
        }
        default:
            break;
    }
}

// Every request gets a notification. Its property stays XCB_NONE, which means refusal, unless one
// of the branches below has stored an answer.
void XcbPasteboard::serve(const void* raw) {
    const auto* request = static_cast<const xcb_selection_request_event_t*>(raw);
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = XCB_NONE;
    // Older clients may leave the property out; by convention the target's atom then names it.
    const std::uint32_t property = request->property != XCB_NONE ? request->property : request->target;

    if (owned_ && request->selection == selection_ && request->owner == window_) {
        const std::string target = atomName(request->target);
        if (target == "TARGETS") {
            // These two are answered here rather than stored in the offer, so they are added to
            // the list by hand.
            std::vector<std::uint32_t> list{atom("TARGETS"), atom("TIMESTAMP")};
            for (const auto& [name, data] : owned_->targets) list.push_back(atom(name));
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                                std::uint32_t(list.size()), list.data());
            notify.property = property;
        } else if (target == "TIMESTAMP") {
            const std::uint32_t time = 0;
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_INTEGER, 32,
                                1, &time);
            notify.property = property;
        } else if (const std::string* data = owned_->find(target)) {
            std::uint32_t type = request->target;
            // TEXT lets the owner choose the encoding, so the reply names the type actually sent
            // instead of repeating the request.
            if (target == "TEXT") type = atom("UTF8_STRING");
            if (target == "STRING") type = XCB_ATOM_STRING;
            // Property changes are bounded by the request size; larger data goes in increments.
            const std::size_t chunk =
                std::min<std::size_t>(xcb_get_maximum_request_length(connection_) * 4 / 2, 1u << 20);
            if (data->size() > chunk) {
                // Event masks are per client: a requestor of our own (a conversion on this connection)
                // keeps the mask it has.
                const auto attributes = reply(xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, request->requestor), nullptr));
                // True when we had not selected property changes on this window ourselves. If the
                // attributes cannot be read, the window is treated as a foreign one.
                const bool restoreMask = !attributes || !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE);
                if (restoreMask) {
                    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(connection_, request->requestor, XCB_CW_EVENT_MASK, &events);
                }
                // The INCR value only announces the size, and its field has 32 bits, so larger
                // sizes are capped.
                const std::uint32_t size = std::uint32_t(std::min<std::size_t>(data->size(), 0xffffffffu));
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor, property, atom("INCR"), 32,
                                    1, &size);
                // Keyed by window and property, so one requestor can have several transfers
                // running. No data has gone out yet: the first piece follows when the requestor
                // deletes the INCR property.
                transfers_[{request->requestor, property}] = {owned_, *data, 0, type, SteadyClock::now(), restoreMask};
            } else {
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor, property, type, 8,
                                    std::uint32_t(data->size()), data->data());
            }
            notify.property = property;
        }
    }
    // Sent after the property is in place, because the requestor reads it as soon as this arrives.
    xcb_send_event(connection_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(connection_);
}

// Sends one piece for each deletion, so the requestor sets the pace and no more than one piece
// waits in the property.
void XcbPasteboard::continueTransfer(std::uint32_t window, std::uint32_t property) {
    const auto found = transfers_.find({window, property});
    if (found == transfers_.end()) return;
    Transfer& transfer = found->second;
    // The limit counts units of four bytes and half of it is used, up to 1 MiB. With a limit of
    // 65535 units a piece is 131070 bytes, so 300000 bytes go as 131070, 131070, 37860 and then 0.
    // serve() uses the same formula to decide whether to send in pieces.
    const std::size_t chunk = std::min<std::size_t>(xcb_get_maximum_request_length(connection_) * 4 / 2, 1u << 20);
    // Once the offset reaches the end this gives 0, and the empty property written then tells the
    // requestor that the data is complete.
    const std::size_t length = std::min(chunk, transfer.data.size() - transfer.offset);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, transfer.type, 8, std::uint32_t(length),
                        transfer.data.data() + transfer.offset);
    transfer.offset += length;
    transfer.lastActivity = SteadyClock::now();
    if (length == 0) {
        // The empty chunk that ends the transfer has gone out.
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        // Only a mask that serve() set is cleared; one that was there before belongs to a
        // conversion of our own, which still needs it.
        if (transfer.restoreMask) xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &none);
        // This ends the life of the reference `transfer`, so nothing may use it after this line.
        transfers_.erase(found);
    }
    xcb_flush(connection_);
}

// An X selection has one flat list of targets and no notion of items, so several items are merged:
// file URLs and texts are joined, and for other types the first item that has one wins.
std::vector<std::pair<std::string, std::string>> XcbPasteboard::targetsForItems(
    const std::vector<PasteboardItem>& items) {
    std::vector<std::pair<std::string, std::string>> targets;
    const auto add = [&](const std::string& target, std::string data) {
        // The first data for a target stays. That is why files and text, added first, cannot be
        // replaced by an item's own entry of the same name.
        for (const auto& existing : targets)
            if (existing.first == target) return;
        targets.emplace_back(target, std::move(data));
    };
    std::vector<std::string> urls, texts;
    for (const auto& item : items)
        for (const auto& entry : item) {
            if (entry.type == PasteboardTypes::fileURL)
                urls.push_back(entry.data);
            else if (entry.type == PasteboardTypes::plainText)
                texts.push_back(entry.data);
        }
    if (!urls.empty()) {
        // For URLs A and B the list is "A\r\nB\r\n", while the GNOME form is "copy\nA\nB": the
        // operation comes first and no line end follows the last URL.
        std::string list, gnome = "copy";
        for (const auto& url : urls) {
            list += url + "\r\n";
            gnome += "\n" + url;
        }
        add(uriList, list);
        add(gnomeFiles, gnome);
    }
    if (!texts.empty()) {
        std::string text;
        // Texts are joined with a line feed between them: "a" and "b" give "a\nb", and a single
        // text stays unchanged.
        for (std::size_t i = 0; i < texts.size(); ++i) text += (i ? "\n" : "") + texts[i];
        // STRING is defined as Latin-1, so it alone gets converted text; the other names carry
        // UTF-8.
        for (const char* target : textTargets) add(target, std::string(target) == "STRING" ? latin1(text) : text);
    }
    for (const auto& item : items)
        for (const auto& entry : item) {
            if (entry.type == PasteboardTypes::fileURL || entry.type == PasteboardTypes::plainText) continue;
            if (const TypeTargets* known = typeTargets(entry.type)) {
                for (const char* target : known->targets) add(target, entry.data);
            } else if (entry.type == concealedType) {
                add(concealedType, entry.data);
                // The hint states the same thing in the form that KDE clipboard tools look for, so
                // both kinds of reader can tell that the copy is secret.
                add(passwordHint, "secret");
            } else if (!entry.type.empty() && !isMeta(entry.type)) {
                // Types without a row go out under their own name. Meta targets are kept out,
                // because they describe the selection and would be offered as if they were data.
                add(entry.type, entry.data);
            }
        }
    return targets;
}

// Returns the change count after the write, or the unchanged count when there is no connection or
// the selection could not be taken. A caller can compare it with later counts to recognise its own
// write.
std::int64_t XcbPasteboard::write(const std::vector<PasteboardItem>& items) {
    if (!connected_) return changeCount_;
    // Owners before ours are counted first.
    sync();
    // Locked after sync(), since the event handler needs the same mutex. It is then held to the
    // end, so the notice about our own write is not handled before it is counted as pending.
    std::lock_guard lock(mutex_);
    auto owned = std::make_shared<Owned>();
    owned->targets = targetsForItems(items);
    for (const auto& [name, data] : owned->targets) atom(name);  // interned before anyone asks
    xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
    // Taking ownership has no reply of its own, so the server is asked who the owner is now.
    auto owner =
        reply(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    // The earlier offer is left as it was, since owned_ is replaced only after this check.
    if (!owner || owner->owner != window_) {
        Log::pasteboard.error("Could not take the clipboard");
        return changeCount_;
    }
    // Without XFixes no notice will come, and a pending count would then never fall.
    if (xfixesEvent_) ++ownNotifiesPending_;
    owned_ = std::move(owned);
    transfers_.clear();
    return ++changeCount_;
}

std::int64_t XcbPasteboard::changeCount() {
    if (!connected_) return 0;
    // Waits for the server, so that changes made before the call are included. heardChangeCount()
    // skips this and reports only what has already arrived.
    sync();
    return heardChangeCount();
}

std::int64_t XcbPasteboard::heardChangeCount() {
    if (!connected_) return 0;
    std::lock_guard lock(mutex_);
    return changeCount_;
}

// Gives nothing when there is no owner, when the server lacks X-Resource, or when no living
// process can be matched to the owner.
std::optional<std::int32_t> XcbPasteboard::ownerProcessIdentifier() {
    if (!connected_) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto owner =
        reply(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    if (!owner || owner->owner == XCB_NONE) return std::nullopt;
    if (owner->owner == window_) return static_cast<std::int32_t>(getpid());
    // The X-Resource extension names the process of any local client by one of its windows.
    const auto* res = xcb_get_extension_data(connection_, &xcb_res_id);
    if (!res || !res->present) return std::nullopt;
    xcb_res_client_id_spec_t spec{owner->owner, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto ids =
        reply(xcb_res_query_client_ids_reply(connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr));
    if (!ids) return std::nullopt;
    const auto pids = clientProcesses(ids.get());
    if (pids.empty()) return std::nullopt;
    // The set is sorted, so the lowest identifier is taken if the server reports several.
    const pid_t pid = *pids.begin();
    // Signal 0 sends nothing and only tests whether the process exists. Any error but ESRCH, such
    // as a lack of permission, still means that it does.
    if (::kill(pid, 0) == 0 || errno != ESRCH) return pid;
    // The owner forked after connecting and its parent is gone: the child that holds the connection now.
    xcb_res_client_id_spec_t every{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto all =
        reply(xcb_res_query_client_ids_reply(connection_, xcb_res_query_client_ids(connection_, 1, &every), nullptr));
    const char* display = std::getenv("DISPLAY");
    // The search needs a local display number, so a DISPLAY that is unset or not local ends it
    // without an answer.
    const auto number = localDisplayNumber(display ? display : "");
    if (!all || !number) return std::nullopt;
    if (const auto child = forkedXClient(pid, clientProcesses(all.get()), *number)) return *child;
    return std::nullopt;
}

// One look at the contents: the target list is asked once, every conversion shares the allowance.
class XcbPasteboard::Reading final : public PasteboardReading {
public:
    Reading(XcbPasteboard& board, PasteboardAllowance allowance) : board_(board), allowance_(std::move(allowance)) {
        if (board_.connected_) board_.sync();  // a selection we gave up is no longer ours to answer from
        // Locked only while the pointer is copied. A conversion waits for another client, and the
        // event handler must be able to run meanwhile.
        std::lock_guard lock(board_.mutex_);
        owned_ = board_.owned_;
    }

    // The raw targets on offer, meta targets left out.
    const std::vector<std::string>& targets() {
        if (targets_) return *targets_;
        // Filled in before the question is asked, for two reasons: a failed answer leaves an empty
        // list that is not asked for again, and has(), called in the loop below, finds the list
        // instead of starting over.
        targets_.emplace();
        if (owned_) {
            for (const auto& [name, data] : owned_->targets) targets_->push_back(name);
            return *targets_;
        }
        constexpr std::size_t maxTargets = 1024;
        // Up to 16384 bytes are accepted, which is 4096 atoms, but only the first 1024 are looked
        // up by name. An answer of 6000 bytes holds 1500 atoms and is cut to 1024.
        const auto list = convert(board_.atom("TARGETS"), maxTargets * 4 * 4);
        if (list.status != PasteboardData::Status::ok) return *targets_;
        const std::size_t count = std::min<std::size_t>(list.bytes.size() / 4, maxTargets);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t value;
            // The bytes are copied out because a string's buffer need not be treated as an array
            // of integers; a remainder of fewer than four bytes is ignored by the division above.
            std::memcpy(&value, list.bytes.data() + i * 4, 4);
            std::string name = board_.atomName(value);
            if (!name.empty() && !isMeta(name) && !has(name)) targets_->push_back(std::move(name));
        }
        return *targets_;
    }
    bool has(std::string_view target) {
        const auto& list = targets();
        return std::find(list.begin(), list.end(), target) != list.end();
    }

    // Reads one target by its X name with no conversion of text. The size limit holds for our own
    // data too, so a caller sees the same outcome whoever owns the selection.
    PasteboardData raw(const std::string& target, std::size_t maxBytes) {
        if (owned_) {
            const std::string* data = owned_->find(target);
            if (!data) return {};
            if (data->size() > maxBytes) return {PasteboardData::Status::tooLarge, {}};
            return {PasteboardData::Status::ok, *data};
        }
        return convert(board_.atom(target), maxBytes);
    }

    std::vector<std::string> types() override {
        std::vector<std::string> result;
        // Several targets carry one type: UTF8_STRING and STRING together give plain text once, at
        // the place of the first.
        const auto add = [&](const std::string& type) {
            if (std::find(result.begin(), result.end(), type) == result.end()) result.push_back(type);
        };
        for (const auto& target : std::vector(targets())) {
            bool mapped = false;
            for (const auto& entry : typeTable())
                if (std::find_if(entry.targets.begin(), entry.targets.end(),
                                 [&](const char* t) { return target == t; }) != entry.targets.end()) {
                    add(entry.type);
                    mapped = true;
                }
            if (target == passwordHint) {
                // Password managers that mark their copies this way mean the same as the concealed type.
                if (isSecretHint()) add(concealedType);
                // Whatever its value, the hint is not listed under its own name; with any value
                // but "secret" it adds nothing.
                mapped = true;
            }
            if (!mapped) add(target);
        }
        return result;
    }

    PasteboardData data(const std::string& type, std::size_t maxBytes) override {
        if (type == PasteboardTypes::fileURL) {
            // A single value can hold one URL, so the first is returned; fileURLs() gives them
            // all. The limit applies to the whole list as it was read, not to this URL.
            auto urls = fileURLs(maxBytes);
            if (urls.empty()) return {};
            return {PasteboardData::Status::ok, std::move(urls.front())};
        }
        if (const TypeTargets* known = typeTargets(type)) {
            for (const char* target : known->targets) {
                if (!has(target)) continue;
                auto value = raw(target, maxBytes);
                // Only an absent target leads on to the next one. A target that is too large or
                // failed is reported at once, so the caller learns why there is no data.
                if (value.status == PasteboardData::Status::absent) continue;
                if (value.status == PasteboardData::Status::ok && std::string_view(target) == "STRING")
                    value.bytes = fromLatin1(value.bytes);
                return value;
            }
            return {};
        }
        // A hint alone is enough to report the concealed type as present, but there are no bytes
        // to give with it.
        if (type == concealedType && !has(concealedType) && has(passwordHint))
            return isSecretHint() ? PasteboardData{PasteboardData::Status::ok, {}} : PasteboardData{};
        if (!has(type)) return {};
        return raw(type, maxBytes);
    }

    std::vector<std::string> fileURLs(std::size_t maxBytes) override {
        std::optional<std::string> list;
        bool gnome = false;
        for (const char* target : {uriList, gnomeFiles}) {
            if (!has(target)) continue;
            auto value = raw(target, maxBytes);
            if (value.status == PasteboardData::Status::absent) continue;
            // A failed or oversized list ends the search; the GNOME form is tried only when the
            // standard one is absent.
            if (value.status != PasteboardData::Status::ok) return {};
            list = std::move(value.bytes);
            // This compares pointers, not text. It works because the loop takes its values from
            // these same two constants.
            gnome = target == gnomeFiles;
            break;
        }
        std::vector<std::string> urls;
        if (!list) return urls;
        // Some file managers (PCManFM) end the list as a C string.
        if (const auto nul = list->find('\0'); nul != std::string::npos) list->resize(nul);
        std::size_t start = 0;
        bool first = true;
        // The number of URLs is capped as well as the bytes, since a few megabytes of very short
        // lines could otherwise produce a huge result.
        while (start < list->size() && urls.size() < 100'000) {
            auto end = list->find('\n', start);
            if (end == std::string::npos) end = list->size();
            std::string_view line(list->data() + start, end - start);
            start = end + 1;
            // Both line endings are accepted: the search splits at the line feed, and a carriage
            // return before it is removed here.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (gnome && first) {  // "copy" or "cut"
                first = false;
                continue;
            }
            first = false;
            // Lines starting with "#" are comments in the text/uri-list format.
            if (line.empty() || line.front() == '#') continue;
            // Entries that are not local file URLs are skipped without ending the list.
            if (auto url = standardisedFileURL(line)) urls.push_back(std::move(*url));
        }
        return urls;
    }

    // Every target with its data, for putting back later; what was read before an owner stopped answering
    // (it will not answer the rest either), or nothing when `whole` and not all was read.
    std::optional<PasteboardSnapshot> snapshot(std::size_t maxBytes, bool whole) {
        PasteboardSnapshot snapshot;
        const auto list = targets();
        // Checked after the target list was asked for: with the allowance used up, an empty list
        // may only mean that nobody had time to answer, and it must not pass for an empty
        // clipboard.
        if (!allowed()) return std::nullopt;
        if (list.empty()) return snapshot;
        PasteboardItem item;
        for (const auto& target : list) {
            if (owned_) {
                // Our own data is taken in full, without the size limit, since it is already in
                // memory.
                if (const std::string* data = owned_->find(target)) item.push_back({target, *data});
                continue;
            }
            bool unanswered = false;
            auto value = convert(board_.atom(target), maxBytes, &unanswered);
            // A target that was refused or is too large is left out, and that alone does not make
            // a `whole` snapshot fail.
            if (value.status == PasteboardData::Status::ok) item.push_back({target, std::move(value.bytes)});
            // An owner that stopped answering or an allowance that ran out means that targets may
            // be missing, so the partial copy is given up.
            if (whole && (unanswered || !allowed())) return std::nullopt;
            if (unanswered) break;
        }
        // All targets go into one item under their raw X names, because the selection does not
        // tell which of them belonged together.
        snapshot.items.push_back(std::move(item));
        return snapshot;
    }
    // Callers that come through the interface get all or nothing; XcbPasteboard::snapshot() below
    // accepts a partial copy.
    std::optional<PasteboardSnapshot> snapshot(std::size_t maxBytes) override { return snapshot(maxBytes, true); }

private:
    PasteboardData convert(std::uint32_t target, std::size_t maxBytes, bool* unanswered = nullptr) {
        if (!board_.connected_) return {PasteboardData::Status::failed, {}};
        // The timeout is passed anew for each conversion, while the allowance is the one shared by
        // the whole reading.
        return board_.converter_->convert(board_.selection_, target, {maxBytes, board_.limits_.timeout, allowance_},
                                          unanswered);
    }
    // No allowance function means no limit beyond the timeout of each conversion.
    bool allowed() const { return !allowance_ || allowance_() > 0; }
    bool isSecretHint() {
        const auto hint = raw(passwordHint, 64);
        // Only the first six characters are compared, so a line end or a terminating zero after
        // the word does no harm.
        return hint.status == PasteboardData::Status::ok && std::string_view(hint.bytes).substr(0, 6) == "secret";
    }

    XcbPasteboard& board_;
    PasteboardAllowance allowance_;
    // Set when the selection was ours as the reading began. It then answers everything, and the
    // converter is not used.
    std::shared_ptr<Owned> owned_;
    // Empty until first asked for, which is different from a list with no targets.
    std::optional<std::vector<std::string>> targets_;
};

// The reading keeps a reference to this pasteboard, so it must not outlive it.
std::unique_ptr<PasteboardReading> XcbPasteboard::read(PasteboardAllowance allowance) {
    return std::make_unique<Reading>(*this, std::move(allowance));
}

std::vector<std::string> XcbPasteboard::types() {
    if (!connected_) return {};
    // Each of these direct calls makes a new reading, so two calls in a row may see different
    // owners. Use read() where the answers must belong together.
    return Reading(*this, {}).types();
}

std::optional<std::string> XcbPasteboard::data(const std::string& type) {
    if (!connected_) return std::nullopt;
    auto value = Reading(*this, {}).data(type, limits_.maxBytes);
    // Callers of this form cannot tell data that is absent from data that is too large or failed;
    // a reading's own data() keeps the status.
    if (value.status != PasteboardData::Status::ok) return std::nullopt;
    return std::move(value.bytes);
}

std::optional<std::u16string> XcbPasteboard::string() {
    const auto text = data(PasteboardTypes::plainText);
    if (!text) return std::nullopt;
    return utf16(*text);
}

std::vector<std::string> XcbPasteboard::fileURLs() {
    if (!connected_) return {};
    return Reading(*this, {}).fileURLs(limits_.maxBytes);
}

PasteboardSnapshot XcbPasteboard::snapshot() {
    if (!connected_) return {};
    // A partial copy is accepted here: when the owner stops answering, what was read up to then is
    // still returned.
    return Reading(*this, {}).snapshot(limits_.maxBytes, false).value_or(PasteboardSnapshot{});
}

}  // namespace tekstush
