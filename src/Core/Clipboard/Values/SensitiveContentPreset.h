#pragma once

#include "Core/Foundation/Enum.h"

#include <optional>
#include <string_view>

namespace tekstush {

// The rule sets of the content filter: texts they match are never recorded.
enum class SensitiveContentPreset { apiTokens, privateKeys, cardNumbers };

inline constexpr EnumNames<SensitiveContentPreset, 3> sensitiveContentPresetNames{{{
    {SensitiveContentPreset::apiTokens, "apiTokens"},
    {SensitiveContentPreset::privateKeys, "privateKeys"},
    {SensitiveContentPreset::cardNumbers, "cardNumbers"},
}}};

inline std::string_view rawValue(SensitiveContentPreset preset) {
    return sensitiveContentPresetNames.name(preset);
}
inline std::optional<SensitiveContentPreset> sensitiveContentPreset(std::string_view rawValue) {
    return sensitiveContentPresetNames.from(rawValue);
}

}  // namespace tekstush
