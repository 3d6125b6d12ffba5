#pragma once
// The typing tap's services over the real X layer, as the program makes them, with a queue of their own
// standing for the main thread (so that the thread that types is free).

#include "Core/Typing/TypingEventTap.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XSecureInput.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XkbInputSourceNotifications.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#include "Platform/X11/XSession.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

namespace tekstush::testing {

struct TypingTapServices {
    explicit TypingTapServices(std::string mainLabel) : main(std::make_shared<SerialQueue>(std::move(mainLabel))) {}

    TypingEventTap::Services services() const {
        return {taps, keys, secure, accessibility, keyboard, sources, main, clock, nullptr, std::int32_t(::getpid())};
    }
    // Services whose held keys wait as long as a loaded machine takes, for tests of what is decided rather than
    // of the bounds: a held key is let go only after seconds, and its decision has a few seconds of that. The
    // hold ends at half the session's key repeat delay: the test slows the repeat to `KeyRepeat::longest`.
    TypingEventTap::Services patient() const {
        auto patient = services();
        patient.taps = std::make_shared<XRecordEventTaps>(
            typing, main, XRecordEventTaps::Config{.holdTimeout = std::chrono::milliseconds(KeyRepeat::longest / 2)});
        patient.retypeTimeout = 3;
        return patient;
    }

    std::shared_ptr<XConnection> x = XConnection::open();
    std::shared_ptr<SerialQueue> main;
    std::shared_ptr<XTypingProtocol> typing = std::make_shared<XTypingProtocol>(x);
    std::shared_ptr<XRecordEventTaps> taps = std::make_shared<XRecordEventTaps>(typing, main);
    std::shared_ptr<XTestKeyPoster> keys = std::make_shared<XTestKeyPoster>(typing);
    std::shared_ptr<AtSpiAccessibility> accessibility = std::make_shared<AtSpiAccessibility>(main);
    std::shared_ptr<XSecureInput> secure = std::make_shared<XSecureInput>(x, accessibility);
    std::shared_ptr<XkbKeyboardLayout> keyboard = std::make_shared<XkbKeyboardLayout>(x);
    std::shared_ptr<XkbInputSourceNotifications> sources = std::make_shared<XkbInputSourceNotifications>(x, main);
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
};

}  // namespace tekstush::testing
