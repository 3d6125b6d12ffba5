// The auto-pairs page: the master switch, the groups of pairs with the code-block fence, and the applications
// where nothing is closed. Both lower sections are dimmed and locked while the master switch is off.

#include "Core/SettingsUI/AutoPairsPage.h"
#include "Core/Settings/AppSettings.h"
#include "UI/Settings/AppListEditorView.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsPages.h"

namespace tekstush {

namespace {

// Sections locked while the master switch is off keep showing what is stored.
void lockWhileOff(QWidget* section, const SettingsPageContext& context) {
    // The callbacks capture `settings` by value, which copies the shared pointer out of the
    // reference, so they do not depend on the context after the page is built.
    const auto& settings = context.settings;
    // Sets the state for the first display; the follow below handles later changes of the switch.
    // Disabling a widget in Qt disables its children too, so one call locks the rows of the
    // section while their values stay untouched.
    section->setEnabled(settings->autoPairsEnabled.peek());
    follow(
        section, context.mainQueue, [settings] { (void)settings->autoPairsEnabled.get(); },
        [section, settings] { section->setEnabled(settings->autoPairsEnabled.peek()); });
}

}  // namespace

// Adds three sections in the order they are shown. The master switch sits in a section of its own
// that is never passed to lockWhileOff; otherwise, once turned off, it could not be turned on
// again.
void addAutoPairsPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    auto* master = new SettingsSection(
        std::nullopt, std::nullopt,
        QStringLiteral(
            "Закрывающую, которую вставил я, можно просто набрать — курсор перешагнёт её, второй не "
            "появится. Backspace сразу после открывающей стирает пустую пару. Перед буквой или цифрой пара не "
            "закрывается: скобку ставят, чтобы обернуть слово (что стоит после курсора, я спрашиваю у "
            "приложения через Специальные возможности). Стрелки, щелчок, Enter и сочетания клавиш — и я "
            "забываю, где стоят закрывающие."));
    master->addRow(preferenceToggleRow(QStringLiteral("Закрывать скобки и кавычки"),
                                       QStringLiteral("Набрали «(» — появится «()», и курсор встанет между ними"),
                                       &AppSettings::autoPairsEnabled, context, "autoPairsEnabled"));
    form.addSection(master);

    auto* pairs = new SettingsSection(
        QStringLiteral("Пары"), std::nullopt,
        QStringLiteral("Прямые кавычки, апостроф и обратная кавычка закрываются только после пробела, скобки или в "
                       "начале строки: после буквы это закрывающая кавычка или апостроф («don't»). Если слово потом "
                       "исправится по раскладке и «[» станет «х», лишняя «]» сотрётся."));
    pairs->setObjectName("autoPairGroups");
    for (const AutoPairGroup group : AutoPairsPage::groups) {
        // Filled in by makeToggleRow through its reference parameter. The row goes to the section,
        // and this pointer is used to name and connect the switch inside it.
        SettingsSwitch* toggle = nullptr;
        pairs->addRow(makeToggleRow(qstring(AutoPairsPage::title(group)), qstring(AutoPairGroups::example(group)),
                                    std::nullopt, toggle));
        const auto name = autoPairGroupNames.name(group);
        // The length is passed explicitly, so the conversion does not rely on a terminating zero
        // after the name.
        toggle->setObjectName(QString::fromLatin1(name.data(), qsizetype(name.size())));
        toggle->setChecked(AutoPairsPage::isOn(*settings, group));
        // The clicked signal comes from the user's action and not from setChecked, so the update
        // in the follow below does not write the value back to the settings.
        QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                         [settings, group](bool on) { AutoPairsPage::set(*settings, group, on); });
        // The groups share one preference, so changing one group makes the switches of the others
        // read their state again as well; a switch whose group did not change is set to the value
        // it already has.
        follow(
            toggle, context.mainQueue, [settings] { (void)settings->autoPairGroups.get(); },
            [toggle, settings, group] { toggle->setChecked(AutoPairsPage::isOn(*settings, group)); });
    }
    pairs->addRow(preferenceToggleRow(
        QStringLiteral("Блок кода из ```"),
        QStringLiteral("Третья обратная кавычка подряд добавляет закрывающие ``` строкой ниже и ставит курсор на "
                       "пустую строку между ними. Перевод строки печатается как Shift+Enter — в мессенджерах сообщение "
                       "не уйдёт"),
        &AppSettings::autoPairsCodeFence, context, "autoPairsCodeFence"));
    lockWhileOff(pairs, context);
    form.addSection(pairs);

    auto* apps =
        new SettingsSection(QStringLiteral("Не закрывать в приложениях"), std::nullopt,
                            QStringLiteral("Приложения из раздела «Исключения» и поля паролей пропускаются всегда."));
    apps->setObjectName("autoPairApps");
    apps->addRow(
        preferenceToggleRow(QStringLiteral("В редакторах кода и терминалах"),
                            QStringLiteral("Не закрывать: VS Code, JetBrains и другие закрывают пары сами, а в "
                                           "терминале скобки нужны по одной"),
                            &AppSettings::autoPairsSkipsCodeApps, context, "autoPairsSkipsCodeApps"));
    // The least height of 120 has room for three rows of the minimum 40; a fourth makes the list
    // grow to 160.
    addAppListEditor(*apps, settings, &AppSettings::autoPairsExcludedBundleIDs, 120,
                     {context.workspace, context.applications, context.mainQueue});
    // The lock covers the application list and its toolbar too, as they are rows of this section.
    lockWhileOff(apps, context);
    form.addSection(apps);
}

}  // namespace tekstush
