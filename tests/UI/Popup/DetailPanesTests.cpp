/*
 * Builds popup panes from PopupDetail values, reads back their visible texts, buttons and
 * spinners, and clicks them. The fixture hands each pane it shows a set of handlers bound to one
 * Recorder, which turns callbacks into lines of text, so a test can compare the whole sequence of
 * calls in order. Two tests drive the text widgets directly, and the last one puts details into a
 * PopupView to see the pane appear, add height and go away with the state.
 */
#include "Core/Foundation/Text.h"
#include "UI/Popup/DetailPanes.h"
#include "UI/Popup/PopupView.h"
#include "UI/Popup/QtApp.h"

#include <QCoreApplication>
#include <QLayout>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// Every handler a pane may call, each recorded as one line.
struct Recorder {
    std::vector<std::string> calls;
    PopupHandlers handlers() {
        // The lambdas keep a pointer to this Recorder, so it must outlive the panes that hold
        // them. In the fixture it does: panes are locals of the test body and go before the
        // fixture's member.
        PopupHandlers h;
        h.transform = [this](const TransformOption& o) { calls.push_back("transform " + utf8(o.result)); };
        // The ids in these tests are random, so the handlers that receive one leave it out of the
        // record.
        h.applyTranslation = [this](const UUID&) { calls.push_back("applyTranslation"); };
        h.openTranslationInBrowser = [this] { calls.push_back("browser"); };
        h.openDefinitionInDictionary = [this] { calls.push_back("dictionary"); };
        h.downloadTranslation = [this](const TranslationPair& p) { calls.push_back("download " + p.source); };
        h.cycleCorrection = [this](const UUID&, int issue) { calls.push_back("cycle " + std::to_string(issue)); };
        h.applyCorrection = [this](const UUID&) { calls.push_back("apply"); };
        h.useCommandOutput = [this](const UUID&, PanelCommand::Use use) {
            calls.push_back(use == PanelCommand::Use::copy ? "use copy" : "use replace");
        };
        h.openLink = [this](const std::string& url) { calls.push_back("link " + url); };
        return h;
    }
};

// GoogleTest builds a new fixture for each test, so calls start empty. Within a test they add up
// over all its panes, and one expected list can cover clicks on several of them.
struct PanesTest : ::testing::Test {
    Recorder recorder;
    // Qt needs its application object before the first widget is created; the constructor runs
    // ahead of the test body.
    PanesTest() { testing::qtApp(); }

    // Builds the pane's view for a record, laid out at 320 points.
    std::unique_ptr<DetailPaneView> show(const PopupDetail& detail, bool isEditable = true) {
        std::unique_ptr<DetailPaneView> pane(makeDetailPaneView(detail, nullptr));
        pane->setPane(detail, isEditable, recorder.handlers());
        // The height for 320 depends on the content, so setPane has to come first.
        pane->resize(320, pane->heightForWidth(320));
        pane->show();
        // Delivers the pending show and layout events, so that later clicks meet widgets in their
        // final places.
        QCoreApplication::processEvents();
        return pane;
    }
    // The texts the pane shows, in widget order, hidden widgets left out.
    static QStringList texts(const QWidget& pane) {
        QStringList shown;
        for (auto* child : pane.findChildren<QWidget*>()) {
            // isHidden tells only whether the widget itself was hidden: a child inside a hidden
            // container would still be listed.
            if (child->isHidden()) continue;
            if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) shown << label->text();
            // Unlike a QLabel, a RichTextLabel is listed even when its text is empty.
            if (auto* rich = dynamic_cast<RichTextLabel*>(child)) shown << rich->plainText();
        }
        return shown;
    }
    // The views have no meta-objects of their own, so they are told apart by their C++ types.
    template <class View>
    static std::vector<View*> shown(const QWidget& pane) {
        std::vector<View*> views;
        for (auto* child : pane.findChildren<QWidget*>())
            if (auto* view = dynamic_cast<View*>(child); view && !child->isHidden()) views.push_back(view);
        return views;
    }
    static QStringList buttons(const QWidget& pane) {
        QStringList texts;
        for (auto* button : shown<PaneTextButton>(pane)) texts << button->text();
        return texts;
    }
    static bool spins(const QWidget& pane) { return !shown<PaneSpinner>(pane).empty(); }
    void click(QWidget& pane, const QString& button) {
        for (auto* b : pane.findChildren<QAbstractButton*>()) {
            // A button may show one text and carry another name: the web translator's button reads
            // "В браузере" but is clicked here as "Открыть в Google Переводчике". The first match
            // that is not hidden gets the click.
            if (!b->isHidden() && (b->text() == button || b->accessibleName() == button)) {
                QTest::mouseClick(b, Qt::LeftButton);
                QCoreApplication::processEvents();
                return;
            }
        }
        // Reported without stopping the test, so the later comparison of calls fails as well.
        ADD_FAILURE() << "no button " << button.toStdString();
    }
    // A click on the word at `position` of the pane's marked text.
    void clickText(QWidget& pane, int position) {
        auto labels = shown<RichTextLabel>(pane);
        // A failed ASSERT leaves only this helper, not the test that called it. It guards front(),
        // which is undefined on an empty vector.
        ASSERT_FALSE(labels.empty());
        auto* label = labels.front();
        // The position is a character index into the shown text, which pointOf turns into a point
        // of the label. Only the first RichTextLabel of the pane is clicked.
        QTest::mouseClick(label, Qt::LeftButton, {}, label->pointOf(position).toPoint());
        QCoreApplication::processEvents();
    }
};

