#pragma once
// Global hot keys: key combinations that reach the program whichever application is in front.

#include <cstdint>
#include <expected>
#include <functional>

namespace tekstush {

// Why the system refused a combination.
struct HotKeyRegistrarFailure {
    // The status of the combination being held by another client.
    static constexpr std::int32_t alreadyInUseStatus = -9878;
    // The status of a key the keyboard does not have.
    static constexpr std::int32_t noSuchKeyStatus = -50;

    std::int32_t status = 0;
    bool operator==(const HotKeyRegistrarFailure&) const = default;
};

class HotKeyRegistrar {
public:
    virtual ~HotKeyRegistrar() = default;

    // Presses of registered combinations, one call per press (auto-repeat suppressed), on the main
    // queue, with the id they were registered under. Set once, before the first registration.
    virtual void setPressHandler(std::function<void(std::uint32_t id)> handler) = 0;

    // `keyCode` is a virtual key code, `modifiers` the stored modifier bits (control 1, option 2,
    // shift 4, command 8). Main thread.
    virtual std::expected<void, HotKeyRegistrarFailure> registerHotKey(std::uint32_t id, std::uint32_t keyCode,
                                                                       std::uint64_t modifiers) = 0;
    // Unknown ids are ignored. Main thread.
    virtual void unregisterHotKey(std::uint32_t id) = 0;
};

}  // namespace tekstush
