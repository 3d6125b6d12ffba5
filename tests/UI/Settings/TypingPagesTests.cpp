/*
 * Opens the typing tab and its subpages for layout switching, autocorrection and canned texts, and
 * checks that rows, switches and stored settings agree. The fixture holds the fake keyboard, the
 * fake input source notifications and the status of the language model; open() passes them to the
 * page context when it first builds the window and later only navigates. What a test sets before
 * the first open() is the page's starting state; later changes arrive through observed values or a
 * posted notification. Widgets are looked up by name on the current page, and a null result is how
 * several tests see that a row has gone.
 */
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsWindowFixture.h"

#include "Core/Foundation/Observation.h"
#include "Platform/Fake/FakeInputSourceNotifications.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::SettingsWindowFixture;
using tekstush::testing::widgetsOf;
using ::testing::Contains;
using ::testing::ElementsAre;

// Types any text as key presses, as an input method would deliver it.
void type(QWidget* widget, const QString& text) {
    // One event for each UTF-16 unit, which is a whole letter for the Cyrillic used here. The key
    // code says nothing, so the field has to take the letter from the event's text. Events go to
    // the widget directly, whether or not it has the focus.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

struct TypingPages : ::testing::Test {
    std::shared_ptr<FakeKeyboardLayout> keyboard = std::make_shared<FakeKeyboardLayout>();
    std::shared_ptr<FakeInputSourceNotifications> inputSources = std::make_shared<FakeInputSourceNotifications>();
    // Read by the page through the function set in open(), so a set() here reaches a page that is
    // already shown.
    Observed<LanguageModelStatus> model{LanguageModelStatus::missing};
    // Declared last and so destroyed first: the window's functions refer to this fixture and its
    // status, which must outlive them. It is empty until open(), which lets a test prepare the
    // fakes.
    std::unique_ptr<SettingsWindowFixture> f;

    void open(SettingsLocation location) {
        // The window is built once; a second call keeps it, with its settings and state, and only
        // moves to another location.
        if (!f)
            f = std::make_unique<SettingsWindowFixture>([this](SettingsPageContext& context) {
                context.keyboardLayout = keyboard;
                context.inputSources = inputSources;
                context.languageModelStatus = [this] { return model.get(); };
            });
        f->show(location);
    }
    // Asked for at each use, because a click on a navigation row can put another page in its
    // place.
    QWidget* page() const { return f->window->page(); }
    template <class T = QWidget>
    T* named(const char* name) const {
        return page()->findChild<T*>(name);
    }
    // Null both when the name is missing and when the widget is not a switch.
    SettingsSwitch* toggle(const char* name) const { return dynamic_cast<SettingsSwitch*>(named(name)); }
    QStringList texts() const {
        QStringList found;
        for (auto* label : page()->findChildren<QLabel*>())
            if (label->isVisibleTo(page())) found << label->text();
        return found;
    }
    void addSource(const char* id, const char* name, const char* language) {
        keyboard->addSource(
            {id, name, {language}, KeyboardSource::Kind::keyboardLayout},
            std::string_view(language) == "ru" ? FakeKeyboardLayout::russianTable() : FakeKeyboardLayout::usTable());
    }
};

TEST_F(TypingPages, TheTypingTabShowsEachFeatureAndOpensItsPage) {
    open({SettingsTab::layout, std::nullopt});
    QStringList values;
    const auto rows = widgetsOf<SettingsNavigationRow>(page());
    for (auto* row : rows) values << row->accessibleDescription();
    // The order is that of the rows on the tab. The third is auto pairs, as its change from
    // "Выкл." to "Вкл." below shows, and the last counts the canned texts.
    EXPECT_EQ(values, (QStringList{"Вкл.", "Выкл.", "Выкл.", "Выкл.", "Нет"}));
    EXPECT_FALSE(toggle("languageModelEnabled")->isVisibleTo(page()));
    EXPECT_TRUE(texts().contains("Нейросеть не скачана"));

    f->settings->cannedTexts.set({CannedText{UUID::random(), u"a"}, CannedText{UUID::random(), u"b"}});
    f->settings->autoPairsEnabled.set(true);
    f->settle();
    values.clear();
    // Looked up again after the change, so the check does not lean on row pointers taken before
    // it.
    for (auto* row : widgetsOf<SettingsNavigationRow>(page())) values << row->accessibleDescription();
    EXPECT_EQ(values, (QStringList{"Вкл.", "Выкл.", "Вкл.", "Выкл.", "2 заготовки"}));

    // Index 2 is the auto pairs row; its switch can be found only once its own page is open.
    widgetsOf<SettingsNavigationRow>(page())[2]->click();
    f->settle();
    EXPECT_TRUE(toggle("autoPairsEnabled"));
}

TEST_F(TypingPages, TheModelSwitchShowsOnlyOnceTheModelIsInstalled) {
    model.set(LanguageModelStatus::installed);
    open({SettingsTab::layout, std::nullopt});
    ASSERT_TRUE(toggle("languageModelEnabled")->isVisibleTo(page()));
    // Read rather than assumed, so the test holds for either default.
    const bool before = f->settings->languageModelEnabled.peek();
    toggle("languageModelEnabled")->click();
    f->settle();
    EXPECT_EQ(f->settings->languageModelEnabled.peek(), !before);
    EXPECT_TRUE(toggle("languageModelEnabled")->isVisibleTo(page()));
    // Turning the model off or on only changes the setting: it stays installed, and so the switch
    // stays in view.
    EXPECT_EQ(model.peek(), LanguageModelStatus::installed);
}

TEST_F(TypingPages, TheModelSwitchComesAndGoesWithTheModelWhileTheTabIsShown) {
    using S = LanguageModelStatus;
    open({SettingsTab::layout, std::nullopt});
    // Set to off and checked after each status: an installed model must not switch itself on.
    f->settings->languageModelEnabled.set(false);
    // The model becomes installed twice and is lost twice, once to missing and once to
    // unavailable, so the switch has to come and go on the same open page.
    for (const S status :
         {S::downloading, S::installing, S::installed, S::missing, S::failed, S::installed, S::unavailable}) {
        model.set(status);
        f->settle();
        // Adds the number of the status to a failure, as all passes of the loop share the same
        // checks.
        SCOPED_TRACE(static_cast<int>(status));
        EXPECT_EQ(toggle("languageModelEnabled")->isVisibleTo(page()), status == S::installed);
        EXPECT_FALSE(toggle("languageModelEnabled")->isChecked());
        // Only the switch depends on the installed model; the row around it stays for every
        // status.
        EXPECT_TRUE(named("languageModelRow")->isVisibleTo(page()));
    }
    EXPECT_FALSE(f->settings->languageModelEnabled.peek());
}

TEST_F(TypingPages, TheLayoutsRowFollowsTheEnabledLayoutsWhileShown) {
    addSource("us", "English (US)", "en");
    open({SettingsTab::layout, SettingsSubpage::layoutSwitch});
    // A function rather than a pointer, so each check reads the pill that is on the page then.
    auto pill = [this] { return widgetsOf<StatusPill>(named("layoutsRow")).front(); };
    EXPECT_EQ(pill()->text(), "Нет пары");
    addSource("ru", "Russian", "ru");
    // The page learns of the second layout from this notification. With both English and Russian
    // enabled a pair is found, and the subtitle names the two.
    inputSources->post(InputSourceNotification::enabledKeyboardInputSourcesChanged);
    f->settle();
    EXPECT_EQ(pill()->text(), "Найдены");
    EXPECT_EQ(named<SettingsRow>("layoutsRow")->subtitle()->text(), "English (US) ↔ Russian");
}

// The row goes through its reasons in order: without trust it asks for the permission, with trust
// but no keyboard events it offers a relaunch, and with layout switching turned off it is removed.
TEST_F(TypingPages, TheWarningRowAsksForThePermissionThenForARelaunch) {
    open({SettingsTab::layout, SettingsSubpage::layoutSwitch});
    auto row = [this] { return named<SettingsRow>("layoutStatusRow"); };
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->title()->text(), "Нужно разрешение «Специальные возможности»");
    f->state->isAccessibilityTrusted.set(true);
    f->settle();
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->title()->text(), "Я не слышу клавиатуру");
    // The button is the row's accessory; the fixture notes the request in calls instead of
    // restarting anything.
    dynamic_cast<QPushButton*>(row()->accessory())->click();
    EXPECT_THAT(f->calls, Contains("relaunch"));
    toggle("layoutSwitchEnabled")->click();
    f->settle();
    EXPECT_FALSE(row());
}

