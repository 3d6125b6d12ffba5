#pragma once
// Synthetic key events through XTest. Keys are pressed by position; a character the current layout
// has on another key is typed there, and one it lacks is typed through a spare keycode mapped to it
// while it is in use: given back once unused for `spareHoldTime`, and every keycode the poster mapped
// is given back when it goes, so the session's keymap is as it found it. A spare in use is never mapped
// to another symbol, as an application yet to read a key typed on it would read the new one; with
// none free, a sequence that needs one is not posted. Keys that wait for a go-ahead are sent behind
// the connection's fence (`XConnection::raiseFence`), a spare keycode of no symbol; other marked keys behind a lead key
// of no symbol either, so that the taps tell them from the user's by their order.

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/ThreadSafety.h"
#include "Platform/KeyPoster.h"

#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

typedef struct xcb_connection_t xcb_connection_t;

namespace tekstush {

class XConnection;
class XkbKeymap;
class XTypingProtocol;

class XTestKeyPoster final : public KeyPoster, public std::enable_shared_from_this<XTestKeyPoster> {
public:
    // How long a spare keycode keeps a symbol after its last use: long past any key that waited behind a
    // held one, so no application meets the keycode unmapped under a key it has yet to read.
    static constexpr std::chrono::milliseconds spareHoldTime{2000};

    // Without a display (or without XTest) nothing is posted. `queue`: where an unused spare keycode is
    // given back; without one it is given back by the next sequence or at the end.
    explicit XTestKeyPoster(std::shared_ptr<XTypingProtocol> typing, std::shared_ptr<TaskQueue> queue = nullptr);
    ~XTestKeyPoster() override;

    bool post(const std::vector<SyntheticKeyEvent>& events) override;
    Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead) override;
    Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead,
                 const InLayout& inLayout) override;

private:
    struct Key {
        std::uint8_t keycode;
        bool shift;
    };
    std::optional<Key> keyForText(const std::u16string& text, std::uint16_t keyCode, bool shift, std::uint32_t group)
        REQUIRES(mutex_);
    std::optional<std::uint8_t> spareKeyFor(std::uint32_t keysym) REQUIRES(mutex_);
    // A key of the group that locks Caps Lock and is not down now.
    std::optional<std::uint8_t> capsLockKey(std::uint32_t group) const REQUIRES(mutex_);
    // Queues a key event; `sendFaked` sends what was queued, with `pressGap` milliseconds before each press
    // after the first.
    void fake(std::uint8_t keycode, bool down) REQUIRES(mutex_);
    void sendFaked(std::uint32_t pressGap = 0) REQUIRES(mutex_);
    // The modifier keys held now; also notes every key that is down in `down_`.
    std::set<std::uint8_t> heldModifierKeys() REQUIRES(mutex_);
    // A key still down swallows a press of its own: the spare key of its symbol stands in.
    std::optional<Key> upKey(std::uint8_t keycode, bool shift, std::uint32_t group) REQUIRES(mutex_);
    std::set<std::uint8_t> physicallyHeld(const std::set<std::uint8_t>& keys);
    // Unmaps the symbol spares unused for `spareHoldTime` (all of them when `all`); the spares of the keys
    // typed in place of a held one (Space, Backspace, Return) stay while the poster lives.
    void giveBackSpares(bool all) REQUIRES(mutex_);
    // Unmaps a keycode the poster mapped to `keysym`, unless another program mapped it since.
    void giveBack(std::uint8_t keycode, std::uint32_t keysym) REQUIRES(mutex_);
    // What the server maps the keycode to now, by its first symbol, past our keymap's lag behind our own
    // changes; none when it cannot be read.
    std::optional<std::uint32_t> mappedKeysym(std::uint8_t keycode);
    void scheduleGiveBack() REQUIRES(mutex_);
    // A spare keycode of no virtual key mapped to a symbol that types nothing; 0 when none is left.
    std::uint8_t takeVoidKey() REQUIRES(mutex_);
    void mapVoid(std::uint8_t keycode);
    // The key while it types nothing; `ours`: mapped again when a new keymap took it away.
    std::optional<std::uint8_t> voidKey(std::uint8_t keycode, bool ours) REQUIRES(mutex_);
    // The fence key, made by the first poster; none when the keyboard has no spare key.
    std::optional<std::uint8_t> fence() REQUIRES(mutex_);

    // A sequence at a time, and the spare keys' return from the queue.
    Mutex mutex_;
    std::shared_ptr<XTypingProtocol> typing_;
    std::shared_ptr<XConnection> x_;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<XkbKeymap> keymap_ PT_GUARDED_BY(mutex_);
    bool hasXTest_ = false;
    bool hasXInput_ = false;
    struct Spare {
        std::uint8_t keycode;
        std::uint32_t keysym;
        std::chrono::steady_clock::time_point used;
    };
    // Spare keycodes in use, least recently used first.
    std::deque<Spare> spares_ GUARDED_BY(mutex_);
    std::vector<std::uint8_t> freeSpares_ GUARDED_BY(mutex_);  // highest first
    std::shared_ptr<TaskQueue> queue_;
    bool giveBackScheduled_ GUARDED_BY(mutex_) = false;
    std::uint8_t keysymsPerKeycode_ = 0;
    std::bitset<256> down_ GUARDED_BY(mutex_);              // keys down when the sequence began
    std::uint8_t fence_ GUARDED_BY(mutex_) = 0;             // the fence key this poster made
    std::uint8_t lead_ GUARDED_BY(mutex_) = 0;              // goes first in a marked sequence without a fence
    std::vector<std::uint8_t> pressed_ GUARDED_BY(mutex_);  // the keys the sequence going out pressed
    std::vector<std::pair<std::uint8_t, bool>> faked_ GUARDED_BY(mutex_);  // queued, not sent yet
};

}  // namespace tekstush
