// Stored preference values are outside input: every reader takes any bytes, and what it reads is
// written back and read again unchanged.

#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tekstush;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);

    if (auto hotKey = HotKey::parse(data))
        if (HotKey::parse(hotKey->rawValue()) != hotKey) std::abort();

    if (auto action = TrackpadAction::decode(data))
        if (TrackpadAction::decode(action->encode()) != action) std::abort();

    auto zones = TrackpadAction::decodeZones(data);
    std::erase_if(zones, [](const auto& entry) { return entry.second == TrackpadAction{}; });
    if (TrackpadAction::decodeZones(TrackpadAction::encode(zones)) != zones) std::abort();

    auto commands = CustomAction::decodeList(data);
    if (CustomAction::decodeList(CustomAction::encodeList(commands)) != commands) std::abort();

    // The same bytes under every key, as data and as text.
    auto defaults = std::make_shared<FakeDefaults>();
    for (const char* key : {"threeFingerClickAction", "trackpadCornerActions", "customActions"})
        defaults->seed(key, DefaultsValue::data(std::string(data)));
    for (const char* key : {"pasteHotKey", "cyclerLimit", "popupIconSize", "isEnabled", "searchURLTemplate"})
        defaults->seed(key, DefaultsValue(std::string(data)));
    AppSettings settings(defaults);
    settings.enabledActions.set(settings.enabledActions.peek());
    AppSettings again(defaults);
    if (again.enabledActions.peek() != settings.enabledActions.peek()) std::abort();
    return 0;
}
