#pragma once
// A phrase the user once entered to be offered while typing. Such phrases now live in the canned
// texts; the old stored list is only read, to carry them over.

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

struct SuggestionPhrase {
    UUID id;
    std::u16string text;

    // Nothing when "id" is missing or no UUID, or "text" is there but no text; a missing or null
    // "text" is empty.
    static std::optional<SuggestionPhrase> fromJson(const Json& json);
    // The elements that read, in stored order; data that is no JSON array is an empty list.
    static std::vector<SuggestionPhrase> decodeList(std::string_view data);

    bool operator==(const SuggestionPhrase&) const = default;
};

}  // namespace tekstush
