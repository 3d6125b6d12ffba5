#pragma once

#include <cstdint>
#include <functional>

namespace tekstush {

// One key as pressed, independent of any layout.
struct TypedKey {
    std::uint16_t keyCode = 0;
    bool shift = false;
    bool capsLock = false;

    bool operator==(const TypedKey&) const = default;
};

}  // namespace tekstush

template <>
struct std::hash<tekstush::TypedKey> {
    std::size_t operator()(const tekstush::TypedKey& key) const noexcept {
        return std::size_t(key.keyCode) << 2 | std::size_t(key.shift) << 1 | std::size_t(key.capsLock);
    }
};
