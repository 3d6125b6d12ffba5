/*
 * Builds the editors for the panel's buttons, each as one section of rows ending in a line of
 * buttons. Data runs in a loop: a user's edit is written straight to the settings, or through the
 * access functions for a user command, and a `follow` on the same value then copies what is stored
 * back into the controls. That copying must not look like user input, so the handlers listen to
 * signals that Qt sends for user actions alone, or are silenced while it runs. The handlers read
 * with `peek` and the followers with `get`. The translation editor also embeds a row with its own
 * model, which the same target language drives.
 */
#include "UI/Settings/ActionEditorViews.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Text.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Panel/YandexSpeller.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/ActionEditors.h"
#include "Core/SettingsUI/TranslationLanguagesRow.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SymbolPicker.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// The length is passed along with the pointer, so the copy takes the whole string, even if it
// holds a null character. QString stores UTF-16, so nothing is converted.
std::u16string editorU16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

// The system's fixed-width font, slightly smaller than the base one: a base of 13 points gives 12,
// one of 26 gives 24. `pointSizeF` is -1 when a font is sized in pixels, and then a flat 12 points
// is used.
QFont monospaced(const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 12.0 / 13.0 : 12.0);
    return font;
}

// The section every editor is laid out in: its fields, then its buttons in a line, 8 apart.
class ActionEditorSection final : public SettingsSection {
public:
    // There is no subtitle; the optional hint is passed on as the section's third argument. The
    // custom command's editor later replaces both title and hint in place when the kind changes.
    ActionEditorSection(const QString& title, std::optional<QString> hint)
        : SettingsSection(title, std::nullopt, std::move(hint)) {
        setObjectName("actionEditor");
    }
    void addField(QWidget* field) { addRow(field); }
    // Lays the buttons out from left to right, a null pointer standing for a stretch. So {nullptr,
    // done} pushes the button to the right edge, while {remove, nullptr, done} puts one at each
    // end.
    void addActions(std::initializer_list<QWidget*> actions) {
        auto* line = new QWidget(this);
        line->setObjectName("actionEditorButtons");
        auto* box = new QHBoxLayout(line);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(8);
        // Adding a button to the box also makes `line` its parent, which is how buttons created
        // without a parent get an owner.
        for (QWidget* action : actions) {
            if (action)
                box->addWidget(action);
            else
                box->addStretch(1);
        }
        addRow(line);
    }
};

// The chosen segment in the selection colours: a pressed button alone barely differs in a dark palette.
void markChosenSegment(QButtonGroup* group) {
    // Has to be called after each change of the checked segment, as it repaints the whole group
    // and not just the new choice.
    for (QAbstractButton* segment : group->buttons()) {
        // Starts from the parent's palette, not the segment's own: that one may still carry the
        // highlight from an earlier call, and a segment no longer chosen would keep it.
        QPalette palette = segment->parentWidget()->palette();
        if (segment->isChecked()) {
            palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
            palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
        }
        segment->setPalette(palette);
    }
}

// The button has no parent yet; it gets one when `addActions` puts it in a line. An empty `onDone`
// is allowed and makes the click do nothing.
QPushButton* doneButton(std::function<void()> onDone) {
    auto* done = new QPushButton(QStringLiteral("Готово"));
    done->setObjectName("done");
    QObject::connect(done, &QPushButton::clicked, done, [onDone = std::move(onDone)] {
        if (onDone) onDone();
    });
    return done;
}

