#pragma once
// Enumerations stored by the names of their cases.

#include <array>
#include <optional>
#include <string_view>

namespace tekstush {

template <class E, std::size_t N>
struct EnumNames {
    // Not a `std::pair`, whose converting constructor would be instantiated for every name's length.
    struct Entry {
        E value;
        std::string_view name;
    };
    std::array<Entry, N> entries;

    std::string_view name(E value) const {
        for (const auto& [e, n] : entries)
            if (e == value) return n;
        return {};
    }
    // Exact, case-sensitive match of a case name.
    std::optional<E> from(std::string_view text) const {
        for (const auto& [e, n] : entries)
            if (n == text) return e;
        return std::nullopt;
    }
    std::array<E, N> all() const {
        std::array<E, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = entries[i].value;
        return out;
    }
};

}  // namespace tekstush
