#include "Core/Autocorrect/Values/CannedText.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"
#include "Core/Suggestions/Values/SuggestionPhrase.h"

#include <algorithm>

namespace tekstush {
namespace {

std::optional<UUID> requiredID(const Json& json) {
    auto id = json.find("id");
    if (id == json.end() || !id->is_string()) return std::nullopt;
    return UUID::parse(id->get_ref<const std::string&>());
}

// A missing or null member keeps `target`; false when the member has another type.
bool optionalText(const Json& json, const char* key, std::u16string& target) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return true;
    auto text = jsonText(*it);
    if (!text) return false;
    target = std::move(*text);
    return true;
}

template <class Record>
std::vector<Record> decodeElements(std::string_view data) {
    std::vector<Record> records;
    auto json = parseJson(data);
    if (!json || !json->is_array()) return records;
    for (const auto& element : *json)
        if (auto record = Record::fromJson(element)) records.push_back(std::move(*record));
    return records;
}

bool isLineBreak(char16_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

// Line-break characters always stand at the start of a character of their own (CR LF included), so
// looking at single units finds the same characters as looking at whole ones.
bool TextReplacement::holdsLineBreak() const {
    return std::any_of(replacement.begin(), replacement.end(), isLineBreak);
}

std::u16string TextReplacement::normalizedReplacement() const {
    std::u16string out;
    out.reserve(replacement.size());
    for (char16_t c : replacement)
        if (!isLineBreak(c)) out += c;
    return out;
}

std::optional<TextReplacement> TextReplacement::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto id = requiredID(json);
    if (!id) return std::nullopt;
    TextReplacement record{*id, {}, {}};
    if (!optionalText(json, "trigger", record.trigger) || !optionalText(json, "replacement", record.replacement))
        return std::nullopt;
    return record;
}

std::vector<TextReplacement> TextReplacement::decodeList(std::string_view data) {
    return decodeElements<TextReplacement>(data);
}

OrderedJson CannedText::json() const {
    OrderedJson out;
    out["id"] = id.string();
    out["text"] = utf8(text);
    out["abbreviation"] = utf8(abbreviation);
    out["suggests"] = suggests;
    return out;
}

std::optional<CannedText> CannedText::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto id = requiredID(json);
    if (!id) return std::nullopt;
    CannedText record{*id, {}, {}, false};
    if (!optionalText(json, "text", record.text) || !optionalText(json, "abbreviation", record.abbreviation))
        return std::nullopt;
    auto suggests = json.find("suggests");
    if (suggests != json.end() && !suggests->is_null()) {
        if (!suggests->is_boolean()) return std::nullopt;
        record.suggests = suggests->get<bool>();
    }
    return record;
}

std::vector<CannedText> CannedText::decodeList(std::string_view data) {
    return decodeElements<CannedText>(data);
}

std::string CannedText::encodeList(const std::vector<CannedText>& texts) {
    OrderedJson list = OrderedJson::array();
    for (const auto& text : texts) list.push_back(text.json());
    return list.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::vector<CannedText> CannedText::merging(const std::vector<TextReplacement>& replacements,
                                            const std::vector<SuggestionPhrase>& phrases) {
    std::vector<CannedText> merged;
    merged.reserve(replacements.size() + phrases.size());
    for (const auto& r : replacements) merged.push_back({r.id, r.replacement, r.trigger, false});
    for (const auto& phrase : phrases) {
        const auto wanted = trimmed(phrase.text);
        auto same = wanted.empty() ? merged.end()
                                   : std::find_if(merged.begin(), merged.end(),
                                                  [&](const CannedText& c) { return trimmed(c.text) == wanted; });
        if (same != merged.end())
            same->suggests = true;
        else
            merged.push_back({phrase.id, phrase.text, {}, true});
    }
    return merged;
}

}  // namespace tekstush
