// The suggestions subpage: the main switch, which kinds of suggestion are offered and how eagerly, the way
// to the snippets, what was learned with the ways to forget it, and where suggestions stay off.

#include "Core/SettingsUI/SuggestionsPage.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/Control/VocabularyStore.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/AppListEditorView.h"
#include "UI/Settings/IgnoredWordsEditorView.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"
#include "UI/Settings/SettingsPages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tekstush {

namespace {

// Sets the enabled state at once and again after a change to what `track` reads. The two callbacks
// have to name the same settings: `enabled` reads them with peek() for the answer, `track` reads
// them with get() and drops the value. A setting left out of `track` would leave the widget stale.
// Qt disables children along with their parent, so a call on a section covers the rows inside it.
void followEnabled(QWidget* widget, const SettingsPageContext& context, std::function<bool()> enabled,
                   std::function<void()> track) {
    widget->setEnabled(enabled());
    follow(widget, context.mainQueue, std::move(track), [widget, enabled] { widget->setEnabled(enabled()); });
}

// Empties a layout so that it can be filled again. takeAt(0) hands the item over to the caller,
// hence both the item and its widget are deleted, and the rest move down until it returns null. A
// nested layout or a spacer has no widget, and deleting null does nothing; widgets inside a nested
// layout would survive, so the layouts cleared here hold their widgets directly.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Plain text keeps Qt from reading markup into the string. `scale` multiplies the inherited point
// size, so 0.85 turns 10 pt into 8.5 pt; at 1 the font is not set, and the label goes on
// inheriting it.
QLabel* secondaryLabel(const QString& text, QWidget* parent, double scale = 1) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    label->setPalette(p);
    if (scale != 1) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    return label;
}

// The warning row under the switch while typing cannot be followed.
QWidget* statusRow(const SettingsPageContext& context) {
    // The holder stays in the card while its content comes and goes, so the row keeps its place
    // among the others.
    auto* holder = new QWidget;
    holder->setObjectName("suggestionsStatus");
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    // Rebuilds the row from nothing: the old one is deleted first, so a changed status never
    // leaves two rows, and with no status the empty holder is hidden. `context` is captured by
    // value because this runs again after statusRow() has returned.
    const auto show = [holder, column, context] {
        clear(column);
        const auto status = SuggestionsPage::status(*context.settings, *context.state);
        holder->setVisible(status.has_value());
        if (!status) return;
        auto* button = new QPushButton(qstring(status->buttonTitle));
        button->setObjectName("suggestionsPermissions");
        // The callback may be unset; the click then does nothing.
        QObject::connect(button, &QPushButton::clicked, button, [open = context.openPermissions] {
            if (open) open();
        });
        column->addWidget(
            new SettingsRow(qstring(status->title), qstring(status->subtitle), std::nullopt, button, holder));
    };
    show();
    // Tracking runs the same status function as the drawing does, so there is no separate list of
    // settings here that could drift away from what the row depends on.
    follow(
        holder, context.mainQueue,
        [settings = context.settings, state = context.state] { (void)SuggestionsPage::status(*settings, *state); },
        show);
    return holder;
}

// Each item carries its confidence as an int in the item data, and both reading and writing go
// through that data instead of the index. The order of the choices can change without changing
// what a stored choice means.
QWidget* confidenceRow(const SettingsPageContext& context) {
    const auto& settings = context.settings;
    auto* box = new QComboBox;
    box->setObjectName("suggestionsConfidence");
    box->setAccessibleName(QStringLiteral("Как часто подсказывать"));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const SuggestionConfidence confidence : SuggestionsPage::confidences)
        box->addItem(qstring(SuggestionsPage::confidenceTitle(confidence)), int(confidence));
    // The subtitle starts empty because show() fills it with the text for the current confidence.
    auto* row = new SettingsRow(QStringLiteral("Как часто подсказывать"), QString(), std::nullopt, box);
    const auto show = [box, row, settings] {
        const SuggestionConfidence confidence = settings->suggestionsConfidence.peek();
        // Keeps the combo box silent while the code moves it to the stored value. findData() gives
        // -1 for a value that is not among the items, which leaves the box with nothing selected.
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(box->findData(int(confidence)));
        row->subtitle()->setText(qstring(SuggestionsPage::confidenceSubtitle(confidence)));
    };
    show();
    // Qt emits activated only for a choice made by the user, so show() cannot write the setting
    // back. The subtitle is not touched here: it follows the setting.
    QObject::connect(box, &QComboBox::activated, box, [box, settings](int index) {
        settings->suggestionsConfidence.set(SuggestionConfidence(box->itemData(index).toInt()));
    });
    follow(
        row, context.mainQueue, [settings] { (void)settings->suggestionsConfidence.get(); }, show);
    return row;
}

