#pragma once
// What the typing tap hands to the main thread: one key press, modifier change or click in any
// application.

#include "Core/AutoPairs/Values/CaretNeighbors.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tekstush {

struct TypingEvent {
    // keysMissed: the system stopped the tap for a while; keys went by that it did not hear.
    enum class Kind { keyDown, flagsChanged, mouseDown, keysMissed };

    Kind kind = Kind::keyDown;
    std::uint16_t keyCode = 0;   // key downs and modifier changes: virtual key code
    std::uint64_t flags = 0;     // key downs: KeyEventFlags
    std::uint64_t sequence = 0;  // the tap's key counter for this event
    double timestamp = 0;        // key downs: when the system took the key (`InputEvent::timestamp`)
    // Key downs without Command or Control: the one printable character the key types.
    std::optional<std::u16string> character;
    // Only for a held pair opener: the characters beside the caret.
    std::optional<CaretNeighbors> neighbors;
    // The tap held the key for a decision; one handed over as a plain event went on unchanged meanwhile.
    bool held = false;
    // keysMissed: none after all. The tap stopped for a moment at a hold's bound and heard every key; a held key let
    // go then went on unchanged, as heard.
    bool missedNothing = false;

    bool operator==(const TypingEvent&) const = default;
};

}  // namespace tekstush
