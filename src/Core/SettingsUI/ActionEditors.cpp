/*
 * Maps each search engine to its title and address template and back, reads and writes the
 * typography switches, and supplies the symbol and the texts for editing a user command. The
 * stored template is the only record of the engine in the preferences, so a preset is recognised
 * by its text, and SearchEngineChoice adds one flag for the case where the text alone cannot tell.
 * The typography preference is kept inverted, as the list of groups that are off. The command
 * helpers touch no settings: they turn the values passed in into a new value or a text.
 */
#include "Core/SettingsUI/ActionEditors.h"

#include "Core/Settings/AppSettings.h"

#include <algorithm>

namespace tekstush {

namespace SearchEngines {

std::u16string_view title(SearchEngine engine) {
    switch (engine) {
        case SearchEngine::google:
            return u"Google";
        case SearchEngine::duckDuckGo:
            return u"DuckDuckGo";
        case SearchEngine::yandex:
            return u"Яндекс";
        case SearchEngine::bing:
            return u"Bing";
        case SearchEngine::kagi:
            return u"Kagi";
        case SearchEngine::custom:
            return u"Свой шаблон…";
    }
    // Reached only by a value outside the enumerators, which then shows as an empty title.
    return {};
}

std::optional<std::u16string_view> urlTemplate(SearchEngine engine) {
    switch (engine) {
        case SearchEngine::google:
            return AppSettings::defaultSearchURLTemplate;
        case SearchEngine::duckDuckGo:
            return u"https://duckduckgo.com/?q={query}";
        case SearchEngine::yandex:
            return u"https://yandex.ru/search/?text={query}";
        case SearchEngine::bing:
            return u"https://www.bing.com/search?q={query}";
        case SearchEngine::kagi:
            return u"https://kagi.com/search?q={query}";
        case SearchEngine::custom:
            return std::nullopt;
    }
    return std::nullopt;
}

// The loop also visits `custom`, but its template is nullopt, and an empty optional equals no
// text, not even an empty one. An edited address, even one character away from a preset's,
// therefore gives no preset.
std::optional<SearchEngine> preset(std::u16string_view text) {
    for (const SearchEngine engine : all)
        if (urlTemplate(engine) == text) return engine;
    return std::nullopt;
}

}  // namespace SearchEngines

SearchEngineChoice::SearchEngineChoice(const AppSettings& settings)
    : isCustom_(!SearchEngines::preset(settings.searchURLTemplate.peek())) {}

SearchEngine SearchEngineChoice::engine(const AppSettings& settings) const {
    // The flag has to be asked first. Choosing `custom` while Bing's template is stored leaves
    // that template in place, so matching the text would jump back to Bing and close the user's
    // own choice.
    if (isCustom_) return SearchEngine::custom;
    // The template can be changed outside this object after the flag was set, so a text that
    // matches no preset still reads as `custom`.
    return SearchEngines::preset(settings.searchURLTemplate.get()).value_or(SearchEngine::custom);
}

void SearchEngineChoice::choose(AppSettings& settings, SearchEngine engine) {
    isCustom_ = engine == SearchEngine::custom;
    // urlTemplate gives nothing for `custom`, which is what skips the write here and leaves the
    // address to be edited.
    if (const auto url = SearchEngines::urlTemplate(engine)) settings.searchURLTemplate.set(std::u16string(*url));
}

namespace TypographyEditor {

// Searches the groups that are switched off, so an empty list means that typography groups are all
// on.
bool isOn(const AppSettings& settings, TypographyGroup group) {
    const auto& off = settings.typographyDisabledGroups.get();
    return std::find(off.begin(), off.end(), group) == off.end();
}

void set(AppSettings& settings, TypographyGroup group, bool on) {
    auto off = settings.typographyDisabledGroups.peek();
    if (on)
        std::erase(off, group);
    else if (std::find(off.begin(), off.end(), group) == off.end())
        off.push_back(group);
    settings.typographyDisabledGroups.set(std::move(off));
}

std::u16string_view yoSubtitle(bool modelAvailable, bool modelEnabled) {
    if (modelAvailable && modelEnabled)
        return u"«елка» → «ёлка» — по словарю, а «все», «узнаем», «моем» — по смыслу, нейросетью: «мне всё равно», но "
               u"«все пришли». Нейросеть загружается на несколько секунд";
    return u"«елка» → «ёлка» — по словарю; «все» и «узнаем» решает нейросеть, а она не скачана или выключена (Набор → "
           u"Нейросеть)";
}

}  // namespace TypographyEditor

namespace CustomActionEditor {

std::string_view defaultSymbol(CustomAction::Kind kind) {
    return kind == CustomAction::Kind::openURL ? "globe" : "terminal";
}

CustomAction withKind(CustomAction action, CustomAction::Kind kind) {
    // Must run before the kind is assigned, because it compares the symbol with the default of the
    // old kind. Going from openURL to shellScript turns "globe" into "terminal", while "star"
    // stays. A "globe" picked by hand looks the same as the default and is replaced too.
    if (action.systemImage == defaultSymbol(action.kind)) action.systemImage = std::string(defaultSymbol(kind));
    action.kind = kind;
    return action;
}

std::u16string sectionTitle(const CustomAction& action) {
    return u"Своё действие «" + action.displayTitle() + u"»";
}

// `inZsh` matters only for a shell command; the address hint ignores it.
std::u16string hint(CustomAction::Kind kind, bool inZsh) {
    if (kind == CustomAction::Kind::shellScript)
        return std::u16string(inZsh ? u"Команда выполняется в zsh."
                                    : u"Команда выполняется в /bin/sh: zsh на компьютере не установлен.") +
               u" Выделенный текст приходит на стандартный вход и в переменной "
               u"$TEKSTUSH_TEXT, результат — то, что команда выведет. Дольше минуты я её не жду. «Показать в панели» "
               u"раскрывает результат прямо в панели: оттуда его можно скопировать или заменить им выделение.";
    return u"{text} заменяется выделенным текстом. Адрес без схемы откроется по https.";
}

std::u16string_view kindTitle(CustomAction::Kind kind) {
    return kind == CustomAction::Kind::shellScript ? u"Выполнить команду" : u"Открыть адрес";
}

}  // namespace CustomActionEditor

}  // namespace tekstush