// "Забыть всё…", then "Отмена" and "Забыть" in its place.
QWidget* forgetControl(const SettingsPageContext& context) {
    auto* holder = new QWidget;
    holder->setObjectName("forgetLearned");
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // Whether the question is being asked is kept in this shared object and not in the buttons,
    // since each redraw deletes them.
    auto control = std::make_shared<SuggestionsPage::ForgetControl>();
    keepAlive(holder, control);
    // The drawing function has to be reachable from the click handlers it creates, so it sits
    // behind a shared pointer. It captures itself weakly: a strong capture would be a cycle and
    // would never be freed. The strong references are held by keepAlive() and by the callback
    // given to follow().
    auto show = std::make_shared<std::function<void()>>();
    *show = [holder, line, control, vocabulary = context.vocabulary, weakShow = std::weak_ptr(show)] {
        clear(line);
        // ForgetControl is not followed, so each click has to redraw by hand after changing it.
        // Once the function is gone the lock fails and nothing is drawn.
        const auto again = [weakShow] {
            if (auto s = weakShow.lock()) (*s)();
        };
        if (!control->isConfirming()) {
            auto* ask = new QPushButton(QStringLiteral("Забыть всё…"), holder);
            ask->setObjectName("forgetAll");
            // With nothing learned there is nothing to ask about. The button is made anew when the
            // vocabulary changes, which brings this up to date.
            ask->setEnabled(SuggestionsPage::hasLearned(vocabulary->vocabulary.peek()));
            QObject::connect(ask, &QPushButton::clicked, holder, [control, again] {
                control->ask();
                again();
            });
            line->addWidget(ask);
            return;
        }
        auto* cancel = new QPushButton(QStringLiteral("Отмена"), holder);
        cancel->setObjectName("forgetCancel");
        QObject::connect(cancel, &QPushButton::clicked, holder, [control, again] {
            control->cancel();
            again();
        });
        auto* forget = new QPushButton(QStringLiteral("Забыть"), holder);
        forget->setObjectName("forgetConfirm");
        QPalette red = forget->palette();
        red.setColor(QPalette::ButtonText, QColor(255, 59, 48));
        forget->setPalette(red);
        QObject::connect(forget, &QPushButton::clicked, holder, [control, vocabulary, again] {
            // The vocabulary is emptied only when confirm() agrees; the redraw follows in either
            // case.
            if (control->confirm()) vocabulary->removeAll();
            again();
        });
        line->addWidget(cancel);
        line->addWidget(forget);
    };
    keepAlive(holder, show);
    (*show)();
    // A vocabulary change redraws the buttons but leaves `control` alone. If a word is learned
    // while the question is open, «Отмена» and «Забыть» are built again and the question stays.
    follow(
        holder, context.mainQueue, [vocabulary = context.vocabulary] { (void)vocabulary->vocabulary.get(); },
        [show] { (*show)(); });
    return holder;
}

