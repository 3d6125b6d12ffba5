/*
 * Keeps the records that tell our own synthetic presses from the user's, and raises and ends the
 * key grab that holds back a fenced sequence. A sequence is noted before it is sent, its presses
 * are claimed one by one as they are heard, and `afterHeld` then judges their order against a held
 * press. The fence ends either through `lowerFence` or through its key's release, seen in `heard`
 * on the reader thread. Fence counts and the ledger have separate mutexes, never held together
 * here.
 */
#include "Platform/Linux/XTypingProtocol.h"

#include "Platform/Linux/XConnection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <utility>

namespace tekstush {

namespace {
// Closed and lowered fences kept: a look asks only about the keys since the last held press.
constexpr std::size_t rememberedFences = 16;
}  // namespace

XTypingProtocol::XTypingProtocol(std::shared_ptr<XConnection> x) : x_(std::move(x)) {
    // Made before any tap subscribes, so it hears the fence's press ahead of them.
    subscription_ = x_->subscribe([this](const xcb_generic_event_t& event) {
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
            heard(type, key.detail, key.time);
        }
    });
}

XTypingProtocol::~XTypingProtocol() {
    // The callback uses `this`, and the members declared after the subscription would be destroyed
    // before it, so it is dropped first.
    subscription_.reset();
}

void XTypingProtocol::heard(std::uint8_t type, std::uint8_t keycode, std::uint32_t time) {
    expectOnThread(x_->isReaderThread());
    const std::uint8_t fence = fenceKey_;
    if (!fence || keycode != fence) return;
    if (type == XCB_KEY_PRESS) {
        fenceHolding_ = true;
        fencePressTime_ = time;
        return;
    }
    // The fence's grab ended with its key: once no other sequence is fenced, its key goes free.
    MutexLock lock(fenceMutex_);
    // A release with no press heard before it records no closed fence, as no grab of ours is known
    // to have taken keys.
    if (std::exchange(fenceHolding_, false)) {
        closedFences_.push_back(fencePressTime_);
        if (closedFences_.size() > rememberedFences) closedFences_.pop_front();
    }
    // With two fences raised, the first release leaves 1 and the grab stays for the second; the
    // next leaves 0 and ungrabs. The floor covers a release that comes after the count was already
    // reset or lowered.
    fencesRaised_ = std::max(fencesRaised_ - 1, 0);
    if (fencesRaised_ == 0) {
        xcb_ungrab_key(x_->get(), fence, x_->root(), XCB_MOD_MASK_ANY);
        xcb_flush(x_->get());
    }
}

bool XTypingProtocol::isFenceHolding() const {
    expectOnThread(x_->isReaderThread());
    return fenceHolding_;
}

std::vector<std::uint32_t> XTypingProtocol::closedFences() {
    MutexLock lock(fenceMutex_);
    return {closedFences_.begin(), closedFences_.end()};
}

std::vector<std::uint64_t> XTypingProtocol::loweredFences() {
    MutexLock lock(fenceMutex_);
    return {loweredFences_.begin(), loweredFences_.end()};
}

void XTypingProtocol::setFenceKey(std::uint8_t keycode) {
    MutexLock lock(fenceMutex_);
    if (const std::uint8_t old = fenceKey_.exchange(keycode); old && x_->isConnected()) {
        xcb_ungrab_key(x_->get(), old, x_->root(), XCB_MOD_MASK_ANY);
        xcb_flush(x_->get());
    }
    // The count belonged to grabs of the old key, which are gone.
    fencesRaised_ = 0;
}

