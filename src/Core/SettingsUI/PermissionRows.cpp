#include "Core/SettingsUI/PermissionRows.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Text.h"

namespace tekstush {

PermissionFlags PermissionFlags::read(const AppState& state) {
    return {
        .accessibilityTrusted = state.isAccessibilityTrusted.get(),
        .inputMonitoringGranted = state.isInputMonitoringGranted.get(),
        .screenRecordingGranted = state.isScreenRecordingGranted.get(),
        .eventTapRunning = state.isEventTapRunning.get(),
        .permissionLikelyStale = state.isPermissionLikelyStale.get(),
        .didResetPermission = state.didResetPermission.get(),
        .permissionResetError = state.permissionResetError.get(),
        .touchpadAccess = state.touchpadAccess.get(),
    };
}

namespace {

constexpr std::u16string_view granted = u"Выдано", notGranted = u"Не выдано";
constexpr PermissionButton relaunch{u"Перезапустить", PermissionAction::relaunch};

}  // namespace

std::vector<PermissionSection> permissionSections(const PermissionFlags& flags) {
    std::vector<PermissionSection> sections;

    PermissionSection accessibility{
        .title = u"Специальные возможности",
        .help =
            u"Нужны, чтобы читать выделенный текст в других приложениях, замечать, где вы выделяете мышью, и "
            u"исправлять раскладку при наборе. Выданы, когда в сеансе включена шина специальных возможностей "
            u"(AT-SPI), а X-сервер умеет XTEST; шину я включаю сам по кнопке «Запросить доступ».",
        .rows = {{u"Разрешение", u"Чтение выделенного текста в других приложениях", flags.accessibilityTrusted, granted,
                  notGranted},
                 {u"Перехват мыши", u"Замечает конец выделения и двойной щелчок", flags.eventTapRunning, u"Работает",
                  u"Остановлен"}},
    };
    if (!flags.accessibilityTrusted)
        accessibility.buttons.push_back({u"Запросить доступ", PermissionAction::requestAccessibility});
    if (flags.accessibilityTrusted && !flags.eventTapRunning) {
        accessibility.buttons.push_back({u"Запустить перехват", PermissionAction::restartEventTap});
        accessibility.buttons.push_back(relaunch);
    }
    sections.push_back(std::move(accessibility));

    PermissionSection input{
        .title = u"Перехват ввода",
        .help =
            u"Нужен, чтобы убрать из истории буфера текст, который вы выделили и сразу стёрли. Я "
            u"слушаю лишь одно нажатие после выделения и ничего не записываю. Выдан, когда X-сервер даёт "
            u"расширения ввода (XInput и RECORD).",
        .rows = {{u"Разрешение", u"Удалённое выделение уходит из истории буфера", flags.inputMonitoringGranted, granted,
                  notGranted}},
    };
    // Only a touchpad that is there has a row: without one there is nothing to grant.
    if (flags.touchpadAccess == TouchpadAccess::readable || flags.touchpadAccess == TouchpadAccess::notPermitted) {
        input.rows.push_back({u"Сенсорная панель",
                              u"Жесты трекпада: его касания может читать участник группы input (войдите в "
                              u"систему заново, когда добавите себя в неё)",
                              flags.touchpadAccess == TouchpadAccess::readable, granted, notGranted});
    }
    if (!flags.inputMonitoringGranted) input.buttons.push_back(relaunch);
    sections.push_back(std::move(input));

    PermissionSection screen{
        .title = u"Снимки экрана",
        .help =
            u"Нужны, чтобы распознавать текст с экрана. Снимок я делаю, только когда вы попросите, распознаю "
            u"текст прямо на компьютере и снимок не сохраняю. Выданы всегда, когда сеанс работает в X11.",
        .rows = {{u"Разрешение", u"Распознавание текста в выбранной области экрана", flags.screenRecordingGranted,
                  granted, notGranted}},
    };
    if (!flags.screenRecordingGranted) screen.buttons.push_back(relaunch);
    sections.push_back(std::move(screen));
    return sections;
}

std::optional<PermissionHelpCard> permissionHelpCard(const PermissionFlags& flags) {
    if (flags.accessibilityTrusted) return std::nullopt;
    PermissionHelpCard card{
        .icon = "info.circle.fill",
        .tint = PermissionHelpCard::Tint::accent,
        .title = u"Я уже включён, а доступа нет?",
        .text =
            u"Значит, в этом сеансе выключена шина специальных возможностей (AT-SPI) или у X-сервера нет "
            u"расширения XTEST. Шину я включу сам; под Wayland, без X11, доступа не будет.",
        .button = {u"Включить специальные возможности", PermissionAction::requestAccessibility},
    };
    // A system that ties the grant to a code signature can leave a stale entry behind; the reset is offered
    // only then.
    if (flags.didResetPermission) {
        card.icon = "checkmark.circle.fill";
        card.tint = PermissionHelpCard::Tint::green;
        card.title = u"Старая запись удалена";
        card.text = u"Включите меня в списке «Специальные возможности» — перехват запустится сам, перезапуск не нужен.";
    } else if (flags.permissionLikelyStale) {
        card.icon = "exclamationmark.triangle.fill";
        card.tint = PermissionHelpCard::Tint::orange;
        card.title = u"Разрешение осталось от прошлой сборки";
        card.text = u"Моя подпись изменилась. Сбросьте запись и включите доступ заново.";
        card.button = {u"Сбросить и запросить заново", PermissionAction::resetAccessibility};
    }
    if (flags.permissionResetError)
        card.errorLine = u"Не удалось сбросить: " + utf16(*flags.permissionResetError) + u".";
    return card;
}

}  // namespace tekstush
