/*
 * Checks the suggestions subpage against the three sources it draws on: the settings, the store of
 * learned vocabulary and the status of the language model. The fixture hands these to the page
 * through its context, and the tests then change either side, clicking on the page or setting a
 * value behind it, and check that the other follows once things settle. Widgets are found by
 * object name on the page now shown. Reads with peek look at a stored value directly, so they tell
 * whether a click was saved and not just drawn.
 */
#include "UI/Settings/SettingsWindowFixture.h"

#include "Core/Foundation/Observation.h"
#include "Core/LanguageModel/Store/StoreFixture.h"
#include "Core/SettingsUI/LearnedVocabularyFixture.h"
#include "Core/Suggestions/Control/VocabularyStore.h"
#include "Core/Suggestions/SuggestionSettings.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::SettingsWindowFixture;
using tekstush::testing::widgetsOf;

const SettingsLocation suggestions{SettingsTab::layout, SettingsSubpage::suggestions};

// Made before the window, which takes the store.
struct Vocabulary {
    // Given to the store as its file queue, so the test holds the queue on which file work is
    // placed.
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>();
    std::shared_ptr<VocabularyStore> store;
};

// The order of the bases matters. Bases are built left to right, so files and store already exist
// when the window fixture's constructor gets the function that fills them in. The other way round,
// the store would be assigned before its own construction and then reset to null. Destruction runs
// in reverse, so the window fixture goes before the store.
struct SuggestionsTab : Vocabulary, SettingsWindowFixture {
    // A member is built after both bases, so the status function below must not be called while
    // they are being constructed; it is there for the page, which is made on a later show.
    Observed<LanguageModelStatus> model{LanguageModelStatus::missing};

    explicit SuggestionsTab(std::shared_ptr<LanguageModelStore> languageModel = nullptr)
        : SettingsWindowFixture([this, languageModel](SettingsPageContext& context) {
              // The store is made here and not in Vocabulary because it needs the main queue,
              // which comes with the context.
              store = VocabularyStore::create(
                  {.loadSynchronously = true, .mainQueue = context.mainQueue, .fileQueue = files});
              context.vocabulary = store;
              context.languageModel = languageModel;
              context.languageModelStatus = [this] { return model.get(); };
          }) {
        settle();
    }
    // Gives null when the current page has no such widget or it is of another type. QWidget is
    // enough where only the enabled or visible state is asked.
    template <class T = QWidget>
    T* named(const QString& name) const {
        return window->page()->findChild<T*>(name);
    }
    // Learned words and phrases, as if read from the file.
    void learned(int words, const std::vector<std::pair<std::string, int>>& phrases) {
        // The vocabulary is replaced directly, with no file involved, and settling lets the page
        // catch up before the test reads it.
        store->vocabulary.set(testing::learnedVocabulary(words, phrases));
        settle();
    }
    QString summary() const { return named<SettingsRow>("learnedSummary")->subtitle()->text(); }
    int phraseRows() const {
        // Only direct children of the list are counted, so a widget of that name nested deeper
        // would not add to the rows.
        return int(named("learnedPhrases")->findChildren<QWidget*>("learnedPhrase", Qt::FindDirectChildrenOnly).size());
    }
};

TEST(SuggestionsPageView, TheMainSwitchEnablesTheSectionsAndTheWarningFollowsTrust) {
    SuggestionsTab f;
    f.show(suggestions);
    EXPECT_FALSE(f.named<SettingsSwitch>("suggestionsEnabled")->isChecked());
    EXPECT_FALSE(f.named<SettingsSwitch>("suggestionsNextWord")->isEnabled());
    EXPECT_FALSE(f.named("learned")->isEnabled());
    EXPECT_FALSE(f.named("suggestionsBlockedWords")->isEnabled());
    // Snippets do not hang on the main switch, so their row stays open while the other sections
    // are off.
    EXPECT_TRUE(f.named("cannedTextsNavigation")->isEnabled());
    // Visibility is asked relative to the page, so the answer does not depend on whether the
    // page's own ancestors are showing.
    EXPECT_FALSE(f.named("suggestionsStatus")->isVisibleTo(f.window->page()));

    f.named<SettingsSwitch>("suggestionsEnabled")->click();
    f.settle();
    EXPECT_TRUE(f.settings->suggestionsEnabled.peek());
    EXPECT_TRUE(f.named<SettingsSwitch>("suggestionsNextWord")->isEnabled());
    EXPECT_TRUE(f.named("learned")->isEnabled());
    EXPECT_TRUE(f.named("suggestionsBlockedWords")->isEnabled());
    // Trust was never granted in this test, so turning the suggestions on brings up the warning,
    // whose button leads to the general tab.
    EXPECT_TRUE(f.named("suggestionsStatus")->isVisibleTo(f.window->page()));
    f.named<QPushButton>("suggestionsPermissions")->click();
    f.settle();
    EXPECT_EQ(f.controller->navigator().location().peek(), (SettingsLocation{SettingsTab::general, std::nullopt}));
}

