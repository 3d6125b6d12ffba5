#pragma once

#include "Core/Foundation/Enum.h"

namespace tekstush {

// The rule sets of the content filter: texts they match are never recorded.
enum class SensitiveContentPreset { apiTokens, privateKeys, cardNumbers };

inline constexpr EnumNames<SensitiveContentPreset, 3> sensitiveContentPresetNames{{{
    {SensitiveContentPreset::apiTokens, "apiTokens"},
    {SensitiveContentPreset::privateKeys, "privateKeys"},
    {SensitiveContentPreset::cardNumbers, "cardNumbers"},
}}};

}  // namespace tekstush
