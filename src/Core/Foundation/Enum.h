#pragma once
// Enumerations stored by the names of their cases.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tekstush {

template <class E, std::size_t N>
struct EnumNames {
    std::array<std::pair<E, std::string_view>, N> entries;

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
        for (std::size_t i = 0; i < N; ++i) out[i] = entries[i].first;
        return out;
    }
};

}  // namespace tekstush
