// The clipboard tab's page (automatic copying, the paste keys, pasting with the middle button, the way into
// the history subpage) and the history subpage (what is recorded, how much is kept, clearing it).

#include "Core/SettingsUI/ClipboardPage.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/History/HistoryFormatting.h"
#include "Core/Settings/AppSettings.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"
#include "UI/Settings/SettingsPages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// A pop-up of values shown by `title`, selecting the preference's value and storing the chosen one.
template <std::size_t N>
QComboBox* picker(const std::array<int, N>& values, std::function<QString(int)> title,
                  Preference<int> AppSettings::*preference, const SettingsPageContext& context, const QString& name) {
    // The box is made without a parent; the caller gives it one by placing it in a row. The
    // preference comes as a pointer to member, so the same code serves any integer setting.
    auto* box = new QComboBox;
    box->setAccessibleName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The number travels as the item's data and the title is for reading only. A limit of 5000 may
    // be written with a digit separator, and the handler still gets 5000 without parsing the text.
    for (int value : values) box->addItem(title(value), value);
    const auto& settings = context.settings;
    const auto show = [box, settings, preference] {
        // Signals are held back while the stored value is displayed, so that showing it isn't
        // taken for a choice.
        const QSignalBlocker quiet(box);
        // findData() gives -1 for a stored value that isn't among the offered ones. The box then
        // shows no selection, and the preference keeps its value until the user picks something.
        box->setCurrentIndex(box->findData(((*settings).*preference).peek()));
    };
    show();
    // activated is emitted only when the user picks an item, unlike currentIndexChanged, which
    // follows changes made by code too.
    QObject::connect(box, &QComboBox::activated, box, [box, settings, preference](int index) {
        ((*settings).*preference).set(box->itemData(index).toInt());
    });
    // A change of the preference from elsewhere moves the selection through the same `show`. The
    // first function reads the value only to name what is followed.
    follow(
        box, context.mainQueue, [settings, preference] { (void)((*settings).*preference).get(); }, show);
    return box;
}

// The items are passed without parents and become children of the holder through its layout; the
// holder itself is left to the caller. They are centred vertically because a pop-up, a button and
// a key recorder may differ in height.
QWidget* line(std::initializer_list<QWidget*> items) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignVCenter);
    return holder;
}

// The window manager writes the title between its buttons, in a bold face: a box only as wide as its own
// texts gets it cut. The width of the buttons is not known, so it is allowed for generously.
void keepTitleWhole(QMessageBox& box) {
    // Call this after the window title is set, since the width is measured from it. A title 300
    // pixels wide in bold asks for 300 + 160 = 460, while one of 150 would give 310 and is raised
    // to 360.
    constexpr int titleBarButtons = 160, least = 360;
    // The measurement is made in bold to match the title bar; the box's own font is left unchanged
    // because only a copy is altered.
    QFont bold = box.font();
    bold.setBold(true);
    const int width = std::max(least, QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + titleBarButtons);
    // The box sizes itself to its layout: a spacer across the bottom row sets the least width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

}  // namespace

void addClipboardPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    auto* copying = new SettingsSection(QStringLiteral("Автокопирование"), std::nullopt, std::nullopt);
    copying->addRow(preferenceToggleRow(QStringLiteral("Выделение мышью"),
                                        QStringLiteral("Протягивание курсором или Shift+клик"),
                                        &AppSettings::copyOnDragSelection, context, "copyOnDragSelection"));
    copying->addRow(preferenceToggleRow(QStringLiteral("Двойной и тройной щелчок"),
                                        QStringLiteral("Слово или абзац целиком"), &AppSettings::copyOnDoubleClick,
                                        context, "copyOnDoubleClick"));
    copying->addRow(preferenceToggleRow(
        QStringLiteral("Копировать и в системный буфер"),
        QStringLiteral("Иначе выделенное попадает только в мой буфер и вставляется моими горячими клавишами"),
        &AppSettings::autoCopyToSystemClipboard, context, "autoCopyToSystemClipboard"));
    // Hiding from clipboard managers matters only for copies that go to the system clipboard, so
    // this row is usable only while the preference above is on. Disabling the row doesn't change
    // its stored value, which is there again when copying is turned back on.
    auto* transient =
        preferenceToggleRow(QStringLiteral("Скрывать от менеджеров буфера"),
                            QStringLiteral("CopyQ, GPaste, Klipper и другие не сохранят автокопии в истории"),
                            &AppSettings::markAsTransient, context, "markAsTransient");
    // The state is set by hand for the first display, and follow() keeps it right afterwards. Both
    // read the same preference, so change them together.
    transient->setEnabled(settings->autoCopyToSystemClipboard.peek());
    follow(
        transient, context.mainQueue, [settings] { (void)settings->autoCopyToSystemClipboard.get(); },
        [transient, settings] { transient->setEnabled(settings->autoCopyToSystemClipboard.peek()); });
    copying->addRow(transient);
    copying->addRow(preferenceToggleRow(
        QStringLiteral("Забывать удалённое выделение"),
        QStringLiteral("Выделили текст и сразу стёрли его (Backspace, Delete)? Его копия уберётся из "
                       "буфера. Вырезание Ctrl+X копию оставляет"),
        &AppSettings::forgetDeletedSelection, context, "forgetDeletedSelection"));
    form.addSection(copying);

    auto* keys = new SettingsSection(QStringLiteral("Горячие клавиши"), std::nullopt, std::nullopt);
    keys->addRow(new SettingsRow(QStringLiteral("Вставить последнее"),
                                 QStringLiteral("Последнее, что вы скопировали или выделили, — сразу, без ленты"),
                                 std::nullopt, recorder(&AppSettings::pasteHotKey, context, "pasteHotKeyRecorder")));
    auto* cyclerLimit = picker(
        AppSettings::cyclerLimits, [](int n) { return qstring(HistoryFormatting::entries(n)); },
        &AppSettings::cyclerLimit, context, QStringLiteral("Записей в ленте"));
    cyclerLimit->setObjectName("cyclerLimit");
    cyclerLimit->setToolTip(
        QStringLiteral("Сколько последних записей истории показывать в ленте; коллекции показываются целиком"));
    // The hot key is optional: with none assigned the strip can't be called by key, and its length
    // is greyed out. The chosen number stays stored. The follow() below repeats the test whenever
    // the key is assigned or cleared.
    cyclerLimit->setEnabled(settings->cyclerHotKey.peek().has_value());
    follow(
        cyclerLimit, context.mainQueue, [settings] { (void)settings->cyclerHotKey.get(); },
        [cyclerLimit, settings] { cyclerLimit->setEnabled(settings->cyclerHotKey.peek().has_value()); });
    keys->addRow(new SettingsRow(
        QStringLiteral("Лента вставки"),
        QStringLiteral("Держите модификаторы и нажимайте клавишу ещё раз, как Alt+Tab: Shift — назад, ← → — "
                       "история и коллекции, Esc — отмена. Отпустили — вставилось"),
        std::nullopt, line({cyclerLimit, recorder(&AppSettings::cyclerHotKey, context, "cyclerHotKeyRecorder")})));
    auto* open = new QPushButton(QStringLiteral("Открыть"));
    // The action is copied out of the context, so the button doesn't depend on the context living
    // on. It may be empty, hence the test before the call.
    QObject::connect(open, &QPushButton::clicked, open, [show = context.actions.showHistory] {
        if (show) show();
    });
    keys->addRow(new SettingsRow(
        QStringLiteral("Окно истории"), QStringLiteral("Поиск, коллекции, вставка нескольких сразу"), std::nullopt,
        line({open, recorder(&AppSettings::historyHotKey, context, "historyHotKeyRecorder")})));
    // The footer of the section carries the hot key errors. When there is no message it is set to
    // nothing, so an old one doesn't stay after the conflict is solved. The state is captured by
    // copy and read again at each call.
    const auto showErrors = [keys, state = context.state] {
        const auto footer = ClipboardPage::hotKeyFooter(state->hotKeyErrors.peek());
        keys->setFooter(footer ? std::optional(qstring(*footer)) : std::nullopt);
    };
    showErrors();
    // The errors can change while the page is open, for example after a new key is recorded, so
    // the footer follows them instead of being written once.
    follow(
        keys, context.mainQueue, [state = context.state] { (void)state->hotKeyErrors.get(); }, showErrors);
    form.addSection(keys);

    auto* mouse = new SettingsSection(QStringLiteral("Вставка мышью"), std::nullopt, std::nullopt);
    mouse->addRow(
        preferenceToggleRow(QStringLiteral("Средней кнопкой"),
                            QStringLiteral("Щелчок колесом над текстом ставит туда курсор ввода и вставляет. Над "
                                           "ссылками и в других местах средняя кнопка работает как обычно"),
                            &AppSettings::middleClickPaste, context, "middleClickPaste"));
    form.addSection(mouse);

    auto* history = new SettingsCard;
    const auto& store = context.history;
    // The row is built anew when the items change, so the number of entries on it stays current.
    // The store may be null: nothing is followed then, and the row appears without a number but
    // still leads to the subpage.
    history->addRow(rebuilt(
        context,
        [store] {
            if (store) (void)store->items.get();
        },
        [store, open = context.open] {
            // The number is read with peek(), since the function above already names the items as
            // what the row depends on.
            const auto value =
                store ? std::optional(qstring(HistoryFormatting::entries(std::int64_t(store->items.peek().size()))))
                      : std::nullopt;
            auto* row = new SettingsNavigationRow(SettingsSubpage::history,
                                                  QStringLiteral("Что записывать и сколько хранить"), value, open);
            row->setObjectName("historyNavigation");
            return row;
        }));
    form.addSection(history);
}

