#pragma once

#include "Platform/HotKeyRegistrar.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

namespace tekstush {

// Holds registrations in memory; combinations can be marked as taken by another client, and presses
// are played by the test.
class FakeHotKeyRegistrar final : public HotKeyRegistrar {
public:
    struct Combination {
        std::uint32_t keyCode;
        std::uint64_t modifiers;
        auto operator<=>(const Combination&) const = default;
    };

    void setPressHandler(std::function<void(std::uint32_t id)> handler) override { handler_ = std::move(handler); }
    std::expected<void, HotKeyRegistrarFailure> registerHotKey(std::uint32_t id, std::uint32_t keyCode,
                                                               std::uint64_t modifiers) override;
    void unregisterHotKey(std::uint32_t id) override { registered_.erase(id); }

    // Another client holds the combination; registering it fails with `status`.
    void takeByOtherClient(Combination combination, std::int32_t status = HotKeyRegistrarFailure::alreadyInUseStatus) {
        taken_[combination] = status;
    }
    // Presses the combination as the user would: the handler hears of it when it is registered.
    bool press(Combination combination);
    const std::map<std::uint32_t, Combination>& registered() const { return registered_; }
    std::optional<std::uint32_t> idOf(Combination combination) const;

private:
    std::function<void(std::uint32_t)> handler_;
    std::map<std::uint32_t, Combination> registered_;
    std::map<Combination, std::int32_t> taken_;
};

}  // namespace tekstush
