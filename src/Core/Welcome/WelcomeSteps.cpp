/*
 * Holds the wording and appearance of each tour page and the rules for moving between pages. Short
 * facts sit in one constexpr table that the small getters index by the step's enumerator value,
 * while the long summaries and the feature lists are chosen by switches. Moving on or back goes
 * through the header's list of steps, so the enumerators, that list and the table have to stay in
 * the same order. The flow class at the end keeps the current step and the last direction, and
 * leaves every question of order to the functions above it.
 */
#include "Core/Welcome/WelcomeSteps.h"

#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush::WelcomeSteps {

namespace {

// One row of the table. The rows are filled by position, so reordering these fields means
// reordering every row. The views point at string literals, which live as long as the program, so
// getters can hand them out without copying.
struct StepFacts {
    // Read only by the search in `fromRawValue`; `facts` goes by the row's place and doesn't check
    // this field.
    WelcomeStep step;
    // Also forms the illustration's resource name, so changing a value here changes which picture
    // is asked for.
    std::string_view rawValue;
    std::u16string_view title;
    std::string_view systemImage;
    WelcomeColor color;
    // A settings tab and, where the step has a page of its own within it, the subpage;
    // `std::nullopt` names the tab alone.
    SettingsLocation location;
};

// The texts stay those of the tour, where they name no other system's thing (translation runs through
// the web translator here; the program lives in the panel's tray).
constexpr std::array<StepFacts, 11> steps{{
    {WelcomeStep::hello,
     "hello",
     u"Здравствуйте, я Текстуш!",
     "hand.wave.fill",
     WelcomeColor::orange,
     {SettingsTab::general, std::nullopt}},
    {WelcomeStep::languageModel,
     "languageModel",
     u"Нейросеть",
     "brain",
     WelcomeColor::teal,
     {SettingsTab::layout, std::nullopt}},
    {WelcomeStep::autoCopy,
     "autoCopy",
     u"Автокопирование",
     "cursorarrow.click.2",
     WelcomeColor::blue,
     {SettingsTab::clipboard, std::nullopt}},
    {WelcomeStep::panel,
     "panel",
     u"Панель действий",
     "ellipsis.rectangle.fill",
     WelcomeColor::indigo,
     {SettingsTab::panel, std::nullopt}},
    {WelcomeStep::translation,
     "translation",
     u"Перевод, орфография, типограф",
     "translate",
     WelcomeColor::purple,
     {SettingsTab::panel, SettingsSubpage::panelButtons}},
    {WelcomeStep::clipboard,
     "clipboard",
     u"Буфер и история",
     "doc.on.clipboard.fill",
     WelcomeColor::pink,
     {SettingsTab::clipboard, std::nullopt}},
    {WelcomeStep::screenText,
     "screenText",
     u"Текст с экрана",
     "text.viewfinder",
     WelcomeColor::cyan,
     {SettingsTab::screenText, std::nullopt}},
    {WelcomeStep::layoutSwitch,
     "layoutSwitch",
     u"Раскладка",
     "globe",
     WelcomeColor::green,
     {SettingsTab::layout, SettingsSubpage::layoutSwitch}},
    {WelcomeStep::autocorrect,
     "autocorrect",
     u"Автоисправление",
     "textformat.abc.dottedunderline",
     WelcomeColor::mint,
     {SettingsTab::layout, SettingsSubpage::autocorrect}},
    {WelcomeStep::trackpad,
     "trackpad",
     u"Жесты трекпада",
     "rectangle.and.hand.point.up.left.fill",
     WelcomeColor::gray,
     {SettingsTab::trackpad, std::nullopt}},
    {WelcomeStep::done,
     "done",
     u"Вот и всё!",
     "checkmark.circle.fill",
     WelcomeColor::green,
     {SettingsTab::general, std::nullopt}},
}};

// The enumerator's value is the row index: `autoCopy` is 2 and gets the third row. A step inserted
// in the enum needs its row at the same place, or every later step shows its neighbour's facts.
// The index is not checked, so `step` must be one of the enumerators.
const StepFacts& facts(WelcomeStep step) {
    return steps[static_cast<std::size_t>(step)];
}

}  // namespace

