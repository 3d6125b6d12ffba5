#pragma once
// Secure input on X11: the focused accessible element is a password field, or another client holds
// the keyboard grab. X has no query for a grab; we ask for one with a time later than the server's
// clock. The server answers "already grabbed" when another client holds the keyboard and
// "invalid time" otherwise, without ever granting the grab: the focused window sees no focus change
// and no key goes astray. While one of our own hot keys holds the keyboard, no other client can, and
// the field in front is all there is to ask; the keys typed meanwhile, though, go to that grab.

#include "Platform/SecureInput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace tekstush {

class Accessibility;
class XConnection;

class XSecureInput final : public SecureInput {
public:
    // `accessibility` may be null (then only grabs count).
    XSecureInput(std::shared_ptr<XConnection> x, std::shared_ptr<Accessibility> accessibility);
    ~XSecureInput() override;
    XSecureInput(const XSecureInput&) = delete;
    XSecureInput& operator=(const XSecureInput&) = delete;

    bool isEnabled() override;
    bool isEnabledWhileHoldingKey() override;
    // Also private: an application that keeps its contents off the accessibility bus and shows no
    // focused element (a browser whose pages are not on the bus), as its password fields look like
    // any other field then. Only the keys ask this: a paste the user asks for still goes there.
    bool isTypingPrivate(bool keyHeld) override;

    // None when the server cannot tell: no display, or it answered the probe in a way that would
    // have disturbed the focused window (the probe is then switched off).
    std::optional<bool> isKeyboardGrabbedByAnotherClient();
    bool isPasswordFieldFocused();

private:
    enum class Field { other, password, hidden };
    Field focusedField();
    // The process of the window that has the keyboard focus, as it names itself.
    std::optional<std::int32_t> focusedWindowPID();
    // The focused field, reusing the last answer while no focus change was announced.
    Field recentFocusedField();
    // The field the user is in: a password field also while another client holds the keyboard.
    Field fieldInFront();
    // Where typed keys go: as the field in front, and nowhere readable while our own hot key is held.
    Field keysGoTo(bool keyHeld);
    std::optional<std::uint32_t> serverTime();

    std::shared_ptr<XConnection> x_;
    std::shared_ptr<Accessibility> accessibility_;
    std::mutex mutex_;
    std::uint32_t window_ = 0;
    std::uint32_t timeAtom_ = 0;
    bool probeIsSound_ = true;
    // The server's clock at a moment of ours (under mutex_).
    struct Anchor {
        std::uint32_t server;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<Anchor> anchor_;
    // The last answer about the focused field, good while no focus change was announced (under mutex_).
    struct FieldAnswer {
        Field field;
        std::uint64_t focusMoves;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<FieldAnswer> field_;
    std::atomic<bool> lastManaged_{true};  // whether a window manager ran at the last look, for the log
    std::set<std::int32_t> hiddenLogged_;  // the processes the log named as hiding their fields (under mutex_)

    // The server times the reader saw on our window.
    std::mutex timeMutex_;
    std::condition_variable timeSeen_;
    std::uint64_t timesSeen_ = 0;
    std::uint32_t lastTime_ = 0;
    std::shared_ptr<void> subscription_;
};

}  // namespace tekstush
