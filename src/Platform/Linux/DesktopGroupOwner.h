#pragma once
// Who keeps the session's keyboard groups. Alone, the X server keeps whatever group was locked last;
// the GNOME settings daemon and ibus set the groups from their own list of input sources and undo a
// lock they did not make, so a layout is selected through them where they run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

enum class GroupOwner { xServer, gnome, ibus };

namespace DesktopGroupOwner {

// From the names taken on the session bus; the X server when there is no bus.
GroupOwner detect();
std::string_view name(GroupOwner owner);

// The index of an XKB source ("ru(winkeys)") in GNOME's list of input sources, as `gsettings get
// org.gnome.desktop.input-sources sources` prints it: "[('xkb', 'us'), ('xkb', 'ru+winkeys')]".
std::optional<std::uint32_t> gnomeIndex(std::string_view sources, std::string_view sourceID);
// The ibus engine of an XKB source among the names `ibus list-engine --name-only` prints, one a line
// ("xkb:ru:winkeys:rus").
std::optional<std::string> ibusEngine(std::string_view engines, std::string_view sourceID);

}  // namespace DesktopGroupOwner

}  // namespace tekstush
