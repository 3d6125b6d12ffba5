// The panel tab's page (the switch, the ways into its two subpages, the badge's size and hiding, the
// animations, and a look at the real panel) and its two subpages: the buttons and the applications.

#include "Core/SettingsUI/PanelPage.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/PanelButtonsPage.h"
#include "UI/Settings/ActionEditorViews.h"
#include "UI/Settings/ActionListView.h"
#include "UI/Settings/AppListEditorView.h"
#include "UI/Settings/PopupPreview.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsSlider.h"

#include <QLocale>
#include <QMenu>
#include <QPushButton>

namespace tekstush {

namespace {

// Returns one UTF-16 unit for the labels: a comma where the locale writes 0,5 and a point where it
// writes 0.5. The locale is asked at each call, and an empty answer falls back to a point.
char16_t decimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? u'.' : char16_t(point.at(0).unicode());
}

// Enabled while the panel is switched on.
void followShowPopup(QWidget* widget, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    // Sets the state at once, so the widget does not start out enabled while the panel is off.
    // Disabling a Qt widget disables its children too, so one call on a card or a section covers
    // its rows.
    widget->setEnabled(settings->showPopup.peek());
    follow(
        widget, context.mainQueue, [settings] { (void)settings->showPopup.get(); },
        [widget, settings] { widget->setEnabled(settings->showPopup.peek()); });
}

// Builds a slider that also moves when its preference changes from elsewhere. The preference
// pointer serves only for following; values are read and written through the binding, which may
// convert them, as the hiding delay does.
SettingsSliderBlock* sliderBlock(double minimum, double maximum, Preference<double> AppSettings::*preference,
                                 SettingsSliderBlock::Binding binding, const SettingsPageContext& context,
                                 const char* name) {
    auto* block = new SettingsSliderBlock(minimum, maximum, 84, std::move(binding));
    block->setObjectName(name);
    const auto& settings = context.settings;
    follow(
        block, context.mainQueue, [settings, preference] { (void)((*settings).*preference).get(); },
        [block] { block->refresh(); });
    return block;
}

// Both durations share the lower bound and differ in the upper one, the preference and the setter.
// The setter is a plain function taking the settings, so values are stored through PanelPage and
// not put straight into the preference.
SettingsSliderBlock* durationSlider(double maximum, Preference<double> AppSettings::*preference,
                                    void (*store)(AppSettings&, double), const SettingsPageContext& context,
                                    const char* name) {
    const auto& settings = context.settings;
    return sliderBlock(
        PanelPage::animationMin, maximum, preference,
        {.get = [settings, preference] { return ((*settings).*preference).peek(); },
         .set = [settings, store](double value) { store(*settings, value); },
         .label =
             [settings, preference] {
                 // The label is made from the stored preference and not from the value handed to
                 // the setter, so it shows what was really kept.
                 return qstring(PanelPage::durationLabel(((*settings).*preference).peek(), decimalSeparator()));
             }},
        context, name);
}

// The editor of the entry being edited, as the page shows it under the list.
QWidget* actionEditor(const std::optional<PopupActionID>& entry, const std::shared_ptr<EditingAction>& editing,
                      const SettingsPageContext& context) {
    // Closing only empties the shared entry. The page follows that entry and takes the editor away
    // in response.
    const auto close = [editing] { editing->set(std::nullopt); };
    using Editor = PanelButtonsPage::Editor;
    // The kind of editor is decided by PanelButtonsPage from the entry and the settings. The
    // built-in kinds return from the switch, and only a custom action goes on below it.
    switch (PanelButtonsPage::editor(entry, *context.settings)) {
        case Editor::none:
            return nullptr;
        case Editor::search:
            return makeSearchActionEditor(context, close);
        case Editor::translate:
            return makeTranslateActionEditor(context, close);
        case Editor::spellcheck:
            return makeSpellcheckActionEditor(context, close);
        case Editor::typography:
            return makeTypographyActionEditor(context, close);
        case Editor::custom:
            break;
    }
    // Reading entry->id relies on Editor::custom being answered only when there is an entry. The
    // binding can still come back empty, and then no editor is shown.
    const auto binding = PanelButtonsPage::CustomActionBinding::make(*context.settings, entry->id);
    if (!binding) return nullptr;
    return makeCustomActionEditor({.get = [binding]() -> std::optional<CustomAction> { return binding->get(); },
                                   .set = [binding](const CustomAction& action) { binding->set(action); }},
                                  context, close, [settings = context.settings, editing, id = entry->id] {
                                      // The deletion works on a local copy of the open entry, and
                                      // whatever it leaves there is published afterwards. By the
                                      // time the page hears of the new entry, the action has
                                      // already been handed to the deletion.
                                      auto open = editing->peek();
                                      PanelButtonsPage::deleteCustomAction(*settings, id, open);
                                      editing->set(open);
                                  });
}

QPushButton* addButton() {
    auto* button = new QPushButton(QStringLiteral("Добавить"));
    // The icon is drawn with the button's own palette, so the button has to exist first.
    button->setIcon(symbolIcon("plus", button->palette(), 14));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

// Builds the main page from top to bottom. Every block after the first is passed to
// followShowPopup; the first is left out because it holds the switch itself, which must stay
// usable to turn the panel on again.
void addPanelPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    auto* main = new SettingsCard;
    main->addRow(preferenceToggleRow(QStringLiteral("Показывать панель над выделением"),
                                     QStringLiteral("Кнопки действий появляются рядом с выделенным текстом"),
                                     &AppSettings::showPopup, context, "showPopup"));
    form.addSection(main);

    auto* subpages = new SettingsCard;
    auto* buttons = new SettingsNavigationRow(SettingsSubpage::panelButtons,
                                              QStringLiteral("Порядок, свои действия, поиск, перевод и орфография"),
                                              std::nullopt, context.open);
    buttons->setObjectName("panelButtonsNavigation");
    auto* apps = new SettingsNavigationRow(
        SettingsSubpage::panelApps, QStringLiteral("Выделение копируется, но панели нет"), std::nullopt, context.open);
    apps->setObjectName("panelAppsNavigation");
    // One lambda fills both values, for the first drawing and for later changes, so the two cannot
    // drift apart. It reads with peek(), while the reads that are followed stand in the follow
    // call.
    const auto counts = [buttons, apps, settings] {
        buttons->setValue(
            qstring(PanelPage::buttonCount(PanelPage::enabledButtonCount(settings->enabledActions.peek()))));
        apps->setValue(qstring(PanelPage::applicationsValue(settings->popupExcludedBundleIDs.peek())));
    };
    counts();
    // Both lists are read here, so a change in either one, made on its subpage or elsewhere,
    // updates the two rows.
    follow(
        subpages, context.mainQueue,
        [settings] {
            (void)settings->enabledActions.get();
            (void)settings->popupExcludedBundleIDs.get();
        },
        counts);
    subpages->addRow(buttons);
    subpages->addRow(apps);
    followShowPopup(subpages, context);
    form.addSection(subpages);

    auto* icon = new SettingsSection(QStringLiteral("Значок и скрытие"), std::nullopt, std::nullopt);
    // The size is clamped here and again in the handler below, so the preview does not draw an
    // out-of-range value that happens to be stored.
    auto* preview = new PopupIconPreview(PanelPage::clampedIconSize(settings->popupIconSize.peek()));
    // The slider and the preview do not know each other. Moving the slider stores the size, and
    // the preview hears of it through the preference.
    follow(
        preview, context.mainQueue, [settings] { (void)settings->popupIconSize.get(); },
        [preview, settings] { preview->setIconSize(PanelPage::clampedIconSize(settings->popupIconSize.peek())); });
    icon->addRow(new SettingsRow(QStringLiteral("Значок"),
                                 QStringLiteral("Панель раскрывается из него, когда наведёте курсор"), std::nullopt,
                                 preview));
    icon->addRow(new SettingsRow(
        QStringLiteral("Размер значка"), std::nullopt, std::nullopt,
        sliderBlock(PanelPage::iconSizeMin, PanelPage::iconSizeMax, &AppSettings::popupIconSize,
                    {.get = [settings] { return settings->popupIconSize.peek(); },
                     .set = [settings](double value) { PanelPage::setIconSize(*settings, value); },
                     .label = [settings] { return qstring(PanelPage::iconSizeLabel(settings->popupIconSize.peek())); }},
                    context, "iconSize")));
    // The slider position and the stored delay are different scales here. autoHideSliderValue()
    // turns the delay into a position and setAutoHide() takes a position back, with the far right
    // end meaning that the panel is not hidden, as the text tells the user.
    icon->addRow(new SettingsRow(
        QStringLiteral("Скрывать автоматически"),
        QStringLiteral("Пока курсор над панелью, она не исчезает. До упора вправо — не скрывать"), std::nullopt,
        sliderBlock(PanelPage::autoHideMin, PanelPage::autoHideMax, &AppSettings::popupAutoHideDelay,
                    {.get = [settings] { return PanelPage::autoHideSliderValue(settings->popupAutoHideDelay.peek()); },
                     .set = [settings](double value) { PanelPage::setAutoHide(*settings, value); },
                     .label =
                         [settings] {
                             // Made from the stored delay and not from the slider position, so the
                             // text can name the case of no hiding.
                             return qstring(
                                 PanelPage::delayTitle(settings->popupAutoHideDelay.peek(), decimalSeparator()));
                         }},
                    context, "autoHide")));
    followShowPopup(icon, context);
    form.addSection(icon);

    // The system's "reduce motion" has no counterpart the panel follows here, so no footer speaks of it.
    auto* animation = new SettingsSection(QStringLiteral("Анимация"), std::nullopt, std::nullopt);
    // Time for the icon to appear and disappear. The row below sets the time for the panel to
    // unfold, with its own maximum and setter, so the two are tuned apart.
    animation->addRow(new SettingsRow(QStringLiteral("Длительность появления"),
                                      QStringLiteral("Значок выезжает к выделению и вырастает, исчезает обратно"),
                                      std::nullopt,
                                      durationSlider(PanelPage::animationMax, &AppSettings::popupAnimationDuration,
                                                     PanelPage::setAnimationDuration, context, "animationDuration")));
    animation->addRow(new SettingsRow(QStringLiteral("Длительность раскрытия"),
                                      QStringLiteral("Как быстро панель перетекает из значка и обратно"), std::nullopt,
                                      durationSlider(PanelPage::expansionMax, &AppSettings::popupExpansionDuration,
                                                     PanelPage::setExpansionDuration, context, "expansionDuration")));
    followShowPopup(animation, context);
    form.addSection(animation);

    auto* check = new SettingsCard;
    auto* show = new QPushButton(QStringLiteral("Показать панель"));
    show->setObjectName("previewPopup");
    // Only the callback is copied, not the whole context, and the click does nothing when the
    // callback is empty.
    QObject::connect(show, &QPushButton::clicked, show, [preview = context.actions.previewPopup] {
        if (preview) preview();
    });
    check->addRow(new SettingsRow(QStringLiteral("Проверить"),
                                  QStringLiteral("Значок появится над курсором с текущими кнопками и анимацией"),
                                  std::nullopt, show));
    followShowPopup(check, context);
    form.addSection(check);
}

// Edits the applications where a selection is still copied but the panel stays away. The footer
// sends the user to the general exclusions for switching off the copying as well.
void addPanelAppsPage(SettingsForm& form, const SettingsPageContext& context) {
    auto* section = new SettingsSection(std::nullopt, std::nullopt,
                                        QStringLiteral("Выделение в них копируется как обычно, но панель не "
                                                       "появляется. Чтобы не копировать совсем, добавьте приложение в "
                                                       "«Исключения»."));
    addAppListEditor(*section, context.settings, &AppSettings::popupExcludedBundleIDs, 220,
                     {context.workspace, context.applications, context.mainQueue});
    // The list is greyed out along with the rest while the panel is off, though its page can be a
    // separate one.
    followShowPopup(section, context);
    form.addSection(section);
}

// Ties the list of buttons, the editor under it and the adding rows together through one shared
// value, the entry being edited. Setting that value opens an editor and emptying it closes one, so
// the parts need not call each other.
void addPanelButtonsPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    // Belongs to this building of the page: it is not stored in the settings, so a page made anew
    // starts with no entry open unless a request is waiting.
    auto editing = std::make_shared<EditingAction>();
    // A translation that waits for a language download opens the translation editor, whose languages row
    // takes the request.
    const auto takeRequest = [editing, state = context.state] {
        if (state->translationDownloadRequest.peek()) editing->set(PopupActionID::builtIn(TextAction::translate));
    };
    // Catches a request made before the page was built; the follow call below catches later ones.
    // It has to run before the first value of shown is computed, so that the translation editor is
    // there from the start.
    takeRequest();

