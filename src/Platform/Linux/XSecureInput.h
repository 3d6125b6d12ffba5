#pragma once
// Secure input on X11: the focused accessible element is a password field, or another client holds
// the keyboard grab. X has no query for a grab; we ask for one with a time later than the server's
// clock. The server answers "already grabbed" when another client holds the keyboard and
// "invalid time" otherwise, without ever granting the grab: the focused window sees no focus change
// and no key goes astray.

#include "Platform/SecureInput.h"

#include <memory>
#include <mutex>
#include <optional>

typedef struct xcb_connection_t xcb_connection_t;

namespace tekstush {

class Accessibility;

class XSecureInput final : public SecureInput {
public:
    // Connects to $DISPLAY; `accessibility` may be null (then only grabs count).
    explicit XSecureInput(std::shared_ptr<Accessibility> accessibility);
    ~XSecureInput() override;
    XSecureInput(const XSecureInput&) = delete;
    XSecureInput& operator=(const XSecureInput&) = delete;

    bool isEnabled() override;

    // None when the server cannot tell: no display, or it answered the probe in a way that would
    // have disturbed the focused window (the probe is then switched off).
    std::optional<bool> isKeyboardGrabbedByAnotherClient();
    bool isPasswordFieldFocused();

private:
    std::optional<std::uint32_t> serverTime();

    std::shared_ptr<Accessibility> accessibility_;
    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t window_ = 0;
    std::uint32_t timeAtom_ = 0;
    bool probeIsSound_ = true;
};

}  // namespace tekstush
