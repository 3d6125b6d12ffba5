/*
 * Tests the feature switches of the welcome screens, which hold no state of their own: a feature
 * is on or off according to the app settings, and switching it writes those settings. Most tests
 * set the settings, flip a switch and read them back. The features differ in what they remember
 * when turned off, and the expectations here record that. Others check the shortcut texts, the
 * list of popup buttons and when the picture of a step is active.
 */
#include "Core/Welcome/WelcomeFeatures.h"

#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using WelcomeFeatures::isOn;
using WelcomeFeatures::setOn;

PopupActionID b(TextAction action) {
    return PopupActionID::builtIn(action);
}

struct Fixture {
    // Declared before the settings, which are built from it. Tests count its writes to see whether
    // a call stored something.
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings settings{defaults};
};

// The modifiers are Super and Alt, which the shortcut texts below spell as "Super+Alt+T".
constexpr HotKey controlOption(std::uint32_t key) {
    return {key, {HotKeyModifiers::super | HotKeyModifiers::alt}};
}

TEST(WelcomeFeatures, SwitchingToTheStateItIsInWritesNothing) {
    for (const auto feature : WelcomeFeatures::all) {
        SCOPED_TRACE(WelcomeFeatures::rawValue(feature));
        Fixture f;
        // Brings the feature to a known state first, whatever its default is. Only the second,
        // identical call is measured.
        setOn(feature, true, f.settings);
        ASSERT_TRUE(isOn(feature, f.settings));
        const auto written = f.defaults->writes.size();
        setOn(feature, true, f.settings);
        EXPECT_EQ(f.defaults->writes.size(), written);
        setOn(feature, false, f.settings);
        EXPECT_FALSE(isOn(feature, f.settings));
        const auto off = f.defaults->writes.size();
        setOn(feature, false, f.settings);
        EXPECT_EQ(f.defaults->writes.size(), off);
        EXPECT_EQ(WelcomeFeatures::fromRawValue(WelcomeFeatures::rawValue(feature)), feature);
    }
    EXPECT_FALSE(WelcomeFeatures::fromRawValue("Paste"));
}

TEST(WelcomeFeatures, PasteKeysKeepWhatIsSetAndRestoreOnlyWhatIsMissing) {
    Fixture f;
    f.settings.pasteHotKey.set(HotKey{9, {HotKeyModifiers::ctrl}});
    // One of the two keys is enough for the feature to count as on. Switching it on anyway must
    // fill in the missing key and leave the user's own one alone.
    f.settings.cyclerHotKey.set(std::nullopt);
    EXPECT_TRUE(isOn(WelcomeFeature::paste, f.settings));
    setOn(WelcomeFeature::paste, true, f.settings);
    EXPECT_EQ(f.settings.pasteHotKey.peek(), (HotKey{9, {HotKeyModifiers::ctrl}}));
    EXPECT_EQ(f.settings.cyclerHotKey.peek(), controlOption(8));
    setOn(WelcomeFeature::paste, false, f.settings);
    EXPECT_FALSE(f.settings.pasteHotKey.peek());
    EXPECT_FALSE(f.settings.cyclerHotKey.peek());
    setOn(WelcomeFeature::paste, true, f.settings);
    // Switching off cleared both keys, so the user's Ctrl key is gone and the default comes back.
    EXPECT_EQ(f.settings.pasteHotKey.peek(), controlOption(9));
}

TEST(WelcomeFeatures, ScreenTextKeepsItsKeyAndShowsItOnlyWhileOn) {
    Fixture f;
    FakeKeyboardLayout layout;
    // Maps key code 17 to a letter, which is how the shortcut text gets its T.
    layout.setCharacters(0, {{17, u't'}});
    f.settings.screenTextHotKey.set(std::nullopt);
    setOn(WelcomeFeature::screenText, true, f.settings);
    EXPECT_EQ(f.settings.screenTextHotKey.peek(), controlOption(17));
    EXPECT_EQ(WelcomeFeatures::shortcuts(WelcomeFeature::screenText, f.settings, layout),
              (std::vector<WelcomeShortcut>{{u"Super+Alt+T", u"выделить область экрана"}}));
    f.settings.screenTextHotKey.set(HotKey{17, {HotKeyModifiers::ctrl}});
    // Unlike the paste keys, this key survives being switched off and on. An empty list of
    // shortcuts while off therefore does not mean that the key was cleared.
    setOn(WelcomeFeature::screenText, false, f.settings);
    setOn(WelcomeFeature::screenText, true, f.settings);
    EXPECT_EQ(f.settings.screenTextHotKey.peek(), (HotKey{17, {HotKeyModifiers::ctrl}}));
    setOn(WelcomeFeature::screenText, false, f.settings);
    EXPECT_TRUE(WelcomeFeatures::shortcuts(WelcomeFeature::screenText, f.settings, layout).empty());
}