TEST(SuggestionsPageView, WordCompletionGovernsTheConfidenceAndVariantsRows) {
    SuggestionsTab f;
    f.settings->suggestionsEnabled.set(true);
    f.show(suggestions);
    auto* confidence = f.named<QComboBox>("suggestionsConfidence");
    EXPECT_EQ(confidence->currentText(), "Обычно");
    confidence->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test sends it to stand in for one.
    Q_EMIT confidence->activated(2);
    f.settle();
    EXPECT_EQ(f.settings->suggestionsConfidence.peek(), SuggestionConfidence::precise);
    // The combo box sits directly in its row; if another widget came between them the cast would
    // give null and the test would stop at the assertion.
    auto* row = dynamic_cast<SettingsRow*>(confidence->parentWidget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->subtitle()->text(), "Подсказок меньше, зато около половины из них верны");

    f.named<SettingsSwitch>("suggestionsCompleteWords")->click();
    f.settle();
    EXPECT_FALSE(confidence->isEnabled());
    EXPECT_FALSE(f.named<SettingsSwitch>("suggestionsShowsVariants")->isEnabled());
    EXPECT_TRUE(f.named<SettingsSwitch>("suggestionsNextWord")->isEnabled());
    // Disabling the row keeps the choice made in it, so it is still there when word completion
    // comes back.
    EXPECT_EQ(f.settings->suggestionsConfidence.peek(), SuggestionConfidence::precise);
}

TEST(SuggestionsPageView, LearnedItemsAreSummedUpListedAndForgotten) {
    SuggestionsTab f;
    f.settings->suggestionsEnabled.set(true);
    f.show(suggestions);
    EXPECT_EQ(f.summary(), "Пока ничего");
    EXPECT_FALSE(f.named<QPushButton>("forgetAll")->isEnabled());

    // Three phrases go in but two are listed: those with 5 and 3 count, the one with 2 does not.
    // The summary counts the same two, along with the two words.
    f.learned(2, {{"до скорой встречи", 5}, {"всего доброго", 3}, {"спасибо за помощь", 2}});
    EXPECT_EQ(f.summary(), "2 слова, 2 фразы");
    EXPECT_EQ(f.phraseRows(), 2);
    // This presses the first forget button in the list. One phrase goes, and the words stay as
    // they were.
    f.named("learnedPhrases")->findChild<QToolButton*>("forgetPhrase")->click();
    f.settle();
    EXPECT_EQ(f.phraseRows(), 1);
    EXPECT_EQ(f.summary(), "2 слова, 1 фраза");

    // Asked, then cancelled: nothing changes; confirmed: everything goes.
    f.named<QPushButton>("forgetAll")->click();
    // The buttons of the question are looked up only after settling, and the cancelled and the
    // confirmed round each ask anew.
    f.settle();
    f.named<QPushButton>("forgetCancel")->click();
    f.settle();
    EXPECT_EQ(f.summary(), "2 слова, 1 фраза");
    f.named<QPushButton>("forgetAll")->click();
    f.settle();
    f.named<QPushButton>("forgetConfirm")->click();
    f.settle();
    EXPECT_EQ(f.summary(), "Пока ничего");
    EXPECT_EQ(f.phraseRows(), 0);
    EXPECT_FALSE(f.named<QPushButton>("forgetAll")->isEnabled());

    // Learning off: the section is dimmed and what was learned stays.
    f.learned(1, {});
    f.named<SettingsSwitch>("suggestionsLearn")->click();
    f.settle();
    EXPECT_FALSE(f.named("learned")->isEnabled());
    // The store is read directly, since a dimmed section alone would not show whether the word was
    // kept.
    EXPECT_EQ(f.store->vocabulary.peek().wordCount(), 1u);
}

