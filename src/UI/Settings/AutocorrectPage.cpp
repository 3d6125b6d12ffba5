// The autocorrect subpage: the main switch and fourteen rule switches in four groups, the language model's
// row where rules need it, and the applications and words that are never corrected. Locked rows keep their
// stored values.

#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/TypingPages.h"
#include "UI/Settings/AppListEditorView.h"
#include "UI/Settings/IgnoredWordsEditorView.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsPages.h"

namespace tekstush {

namespace {

// One switch of the page as data. The texts are UTF-16 literals, which last for the whole run, so
// plain pointers are enough; they become QString when the row is made.
struct Rule {
    const char16_t* title;
    const char16_t* subtitle;
    // Says which preference the switch edits. It also identifies the rule: the page compares it to
    // find the one that has a condition of its own.
    Preference<bool> AppSettings::*preference;
    const char* name;
};

// Enabled while `enabled` holds, followed as the preferences change.
void enableWhile(QWidget* widget, const SettingsPageContext& context, std::function<bool()> enabled) {
    // The same predicate is used three times: for the first state, for the tracked read and for
    // each update. Whatever it depends on must therefore be read inside it, in a way that can be
    // followed; a value computed beforehand and captured would never change the widget.
    widget->setEnabled(enabled());
    follow(
        widget, context.mainQueue, [enabled] { (void)enabled(); },
        [widget, enabled] { widget->setEnabled(enabled()); });
}

// Makes a section with a switch for each rule, in the order given. It sets no lock, so the caller
// adds the condition with enableWhile.
SettingsSection* rulesSection(std::optional<QString> title, const QString& footer, std::initializer_list<Rule> rules,
                              const SettingsPageContext& context, const char* name) {
    auto* section = new SettingsSection(std::move(title), std::nullopt, footer);
    section->setObjectName(name);
    for (const Rule& rule : rules)
        section->addRow(preferenceToggleRow(QString::fromUtf16(rule.title), QString::fromUtf16(rule.subtitle),
                                            rule.preference, context, rule.name));
    return section;
}

}  // namespace

// Adds six sections. The rule switches depend on the main switch or on conditions from
// AutocorrectPage, while the lists of applications and words at the end have no lock and can be
// edited with autocorrection off.
void addAutocorrectPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    // The context is copied into the lambda because the lambda is called again long after this
    // function has returned. Asking for the status at each call, and not once here, lets the
    // conditions below see the model's current state.
    const auto model = [context] { return languageModelStatus(context); };
    // Uses get and not peek, since enableWhile runs this predicate as its tracked read.
    const auto autocorrectOn = [settings] { return settings->autocorrectEnabled.get(); };

    auto* main = new SettingsSection(
        std::nullopt, std::nullopt,
        QStringLiteral(
            "Слово проверяется, когда вы нажимаете пробел или Enter, — и после исправления раскладки тоже: "
            "«gbhdtn» → «привет», «tkrf» → «ёлка». Исправленное сразу возвращает Backspace (после смены раскладки "
            "Backspace "
            "вернёт только опечатку, а горячая клавиша исправления раскладки — набранное целиком). Чтобы "
            "слово не исправлялось и дальше, выделите его и добавьте в исключения из меню «⋯» панели. Слова "
            "со знаками внутри («file.txt»), в необычном регистре («iPhone») и длиннее 40 символов не "
            "трогаются. Если в приложении включено своё автоисправление орфографии, оно может изменить слово "
            "раньше."));
    main->setObjectName("autocorrectMain");
    // This row gets no enableWhile: it is the switch on which the locks of the others depend.
    main->addRow(preferenceToggleRow(QStringLiteral("Исправлять слова при наборе"),
                                     QStringLiteral("Набрали «превет» — после пробела получится «привет»"),
                                     &AppSettings::autocorrectEnabled, context, "autocorrectEnabled"));
    // Both the settings and the model's status enter the condition, so the row can appear or
    // vanish while the page is open.
    main->addRow(shownWhile(languageModelRow(context, true), context,
                            [settings, model] { return AutocorrectPage::showsLanguageModelRow(*settings, model()); }));
    // These rules share a section with the main switch, so they are kept as an array and added row
    // by row instead of going through rulesSection.
    const Rule dictionaryRules[] = {
        {u"Опечатки по словарям системы",
         u"Исправляются слова, которых нет в словарях проверки орфографии, с оглядкой на предыдущее слово. Слова из "
         u"двух букв и те, для которых нет уверенного варианта, остаются как есть",
         &AppSettings::autocorrectFixesSpelling, "autocorrectFixesSpelling"},
        {u"Разделять слипшиеся слова",
         u"«alot» → «a lot», «незнаю» → «не знаю»: принимаются только те варианты словаря, где он всего лишь вставил "
         u"пробел после предлога или частицы",
         &AppSettings::autocorrectSplitsWords, "autocorrectSplitsWords"},
        {u"Частые ошибки",
         u"Встроенный список того, с чем словарь не справляется: «вообщем» → «в общем», «всмысле» → «в смысле», "
         u"«прийдет» → «придёт», «im» → «I'm»",
         &AppSettings::autocorrectFixesCommonMistakes, "autocorrectFixesCommonMistakes"},
        {u"Восстанавливать «ё»",
         u"«елка» → «ёлка», «приемом» → «приёмом», «Семен» → «Семён». Только там, где вариант один; «все» и «узнаем» "
         u"решает нейросеть — ниже",
         &AppSettings::autocorrectRestoresYo, "autocorrectRestoresYo"},
    };
    // The lock is put on the row and not on the section, because disabling `main` would also
    // disable the main switch and leave no way to turn autocorrection back on.
    for (const Rule& rule : dictionaryRules) {
        auto* row = preferenceToggleRow(QString::fromUtf16(rule.title), QString::fromUtf16(rule.subtitle),
                                        rule.preference, context, rule.name);
        // Comparing pointers to members picks out the one rule with a separate condition. The row
        // for autocorrectSplitsWords asks splitsWordsEnabled; the other three of the array follow
        // the main switch.
        if (rule.preference == &AppSettings::autocorrectSplitsWords)
            enableWhile(row, context, [settings] { return AutocorrectPage::splitsWordsEnabled(*settings); });
        else
            enableWhile(row, context, autocorrectOn);
        main->addRow(row);
    }
    form.addSection(main);