// The row that checks one language pair on this computer.
class TranslationLanguagesRowView final : public QWidget {
public:
    // The model holds the chosen source language and decides what can be downloaded; the widget
    // only passes events to it and redraws itself with `show`. Both followers first tell the model
    // what happened and then call `show`, as the reverse order would draw the previous state.
    TranslationLanguagesRowView(const SettingsPageContext& context)
        : model_(std::make_shared<TranslationLanguagesRow>(context.settings, context.state, context.translation)) {
        setObjectName("translationLanguagesRow");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* accessory = new QWidget;
        auto* line = new QHBoxLayout(accessory);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        source_ = new QComboBox(accessory);
        source_->setObjectName("translationSource");
        source_->setAccessibleName(QStringLiteral("С какого языка"));
        source_->setToolTip(QStringLiteral("С какого языка переводить"));
        source_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        button_ = new QPushButton(accessory);
        button_->setObjectName("translationDownload");
        line->addWidget(source_);
        line->addWidget(button_);
        row_ = new SettingsRow(QStringLiteral("Языки на компьютере"), QString(), std::nullopt, accessory, this);
        column->addWidget(row_);
        // `activated` is sent only when the user picks an item, so refilling the list in `show`
        // doesn't come back here. The language code is read from the item's data, since its text
        // is a title for display.
        connect(source_, &QComboBox::activated, this, [this](int index) {
            model_->setSource(source_->itemData(index).toString().toStdString());
            show();
        });
        connect(button_, &QPushButton::clicked, this, [this] {
            model_->download(model_->pair());
            show();
        });
        const auto settings = context.settings;
        // The target language is set by the other combo box of the translation editor, or
        // elsewhere. The pair to download depends on it, so the model is told before the row is
        // redrawn.
        follow(
            this, context.mainQueue, [settings] { (void)settings->translateTargetLanguage.get(); },
            [this] {
                model_->targetChanged();
                show();
            });
        // A download may also be requested from outside this row, through the application state;
        // the model takes that request up here.
        follow(
            this, context.mainQueue, [state = context.state] { (void)state->translationDownloadRequest.get(); },
            [this] {
                model_->takeRequest();
                show();
            });
        // The model must be told that the row has appeared before the first `show`, which reads
        // the model's options, source and texts.
        model_->appear();
        show();
    }

private:
    // Copies the whole state of the model into the controls. The list of languages is built anew,
    // because the options may differ after a change of target.
    void show() {
        {
            // Clearing and filling the list changes its current index several times; the blocker
            // keeps those passing states from reaching listeners. Its scope ends before the button
            // and subtitle are set.
            const QSignalBlocker quiet(source_);
            source_->clear();
            for (const auto& language : model_->sourceOptions())
                source_->addItem(qstring(language.title), QString::fromStdString(language.code));
            // Selects by code and not by position. If the source is not among the options,
            // `findData` returns -1 and the box shows no selection.
            source_->setCurrentIndex(source_->findData(QString::fromStdString(model_->source())));
        }
        button_->setText(qstring(model_->buttonTitle()));
        button_->setEnabled(model_->canDownload());
        row_->subtitle()->setText(qstring(model_->subtitle()));
    }

    std::shared_ptr<TranslationLanguagesRow> model_;
    QComboBox* source_;
    QPushButton* button_;
    SettingsRow* row_;
};

}  // namespace

