#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/ContentRules.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using P = SensitiveContentPreset;

constexpr std::u16string_view card = u"4111 1111 1111 1111";
constexpr std::u16string_view keyBlock = u"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n";
constexpr std::u16string_view token = u"ghp_0123456789abcdefghijABCDEFGHIJ012345";

TEST(ContentRules, SwitchesStoreThePresetsInDeclarationOrderOnce) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    settings.ignoredContentPresets.set({P::cardNumbers, P::apiTokens, P::cardNumbers});
    EXPECT_TRUE(ContentRules::isOn(settings, P::cardNumbers));
    EXPECT_FALSE(ContentRules::isOn(settings, P::privateKeys));
    ContentRules::set(settings, P::privateKeys, true);
    EXPECT_THAT(settings.ignoredContentPresets.peek(), ElementsAre(P::apiTokens, P::privateKeys, P::cardNumbers));
    ContentRules::set(settings, P::apiTokens, false);
    ContentRules::set(settings, P::apiTokens, false);
    ContentRules::set(settings, P::cardNumbers, false);
    ContentRules::set(settings, P::apiTokens, true);
    EXPECT_THAT(settings.ignoredContentPresets.peek(), ElementsAre(P::apiTokens, P::privateKeys));
}

TEST(ContentRules, TheSampleShowsTheFirstRuleThatSkipsIt) {
    struct Case {
        std::vector<P> presets;
        std::u16string sample;
        std::optional<std::u16string_view> label;  // none: no label
        bool skipped = false;
    };
    const std::u16string both = std::u16string(keyBlock) + u" " + std::u16string(token);
    const Case cases[] = {
        {{P::apiTokens, P::privateKeys, P::cardNumbers}, u"", std::nullopt},
        {{P::apiTokens, P::privateKeys, P::cardNumbers}, u"a", u"Сохранится"},
        {{P::apiTokens, P::privateKeys, P::cardNumbers},
         std::u16string(card),
         u"Пропустится: Номера банковских карт",
         true},
        {{P::cardNumbers}, u"4111-1111-1111-1111", u"Пропустится: Номера банковских карт", true},
        {{P::apiTokens, P::privateKeys}, std::u16string(card), u"Сохранится"},
        {{P::privateKeys}, std::u16string(keyBlock), u"Пропустится: Приватные ключи", true},
        {{P::apiTokens, P::privateKeys}, both, u"Пропустится: Ключи API и токены", true},
        {{}, both, u"Сохранится"},
        // Only the first 200,000 units are searched.
        {{P::apiTokens}, std::u16string(200'000, u'x') + u" " + std::u16string(token), u"Сохранится"},
        {{P::apiTokens},
         std::u16string(1000, u'x') + u" " + std::u16string(token),
         u"Пропустится: Ключи API и токены",
         true},
    };
    for (const Case& c : cases) {
        AppSettings settings(std::make_shared<FakeDefaults>());
        settings.ignoredContentPresets.set(c.presets);
        const auto result = ContentRules::sampleResult(settings, c.sample);
        ASSERT_EQ(result.has_value(), c.label.has_value()) << c.sample.size();
        if (!result) continue;
        EXPECT_EQ(result->text, *c.label) << c.sample.size();
        EXPECT_EQ(result->skipped, c.skipped);
    }
}

TEST(ContentRules, ASwitchChangesTheVerdictAtOnce) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    EXPECT_EQ(ContentRules::sampleResult(settings, card)->text, u"Пропустится: Номера банковских карт");
    ContentRules::set(settings, P::cardNumbers, false);
    EXPECT_EQ(ContentRules::sampleResult(settings, card)->text, u"Сохранится");
}

}  // namespace
}  // namespace tekstush
