#pragma once

#include "Platform/Defaults.h"

namespace tekstush {

// Values in memory, of any type a test puts there; remembers every write in order.
class FakeDefaults final : public Defaults {
public:
    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue value) override;
    std::vector<std::string> keys() const override;

    // Stores a value without counting it as a write of the program.
    void seed(const std::string& key, DefaultsValue value) { values[key] = std::move(value); }

    std::map<std::string, DefaultsValue> values;
    std::vector<std::string> writes;  // keys in the order the program set them
};

}  // namespace tekstush
