// The typing tab: a navigation row for each typing subpage with the state of its feature, and the language
// model's section.

#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/TypingPages.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsHeader.h"
#include "UI/Settings/SettingsPages.h"

namespace tekstush {

// Adds two sections that stay current in different ways: the feature list is built anew when a
// setting it shows changes, while the model section is built once and only its switch comes and
// goes.
void addTypingPage(SettingsForm& form, const SettingsPageContext& context) {
    const auto& settings = context.settings;
    // The first callback names what the list depends on, the second builds it. They must cover the
    // same settings: a row whose state is peeked below but not read with get() here would keep
    // showing its old state.
    form.addSection(rebuilt(
        context,
        [settings] {
            (void)settings->layoutSwitchEnabled.get();
            (void)settings->autocorrectEnabled.get();
            (void)settings->autoPairsEnabled.get();
            (void)settings->suggestionsEnabled.get();
            (void)settings->cannedTexts.get();
        },
        [settings, open = context.open]() -> QWidget* {
            // A new card is made at each rebuild. The builder runs again after this function has
            // returned, so it captures settings and the open callback by value.
            auto* group = new SettingsCard;
            group->setObjectName("typingFeatures");
            const auto onOff = [](bool on) { return qstring(TypingPage::onOffText(on)); };
            // Each entry holds the subpage, then its description and its state text; the array's
            // order is the order on the page. Four states are on or off, while cannedTexts shows a
            // count: three saved texts pass 3 to snippetCount.
            const std::pair<SettingsSubpage, std::pair<QString, QString>> rows[] = {
                {SettingsSubpage::layoutSwitch,
                 {QStringLiteral("«ghbdtn» → «привет» после пробела и по горячей клавише"),
                  onOff(settings->layoutSwitchEnabled.peek())}},
                {SettingsSubpage::autocorrect,
                 {QStringLiteral("Опечатки, регистр, «ё», дефисы и наращения"),
                  onOff(settings->autocorrectEnabled.peek())}},
                {SettingsSubpage::autoPairs,
                 {QStringLiteral("«(» → «()» с курсором посередине; так же кавычки"),
                  onOff(settings->autoPairsEnabled.peek())}},
                {SettingsSubpage::suggestions,
                 {QStringLiteral("Слово или фраза под курсором — Tab допечатывает: «спас» → «спасибо», заготовки и "
                                 "частые фразы"),
                  onOff(settings->suggestionsEnabled.peek())}},
                {SettingsSubpage::cannedTexts,
                 {QStringLiteral("Свой текст по сокращению или подсказкой: «тлф» → «телефон», «С ув» → «С "
                                 "уважением…», шаблоны с {date}"),
                  qstring(TypingPage::snippetCount(std::int64_t(settings->cannedTexts.peek().size())))}},
            };
            // Every row gets the same open callback along with its own subpage.
            for (const auto& [subpage, texts] : rows)
                group->addRow(new SettingsNavigationRow(subpage, texts.first, texts.second, open));
            return group;
        }));

    auto* model = new SettingsSection(
        QStringLiteral("Нейросеть"),
        QStringLiteral("С ней я лучше подсказываю слова и фразы, а опечатки, «ё» и запятые исправляю по смыслу всего "
                       "предложения. Без неё всё это тоже работает, но по словарям — хуже. Работает прямо на "
                       "компьютере, без интернета. Пока вы печатаете, занимает около 250 МБ памяти, а через три "
                       "минуты без набора освобождает её."),
        std::nullopt);
    model->setObjectName("languageModelSection");
    // The switch comes with the model, also while the page is open, and goes when the model is removed.
    model->addRow(shownWhile(preferenceToggleRow(QStringLiteral("Использовать нейросеть"), std::nullopt,
                                                 &AppSettings::languageModelEnabled, context, "languageModelEnabled"),
                             context,
                             [context] { return languageModelStatus(context) == LanguageModelStatus::installed; }));
    // Unlike the switch above, this row is added without a condition, so the section is not left
    // empty when no model is installed.
    model->addRow(languageModelRow(context, true));
    form.addSection(model);
}

}  // namespace tekstush
