/*
 * Works out what the general page shows: the assistant's status, the login switch, the version row
 * and the updates help. Apart from the switch these are plain functions of their arguments. The
 * switch keeps its own state, because it has to show the user's choice at once and return to the
 * login item's status when the change fails.
 */
#include "Core/SettingsUI/GeneralPage.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"

namespace tekstush {

AppStatus appStatus(const AppSettings& settings, const AppState& state) {
    // The order ranks the causes: with the permission missing and the assistant off, the missing
    // permission is what shows.
    if (!state.isAccessibilityTrusted.get()) return {u"Не выдано разрешение", AppStatus::Color::orange};
    if (!settings.isEnabled.get()) return {u"Выключен", AppStatus::Color::secondary};
    if (state.isEventTapRunning.get())
        return {u"Работает — копирует, исправляет и подсказывает", AppStatus::Color::green};
    return {u"Перехват мыши остановлен", AppStatus::Color::orange};
}

// A null login item leaves the switch off. The initialiser of isOn_ reads the member, since the
// parameter has been moved from by then.
LaunchAtLoginSwitch::LaunchAtLoginSwitch(std::shared_ptr<LoginItem> loginItem)
    : loginItem_(std::move(loginItem)), isOn_(loginItem_ && loginItem_->status() == LoginItem::Status::enabled) {}

void LaunchAtLoginSwitch::set(bool enabled) {
    isOn_ = enabled;
    if (!loginItem_) return;
    const bool current = loginItem_->status() == LoginItem::Status::enabled;
    // Nothing is written when the login item already matches the choice.
    if (enabled == current) return;
    if (auto result = loginItem_->setEnabled(enabled); !result) {
        error_ = result.error().message;
        // The switch jumps back to what the system holds.
        isOn_ = loginItem_->status() == LoginItem::Status::enabled;
        return;
    }
    // An XDG autostart entry needs no approval; the answer is kept for a login item that would.
    if (loginItem_->status() == LoginItem::Status::requiresApproval)
        error_ = "Подтвердите автозапуск в настройках системы.";
    else
        error_.reset();
}

VersionRow versionRow(std::string_view version, std::string_view build,
                      const std::optional<std::string>& availableUpdateVersion) {
    // Only the version gets a dash; an empty build drops its brackets. "1.2" and "34" give "Версия
    // 1.2 (34)", two empty strings "Версия —".
    const auto orDash = [](std::string_view text) { return text.empty() ? std::u16string(u"—") : utf16(text); };
    VersionRow row{.title = u"Версия " + orDash(version) + (build.empty() ? u"" : u" (" + utf16(build) + u")"),
                   .buttonTitle = u"Проверить сейчас"};
    if (availableUpdateVersion) {
        row.subtitle = u"Доступна версия " + utf16(*availableUpdateVersion);
        row.buttonTitle = u"Установить…";
    }
    return row;
}

// The fault counts only when there is no host; with one, it is ignored.
std::u16string updatesHelp(const std::optional<std::string>& feedHost, AddressFault fault) {
    if (!feedHost) {
        switch (fault) {
            case AddressFault::unset:
                return u"Адрес, где искать новые версии, не задан: я не проверяю обновления.";
            case AddressFault::notHttps:
                return u"Адрес, где искать новые версии, должен начинаться с https://: я не проверяю обновления.";
            case AddressFault::malformed:
                break;
        }
        return u"Адрес, где искать новые версии, записан с ошибкой: я не проверяю обновления.";
    }
    return u"Раз в день я заглядываю на " + utf16(*feedHost) + u" — нет ли новой версии.";
}

}  // namespace tekstush
