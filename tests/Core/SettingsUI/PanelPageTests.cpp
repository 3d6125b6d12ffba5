/*
 * Checks the texts and the arithmetic behind the settings of the popup panel: counts put into
 * words, slider positions turned into stored values, and the preview row built from a list of
 * button ids. Tests that write take a Store, hand its settings to PanelPage and read the result
 * back from the same settings. Labels, counts and previews come from the arguments alone, so those
 * checks need no settings. Showing and storing are tested apart, because a stored value may lie
 * outside what the slider can show.
 */
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/PanelPage.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// Keeps the defaults at hand next to the settings built on them, so a test can count the writes
// that arrive there. defaults must stay declared first: members are initialised in that order and
// settings is built from it.
struct Store {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings settings{defaults};
};

TEST(PanelPage, CountsButtonsWithoutSeparatorsAndNamesThemInRussian) {
    const auto separator = [] { return PopupActionID::separator(UUID::random()); };
    EXPECT_EQ(PanelPage::enabledButtonCount(PopupActionID::defaultLayout()), 10);
    // Five entries less two separators give three; the custom button counts although no matching
    // action is passed in.
    EXPECT_EQ(PanelPage::enabledButtonCount({PopupActionID::builtIn(TextAction::copy), separator(),
                                             PopupActionID::custom(UUID::random()), separator(),
                                             PopupActionID::builtIn(TextAction::paste)}),
              3);
    EXPECT_EQ(PanelPage::enabledButtonCount({}), 0);

    // The noun follows the last two digits: 11 and 112 take the form for many, while 21 and 1001
    // end in a plain one and take the singular. Thousands are split by a no-break space, so an
    // ordinary space in the expected text would fail.
    const std::pair<std::int64_t, std::u16string_view> buttons[] = {
        {0, u"0 кнопок"},   {1, u"1 кнопка"},     {3, u"3 кнопки"},
        {5, u"5 кнопок"},   {11, u"11 кнопок"},   {21, u"21 кнопка"},
        {22, u"22 кнопки"}, {112, u"112 кнопок"}, {1001, u"1\u00A0001 кнопка"}};
    for (const auto& [n, text] : buttons) EXPECT_EQ(PanelPage::buttonCount(n), text) << n;
    const std::pair<std::int64_t, std::u16string_view> apps[] = {
        {1, u"1 приложение"}, {4, u"4 приложения"}, {11, u"11 приложений"}, {14, u"14 приложений"}};
    for (const auto& [n, text] : apps) EXPECT_EQ(PanelPage::applicationCount(n), text) << n;
    EXPECT_EQ(PanelPage::applicationsValue({}), u"Нет");
    EXPECT_EQ(PanelPage::applicationsValue({"firefox"}), u"1 приложение");
}

TEST(PanelPage, IconSizeStepsByWholePointsAndShowsWithinItsRange) {
    Store s;
    EXPECT_EQ(PanelPage::iconSizeLabel(s.settings.popupIconSize.peek()), u"26 пикс.");
    // A half rounds up: 30.5 is stored as 31, while 30.49 goes down to 30.
    PanelPage::setIconSize(s.settings, 30.5);
    EXPECT_EQ(s.settings.popupIconSize.peek(), 31);
    PanelPage::setIconSize(s.settings, 30.49);
    EXPECT_EQ(s.settings.popupIconSize.peek(), 30);

    // A size stored out of range shows clamped and stays as stored until the slider moves.
    s.settings.popupIconSize.set(50);
    EXPECT_EQ(PanelPage::clampedIconSize(50), 40);
    EXPECT_EQ(PanelPage::iconSizeLabel(50), u"40 пикс.");
    EXPECT_EQ(s.settings.popupIconSize.peek(), 50);
    // 18 is the lower end of the range. Within it the label cuts the fraction off, so 25.9 reads
    // 25, unlike setIconSize, which rounds.
    EXPECT_EQ(PanelPage::iconSizeLabel(10), u"18 пикс.");
    EXPECT_EQ(PanelPage::iconSizeLabel(25.9), u"25 пикс.");
}

