#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

using Json = nlohmann::json;
// Keeps the order keys were written in, for files people may read.
using OrderedJson = nlohmann::ordered_json;

// Parses JSON without throwing; nothing for malformed input or input over `maxBytes`.
std::optional<Json> parseJson(std::string_view bytes, std::size_t maxBytes = 64u << 20);

// The text of a JSON string value, or nothing when the value is not a string.
std::optional<std::u16string> jsonText(const Json& value);

// An optional text member of an object: missing or null is absent, another type is an error.
enum class JsonMember { absent, text, wrongType };
JsonMember jsonTextMember(const Json& object, const char* key, std::string& text);

struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    static UUID random();
    // Accepts the 8-4-4-4-12 hexadecimal form in either case.
    static std::optional<UUID> parse(std::string_view text);
    // Upper-case 8-4-4-4-12 form.
    std::string string() const;
    auto operator<=>(const UUID&) const = default;
};

void to_json(Json& j, const UUID& uuid);
void from_json(const Json& j, UUID& uuid);

}  // namespace tekstush

template <>
struct std::hash<tekstush::UUID> {
    std::size_t operator()(const tekstush::UUID& u) const noexcept {
        std::size_t h = 0;
        for (auto b : u.bytes) h = h * 131 + b;
        return h;
    }
};
