#pragma once
// Where each of a list's ids stands, looked up by open addressing over one array: a list of ten thousand is
// made again at every keystroke, which a node per id made costly.

#include "Core/Foundation/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace tekstush {

class IdPositions {
public:
    IdPositions() = default;
    // Room for `count` ids.
    explicit IdPositions(std::size_t count) {
        std::size_t slots = 16;
        while (slots < 2 * count) slots *= 2;
        slots_.assign(slots, {UUID{}, none});
    }

    // Keeps the first position given for an id. At most the count made room for.
    void insert(const UUID& id, std::size_t position) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash(id) & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot].second == none) {
                slots_[slot] = {id, position};
                ++size_;
                return;
            }
            if (slots_[slot].first == id) return;
        }
    }

    std::optional<std::size_t> find(const UUID& id) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash(id) & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot].second == none) return std::nullopt;
            if (slots_[slot].first == id) return slots_[slot].second;
        }
    }
    bool contains(const UUID& id) const { return find(id).has_value(); }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t none = std::size_t(-1);
    static std::size_t hash(const UUID& id) {
        std::uint64_t a, b;
        std::memcpy(&a, id.bytes.data(), 8);
        std::memcpy(&b, id.bytes.data() + 8, 8);
        const std::uint64_t mixed = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
        return static_cast<std::size_t>(mixed ^ (mixed >> 32));
    }

    std::vector<std::pair<UUID, std::size_t>> slots_;
    std::size_t size_ = 0;
};

}  // namespace tekstush
