/*
 * Translates between the switches of the tour and the preferences behind them, which are not one
 * to one: a switch may stand for two flags, two hot keys, or entries in the panel's button list.
 * isOn derives a switch's state from those preferences and setOn writes them back; shortcuts and
 * note supply the text beside it. isHeroActive builds on isOn to decide whether a step's picture
 * is lit. Nothing is cached here, so each answer reflects the preferences at the time of the call.
 */
#include "Core/Welcome/WelcomeFeatures.h"

#include "Core/HotKeys/Values/HotKey.h"
#include "Core/Settings/AppSettings.h"

#include <algorithm>

namespace tekstush::WelcomeFeatures {

namespace {

// Membership decides whether the translation feature is on, and the order is the one in which
// actions inserts missing buttons.
constexpr std::array<TextAction, 3> languageButtons{TextAction::translate, TextAction::spellcheck,
                                                    TextAction::typography};

template <class T>
void write(Preference<T>& preference, const T& value) {
    // Setting only on a difference keeps an unchanged preference from being written again.
    if (!(preference.peek() == value)) preference.set(value);
}

// Hot keys compare by their stored text, so a value with meaningless extra bits is still "the same".
void writeHotKey(Preference<std::optional<HotKey>>& preference, const std::optional<HotKey>& value) {
    if (rawValue(preference.peek()) != rawValue(value)) preference.set(value);
}

constexpr HotKey controlOption(std::uint32_t keyCode) {
    return {keyCode, {HotKeyModifiers::super | HotKeyModifiers::alt}};
}

bool hasLanguageButton(const std::vector<PopupActionID>& list) {
    return std::ranges::any_of(list, [](const PopupActionID& id) {
        // The kind is tested first, so an entry of another kind never matches through its action
        // field.
        return id.kind == PopupActionID::Kind::builtIn &&
               std::ranges::find(languageButtons, id.action) != languageButtons.end();
    });
}

}  // namespace

std::string_view rawValue(WelcomeFeature feature) {
    // Indexed by the enumerator's numeric value without a bounds check, so the order here must
    // follow the enumeration. A new feature needs its name in this array and its entry in `all`,
    // which fromRawValue searches.
    constexpr std::array<std::string_view, 9> names{"autoCopy",   "panel",        "translation", "history", "paste",
                                                    "screenText", "layoutSwitch", "autocorrect", "trackpad"};
    return names[static_cast<std::size_t>(feature)];
}

std::optional<WelcomeFeature> fromRawValue(std::string_view raw) {
    for (const auto feature : all)
        if (rawValue(feature) == raw) return feature;
    // Matching is exact; unknown text gives no feature.
    return std::nullopt;
}

std::u16string_view title(WelcomeFeature feature) {
    switch (feature) {
        case WelcomeFeature::autoCopy:
            return u"Копировать выделенное мышью";
        case WelcomeFeature::panel:
            return u"Показывать панель над выделением";
        case WelcomeFeature::translation:
            return u"Кнопки перевода, орфографии и типографа";
        case WelcomeFeature::history:
            return u"Записывать Ctrl+C из других приложений";
        case WelcomeFeature::paste:
            return u"Горячие клавиши вставки";
        case WelcomeFeature::screenText:
            return u"Распознавать текст с экрана";
        case WelcomeFeature::layoutSwitch:
            return u"Исправлять раскладку";
        case WelcomeFeature::autocorrect:
            return u"Исправлять опечатки при наборе";
        case WelcomeFeature::trackpad:
            return u"Вставлять нажатием тремя пальцами";
    }
    return {};
}

std::optional<std::u16string_view> note(WelcomeFeature feature, const AppSettings& settings) {
    if (feature == WelcomeFeature::translation && !settings.showPopup.get())
        return u"Работает, когда включена панель действий";
    return std::nullopt;
}

bool isOn(WelcomeFeature feature, const AppSettings& s) {
    switch (feature) {
        case WelcomeFeature::autoCopy: {
            // Both preferences are read into locals before they are combined. Written as one
            // expression, || would skip the second read whenever the first is true, and a caller
            // tracking the reads would miss later changes to it. The paste and trackpad cases do
            // the same for the same reason.
            const bool drag = s.copyOnDragSelection.get();
            const bool twice = s.copyOnDoubleClick.get();
            return drag || twice;
        }
        case WelcomeFeature::panel:
            return s.showPopup.get();
        case WelcomeFeature::translation:
            // One of the three buttons is enough to count as on.
            return hasLanguageButton(s.enabledActions.get());
        case WelcomeFeature::history:
            return s.recordSystemClipboard.get();
        case WelcomeFeature::paste: {
            const bool paste = s.pasteHotKey.get().has_value();
            const bool cycler = s.cyclerHotKey.get().has_value();
            return paste || cycler;
        }
        case WelcomeFeature::screenText:
            return s.screenTextEnabled.get();
        case WelcomeFeature::layoutSwitch:
            return s.layoutSwitchEnabled.get();
        case WelcomeFeature::autocorrect:
            return s.autocorrectEnabled.get();
        case WelcomeFeature::trackpad: {
            const bool enabled = s.trackpadEnabled.get();
            const bool usable = s.threeFingerClickAction.get().isSet();
            return enabled && usable;
        }
    }
    return false;
}

// Switching on and then off does not always restore the earlier preferences, because isOn accepts
// partial states while this function writes a full one. With only drag copying set, for instance,
// autoCopy already reads as on, and setting it on adds double-click copying.
void setOn(WelcomeFeature feature, bool on, AppSettings& s) {
    switch (feature) {
        case WelcomeFeature::autoCopy:
            write(s.copyOnDragSelection, on);
            write(s.copyOnDoubleClick, on);
            return;
        case WelcomeFeature::panel:
            write(s.showPopup, on);
            return;
        case WelcomeFeature::translation:
            write(s.enabledActions, actions(s.enabledActions.peek(), on));
            return;
        case WelcomeFeature::history:
            write(s.recordSystemClipboard, on);
            return;
        case WelcomeFeature::paste:
            // Switching on keeps a hot key the user already has and fills in the default only
            // where none is set. Switching off clears both, so custom keys are not remembered:
            // switching on again gives the defaults.
            writeHotKey(s.pasteHotKey,
                        on ? std::optional(s.pasteHotKey.peek().value_or(controlOption(9))) : std::nullopt);
            writeHotKey(s.cyclerHotKey,
                        on ? std::optional(s.cyclerHotKey.peek().value_or(controlOption(8))) : std::nullopt);
            return;
        case WelcomeFeature::screenText:
            write(s.screenTextEnabled, on);
            // The hot key is only ever added here, when none is set; switching the feature off
            // leaves it stored.
            if (on && !s.screenTextHotKey.peek()) writeHotKey(s.screenTextHotKey, controlOption(17));
            return;
        case WelcomeFeature::layoutSwitch:
            write(s.layoutSwitchEnabled, on);
            return;
        case WelcomeFeature::autocorrect:
            write(s.autocorrectEnabled, on);
            return;
        case WelcomeFeature::trackpad: {
            TrackpadAction action = s.threeFingerClickAction.peek();
            if (!on) {
                // Only the kind is reset, so the action's other fields survive being switched off.
                action.kind = TrackpadAction::Kind::none;
            } else if (!action.isSet()) {
                // A kind that would do nothing becomes pasting the latest entry; the other fields stay.
                action.kind = TrackpadAction::Kind::app;
                action.command = AppCommand::pasteLatest;
            }
            write(s.threeFingerClickAction, action);
            // Switching on also enables the trackpad as a whole, since isOn needs both. Switching
            // off leaves that general flag alone and clears just the three-finger action.
            if (on) write(s.trackpadEnabled, true);
            return;
        }
    }
}

std::vector<WelcomeShortcut> shortcuts(WelcomeFeature feature, const AppSettings& s, KeyboardLayout& layout) {
    std::vector<std::pair<std::optional<HotKey>, std::u16string_view>> keys;
    switch (feature) {
        case WelcomeFeature::history:
            keys = {{s.historyHotKey.get(), u"открыть историю"}};
            break;
        case WelcomeFeature::paste:
            keys = {{s.pasteHotKey.get(), u"вставить последнее"}, {s.cyclerHotKey.get(), u"лента недавних"}};
            break;
        case WelcomeFeature::screenText:
            // The stored hot key outlives switching the feature off, so the flag decides whether
            // it is worth showing.
            if (s.screenTextEnabled.get()) keys = {{s.screenTextHotKey.get(), u"выделить область экрана"}};
            break;
        case WelcomeFeature::layoutSwitch:
            keys = {{s.layoutSwitchHotKey.get(), u"исправить слово или вернуть как было"}};
            break;
        default:
            break;
    }
    std::vector<WelcomeShortcut> result;
    // Hot keys that are not set are left out, so the result can be empty. Features without a case
    // above give an empty list too.
    for (const auto& [key, action] : keys)
        if (key) result.push_back({KeyNames::display(*key, layout), std::u16string(action)});
    return result;
}

std::vector<PopupActionID> actions(const std::vector<PopupActionID>& list, bool withTranslation) {
    const auto isLanguage = [](const PopupActionID& id) {
        return id.kind == PopupActionID::Kind::builtIn &&
               std::ranges::find(languageButtons, id.action) != languageButtons.end();
    };
    std::vector<PopupActionID> result;
    // Removal drops every matching entry, duplicates included, and keeps the order of the rest.
    if (!withTranslation) {
        std::ranges::copy_if(list, std::back_inserter(result),
                             [&](const PopupActionID& id) { return !isLanguage(id); });
        return result;
    }
    result = list;
    for (const auto action : languageButtons) {
        const auto id = PopupActionID::builtIn(action);
        if (std::ranges::find(result, id) != result.end()) continue;
        // Looked up anew in each round, because inserting into the vector invalidates iterators.
        // Each button goes directly before "more", so a list holding only "more" becomes
        // translate, spellcheck, typography, more. If "more" is absent, find returns the end and
        // the buttons are appended in the same order.
        const auto more = std::ranges::find(result, PopupActionID::builtIn(TextAction::more));
        result.insert(more, id);
    }
    return result;
}

bool isHeroActive(WelcomeStep step, const AppSettings& settings, LanguageModelStatus model) {
    // This step depends on the model's status alone; its features are not consulted.
    if (step == WelcomeStep::languageModel)
        return model == LanguageModelStatus::downloading || model == LanguageModelStatus::installing ||
               model == LanguageModelStatus::installed;
    for (const auto feature : WelcomeSteps::features(step)) {
        if (!isOn(feature, settings)) continue;
        // Translation buttons cannot be seen while the panel is off, so they do not count. The
        // loop goes on, as another feature of the same step may still light the picture.
        if (feature == WelcomeFeature::translation && !settings.showPopup.get()) continue;
        return true;
    }
    return false;
}

}  // namespace tekstush::WelcomeFeatures