void XTypingProtocol::raiseFence() {
    MutexLock lock(fenceMutex_);
    const std::uint8_t fence = fenceKey_;
    if (!fence || !x_->isConnected()) return;
    // Counted under the same lock as the grab request, so a release handled meanwhile cannot
    // ungrab after this grab on a stale count.
    ++fencesRaised_;
    // Asynchronous: the fenced keys come to us one after the other, the keyboard never frozen.
    xcb_grab_key(x_->get(), 0, x_->root(), XCB_MOD_MASK_ANY, fence, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
}

void XTypingProtocol::lowerFence(std::uint64_t sequence) {
    MutexLock lock(fenceMutex_);
    const std::uint8_t fence = fenceKey_;
    if (!fence || !x_->isConnected()) return;
    fencesRaised_ = std::max(fencesRaised_ - 1, 0);
    xcb_ungrab_key(x_->get(), fence, x_->root(), XCB_MOD_MASK_ANY);
    loweredFences_.push_back(sequence);
    if (loweredFences_.size() > rememberedFences) loweredFences_.pop_front();
}

XTypingProtocol::AfterHeld XTypingProtocol::afterHeld(const std::deque<HeardPress>& presses, std::uint8_t code,
                                                      std::uint32_t time, std::uint64_t fenced,
                                                      const std::vector<std::uint32_t>& closed,
                                                      const std::vector<std::uint64_t>& lowered) {
    // Searched from the newest back, so of equal entries the latest is taken.
    const auto found = std::find_if(presses.rbegin(), presses.rend(),
                                    [&](const HeardPress& press) { return press.code == code && press.time == time; });
    if (found == presses.rend()) return AfterHeld::notHeard;
    // Not our own fence, should one closed in its millisecond.
    const auto over = [&](const HeardPress& press) {
        return press.fence && press.own != fenced &&
               (std::ranges::find(closed, press.time) != closed.end() ||
                (press.own && std::ranges::find(lowered, press.own) != lowered.end()));
    };
    // Walks from the held press towards newer ones, past our unfenced keys and fences already
    // over, and stops at the first press that counts. Reaching the newest without one means
    // nothing got in between.
    auto next = found;
    do {
        if (next == presses.rbegin()) return AfterHeld::nothing;
        next = std::prev(next);
    } while ((next->own && !next->fence) || over(*next));
    if (!next->fence || !fenced || next->own != fenced ||
        std::any_of(presses.rbegin(), next, [](const HeardPress& p) { return p.fence; }))
        return AfterHeld::userKey;
    // Nor a key of the user's among the fenced keys: it would land inside them.
    if (const std::uint64_t fenced = next->own) {
        // Only the stretch from the fence to the newest key of its sequence matters. For sequence
        // 7, the order fence 7, key 7, user's key gives `fencedKeys`, since the user's key comes
        // after; fence 7, user's key, key 7 gives `userKey`.
        const auto last = std::find_if(presses.rbegin(), next, [&](const HeardPress& p) { return p.own == fenced; });
        if (std::any_of(last, next, [&](const HeardPress& p) { return p.own != fenced; })) return AfterHeld::userKey;
    }
    return AfterHeld::fencedKeys;
}

std::uint64_t XTypingProtocol::noteOwnPresses(const std::vector<std::uint8_t>& keycodes) {
    MutexLock lock(ownMutex_);
    const auto now = std::chrono::steady_clock::now();
    std::uint64_t number = 0;
    if (!keycodes.empty()) {
        // Incremented first, so numbers start at 1 and 0 stays free to mean the user's.
        number = ++ownSequencesNoted_;
        ownSequences_.push_back({number, {keycodes.begin(), keycodes.end()}, now});
        if (const std::uint8_t fence = fenceKey_; fence && keycodes.front() == fence) fencedSequence_ = number;
    }
    // A sequence the recording never heard (its keys went nowhere) does not stay.
    while (ownSequences_.size() > 32 ||
           (!ownSequences_.empty() && now - ownSequences_.front().notedAt > std::chrono::seconds(5)))
        ownSequences_.pop_front();
    return number;
}

std::uint64_t XTypingProtocol::takeOwnPress(std::uint8_t keycode) {
    MutexLock lock(ownMutex_);
    // Only the next key of each sequence is compared, and the oldest match wins. With 38, 56
    // noted, a 56 heard first returns 0; 38 and then 56 both return the number, and the entry
    // goes. Emptied entries are erased at once, so `front()` is valid here.
    const auto found = std::find_if(ownSequences_.begin(), ownSequences_.end(),
                                    [&](const OwnSequence& sequence) { return sequence.keycodes.front() == keycode; });
    if (found == ownSequences_.end()) return 0;
    const std::uint64_t number = found->number;
    found->keycodes.pop_front();
    if (found->keycodes.empty()) ownSequences_.erase(found);
    return number;
}

}  // namespace tekstush
