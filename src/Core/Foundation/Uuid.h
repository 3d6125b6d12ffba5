/*
 * A 16-byte identifier held by value, with ordering, hashing and JSON conversion, so it can be a
 * key in both ordered and unordered containers. A default-constructed one is all zeros.
 */
#pragma once

#include "Core/Foundation/JsonFwd.h"

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    static UUID random();
    // Accepts the 8-4-4-4-12 hexadecimal form in either case.
    static std::optional<UUID> parse(std::string_view text);
    // Upper-case 8-4-4-4-12 form.
    std::string string() const;
    // Compares byte by byte from the first, which matches the order of the upper-case text.
    auto operator<=>(const UUID&) const = default;
};

void to_json(Json& j, const UUID& uuid);
void from_json(const Json& j, UUID& uuid);

}  // namespace tekstush

template <>
struct std::hash<tekstush::UUID> {
    std::size_t operator()(const tekstush::UUID& u) const noexcept {
        std::size_t h = 0;
        // Overflow simply wraps, as the type is unsigned.
        for (auto b : u.bytes) h = h * 131 + b;
        return h;
    }
};