// The recording switch, the limit and the retention period are preferences and are shown in any
// case. The summary and the clearing button need the history itself and are added only when there
// is one.
void addHistoryPage(SettingsForm& form, const SettingsPageContext& context) {
    auto* records = new SettingsSection(QStringLiteral("Записи"), std::nullopt, std::nullopt);
    records->addRow(
        preferenceToggleRow(QStringLiteral("Записывать обычное копирование"),
                            QStringLiteral("Ctrl+C и «Скопировать» в любых приложениях: текст, изображения (текст на "
                                           "них распознаётся для поиска) и файлы из файлового менеджера. Пароли, "
                                           "приложения-исключения и секреты пропускаются"),
                            &AppSettings::recordSystemClipboard, context, "recordSystemClipboard"));
    form.addSection(records);

    auto* keeping = new SettingsSection(
        QStringLiteral("Хранение"),
        QStringLiteral("Записи в коллекциях хранятся всегда: их не удаляют ни лимит, ни срок, ни очистка. Добавить "
                       "запись в коллекцию можно в окне истории."),
        std::nullopt);
    // The limit and the retention period are both plain integers shown by picker(). They differ in
    // the title function: one writes the number by the user's locale, the other asks ClipboardPage
    // for the wording.
    auto* limit = picker(
        AppSettings::historyLimits, [](int n) { return QLocale().toString(n); }, &AppSettings::historyLimit, context,
        QStringLiteral("Хранить записей"));
    limit->setObjectName("historyLimit");
    keeping->addRow(new SettingsRow(QStringLiteral("Хранить записей"), std::nullopt, std::nullopt, limit));
    auto* retention = picker(
        AppSettings::historyRetentionOptions, [](int n) { return qstring(ClipboardPage::retentionTitle(n)); },
        &AppSettings::historyRetentionDays, context, QStringLiteral("Удалять записи старше"));
    retention->setObjectName("historyRetention");
    keeping->addRow(new SettingsRow(QStringLiteral("Удалять записи старше"), std::nullopt, std::nullopt, retention));

    const auto& history = context.history;
    if (history) {
        auto* clear = new QPushButton(QStringLiteral("Очистить…"));
        clear->setObjectName("clearHistory");
        // The title starts empty because `show` below fills it before the row is added to the
        // section.
        auto* summary = new SettingsRow(QString(), QStringLiteral("Файл истории доступен только вашей учётной записи"),
                                        std::nullopt, clear);
        summary->setObjectName("historySummary");
        // Title and button are refreshed together, so the button is never enabled beside a summary
        // of an older state. The test uses historyCount(), not the size of `items`: clearing
        // leaves the entries in collections, so the two numbers needn't agree.
        const auto show = [summary, clear, history] {
            summary->title()->setText(qstring(ClipboardPage::historySummary(*history)));
            clear->setEnabled(history->historyCount() > 0);
        };
        show();
        // Both lists are read, so a change to the items or to the collections alone refreshes the
        // summary and the button.
        follow(
            summary, context.mainQueue,
            [history] {
                (void)history->items.get();
                (void)history->collections.get();
            },
            show);
        // A modal confirmation; the items in collections stay whichever way it closes.
        QObject::connect(clear, &QPushButton::clicked, clear, [clear, history] {
            // The title is made at the moment of the click, so it speaks of the history as it is
            // then. It serves both as the window title and as the main text.
            const QString title = qstring(ClipboardPage::clearTitle(*history));
            // The parent is the window that holds the button: a window-modal box blocks its parent
            // window, and without one it would have nothing to block.
            auto* confirm = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, clear->window());
            confirm->setObjectName("clearConfirmation");
            confirm->setInformativeText(QStringLiteral("Записи в коллекциях останутся."));
            // The title is already set by the constructor, which the measurement relies on.
            keepTitleWhole(*confirm);
            // The pointer is kept to recognise this button in the handler below, so the test
            // doesn't depend on its text or role.
            auto* remove = confirm->addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
            // Enter must not wipe the history.
            confirm->setDefaultButton(confirm->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole));
            // The box is made with new and outlives this handler, because open() returns at once.
            // It deletes itself on closing, so don't keep a pointer to it.
            confirm->setAttribute(Qt::WA_DeleteOnClose);
            confirm->setWindowModality(Qt::WindowModal);
            // Only the delete button clears the history; Cancel, or Escape, which acts as Cancel
            // here, falls through the test. With `clear` as the context, the handler is dropped if
            // the page goes away first.
            QObject::connect(confirm, &QMessageBox::buttonClicked, clear, [remove, history](QAbstractButton* button) {
                if (button == remove) history->clear();
            });
            // open() doesn't wait for the answer, so nothing placed after it could use the choice;
            // it arrives through buttonClicked.
            confirm->open();
        });
        keeping->addRow(summary);
    }
    form.addSection(keeping);
}

}  // namespace tekstush
