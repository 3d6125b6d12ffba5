#pragma once
// Dates as ISO-8601 text in UTC with whole seconds: 2025-03-07T09:05:07Z.

#include "Core/Foundation/Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

std::string isoDateString(Date date);
// Reads that form back; nothing for any other.
std::optional<Date> parseIsoDate(std::string_view text);

}  // namespace tekstush
