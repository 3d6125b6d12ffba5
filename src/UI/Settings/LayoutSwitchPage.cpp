// The layout-fix subpage: the switch, the hot key, the keyboard layouts it works between, a warning while
// typing cannot be watched, and the applications and words it leaves alone.

#include "Core/App/AppState.h"
#include "Core/Keyboard/KeyboardInputSources.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/TypingPages.h"
#include "Platform/InputSourceNotifications.h"
#include "UI/Settings/AppListEditorView.h"
#include "UI/Settings/HotKeyRecorderView.h"
#include "UI/Settings/IgnoredWordsEditorView.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsPages.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// The layouts row and the warning row under it; the layouts are read afresh each time the page is made and
// whenever the enabled layouts change while it is shown.
class LayoutStatusRows final : public QWidget {
public:
    // Copies out of the context what later redraws need, so the rows do not depend on the context
    // object after construction. Two events redraw them: a change of the enabled layouts, which
    // reads the layouts again, and a change of the status, which reuses the ones already read.
    explicit LayoutStatusRows(const SettingsPageContext& context)
        : settings_(context.settings),
          state_(context.state),
          keyboard_(context.keyboardLayout),
          actions_(context.actions),
          openPermissions_(context.openPermissions) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);  // as between the rows of a section
        // Must come after the column is made, because show() takes it from layout() and fills it
        // without a check.
        reload();
        // Without a notification source the rows keep the layouts read at construction.
        if (context.inputSources) {
            auto observation = context.inputSources->observe(
                InputSourceNotification::enabledKeyboardInputSourcesChanged, [this] { reload(); });
            // The local observation would end with this block. As a shared pointer handed to
            // keepAlive together with the widget, it can go on reporting after the constructor
            // returns.
            keepAlive(this, std::shared_ptr<InputSourceNotifications::Observation>(std::move(observation)));
        }
        // The first lambda runs status() only for what it reads and drops the result, so the
        // values behind the warning are not listed a second time here. It holds the settings and
        // the state by shared pointer and does not use the widget.
        follow(
            this, context.mainQueue,
            [settings = settings_, state = state_] { (void)LayoutSwitchPage::status(*settings, *state); },
            [this] { show(); });
    }

private:
    // The only place that changes layouts_, and it redraws at once, so the rows and the stored
    // layouts agree.
    void reload() {
        // With no keyboard the list is empty, and the row is still drawn from that empty list.
        layouts_ = keyboard_ ? KeyboardInputSources(keyboard_).layouts() : std::vector<KeyboardLayoutMap>{};
        show();
    }
    // Rebuilds the rows from scratch out of layouts_ and the current status. Within this class the
    // name hides QWidget::show(), so a plain show() here means a redraw, not making the widget
    // visible.
    void show() {
        auto* column = static_cast<QVBoxLayout*>(layout());
        // takeAt() hands over the layout item, and deleting the item does not delete the widget it
        // holds, so both are deleted. Taking index 0 until nothing is left empties the column
        // whatever number of rows it had.
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const bool hasPair = LayoutSwitchPage::hasLayoutPair(layouts_);
        auto* layouts = new SettingsRow(QStringLiteral("Раскладки"),
                                        qstring(LayoutSwitchPage::layoutsSubtitle(layouts_)), std::nullopt,
                                        new StatusPill(hasPair, QStringLiteral("Найдены"), QStringLiteral("Нет пары")));
        layouts->setObjectName("layoutsRow");
        column->addWidget(layouts);
        // An empty status means there is nothing to warn of, and the column then holds the layouts
        // row alone.
        if (const auto status = LayoutSwitchPage::status(*settings_, *state_)) {
            auto* button = new QPushButton(qstring(status->button));
            // One button serves both remedies: it opens the permissions when the status asks for
            // that, and relaunches for any other action.
            const auto action = status->action == LayoutSwitchPage::StatusRow::Action::openPermissions
                                    ? openPermissions_
                                    : actions_.relaunch;
            // The callback is copied into the lambda, and an empty one makes the click do nothing.
            QObject::connect(button, &QPushButton::clicked, button, [action] {
                if (action) action();
            });
            auto* row = new SettingsRow(qstring(status->title), qstring(status->subtitle), std::nullopt, button);
            row->setObjectName("layoutStatusRow");
            column->addWidget(row);
        }
    }

    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<KeyboardLayout> keyboard_;
    SettingsActions actions_;
    std::function<void()> openPermissions_;
    std::vector<KeyboardLayoutMap> layouts_;
};

}  // namespace

// Adds three blocks in the order they appear: the switch with its hot key and status, the
// applications, and the words. The two lists use the editors shared with other settings, told
// apart only by the preference they are given.
void addLayoutSwitchPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    auto* card = new SettingsCard;
    card->addRow(preferenceToggleRow(
        QStringLiteral("Исправлять при наборе"),
        QStringLiteral(
            "Набрали «ghbdtn» — после пробела или Enter получится «привет», и включится русская раскладка. И "
            "наоборот: «руддщ» → «hello»"),
        &AppSettings::layoutSwitchEnabled, context, "layoutSwitchEnabled"));
    // The text tells the user that the hot key works on the last typed word or on the selection,
    // and that pressing it right after a correction undoes it. It also points to the word list
    // below, so the order of the sections matters to the wording.
    card->addRow(new SettingsRow(
        QStringLiteral("Исправить вручную"),
        QStringLiteral("Последнее набранное слово или выделенный текст. Сразу после исправления — отменить его. Чтобы "
                       "слово больше не исправлялось, добавьте его в исключения ниже или из меню «⋯» панели"),
        std::nullopt, recorder(&AppSettings::layoutSwitchHotKey, context, "layoutSwitchHotKeyRecorder")));
    card->addRow(new LayoutStatusRows(context));
    form.addSection(card);

    // The text promises that these applications stop only the correction while typing and that the
    // hot key still works there. Keep it in step with the behaviour if either changes.
    auto* apps = new SettingsSection(
        QStringLiteral("Не исправлять раскладку в приложениях"),
        QStringLiteral("Здесь раскладка не исправляется при наборе, а горячей клавишей — можно. Приложения из раздела "
                       "«Исключения» и поля паролей пропускаются всегда."),
        std::nullopt);
    addAppListEditor(*apps, settings, &AppSettings::layoutSwitchExcludedBundleIDs, 160,
                     {context.workspace, context.applications, context.mainQueue});
    form.addSection(apps);

    // The footer says that a word may be listed in either form, as typed or as it would become
    // after the correction.
    auto* words = new SettingsSection(
        QStringLiteral("Слова-исключения раскладки"),
        QStringLiteral("Слово попадает сюда из меню «⋯» панели выделения — или добавьте его здесь. Исключением может "
                       "быть и то, что набрано, и то, во что оно превратилось бы."),
        std::nullopt);
    words->setObjectName("layoutSwitchIgnoredWords");
    addIgnoredWordsEditor(*words, settings, &AppSettings::layoutSwitchIgnoredWords, context.mainQueue);
    form.addSection(words);
}

}  // namespace tekstush