// A correction of a text whose issues show their first suggestion, or the written word without one.
TextCorrection correction(std::u16string text, std::vector<TextIssue> issues, bool incomplete = false) {
    TextCorrection c;
    c.source = RichText::plainText(text);
    // Gives each issue choice 0. This has to happen before the issues are moved out, since the
    // moved-from vector would give a size of 0.
    c.choices.assign(issues.size(), 0);
    c.issues = std::move(issues);
    c.isIncomplete = incomplete;
    return c;
}

// MARK: transforms

TEST_F(PanesTest, TransformsOfferEveryResultWithDividersBetweenGroups) {
    // An empty list still gets its header, with a message in place of rows. As the text is not
    // editable, the header speaks of copying instead of replacing.
    auto empty = show(PopupDetail{std::vector<TransformOption>{}}, false);
    EXPECT_EQ(texts(*empty), (QStringList{"Скопировать результат", "Здесь нечего преобразовать"}));

    const std::u16string long1(600, u'я');
    // The first result begins with an empty line and a blank one, and its preview must be the
    // first line that has text, with the double space inside it kept. The third has 600 letters,
    // of which the tooltip must keep 500.
    const std::vector<TransformOption> options{{PasteTransform::uppercase, u"\n  \nПРИВЕТ  МИР  \nещё"},
                                               {PasteTransform::lowercase, u"привет"},
                                               {PasteTransform::numberWords, long1}};
    auto pane = show(PopupDetail{options});
    auto* view = static_cast<TransformsDetailView*>(pane.get());
    EXPECT_EQ(texts(*pane).front(), "Заменить выделение");
    ASSERT_EQ(view->rows().size(), 3);
    EXPECT_EQ(view->dividerCount(), 1) << "only between lowercase and numberWords";
    EXPECT_EQ(view->rows()[0]->preview(), "ПРИВЕТ  МИР");
    EXPECT_EQ(view->rows()[2]->toolTip(), QString(500, QChar(u'я')));
    // The second row is clicked, and the record holds the result itself, which proves that the row
    // passes on its own option and not its neighbour's.
    QTest::mouseClick(view->rows()[1], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"transform привет"});
}

// MARK: translation