    // The rows name the missing model in place of their examples.
    form.addSection(rebuilt(
        context, [settings, model] { (void)AutocorrectPage::languageModelHint(*settings, model()); },
        [context, settings, model]() -> QWidget* {
            // Computed again at each build, so the new rows match the state that caused the
            // rebuild. The tracked read above evaluates the same hint, which ties rebuilding to
            // what the hint depends on.
            const auto hint = AutocorrectPage::languageModelHint(*settings, model());
            // With a hint, the three rows below show that same text and their examples are
            // dropped; without one, each shows its own example. Capturing the hint by reference is
            // enough, because the lambda is used only while this section is being built.
            const auto subtitle = [&hint](const char16_t* example) {
                return hint ? qstring(*hint) : QString::fromUtf16(example);
            };
            // The section is a new object at each build, so its name, rows and lock are all set
            // inside this function; anything attached from outside would be lost with the old
            // section.
            auto* section = new SettingsSection(
                QStringLiteral("По смыслу"), std::nullopt,
                QStringLiteral(
                    "Здесь набранное — тоже слово, только не то, и словарь его пропускает. Какое из двух "
                    "написаний верно, решает нейросеть по тексту вокруг, поэтому я жду следующего слова: "
                    "«сделаю также, как ты» видно только по «, как». Перед точкой и Enter решаю сразу. "
                    "Исправляю, только если другое написание заметно вероятнее; Backspace сразу после исправления "
                    "возвращает набранное."));
            section->setObjectName("autocorrectContext");
            section->addRow(preferenceToggleRow(
                QStringLiteral("«-тся» и «-ться», слитно и раздельно"),
                subtitle(u"«хочет учится» → «хочет учиться», «тоже самое» → «то же самое», «что бы ты знал» → «чтобы "
                         u"ты знал»"),
                &AppSettings::autocorrectFixesWordChoice, context, "autocorrectFixesWordChoice"));
            section->addRow(preferenceToggleRow(
                QStringLiteral("«Ё» там, где она меняет смысл"),
                subtitle(u"«мне все равно» → «мне всё равно», «в моем городе» → «в моём городе», а «все пришли» "
                         u"остаётся"),
                &AppSettings::autocorrectRestoresYoByContext, context, "autocorrectRestoresYoByContext"));
            section->addRow(preferenceToggleRow(
                QStringLiteral("Запятая перед союзом"),
                subtitle(u"«я думаю что» → «я думаю, что», «вещь которая» → «вещь, которая». Ставлю её сразу после "
                         u"союза и только когда уверен: примерно три нужные запятые из четырёх, а лишние — редкость"),
                &AppSettings::autocorrectAddsCommas, context, "autocorrectAddsCommas"));
            // Attached to the section just made. The condition takes the model's state as well as
            // the settings, so these rules can be locked although the main switch is on.
            enableWhile(section, context,
                        [settings, model] { return AutocorrectPage::contextRulesEnabled(*settings, model()); });
            return section;
        }));