    auto* layout = new SettingsSection(
        std::nullopt, std::nullopt,
        QStringLiteral("Перетащите строку, чтобы поменять порядок кнопок. Карандаш открывает настройки кнопки."));
    layout->setObjectName("panelButtons");
    // The preview and the list below it are given the same settings, so a new order made in the
    // list can reach the preview through them.
    layout->addRow(new PopupPreview(settings, context.mainQueue));
    layout->addRow(new ActionListView(settings, editing, context.mainQueue));
    keepAlive(layout, editing);
    // A request that goes away changes nothing: takeRequest only opens the editor and does not
    // close it.
    follow(
        layout, context.mainQueue, [state = context.state] { (void)state->translationDownloadRequest.get(); },
        takeRequest);
    followShowPopup(layout, context);
    form.addSection(layout);

    // The editor is made anew only when another one is to be shown, not on every change of its command.
    using Open = std::pair<std::optional<PopupActionID>, PanelButtonsPage::Editor>;
    // Pairs the entry with the kind of its editor, as either may change alone. Typing in the
    // editor of custom action X changes customActions, but the pair stays X with custom and the
    // editor can remain. Moving to another custom action Y keeps the kind and changes the entry.
    const auto open = [editing, settings] {
        return Open{editing->peek(), PanelButtonsPage::editor(editing->peek(), *settings)};
    };
    auto shown = std::make_shared<Observed<Open>>(open());
    // Rebuilds its content from shown and not from editing, which is what spares the editor while
    // its own command is being changed. The context is captured by value, because the builder runs
    // again after this function has returned and the reference has ended.
    auto* editor = rebuilt(
        context, [shown] { (void)shown->get(); },
        [shown, editing, context] { return actionEditor(shown->peek().first, editing, context); });
    editor->setObjectName("actionEditorHost");
    keepAlive(editor, shown);
    // Custom actions are followed besides the entry, since deleting or changing one can alter
    // which editor fits an entry that itself stays the same.
    follow(
        editor, context.mainQueue,
        [editing, settings] {
            (void)editing->get();
            (void)settings->customActions.get();
        },
        [shown, open] { shown->set(open()); });
    followShowPopup(editor, context);
    form.addSection(editor);