TEST(WelcomeFeatures, ShortcutsListOnlyTheSetKeysInOrder) {
    Fixture f;
    FakeKeyboardLayout layout;
    // The order of this map does not matter: the texts come out with the paste key first and the
    // recent items second.
    layout.setCharacters(0, {{8, u'c'}, {9, u'v'}, {4, u'h'}});
    f.settings.pasteHotKey.set(controlOption(9));
    f.settings.cyclerHotKey.set(controlOption(8));
    EXPECT_EQ(
        WelcomeFeatures::shortcuts(WelcomeFeature::paste, f.settings, layout),
        (std::vector<WelcomeShortcut>{{u"Super+Alt+V", u"вставить последнее"}, {u"Super+Alt+C", u"лента недавних"}}));
    f.settings.pasteHotKey.set(std::nullopt);
    EXPECT_EQ(WelcomeFeatures::shortcuts(WelcomeFeature::paste, f.settings, layout).size(), 1u);
    EXPECT_TRUE(WelcomeFeatures::shortcuts(WelcomeFeature::autoCopy, f.settings, layout).empty());
}

TEST(WelcomeFeatures, LanguageButtons) {
    using A = TextAction;
    // Switching on adds whichever of the three language buttons are missing, ahead of the "more"
    // button or at the end if there is none; one already in the list keeps its place. Switching
    // off removes the three and leaves other buttons and separators.
    struct Case {
        std::vector<PopupActionID> list;
        bool on;
        std::vector<PopupActionID> expected;
    } cases[] = {
        {{b(A::copy), b(A::more)}, true, {b(A::copy), b(A::translate), b(A::spellcheck), b(A::typography), b(A::more)}},
        {{b(A::copy)}, true, {b(A::copy), b(A::translate), b(A::spellcheck), b(A::typography)}},
        {{b(A::spellcheck), b(A::copy), b(A::more)},
         true,
         {b(A::spellcheck), b(A::copy), b(A::translate), b(A::typography), b(A::more)}},
        {{b(A::translate), b(A::copy), b(A::typography)}, false, {b(A::copy)}},
        {{PopupActionID::separator(PopupActionID::defaultSeparatorID()), b(A::spellcheck)},
         false,
         {PopupActionID::separator(PopupActionID::defaultSeparatorID())}},
    };
    for (const auto& c : cases) EXPECT_EQ(WelcomeFeatures::actions(c.list, c.on), c.expected);

    Fixture f;
    // One language button out of three is enough for the feature to count as on.
    f.settings.enabledActions.set({b(A::copy), b(A::typography)});
    EXPECT_TRUE(isOn(WelcomeFeature::translation, f.settings));
    // With the popup hidden the buttons cannot appear: the feature still counts as on, but a note
    // explains it and the picture goes inactive.
    f.settings.showPopup.set(false);
    EXPECT_TRUE(WelcomeFeatures::note(WelcomeFeature::translation, f.settings));
    EXPECT_FALSE(WelcomeFeatures::isHeroActive(WelcomeStep::translation, f.settings, LanguageModelStatus::missing));
    f.settings.showPopup.set(true);
    EXPECT_FALSE(WelcomeFeatures::note(WelcomeFeature::translation, f.settings));
    EXPECT_TRUE(WelcomeFeatures::isHeroActive(WelcomeStep::translation, f.settings, LanguageModelStatus::missing));
}