TEST(PanelPage, AutoHideMovesInHalfSecondsAndPastTenNeverHides) {
    struct Case {
        double slider;
        double stored;
    };
    // The slider is rounded to the nearest half second: 2.74 is 5.48 halves and becomes 2.5, 2.76
    // is 5.52 halves and becomes 3. At 10.25 the 20.5 halves round up to 10.5, which is past ten
    // and stored as 0, the value for never hiding.
    const Case cases[] = {{2.74, 2.5}, {2.76, 3}, {9.8, 10}, {10.2, 10}, {10.25, 0}, {10.3, 0}, {11, 0}, {1, 1}};
    for (const Case& c : cases) {
        // A fresh store for each case, so none passes on a value left by the one before.
        Store s;
        PanelPage::setAutoHide(s.settings, c.slider);
        EXPECT_EQ(s.settings.popupAutoHideDelay.peek(), c.stored) << c.slider;
    }
    // The way back from storage: 0 must land past ten, at 11, and not at the short end of the
    // slider.
    EXPECT_EQ(PanelPage::autoHideSliderValue(0), 11);
    EXPECT_EQ(PanelPage::autoHideSliderValue(4), 4);

    // A move that rounds to the stored delay writes nothing.
    Store s;
    s.settings.popupAutoHideDelay.set(3);
    // Counted after the set above, so the difference is what setAutoHide alone writes. 3.2 is 6.4
    // halves and falls back to 3; 3.3 is 6.6 halves and moves on to 3.5.
    const auto writes = s.defaults->writes.size();
    PanelPage::setAutoHide(s.settings, 3.2);
    EXPECT_EQ(s.defaults->writes.size(), writes);
    PanelPage::setAutoHide(s.settings, 3.3);
    EXPECT_EQ(s.settings.popupAutoHideDelay.peek(), 3.5);
}

TEST(PanelPage, DelayAndDurationLabelsUseTheDecimalSeparatorGiven) {
    EXPECT_EQ(PanelPage::delayTitle(0, u','), u"Не скрывать");
    EXPECT_EQ(PanelPage::delayTitle(-1, u','), u"Не скрывать");
    EXPECT_EQ(PanelPage::delayTitle(4, u','), u"Через 4 с");
    EXPECT_EQ(PanelPage::delayTitle(2.5, u','), u"Через 2,5 с");
    EXPECT_EQ(PanelPage::delayTitle(2.5, u'.'), u"Через 2.5 с");
    EXPECT_EQ(PanelPage::delayTitle(10, u','), u"Через 10 с");

    // Durations keep two decimals, where the delay titles above drop a zero fraction.
    EXPECT_EQ(PanelPage::durationLabel(0.2, u','), u"0,20 с");
    EXPECT_EQ(PanelPage::durationLabel(0.05, u'.'), u"0.05 с");
    EXPECT_EQ(PanelPage::durationLabel(0.6, u','), u"0,60 с");

    Store s;
    // Both durations are stored in hundredths: 0.234 becomes 0.23 and 0.455 becomes 0.46. The
    // comparison allows for a difference in the last bits of the doubles.
    PanelPage::setAnimationDuration(s.settings, 0.234);
    EXPECT_DOUBLE_EQ(s.settings.popupAnimationDuration.peek(), 0.23);
    PanelPage::setExpansionDuration(s.settings, 0.455);
    EXPECT_DOUBLE_EQ(s.settings.popupExpansionDuration.peek(), 0.46);
}

TEST(PanelPage, ThePreviewRowIsTheRowOfAnEditableSelection) {
    const auto b = [](TextAction a) { return PopupActionID::builtIn(a); };
    // Writes a separator as a bar, because its id is random and a row should compare equal
    // whichever separator of a run was kept.
    const auto ids = [](const std::vector<PopupItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.isSeparator() ? "|" : item.identity().rawValue());
        return out;
    };
    // Cut, paste and the dictionary stay; separators at the ends drop and a run shows as one.
    const UUID s1 = UUID::random(), s2 = UUID::random(), s3 = UUID::random();
    // Of seven entries four remain: the first and last separators go, and the two between cut and
    // paste become one.
    EXPECT_EQ(
        ids(PanelPage::previewItems({PopupActionID::separator(s1), b(TextAction::cut), PopupActionID::separator(s2),
                                     PopupActionID::separator(s3), b(TextAction::paste), b(TextAction::define),
                                     PopupActionID::separator(UUID::random())},
                                    {})),
        (std::vector<std::string>{"cut", "|", "paste", "define"}));
    EXPECT_EQ(ids(PanelPage::previewItems({b(TextAction::define)}, {})), (std::vector<std::string>{"define"}))
        << "a panel of the dictionary alone still shows over a word";

    // A user command without a template is no button; nothing left means no panel.
    CustomAction empty;
    // The id matches the custom entry below, so the button is dropped for its missing template and
    // not for an unknown id. The separator is then alone at the end of the row and goes too.
    empty.id = UUID::random();
    EXPECT_TRUE(
        PanelPage::previewItems({PopupActionID::custom(empty.id), PopupActionID::separator(s1)}, {empty}).empty());
    EXPECT_TRUE(PanelPage::previewItems({}, {}).empty());
}

}  // namespace
}  // namespace tekstush