TEST_F(PanesTest, TranslationShowsItsPhaseAndOnlyTheButtonsThatApply) {
    const auto source = RichText::plainText(u"Hello");
    const TranslationPair pair{"en", "ru"};
    struct Case {
        const char* name;
        PanelTranslation translation;
        bool isEditable;
        QStringList buttons;
        bool spins;
        // The expected bottom margin goes with the buttons: 4 where the case has a text button, 10
        // where it has none.
        int bottom;
    };
    for (const auto& c : {
             // Without a language pair the title falls back to "Перевод", and a needed download
             // offers no button; with a pair, the title names both languages.
             Case{"no pair",
                  {UUID::random(), source, std::nullopt, PanelTranslation::Translating{}},
                  true,
                  {},
                  true,
                  10},
             Case{"download without a pair",
                  {UUID::random(), source, std::nullopt, PanelTranslation::NeedsDownload{}},
                  true,
                  {},
                  false,
                  10},
             Case{"download",
                  {UUID::random(), source, pair, PanelTranslation::NeedsDownload{}},
                  true,
                  {"Загрузить языки…"},
                  false,
                  4},
             Case{"done",
                  {UUID::random(), source, pair, PanelTranslation::Done{RichText::plainText(u"  Привет\n")}},
                  true,
                  {"Заменить выделение"},
                  false,
                  4},
             Case{"done, read-only",
                  {UUID::random(), source, pair, PanelTranslation::Done{RichText::plainText(u"Привет")}},
                  false,
                  {},
                  false,
                  10},
         }) {
        // Adds the case's name to any failure below, since all the cases share the same lines.
        SCOPED_TRACE(c.name);
        auto pane = show(PopupDetail{c.translation}, c.isEditable);
        EXPECT_EQ(buttons(*pane), c.buttons);
        EXPECT_EQ(spins(*pane), c.spins);
        EXPECT_EQ(pane->layout()->contentsMargins().bottom(), c.bottom);
        EXPECT_EQ(texts(*pane).front(), c.translation.pair ? "Английский → Русский" : "Перевод");
    }

    auto done = show(PopupDetail{
        PanelTranslation{UUID::random(), source, pair, PanelTranslation::Done{RichText::plainText(u"  Привет\n")}}});
    EXPECT_TRUE(texts(*done).contains("Привет")) << "trimmed";
    click(*done, "Заменить выделение");
    click(*done, "Открыть в Google Переводчике");
    // The way to the web translator says where it leads, not only by its globe.
    const auto* browser = done->findChild<PaneIconButton*>("translationInBrowser");
    // The pointer is used right below, so a missing button has to end the test here.
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->text(), "В браузере");
    EXPECT_EQ(browser->toolTip(), "Открыть в Google Переводчике");
    EXPECT_GT(browser->sizeHint().width(), browser->fontMetrics().horizontalAdvance(browser->text()) + 13);
    auto download =
        show(PopupDetail{PanelTranslation{UUID::random(), source, pair, PanelTranslation::NeedsDownload{}}});
    click(*download, "Загрузить языки…");
    // The first two calls come from the finished translation and the third from the download pane;
    // "en" is the source language of the pair.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"applyTranslation", "browser", "download en"}));
}

TEST_F(PanesTest, ATranslationShowsSixteenLinesAndOnlyTheTextOfItsRuns) {
    std::u16string lines;
    for (int i = 0; i < 20; ++i) lines += u"строка\n";
    RichTextLabel label(16, 3);
    label.setRuns(RichTextLabel::richRuns(RichText::plainText(lines), 16));
    const int all = label.heightForWidth(300);
    label.setMaximumLines(16);
    // Twenty lines take the height all, so sixteen should take 0.8 of it, give or take one line.
    // If all were 400, the expected height would be 320 and anything from 300 to 340 would pass.
    EXPECT_NEAR(label.heightForWidth(300), all * 16.0 / 20, all / 20.0);

    // The runs cover characters 0 to 3 and 9 to 11. The word "два" and the spaces around it,
    // characters 4 to 8, belong to no run and must vanish from the label.
    RichText gap{u"один два три", {{{0, 4}, 0}, {{9, 3}, 1}}, {RichText::Style::plain, {.isBold = true}}};
    label.setRuns(RichTextLabel::richRuns(gap, 16));
    EXPECT_EQ(label.plainText(), "одинтри");
}

// MARK: spelling and typography