// The summary row with the forget control, then one row per frequent phrase.
QWidget* learnedRows(const SettingsPageContext& context) {
    const auto& vocabulary = context.vocabulary;
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* summary = new SettingsRow(QStringLiteral("Запомнено"), QString(), std::nullopt, forgetControl(context));
    summary->setObjectName("learnedSummary");
    column->addWidget(summary);
    // The phrases have a container of their own, so clearing their list does not delete the
    // summary row above, and an open question in its forget control survives the rebuild.
    auto* phrases = new QWidget(holder);
    phrases->setObjectName("learnedPhrases");
    auto* list = new QVBoxLayout(phrases);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    column->addWidget(phrases);
    // Updates the summary in place and rebuilds the phrase rows. Deleting a row takes its labels,
    // button and inner layout with it, since they are its children.
    const auto show = [summary, phrases, list, vocabulary] {
        const LearnedVocabulary& learned = vocabulary->vocabulary.peek();
        summary->subtitle()->setText(qstring(SuggestionsPage::learnedSummary(learned)));
        clear(list);
        const auto entries = SuggestionsPage::frequentPhrases(learned);
        // A hidden widget takes no room in a Qt layout, so with no phrases the spacing of 8 under
        // the summary disappears too.
        phrases->setVisible(!entries.empty());
        for (const auto& entry : entries) {
            auto* row = new QWidget(phrases);
            row->setObjectName("learnedPhrase");
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            auto* text = new QLabel(row);
            text->setTextFormat(Qt::PlainText);
            // Phrases wider than 420 pixels in the label's font end in an ellipsis, which keeps
            // one long phrase from stretching the page. The tooltip has the full text.
            text->setText(text->fontMetrics().elidedText(qstring(entry.text), Qt::ElideRight, 420));
            text->setToolTip(qstring(entry.text));
            line->addWidget(text);
            line->addStretch(1);
            line->addWidget(secondaryLabel(qstring(SuggestionsPage::phraseCount(entry.count)), row, 0.85));
            auto* forget = new QToolButton(row);
            forget->setObjectName("forgetPhrase");
            forget->setAutoRaise(true);
            forget->setToolTip(QStringLiteral("Забыть фразу"));
            forget->setAccessibleName(QStringLiteral("Забыть фразу"));
            QPixmap icon(32, 32);
            icon.fill(Qt::transparent);
            QPainter painter(&icon);
            drawSymbol(painter, "minus.circle", QRectF(2, 2, 28, 28), secondaryTextColor(row->palette()));
            // The painter has to let go of the pixmap before the icon takes it.
            painter.end();
            forget->setIcon(QIcon(icon));
            // The handler keeps the full phrase, not the shortened text on the label. It only
            // tells the store; the row goes when the follow() below rebuilds the list.
            QObject::connect(forget, &QToolButton::clicked, forget,
                             [vocabulary, phrase = entry.text] { vocabulary->forgetPhrase(phrase); });
            line->addWidget(forget);
            list->addWidget(row);
        }
    };
    show();
    follow(
        holder, context.mainQueue, [vocabulary] { (void)vocabulary->vocabulary.get(); }, show);
    return holder;
}

// Whole phrases come from the language model: while it cannot be used the row says why in place of its
// example, and the stored choice waits untouched for the model.
QWidget* phrasesRow(const SettingsPageContext& context) {
    // A hint from the language model wins over the example, so the row explains itself while it is
    // disabled.
    const auto subtitle = [context] {
        const auto hint = languageModelHint(context);
        return hint ? qstring(*hint)
                    : QStringLiteral(
                          "Если я уверен и в словах после подсказанного, Tab допечатает и их: «в соответств» "
                          "→ «в соответствии с»");
    };
    SettingsRow* row =
        preferenceToggleRow(QStringLiteral("Дописывать фразу"), subtitle(), &AppSettings::suggestionsLanguagePhrases,
                            context, "suggestionsLanguagePhrases");
    // The model has to be both installed and switched on; installed but switched off still leaves
    // the row disabled. These reads go through get(), so the same function serves for the answer
    // and for tracking.
    const auto usable = [context] {
        return languageModelStatus(context) == LanguageModelStatus::installed &&
               context.settings->languageModelEnabled.get();
    };
    const auto show = [row, subtitle, usable] {
        row->setEnabled(usable());
        row->subtitle()->setText(subtitle());
    };
    show();
    // Both calls are needed: one covers the enabled state, the other the hint shown as the
    // subtitle.
    follow(
        row, context.mainQueue,
        [context, usable] {
            (void)usable();
            (void)languageModelHint(context);
        },
        show);
    return row;
}

}  // namespace

