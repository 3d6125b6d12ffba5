// A word added on the layout-fix page reaches the preferences file, and the layout correction read from that
// file leaves the word alone.

#include "Core/Foundation/Queue.h"
#include "Core/Keyboard/LayoutSupport.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Linux/FileDefaults.h"
#include "UI/Settings/SettingsPages.h"
#include "UI/Settings/SettingsWindowFixture.h"

#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::keysFor;
using testing::russianLayout;
using testing::usLayout;

TEST(SavedWordExceptions, AWordAddedOnTheLayoutPageIsNoLongerConverted) {
    testing::settingsApp();
    // The random UUID gives each run a folder of its own, so runs side by side or after one
    // another never read each other's preferences.
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-words-" + UUID::random().string());
    std::filesystem::create_directories(folder);
    const auto file = folder / "preferences.json";
    // The page context and both FileDefaults share this one queue, so a single runUntilIdle()
    // below drains the work of the page and of the store together.
    const auto queue = std::make_shared<ManualQueue>();
    {
        auto defaults = std::make_shared<FileDefaults>(file, queue, 0);
        auto settings = std::make_shared<AppSettings>(defaults);
        SettingsPageContext context{.settings = settings,
                                    .state = std::make_shared<AppState>(),
                                    .keyboardLayout = std::make_shared<FakeKeyboardLayout>(),
                                    .mainQueue = queue};
        std::unique_ptr<QWidget> page(makeSettingsPage({SettingsTab::layout, SettingsSubpage::layoutSwitch}, context));
        auto* field = page->findChild<QLineEdit*>("newWord");
        ASSERT_TRUE(field);
        // The spaces and the capital are deliberate. The setting is expected to hold "ghbdtn", so
        // the word has to be trimmed and lowercased on its way from the field to the file.
        field->setText(QStringLiteral(" Ghbdtn "));
        QTest::keyClick(field, Qt::Key_Return);
        // The page goes first, then the queue is drained and the store flushed, so that whatever
        // the page still posts is done before the file is read.
        page.reset();
        queue->runUntilIdle();
        defaults->flush();
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Looking for the key in the raw text shows a word that was not written apart from one that
    // was written but not read back.
    EXPECT_NE(text.str().find("\"layoutSwitchIgnoredWords\""), std::string::npos);

    // What the typing pipeline reads at its start.
    AppSettings saved(std::make_shared<FileDefaults>(file, queue, 0));
    ASSERT_EQ(saved.layoutSwitchIgnoredWords.peek(), std::vector<std::u16string>{u"ghbdtn"});
    const auto& words = saved.layoutSwitchIgnoredWords.peek();
    const std::unordered_set<std::u16string> ignored(words.begin(), words.end());
    // Knows a single word. The keys g h b d t n give п р и в е т on the Russian layout, so the
    // correction of "ghbdtn" lands on exactly this word.
    const SpellingCheck isWord = [](const std::u16string& word, LayoutLanguage language) {
        return language == LayoutLanguage::russian && word == u"привет";
    };
    const auto models = LayoutTrigramModel::loadFile(TEKSTUSH_RESOURCES_DIR "/LayoutModel.json");
    // Both calls below differ only in the exceptions passed, so a different result can come from
    // nothing else.
    const auto correct = [&](const std::unordered_set<std::u16string>& exceptions) {
        return LayoutCorrector::correction(keysFor(u"ghbdtn", usLayout()), nullptr, true, usLayout(), russianLayout(),
                                           exceptions, isWord, models, FrequentWords::none());
    };
    EXPECT_TRUE(correct({}).has_value());  // without the exception the word would be converted
    EXPECT_FALSE(correct(ignored).has_value());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
