#pragma once
// How our key poster and our event taps type over X without losing or mixing up a key; one per
// connection, shared by the poster (`XTestKeyPoster`) and the taps (`XRecordEventTaps`).
//
// The taps hear every key through the recording (RECORD), and take the keys an active tap may hold
// with synchronous passive grabs: a held press freezes the keyboard until the tap answers it (replayed
// to its window, or swallowed). The poster types with XTest. Three things keep the two apart:
//
// - The own-press ledger. Before a marked sequence goes out, the poster notes its presses as keycodes
//   in the order they go out (`noteOwnPresses`). The recording takes a press as ours only when it is
//   the next one of a noted sequence (`takeOwnPress`): a press of one of its keys heard before the
//   sequence's first is the user's. The sequence's number tells which retype a press belongs to; a
//   sequence never heard (its keys went nowhere) is forgotten after a while.
//
// - The sending lock. A sequence goes out whole while the poster holds `sendingLock`, so that keys
//   another thread of ours sends (the recording letting a key go) never land among its keys.
//
// - The fence. Keys sent in place of a held key wait behind it and behind whatever the user pressed
//   meanwhile; they must reach the application only if nothing of the user's got ahead of them. The
//   poster therefore presses the fence key (a spare keycode of no symbol, `setFenceKey`) before such a
//   sequence and lets go of it after. `raiseFence` grabs the fence key first (asynchronously, so the
//   fenced keys come to us one after the other): the grab activated by its press takes everything up
//   to its release away from the applications and hands it to us, the reader thread marking it as
//   held (`isFenceHolding`). When the tap finds that nothing of the user's came between the held press
//   and the fenced keys, it swallows the held press and `lowerFence` ungrabs, so the fenced keys go on
//   to the focused window. Otherwise the fence's release ends its grab and the fenced keys are gone;
//   once no other sequence is fenced, the fence key goes free again.
//
// A key the poster would send while one of our hot keys is held waits for the hot key's release
// (`XConnection::waitUntilHotKeyReleased`): the hot key's grab takes the whole keyboard meanwhile.

#include "Core/Foundation/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tekstush {

class XConnection;

class XTypingProtocol {
public:
    // Listens to the connection's events from now on: make it before the taps that take part.
    explicit XTypingProtocol(std::shared_ptr<XConnection> x);
    ~XTypingProtocol();
    XTypingProtocol(const XTypingProtocol&) = delete;
    XTypingProtocol& operator=(const XTypingProtocol&) = delete;

    const std::shared_ptr<XConnection>& connection() const { return x_; }

    // The fence key, made by the first poster; 0: no fence.
    void setFenceKey(std::uint8_t keycode);
    std::uint8_t fenceKey() const { return fenceKey_.load(); }
    // Before a fenced sequence goes out: its keys go nowhere unless the fence is lowered.
    void raiseFence();
    // The fenced keys of `sequence` go on to the applications after all: nothing the user pressed got ahead of them.
    void lowerFence(std::uint64_t sequence);
    // Reader thread: the raised fence holds the keyboard, and the keys handed out now are its.
    bool isFenceHolding() const;
    // The press times of the latest fences whose grab took their keys and ended with their release: those keys
    // went nowhere. Any thread.
    std::vector<std::uint32_t> closedFences();
    // The latest sequences whose fence was lowered: their keys went on. Any thread.
    std::vector<std::uint64_t> loweredFences();

    // The presses of one of our posters' sequences, as their keycodes in the order they go out, noted
    // before the first goes out. Any thread.
    // Returns the sequence's number; 0 for none.
    std::uint64_t noteOwnPresses(const std::vector<std::uint8_t>& keycodes);
    // The number of the sequence a press heard now belongs to, counted from 1; 0: not ours.
    std::uint64_t takeOwnPress(std::uint8_t keycode);

    // A key press as the recording heard it.
    struct HeardPress {
        std::uint8_t code;
        std::uint32_t time;  // server milliseconds
        bool fence;          // the fence key
        std::uint64_t own;   // the sequence of our posters it is of (`takeOwnPress`); 0: the user's
    };
    enum class AfterHeld {
        notHeard,    // the held press itself is not among them
        nothing,     // nothing of the user's or fenced yet: keys sent now go out behind it
        fencedKeys,  // the fenced keys sent in its place, nothing of the user's before or among them
        userKey,     // something else got ahead of the fenced keys (the user's, another sequence's fence), or no fence
    };
    // What the server took after the held press `code` at `time`, by the presses heard, oldest first.
    // Our own keys sent while it was held (a correction going out as the user pressed it) wait behind it,
    // and the keys sent in its place go after them: they are not the user's. Only the fence of `fenced`,
    // the sequence sent in its place, counts, and only as the newest: another's fence (a retype left out
    // whose keys wait behind the held press too) would let that retype's keys through in its place.
    // `closed` (`closedFences`) and `lowered` (`loweredFences`), for a press that went on before the keyboard was
    // held: another's fence among them, with its keys, is ours and over, and no key of the user's.
    static AfterHeld afterHeld(const std::deque<HeardPress>& presses, std::uint8_t code, std::uint32_t time,
                               std::uint64_t fenced, const std::vector<std::uint32_t>& closed = {},
                               const std::vector<std::uint64_t>& lowered = {});
    // The sequence behind the fence raised for the keys sent in place of the held press asked about now, once
    // their presses are noted; 0 before, and again once the poster is done with them (`endFencedSequence`,
    // with the number `noteOwnPresses` gave).
    std::uint64_t fencedSequence() const { return fencedSequence_.load(); }
    void endFencedSequence(std::uint64_t sequence) { fencedSequence_.compare_exchange_strong(sequence, 0); }

    // Held while a sequence of keys goes out.
    [[nodiscard]] std::unique_lock<std::mutex> sendingLock() { return std::unique_lock(sendingMutex_); }

private:
    void heard(std::uint8_t type, std::uint8_t keycode, std::uint32_t time);

    std::shared_ptr<XConnection> x_;
    std::shared_ptr<void> subscription_;

    std::atomic<std::uint8_t> fenceKey_{0};
    std::atomic<std::uint64_t> fencedSequence_{0};
    Mutex fenceMutex_;                              // also orders the fence's grab requests
    int fencesRaised_ GUARDED_BY(fenceMutex_) = 0;  // raised, and neither lowered nor ended by their release
    bool fenceHolding_ = false;                     // reader thread
    std::uint32_t fencePressTime_ = 0;              // reader thread: the press of the fence holding
    std::deque<std::uint32_t> closedFences_ GUARDED_BY(fenceMutex_);
    std::deque<std::uint64_t> loweredFences_ GUARDED_BY(fenceMutex_);

    std::mutex sendingMutex_;

    Mutex ownMutex_;
    struct OwnSequence {
        std::uint64_t number;
        std::deque<std::uint8_t> keycodes;  // still to be heard, the next first
        std::chrono::steady_clock::time_point notedAt;
    };
    std::deque<OwnSequence> ownSequences_ GUARDED_BY(ownMutex_);
    std::uint64_t ownSequencesNoted_ GUARDED_BY(ownMutex_) = 0;
};

}  // namespace tekstush