TEST_F(TypingPages, TheWordEditorAddsNormalisedWordsAndRemovesTheSelection) {
    open({SettingsTab::layout, SettingsSubpage::layoutSwitch});
    auto* field = named<QLineEdit>("newWord");
    auto* add = named<QPushButton>("addWord");
    auto* list = named<QListWidget>("wordList");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(list->isVisibleTo(page()));
    // Spaces and the line break are cut off and the capitals lowered, so "cfg" is stored. The
    // button judges the text at once, without settle().
    field->setText(QStringLiteral("  CFG\n"));
    EXPECT_TRUE(add->isEnabled());
    // Return adds the word just as the button would, and clears the field only when the word was
    // taken.
    QTest::keyClick(field, Qt::Key_Return);
    f->settle();
    EXPECT_THAT(f->settings->layoutSwitchIgnoredWords.peek(), ElementsAre(u"cfg"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(list->isVisibleTo(page()));
    EXPECT_EQ(list->height(), 36);
    EXPECT_EQ(named<QLabel>("wordCount")->text(), "1 слово");
    // The same word again in capitals: refused, and the field keeps it.
    field->setText(QStringLiteral("Cfg"));
    // "Cfg" becomes "cfg", which is already in the list, so the button is off and Return does
    // nothing either.
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    f->settle();
    EXPECT_EQ(field->text(), "Cfg");
    EXPECT_EQ(f->settings->layoutSwitchIgnoredWords.peek().size(), 1u);

    // Replaces the list from outside the editor, which has to follow: it is 36 pixels high for one
    // word and 160 for these six.
    f->settings->layoutSwitchIgnoredWords.set({u"a", u"b", u"c", u"d", u"e", u"f"});
    f->settle();
    EXPECT_EQ(list->height(), 160);
    auto* remove = named<QToolButton>("removeWords");
    EXPECT_FALSE(remove->isEnabled());
    // Rows 1 and 3 are "b" and "d", apart from each other on purpose: removing by position one
    // after another would take a wrong word if the indexes shifted, and "a", "c", "e", "f" must
    // remain.
    list->item(1)->setSelected(true);
    list->item(3)->setSelected(true);
    EXPECT_TRUE(remove->isEnabled());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    f->settle();
    EXPECT_THAT(f->settings->layoutSwitchIgnoredWords.peek(), ElementsAre(u"a", u"c", u"e", u"f"));
    // The selection went with the removed words, so there is nothing left to remove.
    EXPECT_FALSE(remove->isEnabled());
    // Removing everything leaves the list empty, and both the list and its bar are hidden again.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(true);
    remove->click();
    f->settle();
    EXPECT_TRUE(f->settings->layoutSwitchIgnoredWords.peek().empty());
    EXPECT_FALSE(list->isVisibleTo(page()));
    EXPECT_FALSE(named("wordBar")->isVisibleTo(page()));
}

TEST_F(TypingPages, AutocorrectRulesFollowTheMainSwitchAndTheModel) {
    open({SettingsTab::layout, SettingsSubpage::autocorrect});
    ASSERT_FALSE(f->settings->autocorrectEnabled.peek());
    // isEnabledTo asks about the switch and its parents up to the page, so a rule also counts as
    // off when the group around it is disabled.
    for (const char* name : {"autocorrectFixesSpelling", "autocorrectSplitsWords", "autocorrectFixesDoubleCapitals",
                             "autocorrectFixesOrdinals", "autocorrectAddsCommas"})
        EXPECT_FALSE(toggle(name)->isEnabledTo(page())) << name;
    // The word field does not depend on the main switch: words can be prepared while
    // autocorrection is off.
    EXPECT_TRUE(named<QLineEdit>("newWord")->isEnabledTo(page()));
    EXPECT_FALSE(named("languageModelRow")->isVisibleTo(page()));

    // The model is wanted but still missing. The main switch then frees the simple rules, while
    // commas stay off and the model's row appears.
    f->settings->languageModelEnabled.set(true);
    toggle("autocorrectEnabled")->click();
    f->settle();
    EXPECT_TRUE(toggle("autocorrectFixesDoubleCapitals")->isEnabledTo(page()));
    EXPECT_TRUE(named("languageModelRow")->isVisibleTo(page()));
    EXPECT_FALSE(toggle("autocorrectAddsCommas")->isEnabledTo(page()));
    // The switch sits directly in its row, and the row's subtitle gives the reason why the rule
    // cannot be used.
    const auto* commas = dynamic_cast<SettingsRow*>(toggle("autocorrectAddsCommas")->parentWidget());
    EXPECT_EQ(commas->subtitle()->text(), "Нужна нейросеть — она скачивается отдельно: «Набор» → «Нейросеть»");

    // Splitting words builds on the spelling rule and goes off with it; common mistakes are a rule
    // of their own.
    f->settings->autocorrectFixesSpelling.set(false);
    f->settle();
    EXPECT_FALSE(toggle("autocorrectSplitsWords")->isEnabledTo(page()));
    EXPECT_TRUE(toggle("autocorrectFixesCommonMistakes")->isEnabledTo(page()));
}

TEST_F(TypingPages, WithTheModelReadyTheContextRulesShowTheirExamples) {
    model.set(LanguageModelStatus::installed);
    open({SettingsTab::layout, SettingsSubpage::autocorrect});
    f->settings->autocorrectEnabled.set(true);
    f->settings->languageModelEnabled.set(true);
    f->settle();
    // Nothing is left to set up, so the row about the model is not needed on this page.
    EXPECT_FALSE(named("languageModelRow")->isVisibleTo(page()));
    EXPECT_TRUE(toggle("autocorrectAddsCommas")->isEnabledTo(page()));
    // The rule is off again, but for another reason than with a missing model, and the subtitle
    // says so: switched off, not to be downloaded.
    f->settings->languageModelEnabled.set(false);
    f->settle();
    const auto* commas = dynamic_cast<SettingsRow*>(toggle("autocorrectAddsCommas")->parentWidget());
    EXPECT_EQ(commas->subtitle()->text(), "Нейросеть выключена: «Набор» → «Нейросеть»");
    EXPECT_FALSE(toggle("autocorrectAddsCommas")->isEnabledTo(page()));
}

TEST_F(TypingPages, SnippetRowsEditTheStoredListAtOnce) {
    f = nullptr;
    open({SettingsTab::layout, SettingsSubpage::cannedTexts});
    f->settings->cannedTexts.set({});
    f->settle();
    EXPECT_EQ(named<QLabel>("cannedTextCount")->text(), "Заготовок пока нет");
    named<QPushButton>("addCannedText")->click();
    f->settle();
    ASSERT_EQ(f->settings->cannedTexts.peek().size(), 1u);
    // The row and its fields are kept in pointers for most of the test. That works only because
    // editing a text changes the row in place.
    auto* row = named("cannedTextRow");
    ASSERT_TRUE(row);
    auto* abbreviation = row->findChild<QLineEdit*>("abbreviation");
    auto* text = row->findChild<QPlainTextEdit*>("text");
    auto* suggests = row->findChild<QCheckBox*>("suggests");
    // The empty field shows its whole example, not half of a line it has no room for.
    auto* growing = dynamic_cast<GrowingTextEdit*>(text);
    ASSERT_TRUE(growing);
    // Counts the lines of the example by its line breaks: the empty field must be at least as
    // tall.
    EXPECT_LE(text->placeholderText().split(QLatin1Char('\n')).size(), growing->visibleLines());
    // A long text of one line grows the field as it wraps, up to six lines, not just shows its last line.
    text->setPlainText(QString(120, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("слово ")));
    EXPECT_EQ(growing->visibleLines(), 6);
    EXPECT_GE(text->height(), 6 * text->fontMetrics().lineSpacing());
    text->setPlainText(QStringLiteral("строка"));
    EXPECT_LT(growing->visibleLines(), 6);
    // Leaves an empty field, so that the typed text below is the whole value and not added to
    // "строка".
    text->clear();
    f->settle();
    // Typed letter by letter, since each one changes the stored list and could make the page
    // rebuild the row under the cursor.
    type(abbreviation, QStringLiteral("тлф"));
    type(text, QStringLiteral("телефон"));
    f->settle();
    EXPECT_EQ(f->settings->cannedTexts.peek()[0].abbreviation, u"тлф");
    EXPECT_EQ(f->settings->cannedTexts.peek()[0].text, u"телефон");
    // The same row and field go on: typing did not rebuild the list.
    EXPECT_EQ(named("cannedTextRow"), row);
    EXPECT_EQ(named<QLabel>("cannedTextCount")->text(), "1 заготовка");
    // Autocorrection is off by default: the abbreviation would be ignored.
    ASSERT_TRUE(named("autocorrectWarning"));
    // The warning holds the button that cures it: autocorrection is turned on and the warning is
    // gone after settle().
    named("autocorrectWarning")->findChild<QPushButton*>()->click();
    f->settle();
    EXPECT_TRUE(f->settings->autocorrectEnabled.peek());
    EXPECT_FALSE(named("autocorrectWarning"));

    suggests->click();
    f->settle();
    EXPECT_TRUE(f->settings->cannedTexts.peek()[0].suggests);
    EXPECT_TRUE(named("suggestionsWarning"));
    // The mark tells how the text will be put in: an arrow for plain text, and the clipboard
    // symbol once it holds a token.
    EXPECT_EQ(row->findChild<QLabel*>("expansionMark")->property("symbol").toString(), "arrow.right");

    // A token from the menu goes to the end of the text; a template cannot be suggested, but keeps its flag.
    auto* menu = row->findChild<QToolButton*>("tokenMenu")->menu();
    // The first entry inserts {date}, which turns the plain text into a template.
    menu->actions().front()->trigger();
    f->settle();
    EXPECT_EQ(f->settings->cannedTexts.peek()[0].text, u"телефон{date}");
    EXPECT_EQ(text->toPlainText(), "телефон{date}");
    EXPECT_EQ(row->findChild<QLabel*>("expansionMark")->property("symbol").toString(), "doc.on.clipboard");
    // The box and the stored flag part here: the box is cleared and disabled while suggests stays
    // true. Writing the box back to the settings would lose the user's choice.
    EXPECT_FALSE(suggests->isChecked());
    EXPECT_FALSE(suggests->isEnabled());
    EXPECT_TRUE(f->settings->cannedTexts.peek()[0].suggests);
    EXPECT_FALSE(named("suggestionsWarning"));

    // The row and the fields found in it must not be used after this, so the last check looks the
    // row up by name.
    row->findChild<QToolButton*>("removeCannedText")->click();
    f->settle();
    EXPECT_TRUE(f->settings->cannedTexts.peek().empty());
    EXPECT_FALSE(named("cannedTextRow"));
}

}  // namespace
}  // namespace tekstush
