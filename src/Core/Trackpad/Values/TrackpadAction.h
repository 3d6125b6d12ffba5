#pragma once
// What a trackpad zone or the three-finger click does, and the JSON forms the preferences keep.

#include "Core/App/AppCommand.h"
#include "Core/Foundation/Enum.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/HotKeys/Values/HotKey.h"
#include "Core/Trackpad/Values/TrackpadZone.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

struct TrackpadAction {
    enum class Kind { none, app, shortcut, shell, cycler };

    Kind kind = Kind::none;
    AppCommand command = AppCommand::pasteLatest;  // for `app`
    std::optional<HotKey> shortcut;                // for `shortcut`
    std::u16string script;                         // the command line for `shell`

    // Whether the action does something when placed in `zone`; `cycler` only in the top centre.
    bool isSet(TrackpadZone zone) const;
    // The same for the three-finger click, which cannot host the cycler.
    bool isSet() const;

    // Nothing when the object is no action: "kind" missing or unknown, an unknown "command", or a
    // member of the wrong type. A "shortcut" that is no hot key gives no shortcut.
    static std::optional<TrackpadAction> fromJson(const Json& json);

    // One action as the three-finger click preference stores it; nothing when the data is no action.
    std::string encode() const;
    static std::optional<TrackpadAction> decode(std::string_view data);

    // The zone map: entries equal to the default action are left out; never fails (empty data only
    // when encoding does).
    static std::string encode(const std::map<TrackpadZone, TrackpadAction>& actions);
    // Keeps the entries under a zone's name that decode; anything that is no JSON object gives an empty map.
    static std::map<TrackpadZone, TrackpadAction> decodeZones(std::string_view data);

    // The top-centre zone runs the paste cycler; no other zone does anything.
    static std::map<TrackpadZone, TrackpadAction> defaultZoneActions();

    bool operator==(const TrackpadAction&) const = default;
};

inline constexpr EnumNames<TrackpadAction::Kind, 5> trackpadActionKindNames{{{
    {TrackpadAction::Kind::none, "none"},
    {TrackpadAction::Kind::app, "app"},
    {TrackpadAction::Kind::shortcut, "shortcut"},
    {TrackpadAction::Kind::shell, "shell"},
    {TrackpadAction::Kind::cycler, "cycler"},
}}};

}  // namespace tekstush