    auto* add = new SettingsSection(QStringLiteral("Добавить"), std::nullopt, std::nullopt);
    add->setObjectName("panelButtonsAdd");
    auto* command = addButton();
    command->setObjectName("addCustomAction");
    // The button is the menu's parent and so deletes it. setMenu() alone would not pass on the
    // ownership.
    auto* kinds = new QMenu(command);
    // The menu items come in the order of this list. A further kind would need its own title here,
    // as the condition gives the command title to anything but openURL.
    for (const auto kind : {CustomAction::Kind::openURL, CustomAction::Kind::shellScript}) {
        QAction* item = kinds->addAction(kind == CustomAction::Kind::openURL ? QStringLiteral("Открыть адрес…")
                                                                             : QStringLiteral("Выполнить команду…"));
        QObject::connect(item, &QAction::triggered, command, [settings, editing, kind] {
            // Adding and opening are one step: the value returned for the new action becomes the
            // entry being edited, so its editor appears under the list straight away.
            editing->set(PanelButtonsPage::addCustomAction(*settings, kind));
        });
    }
    // With a menu set, a click opens the menu, so this button needs no clicked handler of its own.
    command->setMenu(kinds);
    add->addRow(new SettingsRow(QStringLiteral("Своё действие"),
                                QStringLiteral("Кнопка открывает адрес или выполняет команду с выделенным текстом"),
                                std::nullopt, command));
    auto* separator = addButton();
    separator->setObjectName("addSeparator");
    // A separator is only added, and the entry being edited stays as it was. The text says that it
    // lands at the end of the row and is to be dragged into place.
    QObject::connect(separator, &QPushButton::clicked, separator,
                     [settings] { PanelButtonsPage::addSeparator(*settings); });
    add->addRow(new SettingsRow(QStringLiteral("Разделитель"),
                                QStringLiteral("Черта между группами кнопок. Добавится в конец ряда — перетащите её "
                                               "на место"),
                                std::nullopt, separator));
    followShowPopup(add, context);
    form.addSection(add);
}

}  // namespace tekstush