TEST(SuggestionsPageView, BlockedWordsAreAddedHereAndFollowTheSuggestionBar) {
    SuggestionsTab f;
    f.settings->suggestionsEnabled.set(true);
    f.show(suggestions);
    auto* words = f.named("suggestionsBlockedWords");
    auto* list = words->findChild<QListWidget*>("wordList");
    // An empty list is hidden, so the section shows just the field for a new word.
    EXPECT_FALSE(list->isVisibleTo(f.window->page()));

    words->findChild<QLineEdit*>("newWord")->setText(QStringLiteral("  Ёлка "));
    words->findChild<QPushButton*>("addWord")->click();
    f.settle();
    // The word is stored trimmed and in lower case, with its ё kept: "  Ёлка " becomes "ёлка".
    EXPECT_EQ(f.settings->suggestionsBlockedWords.peek(), std::vector<std::u16string>{u"ёлка"});
    // A word blocked from the suggestion's menu shows at once.
    setSuggestionBlocked(*f.settings, u"Привет", true);
    f.settle();
    ASSERT_EQ(list->count(), 2);
    // A word blocked elsewhere is lowered in the same way and stands after the one added earlier.
    EXPECT_EQ(list->item(1)->text(), "привет");
}

TEST(SuggestionsPageView, TheSnippetsRowCountsOfferedSnippetsAndOpensThem) {
    SuggestionsTab f;
    // Cleared so that the first count does not depend on any snippets present from the start.
    f.settings->cannedTexts.set({});
    f.show(suggestions);
    auto* row = f.named<SettingsNavigationRow>("cannedTextsNavigation");
    EXPECT_EQ(row->value(), "Нет");
    f.settings->cannedTexts.set({CannedText{UUID::random(), u"С уважением", u"", true}});
    f.settle();
    EXPECT_EQ(row->value(), "1 в подсказках");
    row->click();
    f.settle();
    EXPECT_EQ(f.controller->navigator().location().peek(),
              (SettingsLocation{SettingsTab::layout, SettingsSubpage::cannedTexts}));
}

// The phrase switch as the page shows it now.
struct PhraseRow {
    bool enabled;
    QString subtitle;
    bool modelRow;  // the row offering the model, under the main switch
    // Lets one expectation compare all three fields at once, so a wrong mix of switch, text and
    // row cannot slip through.
    bool operator==(const PhraseRow&) const = default;
    // GoogleTest prints a value through this operator, so a failed case reads as words and not as
    // raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const PhraseRow& row) {
        return out << (row.enabled ? "enabled " : "disabled ") << row.subtitle.toStdString()
                   << (row.modelRow ? " with the model row" : "");
    }
};

PhraseRow phraseRow(const SuggestionsTab& f) {
    auto* toggle = f.named<SettingsSwitch>("suggestionsLanguagePhrases");
    const auto* row = dynamic_cast<SettingsRow*>(toggle->parentWidget());
    // Enabled relative to the page takes in the sections around the switch, so a disabled section
    // makes this false even when the switch itself was not disabled.
    return {toggle->isEnabledTo(f.window->page()), row->subtitle()->text(),
            f.named("languageModelRow")->isVisibleTo(f.window->page())};
}

const QString needsModel = "Нужна нейросеть — она скачивается отдельно: «Набор» → «Нейросеть»";
const QString copyModel = "Нужна нейросеть — как её поставить, сказано в «Набор» → «Нейросеть»";
const QString modelOff = "Нейросеть выключена: «Набор» → «Нейросеть»";
const QString phraseExample =
    "Если я уверен и в словах после подсказанного, Tab допечатает и их: «в соответств» → «в соответствии с»";

