/*
 * Reads stored phrases from JSON. decodeList passes each array element to fromJson and drops those
 * that give none, so one bad entry does not cost the rest; data that does not parse ends as an
 * empty list.
 */
#include "Core/Suggestions/Values/SuggestionPhrase.h"
#include "Core/Foundation/Json.h"

namespace tekstush {

std::optional<SuggestionPhrase> SuggestionPhrase::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto id = json.find("id");
    if (id == json.end() || !id->is_string()) return std::nullopt;
    auto uuid = UUID::parse(id->get_ref<const std::string&>());
    if (!uuid) return std::nullopt;
    SuggestionPhrase phrase{*uuid, {}};
    auto text = json.find("text");
    // The phrase starts with an empty text, so an absent one needs no step; one that fails to
    // convert rejects the phrase instead of leaving it blank.
    if (text != json.end() && !text->is_null()) {
        auto value = jsonText(*text);
        if (!value) return std::nullopt;
        phrase.text = std::move(*value);
    }
    return phrase;
}

std::vector<SuggestionPhrase> SuggestionPhrase::decodeList(std::string_view data) {
    std::vector<SuggestionPhrase> phrases;
    auto json = parseJson(data);
    if (!json || !json->is_array()) return phrases;
    for (const auto& element : *json)
        if (auto phrase = fromJson(element)) phrases.push_back(std::move(*phrase));
    return phrases;
}

}  // namespace tekstush