// The engine isn't followed as a separate preference: the stored value is the address template,
// and `choice` works the engine out from it and from what was picked here.
QWidget* makeSearchActionEditor(const SettingsPageContext& context, std::function<void()> onDone) {
    const auto& settings = context.settings;
    // Shared by the lambdas below and tied to the section's lifetime, because it remembers between
    // calls whether the custom template is in use.
    auto choice = std::make_shared<SearchEngineChoice>(*settings);
    auto* section = new ActionEditorSection(QStringLiteral("Кнопка «Поиск»"), std::nullopt);
    keepAlive(section, choice);
    auto* engines = new QComboBox;
    engines->setObjectName("searchEngine");
    engines->setAccessibleName(QStringLiteral("Поисковая система"));
    engines->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The items follow the order of `SearchEngines::all`. The handler below turns an index back
    // into an engine through that array, while `show` uses the engine's number as the index, so
    // the enum's values must match the positions in the array.
    for (const SearchEngine engine : SearchEngines::all) engines->addItem(qstring(SearchEngines::title(engine)));
    section->addField(new SettingsRow(QStringLiteral("Поисковая система"), std::nullopt, std::nullopt, engines));
    auto* field = new QLineEdit;
    field->setObjectName("searchTemplate");
    field->setAccessibleName(QStringLiteral("Шаблон адреса"));
    field->setPlaceholderText(qstring(AppSettings::defaultSearchURLTemplate));
    field->setFont(monospaced(field->font()));
    field->setFixedWidth(300);
    auto* templateRow = new SettingsRow(QStringLiteral("Шаблон адреса"),
                                        QStringLiteral("{query} заменяется выделенным текстом"), std::nullopt, field);
    templateRow->setObjectName("searchTemplateRow");
    section->addField(templateRow);
    section->addActions({nullptr, doneButton(std::move(onDone))});

    // Brings the controls in line with the stored template and with `choice`. It runs once at the
    // end of the building, after a pick, and from the follower.
    const auto show = [settings, choice, engines, field, templateRow] {
        const QSignalBlocker quiet(engines);
        engines->setCurrentIndex(int(choice->engine(*settings)));
        templateRow->setVisible(choice->isCustom());
        const QString stored = qstring(settings->searchURLTemplate.peek());
        // Text is set only if it differs. While the user types, the stored template already equals
        // the field, and setting it again would throw the cursor to the end.
        if (field->text() != stored) field->setText(stored);
    };
    // `show` is called directly as well, since the visibility of the template row depends on
    // `choice`, which can change even when the stored template stays the same.
    QObject::connect(engines, &QComboBox::activated, engines, [settings, choice, show](int index) {
        choice->choose(*settings, SearchEngines::all[std::size_t(index)]);
        show();
    });
    // `textEdited` is sent for typing but not for `setText`, so the update in `show` doesn't write
    // the template back.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [settings](const QString& text) { settings->searchURLTemplate.set(editorU16(text)); });
    follow(
        section, context.mainQueue, [settings] { (void)settings->searchURLTemplate.get(); }, show);
    show();
    return section;
}

// The target box and the row below it don't call each other. Both follow
// `translateTargetLanguage`, so a pick here reaches the row through the settings.
QWidget* makeTranslateActionEditor(const SettingsPageContext& context, std::function<void()> onDone) {
    const auto& settings = context.settings;
    // This system translates nothing itself: the hint says what the panel offers instead of promising
    // translation offline.
    auto* section = new ActionEditorSection(
        QStringLiteral("Кнопка «Перевести»"),
        QStringLiteral("В этой системе переводчика без интернета нет, поэтому панель предлагает открыть текст в Google "
                       "Переводчике — на выбранный здесь язык; язык самого текста он определит сам."));
    auto* target = new QComboBox;
    target->setObjectName("translateTarget");
    target->setAccessibleName(QStringLiteral("Переводить на"));
    target->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    section->addField(new SettingsRow(QStringLiteral("Переводить на"), std::nullopt, std::nullopt, target));
    section->addField(new TranslationLanguagesRowView(context));
    section->addActions({nullptr, doneButton(std::move(onDone))});
    // The options are asked for with the current language as an argument, so the list is refilled
    // on each change instead of being built once.
    const auto show = [settings, target] {
        const QSignalBlocker quiet(target);
        target->clear();
        const std::string current = settings->translateTargetLanguage.peek();
        for (const auto& language : TranslationLanguage::options(current))
            target->addItem(qstring(language.title), QString::fromStdString(language.code));
        target->setCurrentIndex(target->findData(QString::fromStdString(current)));
    };
    // Only stores the code; the list itself is redrawn by the follower.
    QObject::connect(target, &QComboBox::activated, target, [settings, target](int index) {
        settings->translateTargetLanguage.set(target->itemData(index).toString().toStdString());
    });
    follow(
        target, context.mainQueue, [settings] { (void)settings->translateTargetLanguage.get(); }, show);
    show();
    return section;
}