std::string_view rawValue(WelcomeStep step) {
    return facts(step).rawValue;
}

std::optional<WelcomeStep> fromRawValue(std::string_view rawValue) {
    // Compares whole strings, case included: "autoCopy" is found, "autocopy" gives none.
    for (const auto& f : steps)
        if (f.rawValue == rawValue) return f.step;
    return std::nullopt;
}

std::size_t position(WelcomeStep step) {
    // The enumerators carry no explicit values, so they run from 0 for `hello` to 10 for `done`.
    return static_cast<std::size_t>(step);
}
std::u16string_view title(WelcomeStep step) {
    return facts(step).title;
}
std::string_view systemImage(WelcomeStep step) {
    return facts(step).systemImage;
}
WelcomeColor color(WelcomeStep step) {
    return facts(step).color;
}
SettingsLocation settingsLocation(WelcomeStep step) {
    return facts(step).location;
}

std::u16string_view summary(WelcomeStep step) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a step is added.
    switch (step) {
        case WelcomeStep::hello:
            return u"Понимаю с полуслова, даже если полуслово — «ghbdtn». Выделите текст, остальное беру на себя. "
                   u"Сейчас покажу, что я умею: всё, что включите по дороге, заработает сразу.";
        case WelcomeStep::languageModel:
            return u"С ней я подсказываю слово по смыслу и целые фразы, а опечатки, «ё» и запятые исправляю, глядя "
                   u"на всё предложение. Она большая, поэтому скачивается отдельно; можно и потом — в настройках.";
        case WelcomeStep::autoCopy:
            return u"Выделили текст мышью — он уже скопирован. Двойной щелчок берёт слово, тройной — строку. Копии "
                   u"идут в мой буфер и не затирают системный.";
        case WelcomeStep::panel:
            return u"Над выделением появляется мой значок. Наведите на него — раскроются кнопки: копировать, "
                   u"вырезать, вставить, найти, преобразовать и ваши собственные команды.";
        case WelcomeStep::translation:
            return u"Перевод, проверка правописания и типограф — кавычки, тире, неразрывные пробелы — прямо в "
                   u"панели. Жирный, курсив и ссылки сохраняются.";
        case WelcomeStep::clipboard:
            return u"Я помню всё скопированное — с поиском, коллекциями, картинками и файлами. Одна клавиша "
                   u"вставляет последнее, другая открывает ленту недавних записей под курсором ввода.";
        case WelcomeStep::screenText:
            return u"Выделите область экрана — распознанный текст или содержимое QR-кода окажется в буфере. Для "
                   u"картинок, видео и любых интерфейсов.";
        case WelcomeStep::layoutSwitch:
            return u"«ghbdtn» → «привет»: слово, набранное в неверной раскладке, исправляется после пробела, а "
                   u"раскладка переключается сама.";
        case WelcomeStep::autocorrect:
            return u"Опечатки, регистр и «ё» исправляются прямо при наборе, а неудачное исправление отменяет "
                   u"Backspace сразу после него. Без вашего согласия я набранное не трогаю, поэтому сначала это "
                   u"выключено.";
        case WelcomeStep::trackpad:
            return u"Нажмите посередине у верхнего края и, не отпуская, ведите пальцем вниз — это лента вставки. "
                   u"Тремя пальцами можно вставлять последнее, а углам и краям назначить свои действия.";
        case WelcomeStep::done:
            return u"Я живу в области уведомлений на панели, вот под таким значком. Там настройки, история буфера "
                   u"и этот рассказ — если захотите пройти его снова.";
    }
    // Reached only by a value outside the enumerators, since every step returns above.
    return {};
}

