/*
 * Tallies how suggestions fare per source, adds two tallies together and carries a tally to and
 * from JSON. Recording goes through a map keyed by the source's case name, where a missing entry
 * starts at zero, so a source appears with its first event. merged works on a copy and changes
 * neither operand, and json writes the keys that fromJson requires.
 */
#include "Core/Suggestions/SuggestionStatistics.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush {

void SuggestionStatistics::recordShown(SuggestionSource source) {
    sources[std::string(suggestionSourceNames.name(source))].shown += 1;
}

void SuggestionStatistics::recordAccepted(const Suggestion& suggestion) {
    auto& counts = sources[std::string(suggestionSourceNames.name(suggestion.source))];
    counts.accepted += 1;
    // Counts the remainder alone, in graphemes: "hel" completed with "lo" adds 2, not 5.
    counts.typed += static_cast<std::int64_t>(graphemeCount(suggestion.remainder));
}

SuggestionStatistics SuggestionStatistics::merged(const SuggestionStatistics& other) const {
    SuggestionStatistics result = other;
    // The earlier start is kept so that the period covers both tallies.
    result.since = std::min(since, other.since);
    result.typedByHand = typedByHand + other.typedByHand;
    // The copy already holds the sources known only to `other`; 3 shown here and 4 there make 7.
    for (const auto& [name, counts] : sources) {
        auto& target = result.sources[name];
        target.shown += counts.shown;
        target.accepted += counts.accepted;
        target.typed += counts.typed;
    }
    return result;
}

Json SuggestionStatistics::json() const {
    Json counts = Json::object();
    for (const auto& [name, c] : sources)
        counts[name] = {{"shown", c.shown}, {"accepted", c.accepted}, {"typed", c.typed}};
    return {{"since", since.secondsSinceReferenceDate}, {"typedByHand", typedByHand}, {"sources", counts}};
}

std::optional<SuggestionStatistics> SuggestionStatistics::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto since = json.find("since");
    const auto typed = json.find("typedByHand");
    const auto sources = json.find("sources");
    // "since" may be a fraction, but the counters must be stored as integers: 12.0 is refused.
    if (since == json.end() || !since->is_number() || typed == json.end() || !typed->is_number_integer() ||
        sources == json.end() || !sources->is_object())
        return std::nullopt;
    SuggestionStatistics result(Date{since->get<double>()});
    result.typedByHand = typed->get<std::int64_t>();
    for (const auto& [name, value] : sources->items()) {
        // One unreadable source rejects the whole tally rather than losing its counts silently.
        if (!value.is_object()) return std::nullopt;
        Counts counts;
        for (auto [key, field] :
             {std::pair{"shown", &counts.shown}, {"accepted", &counts.accepted}, {"typed", &counts.typed}}) {
            const auto it = value.find(key);
            if (it == value.end() || !it->is_number_integer()) return std::nullopt;
            *field = it->get<std::int64_t>();
        }
        result.sources[name] = counts;
    }
    return result;
}

}  // namespace tekstush
