#include "Core/Settings/AppSettings.h"

#include "Core/Foundation/Text.h"
#include "Core/Panel/TextActionURLBuilder.h"
#include "Core/Settings/Setting.h"

#include <algorithm>
#include <limits>
#include <set>

namespace tekstush {
namespace {

// The structured preferences.
namespace Key {

const Setting<TrackpadAction>& threeFingerClickAction() {
    static const auto setting = Setting<TrackpadAction>::coded(
        "threeFingerClickAction", TrackpadAction{},
        [](std::string_view data) { return TrackpadAction::decode(data); },
        [](const TrackpadAction& action) { return action.encode(); });
    return setting;
}

const Setting<std::map<TrackpadZone, TrackpadAction>>& trackpadZoneActions() {
    using Map = std::map<TrackpadZone, TrackpadAction>;
    static const auto setting = Setting<Map>::coded(
        "trackpadCornerActions", TrackpadAction::defaultZoneActions(),
        [](std::string_view data) -> std::optional<Map> { return TrackpadAction::decodeZones(data); },
        [](const Map& actions) { return TrackpadAction::encode(actions); });
    return setting;
}

const Setting<std::vector<std::string>>& popupExcludedBundleIDs() {
    static const auto setting = Setting<std::vector<std::string>>::texts("popupExcludedBundleIDs", {});
    return setting;
}

const Setting<std::vector<PopupActionID>>& enabledActions() {
    static const auto setting = Setting<std::vector<PopupActionID>>::list<PopupActionID>(
        "enabledActions", PopupActionID::defaultLayout(), [](const PopupActionID& id) { return id.rawValue(); },
        [](std::string_view text) { return PopupActionID::parse(text); });
    return setting;
}

const Setting<std::vector<CustomAction>>& customActions() {
    static const auto setting = Setting<std::vector<CustomAction>>::coded(
        "customActions", {},
        [](std::string_view data) -> std::optional<std::vector<CustomAction>> { return CustomAction::decodeList(data); },
        [](const std::vector<CustomAction>& actions) { return CustomAction::encodeList(actions); });
    return setting;
}

const Setting<std::vector<TypographyGroup>>& typographyDisabledGroups() {
    static const auto setting =
        Setting<std::vector<TypographyGroup>>::enumList("typographyDisabledGroups", {}, typographyGroupNames);
    return setting;
}

const Setting<std::vector<SensitiveContentPreset>>& ignoredContentPresets() {
    static const auto setting = Setting<std::vector<SensitiveContentPreset>>::enumList(
        "ignoredContentPresets",
        {SensitiveContentPreset::apiTokens, SensitiveContentPreset::privateKeys, SensitiveContentPreset::cardNumbers},
        sensitiveContentPresetNames);
    return setting;
}

}  // namespace Key

// Readers of the plain stored forms: a missing key gives the default.

Preference<bool>::Initial boolean(const std::shared_ptr<Defaults>& defaults, std::string key, bool defaultValue) {
    bool value = defaults->object(key) ? defaults->boolForKey(key) : defaultValue;
    return {value, [defaults, key](const bool& v) { defaults->set(key, DefaultsValue(v)); }};
}

struct Range {
    int min, max;
};

Preference<int>::Initial integer(const std::shared_ptr<Defaults>& defaults, std::string key, int defaultValue,
                                 std::optional<Range> range = std::nullopt) {
    std::int64_t value = defaultValue;
    if (defaults->object(key))
        value = std::clamp<std::int64_t>(defaults->integerForKey(key), std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max());
    if (range) value = std::clamp<std::int64_t>(value, range->min, range->max);
    return {static_cast<int>(value), [defaults, key](const int& v) { defaults->set(key, DefaultsValue(v)); }};
}

Preference<double>::Initial number(const std::shared_ptr<Defaults>& defaults, std::string key, double defaultValue) {
    double value = defaults->object(key) ? defaults->doubleForKey(key) : defaultValue;
    return {value, [defaults, key](const double& v) { defaults->set(key, DefaultsValue(v)); }};
}

Preference<std::u16string>::Initial text(const std::shared_ptr<Defaults>& defaults, std::string key,
                                         std::u16string_view defaultValue) {
    auto stored = defaults->stringForKey(key);
    return {stored ? utf16(*stored) : std::u16string(defaultValue),
            [defaults, key](const std::u16string& v) { defaults->set(key, DefaultsValue(utf8(v))); }};
}

Preference<std::string>::Initial identifier(const std::shared_ptr<Defaults>& defaults, std::string key,
                                            std::string_view defaultValue) {
    auto stored = defaults->stringForKey(key);
    return {stored ? *stored : std::string(defaultValue),
            [defaults, key](const std::string& v) { defaults->set(key, DefaultsValue(v)); }};
}

// An empty or malformed text is no hot key; only a missing key gives the default.
Preference<std::optional<HotKey>>::Initial hotKey(const std::shared_ptr<Defaults>& defaults, std::string key,
                                                  HotKey defaultValue) {
    auto stored = defaults->stringForKey(key);
    std::optional<HotKey> value = stored ? HotKey::parse(*stored) : std::optional<HotKey>(defaultValue);
    return {value,
            [defaults, key](const std::optional<HotKey>& v) { defaults->set(key, DefaultsValue(rawValue(v))); }};
}

template <class Value>
typename Preference<Value>::Initial structured(const std::shared_ptr<Defaults>& defaults, const Setting<Value>& setting) {
    return {setting.load(*defaults), [defaults, &setting](const Value& v) { setting.store(*defaults, v); }};
}

template <class Value>
typename Preference<Value>::Initial loaded(const std::shared_ptr<Defaults>& defaults, const Setting<Value>& setting,
                                           Value value) {
    return {std::move(value), [defaults, &setting](const Value& v) { setting.store(*defaults, v); }};
}

// Control and Option with a key of the ANSI layout.
HotKey controlOption(std::uint32_t keyCode) {
    return HotKey{keyCode, {HotKeyModifiers::control | HotKeyModifiers::option}};
}

// One default for the preference and the search action's own fallback.
constexpr std::u16string_view defaultSearchURLTemplate = TextActionURLBuilder::defaultSearchTemplate;

}  // namespace

AppSettings::AppSettings(std::shared_ptr<Defaults> defaults)
    : defaults_(std::move(defaults)),
      isEnabled(boolean(defaults_, "isEnabled", true)),
      copyOnDragSelection(boolean(defaults_, "copyOnDragSelection", true)),
      copyOnDoubleClick(boolean(defaults_, "copyOnDoubleClick", true)),
      autoCopyToSystemClipboard(boolean(defaults_, "autoCopyToSystemClipboard", false)),
      markAsTransient(boolean(defaults_, "markAsTransient", true)),
      pasteHotKey(hotKey(defaults_, "pasteHotKey", controlOption(9))),
      cyclerHotKey(hotKey(defaults_, "cyclerHotKey", controlOption(8))),
      cyclerLimit(integer(defaults_, "cyclerLimit", 20)),
      historyHotKey(hotKey(defaults_, "historyHotKey", controlOption(4))),
      screenTextEnabled(boolean(defaults_, "screenTextEnabled", true)),
      screenTextHotKey(hotKey(defaults_, "screenTextHotKey", controlOption(17))),
      trackpadEnabled(boolean(defaults_, "trackpadEnabled", true)),
      threeFingerClickAction(structured(defaults_, Key::threeFingerClickAction())),
      trackpadZoneActions(structured(defaults_, Key::trackpadZoneActions())),
      trackpadCornerSize(integer(defaults_, "trackpadCornerSize", 15, Range{8, 15})),
      trackpadEdgeZoneWidth(integer(defaults_, "trackpadEdgeZoneWidth", 30, Range{10, 70})),
      trackpadEdgeZoneHeight(integer(defaults_, "trackpadEdgeZoneHeight", 10, Range{3, 10})),
      trackpadCyclerRowStep(integer(defaults_, "trackpadCyclerRowStep", 5, Range{3, 8})),
      trackpadCyclerSourceStep(integer(defaults_, "trackpadCyclerSourceStep", 10, Range{8, 20})),
      middleClickPaste(boolean(defaults_, "middleClickPaste", false)),
      forgetDeletedSelection(boolean(defaults_, "forgetDeletedSelection", true)),
      recordSystemClipboard(boolean(defaults_, "recordSystemClipboard", true)),
      historyLimit(integer(defaults_, "historyLimit", 200)),
      historyRetentionDays(integer(defaults_, "historyRetentionDays", 30)),
      ignoredContentPresets(structured(defaults_, Key::ignoredContentPresets())),
      showPopup(boolean(defaults_, "showPopup", true)),
      popupIconSize(number(defaults_, "popupIconSize", 26)),
      popupExpansionDuration(number(defaults_, "popupExpansionDuration", 0.2)),
      popupAutoHideDelay(number(defaults_, "popupAutoHideDelay", 4)),
      popupAnimationDuration(number(defaults_, "popupAnimationDuration", 0.2)),
      popupExcludedBundleIDs(structured(defaults_, Key::popupExcludedBundleIDs())),
      customActions(structured(defaults_, Key::customActions())),
      enabledActions(loaded(defaults_, Key::enabledActions(), loadEnabledActions(*defaults_, customActions.peek()))),
      searchURLTemplate(text(defaults_, "searchURLTemplate", defaultSearchURLTemplate)),
      translateTargetLanguage(identifier(defaults_, "translateTargetLanguage", "ru")),
      typographyDisabledGroups(structured(defaults_, Key::typographyDisabledGroups())),
      typographyRestoresYo(boolean(defaults_, "typographyRestoresYo", true)) {}

std::vector<PopupActionID> AppSettings::loadEnabledActions(Defaults& defaults,
                                                           const std::vector<CustomAction>& customActions) {
    const auto builtIns = textActionNames.all();

    std::vector<std::string> raw;
    if (auto stored = defaults.stringArrayForKey("enabledActions")) {
        raw = std::move(*stored);
    } else {
        for (const auto& entry : PopupActionID::defaultLayout()) raw.push_back(entry.rawValue());
    }

    std::set<UUID> customIDs;
    for (const auto& action : customActions) customIDs.insert(action.id);
    std::vector<PopupActionID> layout;
    std::set<PopupActionID> seen;
    for (const auto& text : raw) {
        auto entry = PopupActionID::parse(text);
        if (!entry || !seen.insert(*entry).second) continue;
        if (entry->kind == PopupActionID::Kind::custom && !customIDs.contains(entry->id)) continue;
        layout.push_back(*entry);
    }

    std::set<std::string> known;
    if (auto stored = defaults.stringArrayForKey("knownActions"))
        known.insert(stored->begin(), stored->end());
    else
        known.insert(legacyKnownActions.begin(), legacyKnownActions.end());

    std::vector<PopupActionID> added;
    for (TextAction action : builtIns) {
        auto entry = PopupActionID::builtIn(action);
        if (!known.contains(std::string(rawValue(action))) && !seen.contains(entry)) added.push_back(entry);
    }
    const auto more = PopupActionID::builtIn(TextAction::more);
    auto firstMore = std::find(layout.begin(), layout.end(), more);
    if (std::find(added.begin(), added.end(), more) != added.end() || firstMore == layout.end())
        layout.insert(layout.end(), added.begin(), added.end());
    else
        layout.insert(firstMore, added.begin(), added.end());

    std::vector<std::string> texts;
    for (const auto& entry : layout) texts.push_back(entry.rawValue());
    if (texts != raw) Key::enabledActions().store(defaults, layout);

    std::set<std::string> builtInNames;
    std::vector<std::string> builtInList;
    for (TextAction action : builtIns) {
        builtInNames.emplace(rawValue(action));
        builtInList.emplace_back(rawValue(action));
    }
    if (known != builtInNames) defaults.set("knownActions", DefaultsValue::strings(builtInList));
    return layout;
}

}  // namespace tekstush
