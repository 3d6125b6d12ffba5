/*
 * Checks the row that offers, downloads and removes the language model. The first tests put the
 * row alone over a store with canned HTTP answers: clicks start work in the store, the main queue
 * is run, and the row's texts and buttons are read back. The later ones place the same kind of
 * store into a whole settings window and watch how pages change once the model is installed.
 * Running the queue until idle leaves a download halfway, while settle() takes it to its end.
 */
#include "UI/Settings/LanguageModelRowView.h"

#include "Core/LanguageModel/Store/StoreFixture.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsWindowFixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::StoreFixture;
using Kind = LanguageModelStore::Status::Kind;
namespace fs = std::filesystem;

// The row reads the store from the base fixture, so the store has to be made before the view.
struct RowOverStore : StoreFixture {
    std::unique_ptr<LanguageModelRowView> view;

    // Passing nullopt gives a store without a download address, for which the row offers no
    // button.
    explicit RowOverStore(std::optional<std::string> url = "https://models.example/lm.zip") {
        // Has to come first: Qt allows no widget before the application object exists.
        testing::settingsApp();
        make(archive, std::nullopt, std::move(url));
        view = std::make_unique<LanguageModelRowView>(store, false, main);
    }
    QString title() const { return view->row()->title()->text(); }
    // A hidden subtitle reads as empty, so a text left over in it is not taken for one the user
    // sees.
    QString subtitle() const {
        return view->row()->subtitle()->isHidden() ? QString() : view->row()->subtitle()->text();
    }
    QPushButton* button(const char* name) const { return view->findChild<QPushButton*>(name); }
    // The buttons showing, by name.
    std::vector<std::string> buttons() const {
        // Asks isHidden() rather than isVisible(): the view itself is not shown here, so
        // isVisible() would be false for every button.
        std::vector<std::string> shown;
        for (auto* b : view->findChildren<QPushButton*>())
            if (!b->isHidden()) shown.push_back(b->objectName().toStdString());
        return shown;
    }
    bool barShown() const { return !view->progress()->parentWidget()->isHidden(); }
};

TEST(LanguageModelRowView, DownloadThenCancelFromTheRow) {
    RowOverStore f;
    EXPECT_EQ(f.title(), "Нейросеть не скачана");
    EXPECT_TRUE(f.subtitle().startsWith("Скачать ")) << f.subtitle().toStdString();
    EXPECT_EQ(f.buttons(), std::vector<std::string>{"languageModelDownload"});
    EXPECT_FALSE(f.barShown());

    f.button("languageModelDownload")->click();
    // Runs only what is ready, which stops the download in the middle, at 1 of 3 MB. That makes
    // the progress texts and the cancel button testable.
    f.main->runUntilIdle();
    EXPECT_EQ(f.title(), "Скачиваю нейросеть…");
    EXPECT_EQ(f.subtitle(), "1 МБ из 3 МБ. Можно закрыть окно — я докачаю сам");
    EXPECT_EQ(f.buttons(), std::vector<std::string>{"languageModelCancel"});
    EXPECT_TRUE(f.barShown());
    EXPECT_EQ(f.view->progress()->accessibleName(), "Скачано");

    f.button("languageModelCancel")->click();
    f.main->runUntilIdle();
    EXPECT_EQ(f.title(), "Нейросеть не скачана");
    EXPECT_FALSE(f.barShown());
}

TEST(LanguageModelRowView, RemovalAsksInPlaceFirst) {
    RowOverStore f;
    f.button("languageModelDownload")->click();
    f.settle();
    ASSERT_EQ(f.kind(), Kind::installed) << f.status().reason;
    EXPECT_EQ(f.title(), "Нейросеть на месте");
    EXPECT_EQ(f.buttons(), std::vector<std::string>{"languageModelRemove"});

    f.button("languageModelRemove")->click();
    // The question replaces the remove button at once, with no queue run in between, and nothing
    // has been deleted yet.
    EXPECT_EQ(f.buttons(), (std::vector<std::string>{"languageModelKeep", "languageModelConfirmRemoval"}));
    f.button("languageModelKeep")->click();
    EXPECT_EQ(f.buttons(), std::vector<std::string>{"languageModelRemove"});
    // Declining leaves the files in place, not just the button.
    EXPECT_TRUE(fs::exists(f.folder.modelDirectory()));

    f.button("languageModelRemove")->click();
    f.button("languageModelConfirmRemoval")->click();
    // The result is checked only after the queued work has run.
    f.main->runUntilIdle();
    EXPECT_EQ(f.title(), "Нейросеть не скачана");
    EXPECT_FALSE(fs::exists(f.folder.modelDirectory()));
    EXPECT_EQ(f.buttons(), std::vector<std::string>{"languageModelDownload"});
}