// There is nothing to store here, so the context goes unused: the editor shows the hint, a link to
// the service and the closing button.
QWidget* makeSpellcheckActionEditor(const SettingsPageContext&, std::function<void()> onDone) {
    auto* section = new ActionEditorSection(
        QStringLiteral("Кнопка «Проверить орфографию»"),
        QStringLiteral("Русский и английский. Текст отправляется в Яндекс, нужен интернет. В редактируемом поле "
                       "исправленный текст заменяет выделение, в остальных — копируется."));
    // Made from pointer and length, because a string view need not end in a null character.
    const QString url =
        QString::fromLatin1(YandexSpeller::attributionURL.data(), qsizetype(YandexSpeller::attributionURL.size()));
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">Проверка правописания: Яндекс.Спеллер</a>").arg(url));
    link->setObjectName("spellerLink");
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel doesn't open links by itself unless told to; it sends `linkActivated`, for a mouse
    // click and for the keyboard alike, and the address goes to the desktop's browser from here.
    QObject::connect(link, &QLabel::linkActivated, link,
                     [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); });
    section->addField(new SettingsRow(QStringLiteral("Сервис"), std::nullopt, std::nullopt, link));
    section->addActions({nullptr, doneButton(std::move(onDone))});
    return section;
}

// One switch for each typography group, then a separate one for «ё», whose subtitle depends on the
// language model.
QWidget* makeTypographyActionEditor(const SettingsPageContext& context, std::function<void()> onDone) {
    const auto& settings = context.settings;
    auto* section = new ActionEditorSection(
        QStringLiteral("Кнопка «Типограф»"),
        QStringLiteral("Русский и английский, без интернета. Правки подсвечиваются в панели, каждую можно вернуть "
                       "щелчком. В редактируемом поле результат заменяет выделение, в остальных — копируется. Ссылки, "
                       "адреса почты и код в обратных кавычках не трогаются."));
    for (const TypographyGroup group : TypographyEditor::groups) {
        SettingsSwitch* toggle = nullptr;
        // `makeToggleRow` hands the switch back through its last argument, so `toggle` may be used
        // only after this call.
        section->addField(makeToggleRow(qstring(title(group)), qstring(subtitle(group)), std::nullopt, toggle));
        const auto name = rawValue(group);
        toggle->setObjectName(QString::fromLatin1(name.data(), qsizetype(name.size())));
        toggle->setChecked(TypographyEditor::isOn(*settings, group));
        // `clicked` is sent for the user's press and not for `setChecked`, so the follower below
        // can set the switch without storing the value again.
        QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                         [settings, group](bool on) { TypographyEditor::set(*settings, group, on); });
        // The groups share one stored set of disabled ones, so a change to one group makes each
        // switch read its own state again.
        follow(
            toggle, context.mainQueue, [settings] { (void)settings->typographyDisabledGroups.get(); },
            [toggle, settings, group] { toggle->setChecked(TypographyEditor::isOn(*settings, group)); });
    }
    // Looked up once, when the editor is built, and captured by value. The follower below reacts
    // to `languageModelEnabled` and combines it with this value.
    const bool modelAvailable = languageModelStatus(context) == LanguageModelStatus::installed;
    auto* yo = preferenceToggleRow(
        QStringLiteral("Буква «ё»"),
        qstring(TypographyEditor::yoSubtitle(modelAvailable, settings->languageModelEnabled.peek())),
        &AppSettings::typographyRestoresYo, context, "typographyRestoresYo");
    follow(
        yo, context.mainQueue, [settings] { (void)settings->languageModelEnabled.get(); },
        [yo, settings, modelAvailable] {
            yo->subtitle()->setText(
                qstring(TypographyEditor::yoSubtitle(modelAvailable, settings->languageModelEnabled.peek())));
        });
    section->addField(yo);
    section->addActions({nullptr, doneButton(std::move(onDone))});
    return section;
}