TEST_F(PanesTest, SpellingShowsItsMarkedWordsAndACheckThatFoundNothing) {
    const UUID id = UUID::random();
    auto clean = show(PopupDetail{PanelSpelling{id, PanelSpelling::Done{correction(u"всё верно", {})}}});
    EXPECT_EQ(texts(*clean), (QStringList{"Яндекс Спеллер", "Ошибок не найдено"}));
    EXPECT_TRUE(buttons(*clean).isEmpty());
    EXPECT_EQ(clean->layout()->contentsMargins().bottom(), 10);
    // No issues in a check marked incomplete must not read as a text without mistakes, so the
    // message differs from the one above.
    auto unchecked = show(PopupDetail{PanelSpelling{id, PanelSpelling::Done{correction(u"текст", {}, true)}}});
    EXPECT_EQ(texts(*unchecked), (QStringList{"Яндекс Спеллер", "Спеллер не смог проверить текст"}));

    // Ranges are a start and a length: {11, 6} covers characters 11 to 16, the last word. The
    // first issue shows its suggestion, while the second has none and keeps the written word, so
    // the pane reads "привет мир зафтра".
    const auto marked =
        correction(u"превет мир зафтра", {{{0, 6}, u"превет", {u"привет"}}, {{11, 6}, u"зафтра", {}}}, true);
    auto pane = show(PopupDetail{PanelSpelling{id, PanelSpelling::Done{marked}}}, false);
    EXPECT_EQ(texts(*pane), (QStringList{"Яндекс Спеллер · 2 ошибки", "привет мир зафтра",
                                         "Ошибок слишком много — проверена только часть текста.",
                                         "Нажмите на слово, чтобы выбрать другой вариант"}));
    EXPECT_EQ(buttons(*pane), QStringList{"Скопировать"});
    clickText(*pane, 2);   // the corrected word
    clickText(*pane, 13);  // no suggestion: not clickable
    // In a read-only pane the button says "Скопировать", but it calls the same applyCorrection
    // handler as "Заменить выделение" does in an editable one.
    click(*pane, "Скопировать");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"cycle 0", "apply"}));

    // No issue has a suggestion: no hint.
    auto bare =
        show(PopupDetail{PanelSpelling{id, PanelSpelling::Done{correction(u"зафтра", {{{0, 6}, u"зафтра", {}}})}}});
    EXPECT_FALSE(texts(*bare).contains("Нажмите на слово, чтобы выбрать другой вариант"));
    EXPECT_EQ(buttons(*bare), QStringList{"Заменить выделение"});

    auto checking = show(PopupDetail{PanelSpelling{id, PanelSpelling::Checking{}}});
    EXPECT_TRUE(spins(*checking));
    EXPECT_EQ(texts(*checking), (QStringList{"Яндекс Спеллер", "Проверяю…"}));
}

TEST_F(PanesTest, TypographyMarksItsChangesAndItsLinksOpenOnlyAsLinks) {
    const UUID id = UUID::random();
    auto working = show(PopupDetail{PanelTypography{id, PanelTypography::Working{}}});
    EXPECT_TRUE(spins(*working));
    EXPECT_TRUE(buttons(*working).isEmpty());
    EXPECT_EQ(texts(*working), (QStringList{"Типограф", "Расставляю кавычки и тире…"}));

    auto clean = show(PopupDetail{PanelTypography{id, PanelTypography::Done{correction(u"Всё хорошо.", {})}}});
    EXPECT_EQ(texts(*clean), (QStringList{"Типограф", "Править нечего"}));
    EXPECT_EQ(clean->layout()->contentsMargins().bottom(), 10);

    // A linked word of the selection's own formatting, then a change.
    auto changed = correction(u"сайт и \"кавычки\"", {{{7, 9}, u"\"кавычки\"", {u"«кавычки»"}}});
    // The new style must land at index 1, after the plain one, because the first run refers to it
    // by that number. The two runs cover 4 and 12 characters, the whole text of 16, since a label
    // shows only what lies in its runs.
    changed.source.styles.push_back({.link = "https://example.org"});
    changed.source.runs = {{{0, 4}, 1}, {{4, 12}, 0}};
    auto pane = show(PopupDetail{PanelTypography{id, PanelTypography::Done{changed}}});
    EXPECT_EQ(texts(*pane).front(), "Типограф · 1 правка");
    EXPECT_FALSE(spins(*pane));
    // Character 9 lies in the quoted word, which spans 7 to 15 and keeps its length of 9 after the
    // change, so the click cycles issue 0. Character 1 lies in "сайт" and opens the link.
    clickText(*pane, 9);
    clickText(*pane, 1);
    click(*pane, "Заменить выделение");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"cycle 0", "link https://example.org", "apply"}));
    EXPECT_TRUE(texts(*pane).contains("Нажмите на правку, чтобы вернуть как было"));

    auto readOnly = show(PopupDetail{PanelTypography{id, PanelTypography::Done{changed}}}, false);
    EXPECT_EQ(buttons(*readOnly), QStringList{"Скопировать"});
}

