/*
 * Composes the bug-report form's texts and its preview height from the values passed in, without
 * any state. The choices mirror the model: `hasSender` decides between sending and saving, and a
 * blank title asks for a title first.
 */
#include "Core/BugReport/BugReportFormTexts.h"

#include "Core/BugReport/SettingsSnapshot.h"
#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush::BugReportFormTexts {

std::u16string systemSubtitle(const AppInfo& info) {
    return info.name + u" " + info.version + u" (" + info.build + u"), " + info.systemVersion;
}

std::u16string settingsSubtitle(const SettingsSnapshotMap& snapshot) {
    if (snapshot.empty()) return u"Всё по умолчанию";
    const auto count = static_cast<std::int64_t>(snapshot.size());
    // The forms are passed in the order one, few, many, as for 1, 3 and 5 values.
    return formatGroupedInteger(count) + u" " +
           std::u16string(
               russianPluralForm(count, u"сохранённое значение", u"сохранённых значения", u"сохранённых значений"));
}

std::u16string settingsPreview(const SettingsSnapshotMap& snapshot) {
    if (snapshot.empty()) return u"Ни одна настройка не менялась.";
    return SettingsSnapshot::lines(snapshot);
}

std::u16string sendTitle(bool hasSender) {
    return hasSender ? u"Отправить" : u"Сохранить в файл";
}

std::u16string sendTooltip(std::u16string_view title, bool hasSender) {
    // Comes before the choice of destination, because a blank title stops send() either way.
    if (isBlank(title)) return u"Сначала напишите заголовок";
    return hasSender ? u"Отправить отчёт (Ctrl+Enter)"
                     : u"Сохранить отчёт файлом, чтобы приложить к письму (Ctrl+Enter)";
}

std::u16string noAddress(AddressFault fault) {
    switch (fault) {
        case AddressFault::unset:
            return u"Адрес для отправки отчётов не задан — сохраню файлом";
        case AddressFault::notHttps:
            return u"Адрес для отправки отчётов должен начинаться с https:// — сохраню файлом";
        case AddressFault::malformed:
            // Leaves the switch for the general text below, which also serves as the answer for a
            // value no case names.
            break;
    }
    return u"Адрес для отправки отчётов записан с ошибкой — сохраню файлом";
}

int previewHeight(std::u16string_view text) {
    // Line breaks plus one, so empty text counts as one line and gets 43. Nineteen lines give 313;
    // twenty would give 328 and are held at 320.
    const auto lines = static_cast<int>(std::ranges::count(text, u'\n')) + 1;
    return std::min(lines * 15 + 28, 320);
}

}  // namespace tekstush::BugReportFormTexts