    // The section is kept in a variable so that a lock can be added before it goes to the form.
    // The rules are given in place, as nothing here needs to tell one from another.
    auto* letterCase = rulesSection(
        QStringLiteral("Регистр"),
        QStringLiteral("Правила работают до проверки по словарю: сперва восстанавливается регистр, потом слово ищется "
                       "в словаре."),
        {{u"ДВе заглавные в начале", u"«ПРивет» → «Привет»: Shift отпущен поздно",
          &AppSettings::autocorrectFixesDoubleCapitals, "autocorrectFixesDoubleCapitals"},
         {u"Заглавная после точки",
          u"«Конец. привет» → «Конец. Привет». Сокращения вроде «т.д.» предложение не заканчивают",
          &AppSettings::autocorrectCapitalizesSentences, "autocorrectCapitalizesSentences"},
         {u"Случайный Caps Lock",
          u"Набрали «ПРИВЕТ», нажав Shift на первой букве, — значит, Caps Lock включён по ошибке: получится «Привет», "
          u"а Caps Lock выключится",
          &AppSettings::autocorrectFixesCapsLock, "autocorrectFixesCapsLock"},
         {u"Одиночное «i» → «I»", u"Английское местоимение всегда с заглавной", &AppSettings::autocorrectCapitalizesI,
          "autocorrectCapitalizesI"}},
        context, "autocorrectCase");
    // The whole section can be locked at once, since it does not contain the main switch. The rows
    // are disabled with it, and the preferences behind them are not written.
    enableWhile(letterCase, context, autocorrectOn);
    form.addSection(letterCase);

    auto* marks = rulesSection(
        QStringLiteral("Знаки и дефисы"),
        QStringLiteral("Кавычки, тире, многоточие и неразрывные пробелы при наборе не меняются: их расставляет кнопка "
                       "«Типограф» на панели над выделенным текстом, и там видно каждую правку."),
        {{u"Пробелы у знаков препинания",
          u"Лишний пробел перед знаком: «привет , мир» → «привет, мир». И пропущенный после: «привет,как» → «привет, "
          u"как», если обе части — слова из словаря",
          &AppSettings::autocorrectFixesPunctuationSpacing, "autocorrectFixesPunctuationSpacing"},
         {u"Дефис с частицами", u"«кто то» и «ктото» → «кто-то», «что нибудь» → «что-нибудь», «кое кто» → «кое-кто»",
          &AppSettings::autocorrectFixesHyphenParticles, "autocorrectFixesHyphenParticles"},
         {u"Наращение у числительных", u"«1ый» → «1-й», «2ое» → «2-е», «5му» → «5-му»",
          &AppSettings::autocorrectFixesOrdinals, "autocorrectFixesOrdinals"}},
        context, "autocorrectMarks");
    // Depends on the main switch alone, as the section on letter case does; the language model
    // plays no part in either condition.
    enableWhile(marks, context, autocorrectOn);
    form.addSection(marks);

    auto* apps = new SettingsSection(
        QStringLiteral("Не исправлять слова в приложениях"), std::nullopt,
        QStringLiteral("Здесь слова при наборе не исправляются. Приложения из раздела «Исключения» и поля паролей "
                       "пропускаются всегда."));
    // Same editor as on the auto-pairs page, bound to another preference, so the two lists of
    // exclusions are independent. The least height of 160 has room for four rows of the minimum
    // 40, and a fifth makes the list grow to 200.
    addAppListEditor(*apps, settings, &AppSettings::autocorrectExcludedBundleIDs, 160,
                     {context.workspace, context.applications, context.mainQueue});
    form.addSection(apps);

    auto* words = new SettingsSection(
        QStringLiteral("Слова-исключения автоисправления"), std::nullopt,
        QStringLiteral("Слово попадает сюда из меню «⋯» панели выделения — или добавьте его здесь. Исключением "
                       "считается и набранное слово, и то, во что оно превратилось бы."));
    words->setObjectName("autocorrectIgnoredWords");
    // Takes the queue alone and not the workspace or the application directory, as words need
    // neither names nor icons looked up.
    addIgnoredWordsEditor(*words, settings, &AppSettings::autocorrectIgnoredWords, context.mainQueue);
    form.addSection(words);
}

}  // namespace tekstush
