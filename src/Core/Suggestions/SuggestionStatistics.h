#pragma once
// How suggestions are used: shown, accepted and the characters they typed, per source.

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Time.h"
#include "Core/Suggestions/SuggestionText.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tekstush {

struct SuggestionStatistics {
    struct Counts {
        std::int64_t shown = 0;
        std::int64_t accepted = 0;
        std::int64_t typed = 0;
        bool operator==(const Counts&) const = default;
    };

    Date since;
    std::int64_t typedByHand = 0;
    std::map<std::string, Counts> sources;  // by source case name; unknown names read are kept

    explicit SuggestionStatistics(Date since = {}) : since(since) {}

    void recordShown(SuggestionSource source);
    void recordAccepted(const Suggestion& suggestion);
    // This (recorded in memory) added to `other` (read from the file).
    SuggestionStatistics merged(const SuggestionStatistics& other) const;

    Json json() const;
    // None when a key is missing or has the wrong type.
    static std::optional<SuggestionStatistics> fromJson(const Json& json);

    bool operator==(const SuggestionStatistics&) const = default;
};

}  // namespace tekstush