std::vector<WelcomeFeature> features(WelcomeStep step) {
    switch (step) {
        case WelcomeStep::autoCopy:
            return {WelcomeFeature::autoCopy};
        case WelcomeStep::panel:
            return {WelcomeFeature::panel};
        case WelcomeStep::translation:
            return {WelcomeFeature::translation};
        case WelcomeStep::clipboard:
            // The only step with two features; callers receive them in this order.
            return {WelcomeFeature::history, WelcomeFeature::paste};
        case WelcomeStep::screenText:
            return {WelcomeFeature::screenText};
        case WelcomeStep::layoutSwitch:
            return {WelcomeFeature::layoutSwitch};
        case WelcomeStep::autocorrect:
            return {WelcomeFeature::autocorrect};
        case WelcomeStep::trackpad:
            return {WelcomeFeature::trackpad};
        case WelcomeStep::hello:
        // The model has no `WelcomeFeature` of its own; its state reaches the tour as a
        // `LanguageModelStatus` instead.
        case WelcomeStep::languageModel:
        case WelcomeStep::done:
            return {};
    }
    return {};
}

std::string illustrationName(WelcomeStep step) {
    return "Welcome-" + std::string(rawValue(step));
}

std::optional<WelcomeStep> next(WelcomeStep step) {
    const auto at = position(step);
    // For `done` this is 10 + 1 >= 11, so nothing follows; for `trackpad`, 9 + 1 = 10 is still a
    // valid index.
    if (at + 1 >= all.size()) return std::nullopt;
    return all[at + 1];
}

std::optional<WelcomeStep> previous(WelcomeStep step) {
    const auto at = position(step);
    // Must come before the subtraction: the position is unsigned, and 0 - 1 would wrap to a huge
    // index.
    if (at == 0) return std::nullopt;
    return all[at - 1];
}

std::u16string markerLabel(WelcomeStep step) {
    // Adds 1 because positions count from 0 while readers count from 1; the total follows the size
    // of `all`.
    return u"Шаг " + utf16(std::to_string(position(step) + 1)) + u" из " + utf16(std::to_string(all.size())) + u": " +
           std::u16string(title(step));
}

// True only on the model's own page and only for `missing` or `failed`. A model that is
// unavailable, being downloaded or installed, or already installed gives false.
bool offersLanguageModelLater(WelcomeStep step, LanguageModelStatus status) {
    return step == WelcomeStep::languageModel &&
           (status == LanguageModelStatus::missing || status == LanguageModelStatus::failed);
}

// The first and last steps are settled before `offersLater` is looked at, so it has no effect on
// them.
std::u16string_view primaryTitle(WelcomeStep step, bool offersLater) {
    if (step == WelcomeStep::hello) return u"Начнём";
    if (step == WelcomeStep::done) return u"Готово";
    return offersLater ? u"Позже" : u"Далее";
}

// Skipping leads to `done`, so on that page it would have nowhere to go.
bool hasSkip(WelcomeStep step) {
    return step != WelcomeStep::done;
}

}  // namespace tekstush::WelcomeSteps

namespace tekstush {

bool WelcomeFlow::go(WelcomeStep target) {
    if (target == step_) return false;
    // Has to be worked out before `step_` is overwritten, as it compares the old place with the
    // new one. Skipping from `panel` (3) to `done` (10) gives true, going back to `autoCopy` (2)
    // gives false.
    isMovingForward_ = WelcomeSteps::position(step_) < WelcomeSteps::position(target);
    step_ = target;
    return true;
}

// On the last step neither the step nor the direction changes, so calling it again reports
// `finished` again.
WelcomeFlow::Primary WelcomeFlow::forward() {
    const auto following = WelcomeSteps::next(step_);
    if (!following) return Primary::finished;
    go(*following);
    return Primary::moved;
}

void WelcomeFlow::back() {
    // On `hello` there is no earlier step, and the last direction is kept too.
    if (const auto before = WelcomeSteps::previous(step_)) go(*before);
}

}  // namespace tekstush
