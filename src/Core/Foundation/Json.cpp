/*
 * Wraps nlohmann::json so that parsing and member reads report bad input through return values,
 * and gives UUID the to_json and from_json hooks the library looks up; from_json reports a bad
 * value by throwing.
 */
#include "Core/Foundation/Json.h"
#include "Core/Foundation/JsonDepth.h"

#include "Core/Foundation/Text.h"

#include <vector>

namespace tekstush {

std::optional<Json> parseJson(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() > maxBytes) return std::nullopt;
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

bool jsonNestsDeeperThan(const Json& json, int limit) {
    // An explicit stack of values still to visit, with the root at depth 0. With limit 1, [1]
    // passes but [[]] returns true, as the inner array sits at depth 1.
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
    // find gives end() for a value that is not an object, so that counts as absent too; text is
    // written only when the result is JsonMember::text.
    if (it == object.end() || it->is_null()) return JsonMember::absent;
    if (!it->is_string()) return JsonMember::wrongType;
    text = it->get<std::string>();
    return JsonMember::text;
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
