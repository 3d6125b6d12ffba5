/*
 * Turns preferences, program state and the list of keyboard layouts into the Russian texts and
 * yes-or-no answers behind the typing settings. The functions are free and keep nothing between
 * calls, so a changed setting shows up when they are called again. The language-model functions
 * take the status from the caller instead of looking it up, so rows built together agree only if
 * they are given the same status.
 */
#include "Core/SettingsUI/TypingPages.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/Store/LanguageModelStore.h"
#include "Core/Settings/AppSettings.h"

#include <set>

namespace tekstush {

namespace TypingPage {

// The view points at a string literal, so it stays valid after the call.
std::u16string_view onOffText(bool on) {
    return on ? u"Вкл." : u"Выкл.";
}

std::u16string snippetCount(std::int64_t count) {
    if (count == 0) return u"Нет";
    return formatGroupedInteger(count) + u" " +
           std::u16string(russianPluralForm(count, u"заготовка", u"заготовки", u"заготовок"));
}

}  // namespace TypingPage

namespace LayoutSwitchPage {

bool hasLayoutPair(const std::vector<KeyboardLayoutMap>& layouts) {
    // Distinct languages are counted, not layouts: two English ones give 1 and fail, two English
    // and one Russian give 2 and pass.
    std::set<LayoutLanguage> languages;
    for (const auto& layout : layouts) languages.insert(layout.language());
    return languages.size() == 2;
}

std::u16string layoutsSubtitle(const std::vector<KeyboardLayoutMap>& layouts) {
    if (!hasLayoutPair(layouts))
        return u"Добавьте английскую и русскую раскладки: Настройки системы → Клавиатура → Источники ввода";
    // Layouts of one language are joined in list order, so "ABC" and "British" come out as "ABC,
    // British" on their side of the arrow.
    const auto names = [&layouts](LayoutLanguage language) {
        std::u16string joined;
        for (const auto& layout : layouts) {
            if (layout.language() != language) continue;
            if (!joined.empty()) joined += u", ";
            joined += layout.name();
        }
        return joined;
    };
    return names(LayoutLanguage::english) + u" ↔ " + names(LayoutLanguage::russian);
}

std::optional<StatusRow> status(const AppSettings& settings, const AppState& state) {
    // Missing permission is tested first, so when the tap is stopped as well the user is sent to
    // the permissions and not told to restart.
    if (!state.isAccessibilityTrusted.get())
        return StatusRow{u"Нужно разрешение «Специальные возможности»", u"Без него набор не отслеживается",
                         u"Разрешения…", StatusRow::Action::openPermissions};
    // A stopped tap earns a warning only while both switches are on; with either off it is taken
    // as normal.
    if (settings.isEnabled.get() && settings.layoutSwitchEnabled.get() && !state.isTypingTapRunning.get())
        return StatusRow{u"Я не слышу клавиатуру", u"Обычно помогает меня перезапустить", u"Перезапустить",
                         StatusRow::Action::relaunch};
    return std::nullopt;
}

}  // namespace LayoutSwitchPage

namespace AutocorrectPage {

std::optional<std::u16string> languageModelHint(const AppSettings& settings, LanguageModelStatus model) {
    // The status becomes two flags: installed gives true and true, unavailable gives false and
    // false, and the states between, such as downloading or failed, give false and true.
    return LanguageModelStore::unavailableHint(settings, model == LanguageModelStatus::installed,
                                               model != LanguageModelStatus::unavailable);
}

bool showsLanguageModelRow(const AppSettings& settings, LanguageModelStatus model) {
    return settings.autocorrectEnabled.get() && settings.languageModelEnabled.get() &&
           model != LanguageModelStatus::installed;
}

// With both switches on, exactly one of this and showsLanguageModelRow is true, since they test
// the same status in opposite ways. Change them together.
bool contextRulesEnabled(const AppSettings& settings, LanguageModelStatus model) {
    return settings.autocorrectEnabled.get() && model == LanguageModelStatus::installed &&
           settings.languageModelEnabled.get();
}

bool splitsWordsEnabled(const AppSettings& settings) {
    return settings.autocorrectEnabled.get() && settings.autocorrectFixesSpelling.get();
}

}  // namespace AutocorrectPage

namespace LanguageModelRows {

std::u16string_view title(LanguageModelStatus status) {
    switch (status) {
        case LanguageModelStatus::downloading:
            return u"Скачиваю нейросеть…";
        case LanguageModelStatus::failed:
            return u"Не получилось скачать нейросеть";
        case LanguageModelStatus::missing:
            return u"Нейросеть не скачана";
        case LanguageModelStatus::unavailable:
            return u"Нейросеть не установлена";
        case LanguageModelStatus::installing:
            return u"Проверяю и распаковываю…";
        case LanguageModelStatus::installed:
            return u"Нейросеть на месте";
    }
    // Reached only by a value outside the cases above; the title is then empty.
    return {};
}

}  // namespace LanguageModelRows

}  // namespace tekstush
