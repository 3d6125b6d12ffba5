// Renders the selection popup's looks to PNG files for a person to look at.
// Usage: tekstush-shot-popup OUTPUT_FOLDER [PANE]   (PANE: transforms, translation, spelling, typography,
// definition, command or menu; only that pane's pictures)

#include "Core/Clipboard/PasteTransform.h"
#include "Core/Panel/YandexSpeller.h"
#include "Core/Popup/PopupItem.h"
#include "Core/Typography/TypographyCorrection.h"
#include "UI/Kit/KitStyle.h"
#include "UI/Popup/PopupContainerView.h"
#include "UI/Popup/PopupTooltipPanel.h"
#include "UI/Popup/PopupView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace tekstush;

namespace {

// Empty space around the widget on all four sides of a picture, before the doubling in save.
constexpr int margin = 16;

// Renders the widget onto a plain backdrop and writes the result at twice the size: a widget of
// 360 by 100 becomes 392 by 132 with its margins, and 784 by 264 in the file. The enlargement
// resamples the finished image, so it adds no detail. A written path goes to standard output, a
// failure to standard error.
bool save(QWidget& widget, QSize size, const QString& path, bool dark) {
    widget.resize(size);
    QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(dark ? QColor(40, 44, 52) : QColor(226, 230, 236));
    QPainter painter(&image);
    // DrawChildren alone leaves out the window background, so the backdrop shows wherever the
    // widget paints nothing or is translucent.
    widget.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    // Painting has to end before the image is read for scaling.
    painter.end();
    const QImage scaled = image.scaled(image.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A pane under the full row, with representative content.
struct PaneShot {
    // Goes into the file name after "popup-" and is what the PANE argument is matched against.
    // Variants of a pane append a hyphen and a word, which keeps them in its group.
    std::string name;
    PopupDetail detail;
    bool isEditable = true;
    bool dark = false;
};

// Builds the records directly, with fixed texts and results, so that each state of a pane, such as
// working, done or failed, can be drawn without running the work behind it.
std::vector<PaneShot> paneShots() {
    std::vector<PaneShot> shots;
    std::vector<TransformOption> transforms;
    // The reference is not const because each result is moved out of its option.
    for (auto& option : PasteTransforms::options(u"  привет, мир\nhello world  "))
        transforms.push_back({option.transform, std::move(option.result)});
    shots.push_back({"transforms", PopupDetail{transforms}});
    // No options at all, in a selection that cannot be edited.
    shots.push_back({"transforms-empty", PopupDetail{std::vector<TransformOption>{}}, false});

    RichText::Builder translated({RichText::Style::plain, RichText::Style{.isBold = true}});
    translated.append(u"Привет! ", 0);
    translated.append(u"Это перевод", 1);
    translated.append(u" с сохранённым оформлением выделения.", 0);
    const auto source = RichText::plainText(u"Hello! This is a translation with the selection's formatting kept.");
    const TranslationPair pair{"en", "ru"};
    shots.push_back(
        {"translation", PopupDetail{PanelTranslation{UUID::random(), source, pair,
                                                     PanelTranslation::Done{std::move(translated).build()}}}});
    shots.push_back({"translation-unsupported",
                     PopupDetail{PanelTranslation{
                         UUID::random(), source, pair,
                         PanelTranslation::Failed{u"Система не умеет переводить: Английский → Русский."}}}});
    shots.push_back({"translation-working",
                     PopupDetail{PanelTranslation{UUID::random(), source, pair, PanelTranslation::Translating{}}}});

    const auto spellingSource = RichText::plainText(u"Превет, как дила? Встретимся зафтра у метро.");
    // A reply written out by hand. Each pos and len must match the source text, counted from 0:
    // "дила" starts at 12 and is 4 long, "зафтра" starts at 29 and is 6 long. Change the sentence
    // and these numbers have to change too. The three words cover one suggestion, several and
    // none.
    auto correction = YandexSpeller::correction(
        R"([{"code":1,"pos":0,"len":6,"word":"Превет","s":["Привет"]},
            {"code":1,"pos":12,"len":4,"word":"дила","s":["дела","дыла"]},
            {"code":1,"pos":29,"len":6,"word":"зафтра","s":[]}])",
        spellingSource);
    // The parser may return nothing; then both pictures of a finished check are left out and the
    // rest go on.
    if (correction) {
        correction->cycle(1);
        correction->cycle(1);
        shots.push_back({"spelling", PopupDetail{PanelSpelling{UUID::random(), PanelSpelling::Done{*correction}}}});
        // The same correction again, this time dark and not editable.
        shots.push_back({"spelling-dark", PopupDetail{PanelSpelling{UUID::random(), PanelSpelling::Done{*correction}}},
                         false, true});
    }
    shots.push_back({"spelling-checking", PopupDetail{PanelSpelling{UUID::random(), PanelSpelling::Checking{}}}});

    auto typography = TypographyCorrection::correction(
        RichText::plainText(u"Он сказал: \"Встретимся в 10:00 - у входа\"... И ушел."), {});
    // Index 0 exists only if the correction found at least one issue.
    if (!typography.issues.empty()) typography.cycle(0);
    shots.push_back({"typography", PopupDetail{PanelTypography{UUID::random(), PanelTypography::Done{typography}}}});
    shots.push_back({"typography-working", PopupDetail{PanelTypography{UUID::random(), PanelTypography::Working{}}}});
    shots.push_back({"typography-clean",
                     PopupDetail{PanelTypography{UUID::random(), PanelTypography::Done{TypographyCorrection::correction(
                                                                     RichText::plainText(u"Всё хорошо."), {})}}}});

    const DictionaryEntry entry{u"abacus",
                                u"noun",
                                {u"a tablet placed on top of a column, supporting the architrave",
                                 u"a calculator that performs arithmetic by sliding counters along rods or in grooves"},
                                {{u"Синонимы", u"counting frame, soroban"}}};
    shots.push_back(
        {"definition", PopupDetail{PanelDefinition{UUID::random(), u"abacus", PanelDefinition::Found{entry}}}});
    shots.push_back(
        {"definition-missing", PopupDetail{PanelDefinition{UUID::random(), u"сепулька", PanelDefinition::NotFound{}}}});

    // Milliseconds become seconds; dividing by 1000.0 rather than 1000 keeps the fraction.
    const Date now = Date::fromUnix(QDateTime::currentMSecsSinceEpoch() / 1000.0);
    // The running command gets a date 75 before now, while the finished ones carry now itself.
    shots.push_back({"command-running", PopupDetail{PanelCommand{UUID::random(), UUID::random(), u"Посчитать слова",
                                                                 now.adding(-75), PanelCommand::Running{}}}});
    shots.push_back({"command", PopupDetail{PanelCommand{UUID::random(), UUID::random(), u"Форматировать JSON", now,
                                                         PanelCommand::Done{CommandOutput(
                                                             u"{\n  \"name\": \"Текстуш\",\n  \"panes\": 7\n}")}}}});
    // One letter repeated 12,000 times, with no space or line break, tries the pane with output
    // far beyond its size.
    shots.push_back({"command-long",
                     PopupDetail{PanelCommand{UUID::random(), UUID::random(), u"Повторить", now,
                                              PanelCommand::Done{CommandOutput(std::u16string(12'000, u'ж'))}}},
                     false});
    shots.push_back(
        {"command-failed",
         PopupDetail{PanelCommand{UUID::random(), UUID::random(), u"Сломанная команда", now,
                                  PanelCommand::Failed{u"Команда не ответила за 60 секунд и была остановлена"}}}});

    PanelMenu menu;
    menu.stats = u"2 слова · 10 символов";
    menu.header = u"Для слова «привет»:";
    // One item has its flag off and the other on, so both looks of a row appear in one picture.
    menu.items = {{WordException::layout, u"привет", false}, {WordException::autocorrect, u"привет", true}};
    shots.push_back({"menu", PopupDetail{menu}});
    return shots;
}

// Replaces just the window and window text colours; the other palette roles stay as they are.
void darken(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    palette.setColor(QPalette::WindowText, Qt::white);
    widget.setPalette(palette);
}

}  // namespace

// Exits with 2 when the folder argument is missing, 1 when the folder cannot be made or a picture
// fails, and 0 otherwise. The pane pictures come first, then the popup at several stages of
// expansion, then the tooltip.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tekstush-shot-popup OUTPUT_FOLDER [PANE]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    KitStyle::install(app);
    // Empty means every picture is drawn.
    const std::string only = argc > 2 ? argv[2] : "";

    // The common starting point: each picture works on its own copy, so what one sets does not
    // reach the next.
    PopupState base;
    base.items = PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"слово", true}, {});
    base.isEditable = true;

    struct Shot {
        const char* name;
        double expansion;
        double copyMark;
        bool dark;
        bool active;
    };
    // Combined with &=, which still evaluates its right side after a failure, so one unwritten
    // file does not stop the others.
    bool ok = true;
    for (const PaneShot& shot : paneShots()) {
        // With "translation" this keeps "translation" and "translation-working". The hyphen in the
        // prefix stops a longer name that merely begins with the same letters from matching.
        if (!only.empty() && shot.name != only && !shot.name.starts_with(only + "-")) continue;
        // The container becomes the view's parent and deletes it at the end of each round, so the
        // view is on the heap and is never deleted here.
        auto* view = new PopupView;
        PopupContainerView container(view, 10);
        // Done before setState, because PaneStyle::label picks its colour once, when the label is
        // made.
        if (shot.dark) darken(container);
        PopupState state = base;
        state.isEditable = shot.isEditable;
        state.detail = shot.detail;
        state.detailAbove = false;
        state.detailWidth = 360;
        container.setCornerRadius(10);
        view->setState(state);
        // Laid out once at its size, so the pane's wrapped text knows its width.
        container.resize(view->sizeHint());
        view->setState(state);
        // The size hint is asked for again, as it may have changed since the container was first
        // resized.
        ok &= save(container, view->sizeHint(), out.filePath(QString::fromStdString("popup-" + shot.name + ".png")),
                   shot.dark);
    }
    // The remaining pictures belong to no pane, so a run limited to one pane ends here.
    if (!only.empty()) return ok ? 0 : 1;

    // The values are name, expansion, copy mark, dark and active. Here the name is the whole file
    // name without its extension, with "popup-" already in it.
    for (const Shot shot :
         {Shot{"popup-collapsed", 0, 0, false, false}, Shot{"popup-collapsed-copied", 0, 1, false, false},
          Shot{"popup-expanding", 0.5, 0, false, false}, Shot{"popup-expanded", 1, 0, false, true},
          Shot{"popup-expanded-dark", 1, 0, true, false}, Shot{"popup-collapsed-dark", 0, 0.3, true, false}}) {
        auto* view = new PopupView;
        PopupContainerView container(view, 10);
        if (shot.dark) {
            QPalette palette = container.palette();
            palette.setColor(QPalette::Window, QColor(30, 30, 30));
            palette.setColor(QPalette::WindowText, Qt::white);
            container.setPalette(palette);
        }
        PopupState state = base;
        state.expansion = shot.expansion;
        state.copyMark = shot.copyMark;
        // Gives the state an open detail, for the one picture that is marked active.
        if (shot.active) state.detail = PopupDetail{PanelSpelling{}};
        state.detailAbove = false;
        const auto layout = PopupExpansion::frame(state.expansion, state.icon.size);
        // Replaces the radius of 10 from the constructor with the one that belongs to this stage
        // of expansion.
        container.setCornerRadius(layout.cornerRadius);
        view->setState(state);
        ok &= save(container, view->sizeHint(), out.filePath(QString(shot.name) + ".png"), shot.dark);
    }

    PopupTooltipPanel tooltip(nullptr);  // no window system: drawn as over a compositor
    const auto size = tooltip.fittingSize(u"Проверить орфографию");
    tooltip.show(u"Проверить орфографию", {0, 0, size.width, size.height});
    // Converting to int drops the fraction, so a width of 120.6 is drawn 120 wide.
    ok &= save(tooltip, QSize(int(size.width), int(size.height)), out.filePath("popup-tooltip.png"), false);
    tooltip.hide();
    return ok ? 0 : 1;
}
