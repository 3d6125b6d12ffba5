#include "Core/Settings/AppSettings.h"

#include "Core/Foundation/Text.h"
#include "Core/Settings/Setting.h"
#include "Core/Suggestions/Values/SuggestionPhrase.h"

#include <algorithm>
#include <limits>
#include <set>

namespace tekstush {
namespace {

// The structured preferences.
namespace Key {

const Setting<TrackpadAction>& threeFingerClickAction() {
    static const auto setting = Setting<TrackpadAction>::coded(
        "threeFingerClickAction", TrackpadAction{}, [](std::string_view data) { return TrackpadAction::decode(data); },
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
        [](std::string_view data) -> std::optional<std::vector<CustomAction>> {
            return CustomAction::decodeList(data);
        },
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

// A list of words, kept as an array of texts.
Setting<std::vector<std::u16string>> wordList(std::string key) {
    return Setting<std::vector<std::u16string>>::list<std::u16string>(
        std::move(key), {}, [](const std::u16string& word) { return utf8(word); },
        [](std::string_view text) { return std::optional(utf16(text)); });
}

const Setting<std::vector<std::u16string>>& layoutSwitchIgnoredWords() {
    static const auto setting = wordList("layoutSwitchIgnoredWords");
    return setting;
}

const Setting<std::vector<std::u16string>>& autocorrectIgnoredWords() {
    static const auto setting = wordList("autocorrectIgnoredWords");
    return setting;
}

const Setting<std::vector<std::u16string>>& suggestionsBlockedWords() {
    static const auto setting = wordList("suggestionsBlockedWords");
    return setting;
}

const Setting<std::vector<std::string>>& autoPairsExcludedBundleIDs() {
    static const auto setting = Setting<std::vector<std::string>>::texts("autoPairsExcludedBundleIDs", {});
    return setting;
}

const Setting<std::vector<CannedText>>& cannedTexts() {
    static const auto setting = Setting<std::vector<CannedText>>::coded(
        "cannedTexts", {},
        [](std::string_view data) -> std::optional<std::vector<CannedText>> { return CannedText::decodeList(data); },
        [](const std::vector<CannedText>& texts) { return CannedText::encodeList(texts); });
    return setting;
}

// The older lists `cannedTexts` replaced: read, never written.
constexpr const char* textReplacements = "textReplacements";
constexpr const char* suggestionPhrases = "suggestionPhrases";

const Setting<std::vector<AutoPairGroup>>& autoPairGroups() {
    const auto all = autoPairGroupNames.all();
    static const auto setting = Setting<std::vector<AutoPairGroup>>::enumList(
        "autoPairGroups", std::vector<AutoPairGroup>(all.begin(), all.end()), autoPairGroupNames);
    return setting;
}

const Setting<SuggestionConfidence>& suggestionsConfidence() {
    static const auto setting = Setting<SuggestionConfidence>::enumValue(
        "suggestionsConfidence", SuggestionConfidence::normal, suggestionConfidenceNames);
    return setting;
}

}  // namespace Key

// Readers of the plain stored forms: a missing key gives the default.

Preference<bool>::Initial loadedBoolean(const std::shared_ptr<Defaults>& defaults, std::string key, bool value) {
    return {value, [defaults, key](const bool& v) { defaults->set(key, DefaultsValue(v)); }};
}

Preference<bool>::Initial boolean(const std::shared_ptr<Defaults>& defaults, std::string key, bool defaultValue) {
    bool value = defaults->object(key) ? defaults->boolForKey(key) : defaultValue;
    return loadedBoolean(defaults, std::move(key), value);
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

// A list of application identifiers; anything but an array of texts gives the default.
template <std::size_t N>
Preference<std::vector<std::string>>::Initial identifiers(const std::shared_ptr<Defaults>& defaults, std::string key,
                                                          const std::array<std::string_view, N>& defaultValue) {
    auto stored = defaults->stringArrayForKey(key);
    return {stored ? std::move(*stored) : std::vector<std::string>(defaultValue.begin(), defaultValue.end()),
            [defaults, key](const std::vector<std::string>& v) { defaults->set(key, DefaultsValue::strings(v)); }};
}

// An empty or malformed text is no hot key; only a missing key gives the default.
Preference<std::optional<HotKey>>::Initial hotKey(const std::shared_ptr<Defaults>& defaults, std::string key,
                                                  HotKey defaultValue) {
    auto stored = defaults->stringForKey(key);
    std::optional<HotKey> value = stored ? HotKey::parse(*stored) : std::optional<HotKey>(defaultValue);
    return {value, [defaults, key](const std::optional<HotKey>& v) { defaults->set(key, DefaultsValue(rawValue(v))); }};
}

template <class Value>
typename Preference<Value>::Initial structured(const std::shared_ptr<Defaults>& defaults,
                                               const Setting<Value>& setting) {
    return {setting.load(*defaults), [defaults, &setting](const Value& v) { setting.store(*defaults, v); }};
}

template <class Value>
typename Preference<Value>::Initial loaded(const std::shared_ptr<Defaults>& defaults, const Setting<Value>& setting,
                                           Value value) {
    return {std::move(value), [defaults, &setting](const Value& v) { setting.store(*defaults, v); }};
}

// Control and Option with a key of the ANSI layout.
HotKey controlOption(std::uint32_t keyCode) {
    return HotKey{keyCode, {HotKeyModifiers::super | HotKeyModifiers::alt}};
}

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
      typographyRestoresYo(boolean(defaults_, "typographyRestoresYo", true)),
      layoutSwitchEnabled(boolean(defaults_, "layoutSwitchEnabled", true)),
      layoutSwitchHotKey(hotKey(defaults_, "layoutSwitchHotKey", controlOption(37))),
      layoutSwitchUsesLanguageModel(boolean(defaults_, "layoutSwitchUsesLanguageModel", true)),
      layoutSwitchExcludedBundleIDs(
          identifiers(defaults_, "layoutSwitchExcludedBundleIDs", defaultLayoutSwitchExcludedBundleIDs)),
      layoutSwitchIgnoredWords(structured(defaults_, Key::layoutSwitchIgnoredWords())),
      autocorrectEnabled(boolean(defaults_, "autocorrectEnabled", false)),
      autocorrectFixesSpelling(boolean(defaults_, "autocorrectFixesSpelling", true)),
      autocorrectSplitsWords(boolean(defaults_, "autocorrectSplitsWords", true)),
      autocorrectFixesCommonMistakes(boolean(defaults_, "autocorrectFixesCommonMistakes", true)),
      autocorrectRestoresYo(boolean(defaults_, "autocorrectRestoresYo", true)),
      autocorrectFixesWordChoice(boolean(defaults_, "autocorrectFixesWordChoice", true)),
      autocorrectRestoresYoByContext(boolean(defaults_, "autocorrectRestoresYoByContext", true)),
      autocorrectAddsCommas(boolean(defaults_, "autocorrectAddsCommas", false)),
      autocorrectCapitalizesI(boolean(defaults_, "autocorrectCapitalizesI", true)),
      autocorrectFixesPunctuationSpacing(boolean(defaults_, "autocorrectFixesPunctuationSpacing", true)),
      autocorrectFixesHyphenParticles(boolean(defaults_, "autocorrectFixesHyphenParticles", true)),
      autocorrectFixesOrdinals(boolean(defaults_, "autocorrectFixesOrdinals", true)),
      autocorrectFixesDoubleCapitals(boolean(defaults_, "autocorrectFixesDoubleCapitals", true)),
      autocorrectCapitalizesSentences(boolean(defaults_, "autocorrectCapitalizesSentences", true)),
      autocorrectFixesCapsLock(boolean(defaults_, "autocorrectFixesCapsLock", true)),
      cannedTexts(loaded(defaults_, Key::cannedTexts(), loadCannedTexts(*defaults_))),
      autocorrectExcludedBundleIDs(
          identifiers(defaults_, "autocorrectExcludedBundleIDs", defaultLayoutSwitchExcludedBundleIDs)),
      autocorrectIgnoredWords(structured(defaults_, Key::autocorrectIgnoredWords())),
      autoPairsEnabled(boolean(defaults_, "autoPairsEnabled", false)),
      autoPairGroups(structured(defaults_, Key::autoPairGroups())),
      autoPairsCodeFence(boolean(defaults_, "autoPairsCodeFence", true)),
      autoPairsSkipsCodeApps(boolean(defaults_, "autoPairsSkipsCodeApps", true)),
      autoPairsExcludedBundleIDs(structured(defaults_, Key::autoPairsExcludedBundleIDs())),
      suggestionsEnabled(boolean(defaults_, "suggestionsEnabled", false)),
      suggestionsCompleteWords(boolean(defaults_, "suggestionsCompleteWords", true)),
      suggestionsNextWord(boolean(defaults_, "suggestionsNextWord", true)),
      suggestionsLearn(boolean(defaults_, "suggestionsLearn", true)),
      suggestionsExcludedBundleIDs(
          identifiers(defaults_, "suggestionsExcludedBundleIDs", defaultLayoutSwitchExcludedBundleIDs)),
      suggestionsSkipsCodeApps(boolean(defaults_, "suggestionsSkipsCodeApps", true)),
      suggestionsDefersToSystemInEnglish(boolean(defaults_, "suggestionsDefersToSystemInEnglish", true)),
      suggestionsConfidence(structured(defaults_, Key::suggestionsConfidence())),
      languageModelEnabled(loadedBoolean(defaults_, "languageModelEnabled", loadLanguageModelEnabled(*defaults_))),
      suggestionsLanguagePhrases(boolean(defaults_, "suggestionsLanguagePhrases", true)),
      suggestionsShowsVariants(boolean(defaults_, "suggestionsShowsVariants", true)),
      suggestionsBlockedWords(structured(defaults_, Key::suggestionsBlockedWords())),
      excludedBundleIDs(identifiers(defaults_, "excludedBundleIDs", defaultExcludedBundleIDs)),
      welcomeShown(boolean(defaults_, "welcomeShown", false)) {}

std::vector<CannedText> AppSettings::loadCannedTexts(const Defaults& defaults) {
    if (auto data = defaults.dataForKey(Key::cannedTexts().key)) return CannedText::decodeList(*data);
    const auto replacements = defaults.dataForKey(Key::textReplacements);
    const auto phrases = defaults.dataForKey(Key::suggestionPhrases);
    return CannedText::merging(
        replacements ? TextReplacement::decodeList(*replacements) : std::vector<TextReplacement>{},
        phrases ? SuggestionPhrase::decodeList(*phrases) : std::vector<SuggestionPhrase>{});
}

// The older suggestion switch decides; the older autocorrection switch only when that one is off.
bool AppSettings::loadLanguageModelEnabled(const Defaults& defaults) {
    if (defaults.object("languageModelEnabled")) return defaults.boolForKey("languageModelEnabled");
    if (!defaults.object("suggestionsUseLanguageModel") || defaults.boolForKey("suggestionsUseLanguageModel"))
        return true;
    return !defaults.object("autocorrectUsesLanguageModel") || defaults.boolForKey("autocorrectUsesLanguageModel");
}

namespace {

bool contains(const std::vector<std::string>& identifiers, const std::string& identifier) {
    return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}

}  // namespace

AppSettings::~AppSettings() = default;

bool AppSettings::excludes(const std::string& bundleID, const std::vector<std::string>& featureExcluded) const {
    return contains(excludedBundleIDs.get(), bundleID) || contains(featureExcluded, bundleID);
}

bool AppSettings::containsWord(const std::vector<std::u16string>& list, std::u16string_view word) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::u16string& entry) { return lowercased(entry) == word; });
}

const std::vector<std::u16string>& AppSettings::wordList(WordException exception) const {
    return exception == WordException::layout ? layoutSwitchIgnoredWords.get() : autocorrectIgnoredWords.get();
}

void AppSettings::setWord(std::u16string_view word, bool ignored, WordException exception) {
    auto& list = exception == WordException::layout ? layoutSwitchIgnoredWords : autocorrectIgnoredWords;
    if (ignored == containsWord(list.peek(), word)) return;
    list.modify([&](std::vector<std::u16string>& words) {
        if (ignored)
            words.emplace_back(word);
        else
            std::erase_if(words, [&](const std::u16string& entry) { return lowercased(entry) == word; });
    });
}

std::optional<CustomAction> AppSettings::customAction(const UUID& id) const {
    for (const auto& action : customActions.get())
        if (action.id == id) return action;
    return std::nullopt;
}

const std::set<std::string>& AppSettings::personalKeys() {
    static const std::set<std::string> keys{
        Key::cannedTexts().key,
        Key::textReplacements,
        Key::suggestionPhrases,
        Key::suggestionsBlockedWords().key,
        Key::customActions().key,
        Key::layoutSwitchIgnoredWords().key,
        Key::autocorrectIgnoredWords().key,
        Key::trackpadZoneActions().key,
        Key::threeFingerClickAction().key,
        "ignoreRules",  // no preference of its own any more, but older files may still hold it
    };
    return keys;
}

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
