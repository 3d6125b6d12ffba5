#include "Core/SettingsUI/PanelPage.h"

#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

namespace {

// `value` with `digits` fraction digits (0 to 2) and the given separator; no grouping.
std::u16string decimal(double value, int digits, char16_t separator) {
    const double scale = std::pow(10.0, digits);
    const auto scaled = std::int64_t(std::llround(std::abs(value) * scale));
    const auto whole = scaled / std::int64_t(scale);
    std::u16string text = utf16(std::to_string(whole));
    if (digits > 0) {
        std::string fraction = std::to_string(scaled % std::int64_t(scale));
        fraction.insert(0, std::size_t(digits) - fraction.size(), '0');
        text += separator;
        text += utf16(fraction);
    }
    if (value < 0 && scaled != 0) text.insert(0, 1, u'-');
    return text;
}

std::u16string counted(std::int64_t n, std::u16string_view one, std::u16string_view few, std::u16string_view many) {
    return formatGroupedInteger(n) + u" " + std::u16string(russianPluralForm(n, one, few, many));
}

double hundredths(double value) {
    return std::round(value * 100) / 100;
}

}  // namespace

namespace PanelPage {

int enabledButtonCount(const std::vector<PopupActionID>& layout) {
    return int(std::ranges::count_if(
        layout, [](const PopupActionID& id) { return id.kind != PopupActionID::Kind::separator; }));
}

std::u16string buttonCount(std::int64_t n) {
    return counted(n, u"кнопка", u"кнопки", u"кнопок");
}

std::u16string applicationCount(std::int64_t n) {
    return counted(n, u"приложение", u"приложения", u"приложений");
}

std::u16string applicationsValue(const std::vector<std::string>& bundleIDs) {
    return bundleIDs.empty() ? u"Нет" : applicationCount(std::int64_t(bundleIDs.size()));
}

double clampedIconSize(double stored) {
    if (!std::isfinite(stored)) return iconSizeMin;
    return std::clamp(stored, iconSizeMin, iconSizeMax);
}

std::u16string iconSizeLabel(double stored) {
    return utf16(std::to_string(int(std::trunc(clampedIconSize(stored))))) + u" пикс.";
}

void setIconSize(AppSettings& settings, double slider) {
    settings.popupIconSize.set(std::round(slider));
}

double autoHideSliderValue(double delay) {
    return delay <= 0 ? autoHideMax : delay;
}

void setAutoHide(AppSettings& settings, double slider) {
    double delay = std::round(slider * 2) * 0.5;
    if (delay > 10) delay = 0;
    if (delay != settings.popupAutoHideDelay.peek()) settings.popupAutoHideDelay.set(delay);
}

std::u16string delayTitle(double seconds, char16_t decimalSeparator) {
    // The panel takes any delay of 0 or less for "never".
    if (!(seconds > 0)) return u"Не скрывать";
    const bool whole = std::round(seconds * 10) == std::round(seconds) * 10;
    return u"Через " + decimal(seconds, whole ? 0 : 1, decimalSeparator) + u" с";
}

void setAnimationDuration(AppSettings& settings, double slider) {
    settings.popupAnimationDuration.set(hundredths(slider));
}

void setExpansionDuration(AppSettings& settings, double slider) {
    settings.popupExpansionDuration.set(hundredths(slider));
}

std::u16string durationLabel(double seconds, char16_t decimalSeparator) {
    return decimal(seconds, 2, decimalSeparator) + u" с";
}

std::vector<PopupItem> previewItems(const std::vector<PopupActionID>& layout,
                                    const std::vector<CustomAction>& customActions) {
    // A word: with no text the dictionary button would drop out, and a layout of it alone would read as no panel.
    return PopupItem::resolve(layout, customActions, {.text = u"слово", .isEditable = true}, {});
}

}  // namespace PanelPage

}  // namespace tekstush
