#pragma once

#include "Platform/EventTap.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tekstush {

// Taps in memory: the test plays events to them and sees what each decided.
class FakeEventTaps final : public EventTaps {
public:
    struct Tap {
        EventTapOptions options;
        Callback callback;
        bool enabled = false;
        bool reportDue = false;  // off, with its report still to come (`disableByTimeout` sends it)
        bool invalidated = false;
        int holdChanges = 0;
        double lastKeyPressTime = 0;       // moved by the key downs sent, or by the test
        bool hearsPressesInTime = true;    // what catching up on the key presses answers
        double handsPressesOverAfter = 0;  // seconds the system takes to hand the presses over
        std::uint64_t lastHeldID = 0;
        std::vector<std::uint64_t> released;  // held events let go before their callback returned
        bool holdsKeyboard = true;            // what `holdKeyboard` does
        std::vector<double> keyboardHolds;    // the press times it held the keyboard for
        std::function<void()> settingHolds;   // runs as `setHolds` begins, on the calling thread
        bool stillHolds = true;               // whether a held event still holds when its change comes
        // The undos of the changes made while events were held, by held event; run when one goes on unchanged.
        std::map<std::uint64_t, std::function<void()>> undos;
    };

    std::unique_ptr<EventTap> create(const EventTapOptions& options, Callback callback) override;

    // Sends the event to every enabled tap whose mask has its type (the tap-disabled reports to every
    // tap); returns swallow when an active tap swallowed it. An active tap gets a key down or button
    // press marked held when one of its holds matches (modifiers compared exactly, Caps Lock aside).
    TapDecision send(const InputEvent& event);
    // A held event answered: the change made while it was held is undone when it goes on unchanged.
    static void letGo(Tap& tap, std::uint64_t heldID, TapDecision decision);
    // The system disables a tap, as after a slow callback: it hears tapDisabledByTimeout.
    void disableByTimeout(std::size_t index, bool missedNothing = false);

    bool refusesTaps = false;
    // Keys no grab takes, as when a program types them through a spare keycode: never marked held.
    std::set<std::uint16_t> ungrabbedKeys;
    // Whether a key event (key code, down) is one of our posters', which the recording marks `own`.
    std::function<bool(std::uint16_t keyCode, bool down)> ownEvents;
    std::vector<std::shared_ptr<Tap>> taps;  // every tap created, in order
};

}  // namespace tekstush
