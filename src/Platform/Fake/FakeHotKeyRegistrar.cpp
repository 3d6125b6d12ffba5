#include "Platform/Fake/FakeHotKeyRegistrar.h"

namespace tekstush {

std::expected<void, HotKeyRegistrarFailure> FakeHotKeyRegistrar::registerHotKey(std::uint32_t id, std::uint32_t keyCode,
                                                                                std::uint64_t modifiers) {
    const Combination combination{keyCode, modifiers};
    if (const auto taken = taken_.find(combination); taken != taken_.end())
        return std::unexpected(HotKeyRegistrarFailure{taken->second});
    // One combination has one owner: a second registration of our own is refused too.
    if (idOf(combination)) return std::unexpected(HotKeyRegistrarFailure{HotKeyRegistrarFailure::alreadyInUseStatus});
    registered_[id] = combination;
    return {};
}

std::optional<std::uint32_t> FakeHotKeyRegistrar::idOf(Combination combination) const {
    for (const auto& [id, registered] : registered_)
        if (registered == combination) return id;
    return std::nullopt;
}

bool FakeHotKeyRegistrar::press(Combination combination) {
    const auto id = idOf(combination);
    if (!id || !handler_) return false;
    handler_(*id);
    return true;
}

}  // namespace tekstush