TEST(LanguageModelRowView, AFailureOffersARetryAndNoAddressOffersNothing) {
    {
        RowOverStore f;
        // The answer must be set before the click, since the click starts the request. A 404 gets
        // its own explanation, and retry takes the place of download.
        f.http->respond(404, "");
        f.button("languageModelDownload")->click();
        f.settle();
        EXPECT_EQ(f.title(), "Не получилось скачать нейросеть");
        EXPECT_EQ(f.subtitle(), "На сайте нет этой нейросети — видимо, её ещё не выложили. Попробуйте позже");
        EXPECT_EQ(f.buttons(), std::vector<std::string>{"languageModelRetry"});
        EXPECT_TRUE(f.button("languageModelRetry")->isEnabled());
    }
    {
        RowOverStore f(std::nullopt);
        EXPECT_EQ(f.title(), "Нейросеть не установлена");
        EXPECT_TRUE(f.buttons().empty());
        // Without an address the row must not even try the network.
        EXPECT_TRUE(f.http->requests().empty());
    }
}

TEST(LanguageModelRowView, ADisabledFormDimsTheTextsOnly) {
    RowOverStore f;
    f.view->setEnabled(false);
    // The disabled state reaches the row as a lower opacity of its texts.
    EXPECT_DOUBLE_EQ(f.view->row()->textOpacity(), 0.45);
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

TEST(LanguageModelRowView, TheAutocorrectPageOffersTheModelUntilItIsThere) {
    StoreFixture s;
    s.make();
    // The window gets the same store that the test drives through s, so a download finished there
    // shows on the page.
    testing::SettingsWindowFixture w([&](SettingsPageContext& context) { context.languageModel = s.store; });
    w.settings->autocorrectEnabled.set(true);
    w.settings->languageModelEnabled.set(true);
    w.show({SettingsTab::layout, SettingsSubpage::autocorrect});
    QWidget* page = w.window->page();
    auto* row = page->findChild<LanguageModelRowView*>("languageModelRow");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisibleTo(page));
    EXPECT_TRUE(row->row()->subtitle()->text().startsWith("С ней подсказки угадывают слово по смыслу"));

    row->findChild<QPushButton*>("languageModelDownload")->click();
    // The order matters: first the store finishes the download, then the window takes in the
    // change.
    s.settle();
    w.settle();
    ASSERT_EQ(s.kind(), Kind::installed) << s.status().reason;
    // Once the model is installed the page has nothing left to offer, so the row goes and the
    // commas setting is usable.
    EXPECT_FALSE(row->isVisibleTo(page));
    auto* commas = page->findChild<QWidget*>("autocorrectAddsCommas");
    ASSERT_TRUE(commas);
    EXPECT_TRUE(commas->isEnabledTo(page));
}

// The typing tab's model switch comes with a model downloaded from its own row, without reopening the tab.
TEST(LanguageModelRowView, TheTypingTabShowsTheModelSwitchOnceTheDownloadIsIn) {
    StoreFixture s;
    s.make();
    testing::SettingsWindowFixture w([&](SettingsPageContext& context) { context.languageModel = s.store; });
    w.show({SettingsTab::layout, std::nullopt});
    QWidget* page = w.window->page();
    auto* toggle = page->findChild<QWidget*>("languageModelEnabled");
    ASSERT_TRUE(toggle);
    // Found but hidden: the switch exists from the start and waits for a model.
    EXPECT_FALSE(toggle->isVisibleTo(page));

    page->findChild<QPushButton*>("languageModelDownload")->click();
    s.settle();
    w.settle();
    ASSERT_EQ(s.kind(), Kind::installed) << s.status().reason;
    // The same page object proves that the page was not rebuilt, which also keeps the toggle
    // pointer valid for the next check.
    EXPECT_EQ(page, w.window->page());
    EXPECT_TRUE(toggle->isVisibleTo(page));
}

}  // namespace
}  // namespace tekstush