TEST(SuggestionsPageView, ThePhraseSwitchFollowsTheModelAndItsSwitchWhileShown) {
    using S = LanguageModelStatus;
    struct Case {
        S status;
        bool modelEnabled;
        PhraseRow shown;
    };
    // The switch is free only with the model installed and enabled. A model that is not installed
    // takes precedence in the text: missing with its switch off still says that the model is
    // needed, not that it is off. The row offering the model shows only when it is not installed
    // and its switch is on. The order matters too, as one page goes through all the cases, among
    // them a return from installed to missing.
    const Case cases[] = {
        {S::missing, true, {false, needsModel, true}},      {S::downloading, true, {false, needsModel, true}},
        {S::installing, true, {false, needsModel, true}},   {S::failed, true, {false, needsModel, true}},
        {S::unavailable, true, {false, copyModel, true}},   {S::installed, true, {true, phraseExample, false}},
        {S::installed, false, {false, modelOff, false}},    {S::missing, false, {false, needsModel, false}},
        {S::unavailable, false, {false, copyModel, false}}, {S::installed, true, {true, phraseExample, false}},
        {S::missing, true, {false, needsModel, true}},
    };
    SuggestionsTab f;
    f.settings->suggestionsEnabled.set(true);
    // Starts as off, so that a page writing the choice on its own while the statuses change would
    // show below.
    f.settings->suggestionsLanguagePhrases.set(false);
    f.show(suggestions);
    // One page throughout: every change shows without opening it again.
    for (const Case& c : cases) {
        // Status and switch are both set before settling, so the page is checked against the pair
        // and not against a state in between.
        f.model.set(c.status);
        f.settings->languageModelEnabled.set(c.modelEnabled);
        f.settle();
        EXPECT_EQ(phraseRow(f), c.shown) << "status " << int(c.status) << ", model switch " << c.modelEnabled;
        EXPECT_FALSE(f.named<SettingsSwitch>("suggestionsLanguagePhrases")->isChecked());
    }
    EXPECT_FALSE(f.settings->suggestionsLanguagePhrases.peek());

    // Usable, it writes the choice; word completion off leaves it be.
    f.model.set(S::installed);
    // The model is installed and its switch was left on by the last case, so word completion is
    // the only thing turned off here.
    f.settings->suggestionsCompleteWords.set(false);
    f.settle();
    f.named<SettingsSwitch>("suggestionsLanguagePhrases")->click();
    f.settle();
    EXPECT_TRUE(f.settings->suggestionsLanguagePhrases.peek());
    EXPECT_TRUE(phraseRow(f).enabled);
    // Suggestions off disable it with the whole section, the example kept.
    f.settings->suggestionsEnabled.set(false);
    f.settle();
    // The model is still usable, so the text stays the example and does not turn into a reason
    // about the model.
    EXPECT_EQ(phraseRow(f), (PhraseRow{false, phraseExample, false}));
}

TEST(SuggestionsPageView, AModelDownloadedFromThePageFreesThePhraseSwitch) {
    // Declared before the page fixture, so it is destroyed after it and the store stays valid
    // while the window uses it.
    testing::StoreFixture model;
    model.make();
    SuggestionsTab f(model.store);
    f.settings->suggestionsEnabled.set(true);
    f.show(suggestions);
    // The status in f.model stays at missing for the whole test, so the switch freed below shows
    // that the page goes by the store it was given.
    EXPECT_EQ(phraseRow(f), (PhraseRow{false, needsModel, true}));

    f.named("languageModelRow")->findChild<QPushButton*>("languageModelDownload")->click();
    // The download is finished first and the page settles after it; the other way round the page
    // could be read before the new status reached it.
    model.settle();
    f.settle();
    // Stops here with the store's reason if the installation failed, since the checks below would
    // then only repeat that failure.
    ASSERT_EQ(model.kind(), LanguageModelStore::Status::Kind::installed) << model.status().reason;
    EXPECT_EQ(phraseRow(f), (PhraseRow{true, phraseExample, false}));
    f.settings->languageModelEnabled.set(false);
    f.settle();
    EXPECT_EQ(phraseRow(f), (PhraseRow{false, modelOff, false}));
}

TEST(SuggestionsPageView, NoTextNamesAMacOSThing) {
    SuggestionsTab f;
    f.settings->suggestionsEnabled.set(true);
    f.show(suggestions);
    EXPECT_TRUE(testing::labelsNamingMacOS(f.window->page()).empty());
}

}  // namespace
}  // namespace tekstush