TEST_F(PanesTest, OnlyCorrectionLinksWithAnIndexNameAnIssue) {
    std::vector<int> issues;
    std::vector<std::string> links;
    // The correction holds no issues, so the 12 expected below shows that the number in a link is
    // forwarded as written, without being compared with the list.
    CorrectionTextView view(
        correction(u"слово", {}), CorrectionText::Mode::spelling, [&](int issue) { issues.push_back(issue); },
        [&](const std::string& url) { links.push_back(url); });
    // A correction link with letters or nothing after the scheme must reach neither callback; in
    // particular it must not be opened as an ordinary link. Calling onLink directly stands in for
    // a click.
    for (const char* url :
         {"tekstush-correction://abc", "tekstush-correction://", "tekstush-correction://12", "https://example.org"})
        view.label()->onLink(url);
    EXPECT_EQ(issues, std::vector<int>{12});
    EXPECT_EQ(links, std::vector<std::string>{"https://example.org"});
}

// MARK: definitions

TEST_F(PanesTest, DefinitionsShowTheArticleWithNumbersOnlyForSeveralSenses) {
    const auto pane = [&](PanelDefinition::Phase phase) {
        return show(PopupDetail{PanelDefinition{UUID::random(), u"кот", std::move(phase)}});
    };
    auto looking = pane(PanelDefinition::LookingUp{});
    EXPECT_TRUE(spins(*looking));
    EXPECT_EQ(texts(*looking), (QStringList{"Словарь", "Ищу в словаре…"}));
    EXPECT_TRUE(shown<PaneIconButton>(*looking).empty()) << "no dictionary application to open";

    auto missing = pane(PanelDefinition::NotFound{});
    EXPECT_FALSE(spins(*missing));
    EXPECT_EQ(texts(*missing), (QStringList{"Словарь", "В словарях системы нет статьи для «кот»."}));

    auto one = pane(PanelDefinition::Found{{u"кот", u"", {u"домашнее животное"}, {}}});
    EXPECT_FALSE(spins(*one));
    EXPECT_EQ(texts(*one), (QStringList{"Словарь", "кот", "домашнее животное"}));

    // With several senses, each number is a label of its own and so a separate entry in the list;
    // the single sense above has none. The part of speech follows the word after two spaces, and
    // an empty one adds nothing.
    auto three =
        pane(PanelDefinition::Found{{u"run", u"verb", {u"move fast", u"flow", u"manage"}, {{u"Синонимы", u"dash"}}}});
    EXPECT_EQ(texts(*three),
              (QStringList{"Словарь", "run  verb", "1.", "move fast", "2.", "flow", "3.", "manage", "Синонимы: dash"}));

    auto bare = pane(PanelDefinition::Found{{u"кот", u"", {}, {}}});
    EXPECT_EQ(texts(*bare), (QStringList{"Словарь", "кот"}));

    // A long article takes 300 points and scrolls; a short one its own height.
    std::vector<std::u16string> senses(60, u"a sense long enough to take a line of its own in the pane");
    auto longArticle = pane(PanelDefinition::Found{{u"word", u"", senses, {}}});
    ASSERT_EQ(shown<CappedScrollView>(*longArticle).size(), 1u);
    auto* scroll = shown<CappedScrollView>(*longArticle).front();
    // The argument is a width and the result a height; both are 300 here, but only the result is
    // the cap.
    EXPECT_EQ(scroll->heightForWidth(300), 300);
    EXPECT_TRUE(scroll->scrolls());
    EXPECT_LT(shown<CappedScrollView>(*one).front()->heightForWidth(300), 100);
}

// MARK: commands

