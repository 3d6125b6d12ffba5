/*
 * Checks the settings row that picks the source language, using settings over fake defaults, a
 * shared state and a translation service the test can swap. The fixture tests prepare these first
 * and then call shown(), which builds the row and lets it appear. Later target changes are written
 * to the settings and announced with targetChanged(), while a picked source goes through
 * setSource(). Results are read back as codes, status, subtitle and the pair in force.
 */
#include "Core/App/AppState.h"
#include "Core/Panel/Translation.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/TranslationLanguagesRow.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

#include <set>

namespace tekstush {
namespace {

// Translates the pairs it is given.
class SomePairs final : public TranslationService {
public:
    // Matched exactly and in one direction: {"en", "ru"} does not cover ru to en.
    std::set<std::pair<std::string, std::string>> pairs;
    bool isSupported(const TranslationPair& pair) override { return pairs.contains({pair.source, pair.target}); }
    std::unique_ptr<TranslationSession> session(const TranslationPair&) override { return nullptr; }
};

struct TranslationRow : ::testing::Test {
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    // A test that needs supported pairs must replace this before shown(), because the row receives
    // the pointer when it is built.
    std::shared_ptr<TranslationService> translation = std::make_shared<UnavailableTranslationService>();

    TranslationLanguagesRow shown() {
        TranslationLanguagesRow row(settings, state, translation);
        row.appear();
        return row;
    }
    static std::vector<std::string> codes(const std::vector<TranslationLanguage>& languages) {
        std::vector<std::string> found;
        for (const auto& language : languages) found.push_back(language.code);
        return found;
    }
};

TEST(TranslationLanguage, AnUnlistedCodeIsOfferedAsItself) {
    EXPECT_EQ(TranslationLanguage::common().size(), 12u);
    EXPECT_EQ(TranslationLanguage::options(""), TranslationLanguage::common());
    EXPECT_EQ(TranslationLanguage::options("zh-CN"), TranslationLanguage::common());
    const auto withSwedish = TranslationLanguage::options("sv");
    ASSERT_EQ(withSwedish.size(), 13u);
    EXPECT_EQ(withSwedish.back(), (TranslationLanguage{"sv", u"sv"}));
    // The lookup minds case: "EN" is not taken for "en", so it is appended and 12 becomes 13.
    EXPECT_EQ(TranslationLanguage::options("EN").size(), 13u);
}

TEST_F(TranslationRow, TheSourceNeverSharesTheTargetsLanguage) {
    struct Case {
        std::string target, source;
        bool offersEnglish, offersRussian;
        // One less than the 12 common languages when the target's language is among them. Regional
        // targets count as their base language, so en-GB and en_US both remove "en", while "pt"
        // removes nothing.
        std::size_t options;
    };
    const Case cases[] = {
        {"ru", "en", true, false, 11},    {"en", "ru", false, true, 11}, {"en-GB", "ru", false, true, 11},
        {"en_US", "ru", false, true, 11}, {"pt", "en", true, true, 12},
    };
    for (const Case& c : cases) {
        settings->translateTargetLanguage.set(c.target);
        const auto row = shown();
        EXPECT_EQ(row.source(), c.source) << c.target;
        const auto offered = codes(row.sourceOptions());
        EXPECT_EQ(offered.size(), c.options) << c.target;
        EXPECT_EQ(std::count(offered.begin(), offered.end(), "en") == 1, c.offersEnglish) << c.target;
        EXPECT_EQ(std::count(offered.begin(), offered.end(), "ru") == 1, c.offersRussian) << c.target;
    }
}

TEST_F(TranslationRow, ChoosingTheSourceAsTargetSwitchesTheSource) {
    settings->translateTargetLanguage.set("ru");
    auto row = shown();
    row.setSource("de");
    settings->translateTargetLanguage.set("de");
    row.targetChanged();
    EXPECT_EQ(row.source(), "en");
    // The source was moved from de to en by the first clash, and now en clashes as well. The row
    // falls back to ru, not to the earlier de.
    settings->translateTargetLanguage.set("en");
    row.targetChanged();
    EXPECT_EQ(row.source(), "ru");
}

TEST_F(TranslationRow, WithoutAnEngineEveryPairIsSaidToBeUntranslatableAndNothingDownloads) {
    settings->translateTargetLanguage.set("ru");
    const auto row = shown();
    EXPECT_EQ(row.status(), TranslationLanguagesRow::Status::unsupported);
    EXPECT_EQ(row.subtitle(),
              u"Система не умеет переводить: " + TranslationPair::name("en") + u" → " + TranslationPair::name("ru"));
    EXPECT_FALSE(row.canDownload());
    EXPECT_EQ(row.buttonTitle(), u"Загрузить…");
}

TEST_F(TranslationRow, APairThatIsTranslatedHereIsSaidToWorkOffline) {
    auto some = std::make_shared<SomePairs>();
    // With target ru the row starts from en, the one pair listed here. Choosing fr asks for fr to
    // ru, which is not in the set, so the status turns unsupported.
    some->pairs = {{"en", "ru"}};
    translation = some;
    settings->translateTargetLanguage.set("ru");
    auto row = shown();
    EXPECT_EQ(row.status(), TranslationLanguagesRow::Status::installed);
    EXPECT_TRUE(row.subtitle().ends_with(u"» загружены — перевод работает без интернета"));
    row.setSource("fr");
    EXPECT_EQ(row.status(), TranslationLanguagesRow::Status::unsupported);
}

TEST_F(TranslationRow, ARequestFromThePanelIsTakenOnceAndDroppedByAnotherSource) {
    settings->translateTargetLanguage.set("en");
    // Must be set before shown(), since appearing is what takes the request and empties it. The
    // requested ja to ru then overrides the settings' target en until setSource("de") drops it and
    // the pair becomes de to en.
    state->translationDownloadRequest.set(TranslationPair{"ja", "ru"});
    auto row = shown();
    EXPECT_EQ(state->translationDownloadRequest.peek(), std::nullopt);
    EXPECT_EQ(row.pair(), (TranslationPair{"ja", "ru"}));
    EXPECT_NE(row.subtitle().find(TranslationPair::name("ja")), std::u16string::npos);
    EXPECT_EQ(row.source(), "ru");  // the picker keeps its own value
    row.setSource("de");
    EXPECT_EQ(row.pair(), (TranslationPair{"de", "en"}));
}

}  // namespace
}  // namespace tekstush
