/*
 * Checks the order, texts and button rules of the welcome steps, and then the flow object that
 * walks through them. The WelcomeSteps cases call static functions and keep no state, mostly
 * looping over a table or over all the steps. The WelcomeFlow case drives a single object, so each
 * expectation there depends on the calls before it.
 */
#include "Core/Welcome/WelcomeSteps.h"

#include "Core/Foundation/PlatformNames.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(WelcomeSteps, WalkTheElevenStepsInOrder) {
    EXPECT_FALSE(WelcomeSteps::previous(WelcomeStep::hello));
    EXPECT_FALSE(WelcomeSteps::next(WelcomeStep::done));
    EXPECT_EQ(WelcomeSteps::next(WelcomeStep::trackpad), WelcomeStep::done);
    // Neighbours are checked both ways, so a step out of place in either direction fails. Stopping
    // at i + 1 < size keeps all[i + 1] inside the array.
    for (std::size_t i = 0; i + 1 < WelcomeSteps::all.size(); ++i) {
        EXPECT_EQ(WelcomeSteps::next(WelcomeSteps::all[i]), WelcomeSteps::all[i + 1]);
        EXPECT_EQ(WelcomeSteps::previous(WelcomeSteps::all[i + 1]), WelcomeSteps::all[i]);
    }
    for (const auto step : WelcomeSteps::all) EXPECT_EQ(WelcomeSteps::fromRawValue(WelcomeSteps::rawValue(step)), step);
    // A string that names no step gives no value rather than a default step, and the capital
    // letter is enough to miss.
    EXPECT_FALSE(WelcomeSteps::fromRawValue("Hello"));
    EXPECT_FALSE(WelcomeSteps::fromRawValue(""));
    EXPECT_EQ(WelcomeSteps::illustrationName(WelcomeStep::autoCopy), "Welcome-autoCopy");
    EXPECT_EQ(WelcomeSteps::markerLabel(WelcomeStep::autoCopy), u"Шаг 3 из 11: Автокопирование");
}

TEST(WelcomeSteps, EachStepOpensItsOwnSettingsPlaceAndShowsItsFeatures) {
    struct Case {
        WelcomeStep step;
        SettingsLocation location;
        std::vector<WelcomeFeature> features;
    } cases[] = {
        {WelcomeStep::hello, {SettingsTab::general, std::nullopt}, {}},
        {WelcomeStep::languageModel, {SettingsTab::layout, std::nullopt}, {}},
        {WelcomeStep::translation, {SettingsTab::panel, SettingsSubpage::panelButtons}, {WelcomeFeature::translation}},
        {WelcomeStep::clipboard,
         {SettingsTab::clipboard, std::nullopt},
         {WelcomeFeature::history, WelcomeFeature::paste}},
        {WelcomeStep::layoutSwitch,
         {SettingsTab::layout, SettingsSubpage::layoutSwitch},
         {WelcomeFeature::layoutSwitch}},
        {WelcomeStep::autocorrect, {SettingsTab::layout, SettingsSubpage::autocorrect}, {WelcomeFeature::autocorrect}},
        {WelcomeStep::trackpad, {SettingsTab::trackpad, std::nullopt}, {WelcomeFeature::trackpad}},
        {WelcomeStep::done, {SettingsTab::general, std::nullopt}, {}},
    };
    for (const auto& c : cases) {
        // Names the step in a failure of either expectation below, which would otherwise show only
        // the values compared.
        SCOPED_TRACE(WelcomeSteps::rawValue(c.step));
        EXPECT_EQ(WelcomeSteps::settingsLocation(c.step), c.location);
        EXPECT_EQ(WelcomeSteps::features(c.step), c.features);
    }
}

TEST(WelcomeSteps, TextsNameNoOtherSystemsThings) {
    for (const auto step : WelcomeSteps::all) {
        // An empty result means that no macOS name was found in the text.
        EXPECT_TRUE(PlatformNames::macOSName(WelcomeSteps::title(step)).empty());
        EXPECT_TRUE(PlatformNames::macOSName(WelcomeSteps::summary(step)).empty()) << WelcomeSteps::rawValue(step);
    }
}

TEST(WelcomeSteps, PrimaryButtonTitle) {
    using S = LanguageModelStatus;
    // The model's status changes the title only on the languageModel step: missing gives "Позже"
    // there, but "Далее" on autoCopy.
    struct Case {
        WelcomeStep step;
        S model;
        std::u16string_view title;
    } cases[] = {
        {WelcomeStep::hello, S::missing, u"Начнём"},
        {WelcomeStep::languageModel, S::missing, u"Позже"},
        {WelcomeStep::languageModel, S::failed, u"Позже"},
        {WelcomeStep::languageModel, S::downloading, u"Далее"},
        {WelcomeStep::languageModel, S::installing, u"Далее"},
        {WelcomeStep::languageModel, S::installed, u"Далее"},
        {WelcomeStep::languageModel, S::unavailable, u"Далее"},
        {WelcomeStep::autoCopy, S::missing, u"Далее"},
        {WelcomeStep::done, S::missing, u"Готово"},
    };
    // The title comes from two calls: offersLanguageModelLater turns step and status into a flag,
    // and primaryTitle picks the words from it.
    for (const auto& c : cases)
        EXPECT_EQ(WelcomeSteps::primaryTitle(c.step, WelcomeSteps::offersLanguageModelLater(c.step, c.model)), c.title)
            << WelcomeSteps::rawValue(c.step);
    EXPECT_TRUE(WelcomeSteps::hasSkip(WelcomeStep::hello));
    EXPECT_FALSE(WelcomeSteps::hasSkip(WelcomeStep::done));
}

TEST(WelcomeFlow, MovesWithADirectionAndFinishesAfterTheLastStep) {
    WelcomeFlow flow;
    EXPECT_EQ(flow.step(), WelcomeStep::hello);
    // Going to the step already shown is refused and returns false.
    EXPECT_FALSE(flow.go(WelcomeStep::hello));
    EXPECT_EQ(flow.forward(), WelcomeFlow::Primary::moved);
    EXPECT_EQ(flow.step(), WelcomeStep::languageModel);
    EXPECT_TRUE(flow.isMovingForward());
    // Skipping from the second step lands directly on done and still counts as moving forward.
    flow.skip();
    EXPECT_EQ(flow.step(), WelcomeStep::done);
    EXPECT_TRUE(flow.isMovingForward());
    EXPECT_TRUE(flow.go(WelcomeStep::panel));
    // The direction follows the order of the steps, not the call used: go from done to panel is a
    // move back.
    EXPECT_FALSE(flow.isMovingForward());
    flow.back();
    EXPECT_EQ(flow.step(), WelcomeStep::autoCopy);
    EXPECT_FALSE(flow.isMovingForward());
    // Returns to the last step, where forward reports finished and leaves the step unchanged.
    flow.go(WelcomeStep::done);
    EXPECT_EQ(flow.forward(), WelcomeFlow::Primary::finished);
    EXPECT_EQ(flow.step(), WelcomeStep::done);
}

}  // namespace
}  // namespace tekstush
