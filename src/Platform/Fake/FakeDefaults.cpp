/*
 * Keeps settings in a map and logs the key of each set(), so writing a key twice logs it twice.
 * keys() follows the map's sorted order, not the order of writing.
 */
#include "Platform/Fake/FakeDefaults.h"

namespace tekstush {

std::optional<DefaultsValue> FakeDefaults::object(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

void FakeDefaults::set(const std::string& key, DefaultsValue value) {
    values[key] = std::move(value);
    writes.push_back(key);
}

std::vector<std::string> FakeDefaults::keys() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : values) out.push_back(key);
    return out;
}

}  // namespace tekstush
