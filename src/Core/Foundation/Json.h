#pragma once

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Uuid.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

// Parses JSON without throwing; nothing for malformed input or input over `maxBytes`.
std::optional<Json> parseJson(std::string_view bytes, std::size_t maxBytes = 64u << 20);

// The text of a JSON string value, or nothing when the value is not a string.
std::optional<std::u16string> jsonText(const Json& value);

// An optional text member of an object: missing or null is absent, another type is an error.
enum class JsonMember { absent, text, wrongType };
JsonMember jsonTextMember(const Json& object, const char* key, std::string& text);

}  // namespace tekstush
