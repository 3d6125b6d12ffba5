#include "Core/Foundation/Json.h"
#include "Core/Foundation/JsonDepth.h"

#include "Core/Foundation/Text.h"

#include <random>
#include <vector>

namespace tekstush {

std::optional<Json> parseJson(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() > maxBytes) return std::nullopt;
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

bool jsonNestsDeeperThan(const Json& json, int limit) {
    std::vector<std::pair<const Json*, int>> pending{{&json, 0}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) continue;
        if (depth >= limit) return true;
        for (const auto& element : *value) pending.emplace_back(&element, depth + 1);
    }
    return false;
}

std::optional<std::u16string> jsonText(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return utf16(value.get_ref<const std::string&>());
}

JsonMember jsonTextMember(const Json& object, const char* key, std::string& text) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return JsonMember::absent;
    if (!it->is_string()) return JsonMember::wrongType;
    text = it->get<std::string>();
    return JsonMember::text;
}

UUID UUID::random() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    UUID u;
    for (std::size_t i = 0; i < 16; i += 8) {
        std::uint64_t r = engine();
        for (std::size_t k = 0; k < 8; ++k) u.bytes[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);  // version 4
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return u;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    UUID u;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return u;
}

std::string UUID::string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

void to_json(Json& j, const UUID& uuid) {
    j = uuid.string();
}

void from_json(const Json& j, UUID& uuid) {
    auto parsed = j.is_string() ? UUID::parse(j.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw Json::type_error::create(302, "not a UUID", &j);
    uuid = *parsed;
}

}  // namespace tekstush