TEST_F(PanesTest, CommandsShowTheirOutputAndTheButtonsThatUseIt) {
    const auto pane = [&](PanelCommand::Phase phase, bool editable = true) {
        return show(PopupDetail{PanelCommand{UUID::random(), UUID::random(), u"Счёт", Date{}, std::move(phase)}},
                    editable);
    };
    auto running = pane(PanelCommand::Running{});
    EXPECT_TRUE(spins(*running));
    EXPECT_TRUE(buttons(*running).isEmpty());
    // elapsed takes both moments as arguments, so no test has to wait. At 0.9 seconds it gives an
    // empty text; 75 seconds split into 1 minute and 15 seconds.
    EXPECT_EQ(CommandDetailView::elapsed(Date{}, Date{}.adding(0.9)), "");
    EXPECT_EQ(CommandDetailView::elapsed(Date{}, Date{}.adding(75)), "1 мин 15 с");

    auto silent = pane(PanelCommand::Done{CommandOutput(u"")});
    EXPECT_EQ(texts(*silent), (QStringList{"Счёт", "Команда ничего не вывела."}));
    EXPECT_TRUE(buttons(*silent).isEmpty());
    EXPECT_EQ(silent->layout()->contentsMargins().bottom(), 10);

    auto failed = pane(PanelCommand::Failed{u"Код завершения 3"});
    EXPECT_EQ(texts(*failed), (QStringList{"Счёт", "Код завершения 3"}));
    // The warning icon is looked up by its object name, which is the name of its symbol.
    EXPECT_TRUE(failed->findChild<QWidget*>("exclamationmark.triangle"));
    EXPECT_TRUE(buttons(*failed).isEmpty());

    auto code = pane(PanelCommand::Done{CommandOutput(u"int main() {\n    return 0;\n}\n")});
    auto* output = code->findChild<RichTextLabel*>("output");
    ASSERT_TRUE(output);
    // Reads the format of the first fragment in the first block, which is where the label's font
    // choice for command output can be seen.
    EXPECT_EQ(output->document().begin().begin().fragment().charFormat().font().styleHint(), QFont::Monospace);
    EXPECT_EQ(buttons(*code), (QStringList{"Скопировать", "Заменить выделение"}));
    click(*code, "Скопировать");
    click(*code, "Заменить выделение");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"use copy", "use replace"}));

    // The 12'000 characters exceed the 10'000 that the label shows, so the pane must add the note
    // that copying and replacing still use the whole output.
    auto longRun = pane(PanelCommand::Done{CommandOutput(std::u16string(12'000, u'ж'))}, false);
    EXPECT_EQ(buttons(*longRun), QStringList{"Скопировать"});
    EXPECT_TRUE(texts(*longRun).contains("Показано начало вывода — скопируется и вставится он целиком."));
    EXPECT_EQ(longRun->findChild<RichTextLabel*>("output")->plainText().size(), 10'000);
    EXPECT_EQ(shown<CappedScrollView>(*longRun).front()->heightForWidth(300), 300);
}

// MARK: the panel

TEST_F(PanesTest, ThePanelDrawsEveryPaneAtItsOwnHeight) {
    const std::vector<PopupDetail> details{
        PopupDetail{std::vector<TransformOption>{{PasteTransform::uppercase, u"А"}}},
        PopupDetail{
            PanelTranslation{UUID::random(), RichText::plainText(u"a"), std::nullopt, PanelTranslation::Checking{}}},
        PopupDetail{PanelSpelling{UUID::random(), PanelSpelling::Checking{}}},
        PopupDetail{PanelTypography{UUID::random(), PanelTypography::Working{}}},
        PopupDetail{PanelDefinition{UUID::random(), u"кот", PanelDefinition::NotFound{}}},
        PopupDetail{PanelCommand{UUID::random(), UUID::random(), u"Счёт", Date{}, PanelCommand::Failed{u"нет"}}},
        PopupDetail{PanelMenu{u"1 слово", std::nullopt, {}}},
    };
    // One view serves all the details, so each step also replaces the pane of the step before with
    // one of another kind.
    PopupView view;
    PopupState state;
    state.items = PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"слово", true}, {});
    view.setState(state);
    // The height without a pane is the baseline: every pane below must add more than 20 to it.
    const double rowOnly = view.sizeHint().height();
    for (const auto& detail : details) {
        SCOPED_TRACE(detail.action().rawValue());
        state.detail = detail;
        view.setState(state);
        // The size hint grows with the pane, so the view is resized only after the new state is
        // set.
        view.resize(view.sizeHint());
        ASSERT_TRUE(view.paneView());
        EXPECT_GT(view.sizeHint().height(), rowOnly + 20);
        // The view is never shown, so isVisible would be false for its children; isVisibleTo asks
        // whether the pane would appear once the view does.
        EXPECT_TRUE(view.paneView()->isVisibleTo(&view));
    }
    state.detail.reset();
    view.setState(state);
    EXPECT_FALSE(view.paneView());
}

}  // namespace
}  // namespace tekstush
