/*
 * Turns stored preferences into display text for a report. current() gathers the keys that have a
 * value and hands them to make(), which drops system keys and gives each other key its full text
 * or, for a personal one, a summary without content. lines() joins the finished map into one text.
 * The functions share no state.
 */
#include "Core/BugReport/SettingsSnapshot.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

#include <fmt/format.h>

namespace tekstush::SettingsSnapshot {

namespace {

// A space anywhere in the key is enough, so an application key with a space, or one starting with
// "NS", stays out of the report too.
bool isSystemKey(std::string_view key) {
    return key.find(' ') != std::string_view::npos || key.starts_with("NS") || key.starts_with("Apple") ||
           key.starts_with("com.apple.");
}

// Stored JSON as the platform's reader takes it: an array or an object at the top.
std::optional<Json> storedJson(const std::string& bytes) {
    auto json = parseJson(bytes);
    if (!json || !(json->is_array() || json->is_object())) return std::nullopt;
    return json;
}

// Arrays and dictionaries come back through this function for their members, so nested values read
// like {a: 1, b: [true, 2]}; strings stand without quotes.
std::u16string text(const DefaultsValue& value) {
    struct Visitor {
        std::u16string operator()(bool b) const { return b ? u"true" : u"false"; }
        std::u16string operator()(std::int64_t i) const { return utf16(std::to_string(i)); }
        std::u16string operator()(double d) const { return utf16(fmt::format("{}", d)); }
        std::u16string operator()(const std::string& s) const { return utf16(s); }
        std::u16string operator()(const DefaultsData& data) const {
            std::u16string decoded;
            // Bytes are shown as text when they hold a JSON array or object and also convert to
            // UTF-16; otherwise just their size appears, as in "12 байт".
            if (storedJson(data.bytes) && appendUtf16(decoded, data.bytes)) return decoded;
            return utf16(std::to_string(data.bytes.size())) + u" байт";
        }
        std::u16string operator()(const DefaultsValue::Array& array) const {
            std::u16string out = u"[";
            for (std::size_t i = 0; i < array.size(); ++i) {
                if (i > 0) out += u", ";
                out += text(array[i]);
            }
            return out + u"]";
        }
        std::u16string operator()(const DefaultsValue::Dictionary& dictionary) const {
            std::u16string out = u"{";
            bool first = true;
            for (const auto& [key, member] : dictionary) {
                if (!first) out += u", ";
                first = false;
                out += utf16(key) + u": " + text(member);
            }
            return out + u"}";
        }
    };
    return std::visit(Visitor{}, value.value);
}

std::u16string counted(std::size_t count) {
    return u"скрыто, записей: " + utf16(std::to_string(count));
}

// A plain string, a number or data that is not a JSON array or object has no entries to count and
// gives the bare word, with nothing of its value.
std::u16string personalSummary(const DefaultsValue& value) {
    if (const auto* array = value.as<DefaultsValue::Array>()) return counted(array->size());
    if (const auto* dictionary = value.as<DefaultsValue::Dictionary>()) return counted(dictionary->size());
    if (const auto* data = value.as<DefaultsData>())
        if (const auto json = storedJson(data->bytes)) return counted(json->size());
    return u"скрыто";
}

}  // namespace

SettingsSnapshotMap make(const std::map<std::string, DefaultsValue>& stored,
                         const std::set<std::string>& personalKeys) {
    SettingsSnapshotMap snapshot;
    for (const auto& [key, value] : stored) {
        if (isSystemKey(key)) continue;
        snapshot.emplace(key, personalKeys.contains(key) ? personalSummary(value) : text(value));
    }
    return snapshot;
}

SettingsSnapshotMap current(const Defaults& defaults, const std::set<std::string>& personalKeys) {
    std::map<std::string, DefaultsValue> stored;
    // A key without a value is skipped, not shown as empty.
    for (const auto& key : defaults.keys())
        if (auto value = defaults.object(key)) stored.emplace(key, std::move(*value));
    return make(stored, personalKeys);
}

std::u16string lines(const SettingsSnapshotMap& snapshot) {
    std::u16string out;
    for (const auto& [key, value] : snapshot) {
        if (!out.empty()) out += u'\n';
        out += utf16(key) + u" = " + value;
    }
    return out;
}

}  // namespace tekstush::SettingsSnapshot