// Adds the sections from top to bottom. `on` and `trackOn` are the pair that followEnabled() needs
// for the sections that depend on the main switch. The first card is not tied to it, or the switch
// could not be turned on again; the snippets card stays usable as well.
void addSuggestionsPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    const auto on = [settings] { return settings->suggestionsEnabled.peek(); };
    const auto trackOn = [settings] { (void)settings->suggestionsEnabled.get(); };

    auto* main = new SettingsCard;
    SettingsSwitch* enabled = nullptr;
    // The row hands its switch back through the last argument, so `enabled` is null until this
    // call returns and everything that uses it has to come after.
    main->addRow(makeToggleRow(
        QStringLiteral("Подсказывать при наборе"),
        QStringLiteral("Набрали «спас» — под курсором «спасибо», Tab допечатает"),
        QStringLiteral("Подсказка появляется под курсором, пока вы набираете слово. Tab или щелчок допечатывает её, а "
                       "пока подсказки нет, Tab работает как обычно. Правый щелчок по подсказке — больше её не "
                       "показывать или забыть выученное слово. В некоторых приложениях, например в Chrome, подсказок "
                       "может не быть."),
        enabled));
    enabled->setObjectName("suggestionsEnabled");
    enabled->setChecked(on());
    // clicked comes from a click and not from setChecked(), so the follow() below can move the
    // switch without writing the setting again.
    QObject::connect(enabled, &QAbstractButton::clicked, enabled,
                     [settings](bool value) { settings->suggestionsEnabled.set(value); });
    follow(enabled, context.mainQueue, trackOn, [enabled, on] { enabled->setChecked(on()); });
    // Shown only while suggestions and the model are both on and the model is not installed.
    // Turning either off, or finishing the installation, hides it.
    main->addRow(shownWhile(languageModelRow(context, true), context, [settings, context] {
        return settings->suggestionsEnabled.get() && settings->languageModelEnabled.get() &&
               languageModelStatus(context) != LanguageModelStatus::installed;
    }));
    main->addRow(statusRow(context));
    form.addSection(main);

    auto* what = new SettingsSection(QStringLiteral("Что подсказывать"), std::nullopt, std::nullopt);
    what->addRow(preferenceToggleRow(QStringLiteral("Дописывать слова"),
                                     QStringLiteral("«здравст» → «здравствуйте», «tomor» → «tomorrow»"),
                                     &AppSettings::suggestionsCompleteWords, context, "suggestionsCompleteWords"));
    const auto completes = [settings] { return settings->suggestionsCompleteWords.peek(); };
    const auto trackCompletes = [settings] { (void)settings->suggestionsCompleteWords.get(); };
    QWidget* confidence = confidenceRow(context);
    // How often to suggest, and the variants below, mean something only while words are completed.
    // Qt remembers a widget's own disabled state apart from its parent's: with completion off,
    // turning the main switch off and on again enables the section but leaves these two rows
    // disabled.
    followEnabled(confidence, context, completes, trackCompletes);
    what->addRow(confidence);
    SettingsRow* variants = preferenceToggleRow(
        QStringLiteral("До трёх вариантов"),
        QStringLiteral("Если я сомневаюсь между словами, покажу два или три: второй допечатает Alt+2, третий — Alt+3"),
        &AppSettings::suggestionsShowsVariants, context, "suggestionsShowsVariants");
    followEnabled(variants, context, completes, trackCompletes);
    what->addRow(variants);
    what->addRow(preferenceToggleRow(
        QStringLiteral("Следующее слово"),
        QStringLiteral("После пробела — слово, которое вы обычно пишете следом («хорошего» → «дня») или которое "
                       "угадывает нейросеть («Доброе» → «утро»; если она сомневается между двумя-тремя — вариантами: "
                       "«Добрый» → «день», «вечер»)"),
        &AppSettings::suggestionsNextWord, context, "suggestionsNextWord"));
    what->addRow(phrasesRow(context));
    what->addRow(preferenceToggleRow(
        QStringLiteral("Учиться на набранном"),
        QStringLiteral("Запоминать ваши частые слова, пары слов и фразы из 3–5 слов, чтобы подсказывать их. Давно не "
                       "набранное постепенно забывается. Хранится только на этом компьютере"),
        &AppSettings::suggestionsLearn, context, "suggestionsLearn"));
    followEnabled(what, context, on, trackOn);
    form.addSection(what);

    auto* snippets = new SettingsCard;
    auto* cannedTexts = new SettingsNavigationRow(
        SettingsSubpage::cannedTexts,
        QStringLiteral("Наберите «С ув» — подсказка предложит заготовку целиком: «С уважением, Анна Лебедева»"),
        qstring(SuggestionsPage::suggestedCannedTexts(*settings)), context.open);
    cannedTexts->setObjectName("cannedTextsNavigation");
    // Edits made on the subpage change the setting, and the value on this row is then worked out
    // again.
    follow(
        cannedTexts, context.mainQueue, [settings] { (void)settings->cannedTexts.get(); },
        [cannedTexts, settings] { cannedTexts->setValue(qstring(SuggestionsPage::suggestedCannedTexts(*settings))); });
    snippets->addRow(cannedTexts);
    form.addSection(snippets);

    // Without a vocabulary store the section is left out altogether. learnedRows() and
    // forgetControl() use the store without checking it, so they may be called only from inside
    // this condition.
    if (context.vocabulary) {
        auto* learned =
            new SettingsSection(QStringLiteral("Выученное"),
                                QStringLiteral("Запоминаю только обычные слова — без цифр и случайного "
                                               "набора букв. Фраза начинает подсказываться, когда вы "
                                               "наберёте её трижды. Всё хранится только на этом компьютере."),
                                std::nullopt);
        learned->setObjectName("learned");
        learned->addRow(learnedRows(context));
        // Needs both suggestions and learning; with either off the whole section is disabled, the
        // forget buttons included. The tracking reads the two settings in separate statements,
        // because && would skip the second while the first is false.
        followEnabled(
            learned, context,
            [settings] { return settings->suggestionsEnabled.peek() && settings->suggestionsLearn.peek(); },
            [settings] {
                (void)settings->suggestionsEnabled.get();
                (void)settings->suggestionsLearn.get();
            });
        form.addSection(learned);
    }

    auto* words = new SettingsSection(QStringLiteral("Не подсказывать слова"),
                                      QStringLiteral("Слово попадает сюда из меню подсказки — щёлкните по ней правой "
                                                     "кнопкой — или добавьте его здесь."),
                                      std::nullopt);
    words->setObjectName("suggestionsBlockedWords");
    addIgnoredWordsEditor(*words, settings, &AppSettings::suggestionsBlockedWords, context.mainQueue);
    // The blocked words and the apps below depend on the main switch alone, so turning off
    // completion or learning leaves both lists editable.
    followEnabled(words, context, on, trackOn);
    form.addSection(words);

    auto* apps = new SettingsSection(QStringLiteral("Не подсказывать в приложениях"),
                                     QStringLiteral("Приложения из раздела «Исключения» и поля паролей пропускаются "
                                                    "всегда."),
                                     std::nullopt);
    apps->addRow(preferenceToggleRow(QStringLiteral("В редакторах кода и терминалах"),
                                     QStringLiteral("Не подсказывать: там свои подсказки, а Tab нужен для отступов"),
                                     &AppSettings::suggestionsSkipsCodeApps, context, "suggestionsSkipsCodeApps"));
    // The system offers no inline predictions of its own to give way to, so that switch is left out.
    addAppListEditor(*apps, settings, &AppSettings::suggestionsExcludedBundleIDs, 120,
                     {context.workspace, context.applications, context.mainQueue});
    followEnabled(apps, context, on, trackOn);
    form.addSection(apps);
}

}  // namespace tekstush
