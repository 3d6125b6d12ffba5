/*
 * Stores trackpad actions as JSON text and reads them back, one at a time or as a map keyed by
 * zone name, and tells whether an action would do anything. Both encoders go through toJson and
 * dump, both decoders through fromJson, so the format of an action has one place on each side.
 * Unreadable input yields no action or a smaller map, not an error.
 */
#include "Core/Trackpad/Values/TrackpadAction.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

namespace tekstush {
namespace {

using Member = JsonMember;

Member member(const Json& object, const char* key, std::string& text) {
    return jsonTextMember(object, key, text);
}

// Kind first, so that a person reading the preferences sees it first.
OrderedJson toJson(const TrackpadAction& action) {
    OrderedJson out;
    out["kind"] = trackpadActionKindNames.name(action.kind);
    // The command and script are written whatever the kind, so switching an action to another kind
    // does not lose them.
    out["command"] = rawValue(action.command);
    if (action.shortcut) out["shortcut"] = action.shortcut->rawValue();
    out["script"] = utf8(action.script);
    return out;
}

std::string dump(const OrderedJson& json) {
    // An indent of -1 keeps the text on one line. With replace, invalid UTF-8 becomes the
    // replacement character; the default handler would throw.
    return json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

bool TrackpadAction::isSet() const {
    switch (kind) {
        case Kind::none:
            return false;
        case Kind::app:
            return true;
        case Kind::shortcut:
            return shortcut.has_value();
        case Kind::shell:
            return !isBlank(script);
        case Kind::cycler:
            // Without a zone the cycler counts as unset, since it depends on where it sits; the
            // overload with a zone decides that.
            return false;
    }
    return false;
}

bool TrackpadAction::isSet(TrackpadZone zone) const {
    if (kind == Kind::cycler) return zone == TrackpadZone::topCenter;
    return isSet();
}

// The kind is required. An absent command or script keeps its default, but a wrong type, or an
// unknown command name, rejects the whole action.
std::optional<TrackpadAction> TrackpadAction::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    TrackpadAction action;
    std::string text;
    if (member(json, "kind", text) != Member::text) return std::nullopt;
    auto kind = trackpadActionKindNames.from(text);
    if (!kind) return std::nullopt;
    action.kind = *kind;
    switch (member(json, "command", text)) {
        case Member::absent:
            break;
        case Member::wrongType:
            return std::nullopt;
        case Member::text: {
            auto command = appCommand(text);
            if (!command) return std::nullopt;
            action.command = *command;
        }
    }
    // More lenient than the other members: a shortcut of the wrong type is ignored, leaving an
    // action of kind shortcut that isSet reports as unset.
    if (member(json, "shortcut", text) == Member::text) action.shortcut = HotKey::parse(text);
    switch (member(json, "script", text)) {
        case Member::absent:
            break;
        case Member::wrongType:
            return std::nullopt;
        case Member::text:
            action.script = utf16(text);
    }
    return action;
}

std::string TrackpadAction::encode() const {
    return dump(toJson(*this));
}

std::optional<TrackpadAction> TrackpadAction::decode(std::string_view data) {
    auto json = parseJson(data);
    if (!json) return std::nullopt;
    return fromJson(*json);
}

std::string TrackpadAction::encode(const std::map<TrackpadZone, TrackpadAction>& actions) {
    OrderedJson out = OrderedJson::object();
    // An action equal to a default-constructed one is left out, so its zone has no entry after
    // decoding.
    for (const auto& [zone, action] : actions)
        if (action != TrackpadAction{}) out[std::string(trackpadZoneNames.name(zone))] = toJson(action);
    return dump(out);
}

std::map<TrackpadZone, TrackpadAction> TrackpadAction::decodeZones(std::string_view data) {
    std::map<TrackpadZone, TrackpadAction> actions;
    auto json = parseJson(data);
    // Broken text gives an empty map, not the default actions.
    if (!json || !json->is_object()) return actions;
    for (const auto& [key, value] : json->items()) {
        auto zone = trackpadZoneNames.from(key);
        // An unknown zone name or an unreadable action costs only its own entry; the others are
        // kept.
        if (!zone) continue;
        if (auto action = fromJson(value)) actions[*zone] = std::move(*action);
    }
    return actions;
}

std::map<TrackpadZone, TrackpadAction> TrackpadAction::defaultZoneActions() {
    // The top centre is the one zone where isSet(zone) accepts the cycler.
    return {{TrackpadZone::topCenter, TrackpadAction{Kind::cycler, AppCommand::pasteLatest, std::nullopt, {}}}};
}

}  // namespace tekstush
