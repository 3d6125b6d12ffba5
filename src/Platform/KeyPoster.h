#pragma once
// Posting synthetic keyboard events into the session.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tekstush {

// Event flag bits, as the events carry them. The values are those of the key codes' system; the names
// are the PC's keys.
namespace KeyEventFlags {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t super = 0x40000;
inline constexpr std::uint64_t alt = 0x80000;
inline constexpr std::uint64_t ctrl = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t secondaryFunction = 0x800000;
// Device bits of the left-hand modifier keys.
inline constexpr std::uint64_t leftSuperDevice = 0x1;
inline constexpr std::uint64_t leftShiftDevice = 0x2;
inline constexpr std::uint64_t leftCtrlDevice = 0x8;
inline constexpr std::uint64_t leftAltDevice = 0x20;
}  // namespace KeyEventFlags

// One key event to post: a key going down or up, the modifiers in effect, and optionally the text
// it types (all UTF-16 units of one character) for keys that the current layout lacks.
struct SyntheticKeyEvent {
    std::uint16_t keyCode = 0;  // virtual key code
    bool down = true;
    std::uint64_t flags = 0;  // KeyEventFlags
    std::u16string text;
    std::uint32_t marker = 0;  // the program's own-event marker, or 0 for an unmarked event

    bool operator==(const SyntheticKeyEvent&) const = default;
};

class KeyPoster {
public:
    virtual ~KeyPoster() = default;

    // Posts the events in order into the focused application. Modifiers the user holds are let go
    // for the sequence and pressed again afterwards when still held. Returns false when nothing
    // could be posted (no session, no synthetic-input support, a character no key can be made to type:
    // the text comes out whole or not at all). Any thread.
    virtual bool post(const std::vector<SyntheticKeyEvent>& events) = 0;

    enum class Outcome { posted, withheld, failed };
    // As `post`, asking `goAhead` once everything is ready: false withholds them all. A poster may ask
    // right before the first event goes out, or after sending them all behind a fence that keeps them
    // from the applications unless `goAhead` agrees; one that cannot post fails before it asks. Any thread.
    virtual Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead) {
        if (!goAhead()) return Outcome::withheld;
        return post(events) ? Outcome::posted : Outcome::failed;
    }

    // Keys typed for a layout other than the current one: `select` makes it current (false: the keys are
    // withheld). A poster calls it once every key is found, right before the first goes out, so that a key
    // the user presses while the keys are made still types in the user's layout.
    struct InLayout {
        std::string layout;
        std::function<bool()> select;
    };
    virtual Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead,
                         const InLayout& inLayout) {
        if (!inLayout.select()) return Outcome::withheld;
        return post(events, goAhead);
    }
};

}  // namespace tekstush