TEST(WelcomeFeatures, ThreeFingerClick) {
    Fixture f;
    // Reads the setting anew on each call, so the checks below see the current value and not a
    // copy taken at the start.
    auto action = [&] { return f.settings.threeFingerClickAction.peek(); };
    // Off keeps the switch of the whole trackpad and the action's fields.
    f.settings.trackpadEnabled.set(true);
    f.settings.threeFingerClickAction.set({TrackpadAction::Kind::app, AppCommand::showHistory, std::nullopt, u""});
    EXPECT_TRUE(isOn(WelcomeFeature::trackpad, f.settings));
    setOn(WelcomeFeature::trackpad, false, f.settings);
    EXPECT_TRUE(f.settings.trackpadEnabled.peek());
    EXPECT_EQ(action().kind, TrackpadAction::Kind::none);
    // Only the kind changes, so the command stays stored. Switching on again still replaces it
    // with the paste command rather than bringing it back.
    EXPECT_EQ(action().command, AppCommand::showHistory);
    EXPECT_FALSE(isOn(WelcomeFeature::trackpad, f.settings));
    // On again from nothing pastes the latest entry.
    setOn(WelcomeFeature::trackpad, true, f.settings);
    EXPECT_EQ(action().kind, TrackpadAction::Kind::app);
    EXPECT_EQ(action().command, AppCommand::pasteLatest);

    // An action that can run is kept when the feature is switched on, and one that cannot is
    // replaced. A script of blanks counts as empty. Key code 0 is a real key: what matters is
    // whether a key is set, not its value.
    struct Case {
        const char* name;
        TrackpadAction stored;
        TrackpadAction::Kind kind;
    } cases[] = {
        {"blank script",
         {TrackpadAction::Kind::shell, AppCommand::pasteLatest, std::nullopt, u"  \n"},
         TrackpadAction::Kind::app},
        {"script",
         {TrackpadAction::Kind::shell, AppCommand::pasteLatest, std::nullopt, u"date"},
         TrackpadAction::Kind::shell},
        {"keystroke without a key",
         {TrackpadAction::Kind::shortcut, AppCommand::pasteLatest, std::nullopt, u""},
         TrackpadAction::Kind::app},
        {"keystroke",
         {TrackpadAction::Kind::shortcut, AppCommand::pasteLatest, HotKey{0, {8}}, u""},
         TrackpadAction::Kind::shortcut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture g;
        g.settings.trackpadEnabled.set(false);
        g.settings.threeFingerClickAction.set(c.stored);
        setOn(WelcomeFeature::trackpad, true, g.settings);
        EXPECT_EQ(g.settings.threeFingerClickAction.peek().kind, c.kind);
        // The script text is kept even when the kind is replaced, as in the blank case.
        EXPECT_EQ(g.settings.threeFingerClickAction.peek().script, c.stored.script);
        // Switching on also enables the trackpad, which switching off leaves as it is.
        EXPECT_TRUE(g.settings.trackpadEnabled.peek());
    }
}

TEST(WelcomeFeatures, AutoCopyIsOnWithEitherWayOfCopying) {
    Fixture f;
    // One of the two ways is off and one on, so this shows that either is enough. Switching off
    // has to clear both, or the feature would still read as on.
    f.settings.copyOnDragSelection.set(false);
    f.settings.copyOnDoubleClick.set(true);
    EXPECT_TRUE(isOn(WelcomeFeature::autoCopy, f.settings));
    EXPECT_TRUE(WelcomeFeatures::isHeroActive(WelcomeStep::autoCopy, f.settings, LanguageModelStatus::missing));
    setOn(WelcomeFeature::autoCopy, false, f.settings);
    EXPECT_FALSE(f.settings.copyOnDragSelection.peek());
    EXPECT_FALSE(f.settings.copyOnDoubleClick.peek());
    EXPECT_FALSE(WelcomeFeatures::isHeroActive(WelcomeStep::autoCopy, f.settings, LanguageModelStatus::missing));
}

TEST(WelcomeFeatures, LanguageModelPictureFollowsTheModel) {
    Fixture f;
    using S = LanguageModelStatus;
    // The first pair is spelled out because it fixes the element type for the plain braces after
    // it. The picture is active from the start of the download on, and inactive when there is no
    // usable model or the attempt failed.
    for (const auto& [status, active] : {std::pair{S::missing, false},
                                         {S::downloading, true},
                                         {S::installing, true},
                                         {S::installed, true},
                                         {S::failed, false},
                                         {S::unavailable, false}})
        EXPECT_EQ(WelcomeFeatures::isHeroActive(WelcomeStep::languageModel, f.settings, status), active);
}

}  // namespace
}  // namespace tekstush
