// The screen-text page: the feature's switch and hot key, and what is missing while the session does not
// let the program take screenshots.

#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/ClipboardPage.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsPages.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tekstush {

// Adds two sections to the form: the switch with its hot key, and the missing-permission notice.
// Both are built once; the local `show` then brings them in line with the settings and the session
// state, first directly and later on each followed change.
void addScreenTextPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    const auto& state = context.state;
    auto* first = new SettingsSection(std::nullopt, std::nullopt, std::nullopt);
    SettingsSwitch* enabled = nullptr;
    // makeToggleRow fills `enabled` through its reference parameter, so the pointer is usable only
    // after this call.
    first->addRow(makeToggleRow(QStringLiteral("Распознавать текст с экрана"),
                                QStringLiteral("Горячей клавишей или из меню значка в трее"), std::nullopt, enabled));
    enabled->setObjectName("screenTextEnabled");
    enabled->setChecked(settings->screenTextEnabled.peek());
    // clicked comes from the user's action and not from setChecked, so when `show` sets the switch
    // from the preference nothing is written back.
    QObject::connect(enabled, &QAbstractButton::clicked, enabled,
                     [settings](bool on) { settings->screenTextEnabled.set(on); });
    // The callbacks hold their own copy of the settings pointer, so they do not depend on
    // `context` outliving this call. The recorder view takes over the model.
    auto model = std::make_unique<HotKeyRecorder>(
        HotKeyRecorder::Binding{
            .get = [settings] { return settings->screenTextHotKey.get(); },
            .set = [settings](const std::optional<HotKey>& key) { settings->screenTextHotKey.set(key); },
            .holder =
                [settings](const HotKey& key) { return hotKeyHolder(*settings, key, &AppSettings::screenTextHotKey); }},
        context.actions.setHotKeysPaused, HotKeyRecordingPurpose::hotKey, context.keyboardLayout, context.recorderSlot);
    auto* recorder = new HotKeyRecorderView(std::move(model), context.keyCode, context.windows);
    recorder->setObjectName("screenTextHotKeyRecorder");
    auto* keyRow =
        new SettingsRow(QStringLiteral("Горячая клавиша"),
                        QStringLiteral("Протяните рамку или щёлкните по окну; Esc — отмена"), std::nullopt, recorder);
    first->addRow(keyRow);
    form.addSection(first);

    // Shown while the feature is on and the session refuses screenshots (a Wayland session).
    auto* permission =
        new SettingsSection(std::nullopt, std::nullopt,
                            QStringLiteral("Если после выдачи разрешения ничего не меняется, перезапустите меня."));
    permission->setObjectName("screenRecordingSection");
    // The pill can be fixed at its failed state because the whole section is visible only while
    // the permission is missing.
    permission->addRow(new SettingsRow(QStringLiteral("Нужны «Снимки экрана»"),
                                       QStringLiteral("Без них я не могу сделать снимок экрана"), std::nullopt,
                                       new StatusPill(false, QStringLiteral("Выдано"), QStringLiteral("Не выдано"))));
    auto* buttons = new SettingsButtonsRow;
    auto* relaunch = new QPushButton(QStringLiteral("Перезапустить"));
    // The action is copied when the page is built; an empty one makes the button do nothing.
    QObject::connect(relaunch, &QPushButton::clicked, relaunch, [action = context.actions.relaunch] {
        if (action) action();
    });
    buttons->addButton(relaunch);
    permission->addRow(buttons);
    form.addSection(permission);

    // Copying by [=] copies what the references `settings` and `state` refer to, so the closure
    // stays valid after this function returns. Switched off, the page disables the key row and
    // hides the notice whatever the permission; switched on, the notice depends on the permission
    // alone.
    const auto show = [=] {
        const bool on = settings->screenTextEnabled.peek();
        enabled->setChecked(on);
        keyRow->setEnabled(on);
        permission->setVisible(on && !state->isScreenRecordingGranted.peek());
        const auto footer = ScreenTextPage::hotKeyFooter(state->hotKeyErrors.peek());
        first->setFooter(footer ? std::optional(qstring(*footer)) : std::nullopt);
    };
    show();
    // The first callback reads with get() the three values that `show` takes with peek(). A new
    // value used in `show` belongs in this list as well.
    follow(
        first, context.mainQueue,
        [settings, state] {
            (void)settings->screenTextEnabled.get();
            (void)state->isScreenRecordingGranted.get();
            (void)state->hotKeyErrors.get();
        },
        show);
}

}  // namespace tekstush