// The command is reached only through `access` and no copy is kept: `show` and `change` read it
// afresh. Both do nothing once it has been deleted, so handlers that fire after that don't bring
// it back.
QWidget* makeCustomActionEditor(CustomActionAccess access, const SettingsPageContext& context,
                                std::function<void()> onDone, std::function<void()> onDelete) {
    using Kind = CustomAction::Kind;
    // With no command to edit there is no editor, so the caller must expect a null result.
    const auto current = access.get();
    if (!current) return nullptr;
    auto* section = new ActionEditorSection(
        qstring(CustomActionEditor::sectionTitle(*current)),
        qstring(CustomActionEditor::hint(current->kind, !context.commands || context.commands->runsInZsh())));
    // Reads the stored command, alters it and writes it whole. Starting from the latest version
    // keeps the other fields as they are: editing the title doesn't undo an icon chosen a moment
    // before. `edit` runs before this returns, so the callers' edits may capture their arguments
    // by reference.
    const auto change = [access](const std::function<void(CustomAction&)>& edit) {
        auto action = access.get();
        if (!action) return;
        edit(*action);
        access.set(*action);
    };

    auto* title = new QLineEdit;
    title->setObjectName("customTitle");
    title->setAccessibleName(QStringLiteral("Название"));
    title->setFixedWidth(240);
    section->addField(new SettingsRow(QStringLiteral("Название"), std::nullopt, std::nullopt, title));
    // The picker keeps no tie to the command's type: it gets and sets the icon's name through
    // these two functions, and reads an empty name if the command is gone.
    auto* symbol = new SymbolPicker(
        {.get = [access] { return access.get() ? access.get()->systemImage : std::string(); },
         .set = [change](const std::string& name) { change([&](CustomAction& a) { a.systemImage = name; }); }},
        CustomAction::symbolGroups());
    section->addField(new SettingsRow(QStringLiteral("Иконка"),
                                      QStringLiteral("Её и видно на панели: название — только подсказка"), std::nullopt,
                                      symbol));

    auto* kinds = new QWidget;
    auto* kindLine = new QHBoxLayout(kinds);
    kindLine->setContentsMargins(0, 0, 0, 0);
    kindLine->setSpacing(0);
    auto* group = new QButtonGroup(kinds);
    for (const Kind kind : {Kind::openURL, Kind::shellScript}) {
        auto* segment = new QPushButton(qstring(CustomActionEditor::kindTitle(kind)), kinds);
        segment->setObjectName(kind == Kind::openURL ? "kindOpenURL" : "kindShellScript");
        segment->setCheckable(true);
        // The kind's number serves as the button's id; `show` finds the segment by it and the
        // click handler casts it back to `Kind`.
        group->addButton(segment, int(kind));
        kindLine->addWidget(segment);
    }
    group->setExclusive(true);
    kinds->setAccessibleName(QStringLiteral("Действие"));
    section->addField(new SettingsRow(QStringLiteral("Действие"), std::nullopt, std::nullopt, kinds));

    // Two fields for the same `templateText`, a growing one for a script and a single line for an
    // address. Both are kept filled, and `show` reveals the one that suits the kind.
    auto* block = new QWidget;
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(6);
    auto* label = new QLabel(block);
    label->setObjectName("templateLabel");
    auto* command = new GrowingTextEdit(3, 8);
    command->setObjectName("commandTemplate");
    command->setAccessibleName(QStringLiteral("Команда"));
    command->setPlaceholderText(qstring(CustomActionEditor::commandPlaceholder));
    command->setFont(monospaced(command->font()));
    auto* address = new QLineEdit(block);
    address->setObjectName("addressTemplate");
    address->setAccessibleName(QStringLiteral("Адрес"));
    address->setPlaceholderText(qstring(CustomActionEditor::addressPlaceholder));
    address->setFont(monospaced(address->font()));
    blockColumn->addWidget(label);
    blockColumn->addWidget(command);
    blockColumn->addWidget(address);
    block->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    section->addField(block);

    auto* output = new QComboBox;
    output->setObjectName("customOutput");
    output->setAccessibleName(QStringLiteral("Результат"));
    output->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The enum's value is kept as item data, so the order of the items can change without
    // affecting what is stored.
    output->addItem(QStringLiteral("Ничего не делать"), int(CustomAction::Output::none));
    output->addItem(QStringLiteral("Скопировать"), int(CustomAction::Output::copy));
    output->addItem(QStringLiteral("Показать в панели"), int(CustomAction::Output::panel));
    auto* outputRow = new SettingsRow(QStringLiteral("Результат"), std::nullopt, std::nullopt, output);
    outputRow->setObjectName("customOutputRow");
    section->addField(outputRow);

    auto* remove = new QPushButton(QStringLiteral("Удалить действие"));
    remove->setObjectName("deleteCustomAction");
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, QColor(255, 59, 48));
    remove->setPalette(red);
    QObject::connect(remove, &QPushButton::clicked, remove, [onDelete = std::move(onDelete)] {
        if (onDelete) onDelete();
    });
    section->addActions({remove, nullptr, doneButton(std::move(onDone))});

    // True while `show` fills the controls. It is shared on the heap, as `show` and the handler of
    // the text edit each hold a copy of the pointer and must see the same flag.
    auto showing = std::make_shared<bool>(false);
    keepAlive(section, showing);
    // Capturing by value copies the object behind the `context` reference too, so later runs of
    // `show` don't depend on the caller's one still existing.
    const auto show = [=] {
        const auto action = access.get();
        if (!action) return;
        *showing = true;
        const bool shell = action->kind == Kind::shellScript;
        section->title()->setText(qstring(CustomActionEditor::sectionTitle(*action)));
        section->setFooter(
            qstring(CustomActionEditor::hint(action->kind, !context.commands || context.commands->runsInZsh())));
        const QString titleText = qstring(action->title), templateText = qstring(action->templateText);
        // The comparison keeps the cursor in place while the user types: the text just stored
        // comes back here unchanged and the field is left alone.
        if (title->text() != titleText) title->setText(titleText);
        title->setPlaceholderText(qstring(CustomActionEditor::kindTitle(action->kind)));
        symbol->update();
        // Checking the button from code doesn't send `idClicked`, so the kind isn't stored again.
        // The colours come after it, as they depend on which segment is checked.
        group->button(int(action->kind))->setChecked(true);
        markChosenSegment(group);
        label->setText(shell ? QStringLiteral("Команда") : QStringLiteral("Адрес"));
        command->setVisible(shell);
        address->setVisible(!shell);
        // `setPlainText` would drop the cursor position and the undo history, so it is called only
        // when the stored text differs, for example after a change from outside.
        if (command->toPlainText() != templateText) command->setPlainText(templateText);
        if (address->text() != templateText) address->setText(templateText);
        outputRow->setVisible(shell);
        output->setCurrentIndex(output->findData(int(action->output)));
        *showing = false;
    };
    QObject::connect(title, &QLineEdit::textEdited, title,
                     [change](const QString& text) { change([&](CustomAction& a) { a.title = editorU16(text); }); });
    // The kind isn't assigned alone: `withKind` returns the whole command adapted to it, and the
    // follower then redraws the title, hint, fields and result row.
    QObject::connect(group, &QButtonGroup::idClicked, group, [change](int id) {
        change([&](CustomAction& a) { a = CustomActionEditor::withKind(a, Kind(id)); });
    });
    // `textChanged` is also sent when `show` calls `setPlainText`, unlike the `textEdited` of the
    // line fields. Without the flag, filling the field would write the command back to the
    // settings.
    QObject::connect(command, &QPlainTextEdit::textChanged, command, [change, command, showing] {
        if (*showing) return;
        change([&](CustomAction& a) { a.templateText = editorU16(command->toPlainText()); });
    });
    QObject::connect(address, &QLineEdit::textEdited, address, [change](const QString& text) {
        change([&](CustomAction& a) { a.templateText = editorU16(text); });
    });
    QObject::connect(output, &QComboBox::activated, output, [change, output](int index) {
        change([&](CustomAction& a) { a.output = CustomAction::Output(output->itemData(index).toInt()); });
    });
    follow(
        section, context.mainQueue, [access] { (void)access.get(); }, show);
    show();
    return section;
}

}  // namespace tekstush
