#include "Core/Typing/Control/ExceptionHintController.h"

#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeScreens.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// The window: what it was asked to draw and where it stands; a confirmed hint is narrower and shorter.
class RecordingHintPanel final : public ExceptionHintPanel {
public:
    void setHandlers(Handlers h) override { handlers = std::move(h); }
    Size render(const ExceptionHint& hint) override {
        rendered.push_back(hint);
        return hint.isAdded ? Size{300, 40} : Size{360, 48};
    }
    Rect frame() const override { return placed; }
    void setFrame(const Rect& frame) override { placed = frame; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }

    Handlers handlers;
    std::vector<ExceptionHint> rendered;
    Rect placed;
    bool visible = false;
};

class ExceptionHintControllerTest : public ::testing::Test {
public:
    void SetUp() override {
        // A 1920×1080 screen with a 30-point panel along its top.
        screens->all = {{"one", {0, 0, 1920, 1080}, {0, 0, 1920, 1050}}};
        screens->pointer = {1500, 100};
    }
    void showAt(std::optional<Rect> anchor = Rect{400, 300, 2, 18}) {
        hint->show(u"вообщем", WordException::autocorrect, anchor);
    }
    bool mouseOverPanel() { return panel->placed.contains(screens->pointer); }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<RecordingHintPanel> panel = std::make_shared<RecordingHintPanel>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    std::shared_ptr<ExceptionHintController> hint =
        ExceptionHintController::create({.settings = settings, .panel = panel, .screens = screens, .main = main});
};

TEST(ExceptionHint, TextsAndSymbolByFixAndState) {
    struct Case {
        WordException exception;
        bool isAdded;
        std::u16string title, subtitle;
        std::string symbol;
    };
    const Case cases[] = {
        {WordException::layout, false, u"Больше не трогать «ghbdtn»?", u"Вы дважды отменили смену раскладки",
         "keyboard"},
        {WordException::autocorrect, false, u"Больше не трогать «ghbdtn»?", u"Вы дважды отменили мою правку",
         "textformat.abc"},
        {WordException::layout, true, u"Понял, «ghbdtn» не трогаю",
         u"Передумаете — «Набор → Исправление раскладки» или «⋯» в панели", "checkmark.circle.fill"},
        {WordException::autocorrect, true, u"Понял, «ghbdtn» не трогаю",
         u"Передумаете — «Набор → Автоисправление» или «⋯» в панели", "checkmark.circle.fill"},
    };
    for (const auto& c : cases) {
        const ExceptionHint hint{u"ghbdtn", c.exception, c.isAdded};
        EXPECT_EQ(hint.title(), c.title);
        EXPECT_EQ(hint.subtitle(), c.subtitle);
        EXPECT_EQ(hint.systemImage(), c.symbol);
    }
}

TEST_F(ExceptionHintControllerTest, ShowsBelowTheCaretAndHidesAfterEightSeconds) {
    showAt();
    ASSERT_TRUE(panel->visible);
    EXPECT_EQ(panel->rendered.back(), (ExceptionHint{u"вообщем", WordException::autocorrect, false}));
    // Accessibility space to panel space: the caret's bottom at 318 from the top is 762 from the bottom.
    EXPECT_EQ(panel->placed, (Rect{388, 762 - 8 - 48, 360, 48}));
    main->advance(7.9);
    EXPECT_TRUE(panel->visible);
    main->advance(0.2);
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(hint->hint());

    // A second hint while one shows replaces it, with a fresh eight seconds.
    showAt();
    main->advance(5);
    hint->show(u"ghbdtn", WordException::layout, Rect{400, 300, 2, 18});
    EXPECT_EQ(panel->rendered.back().word, u"ghbdtn");
    main->advance(7.9);
    EXPECT_TRUE(panel->visible);
    main->advance(0.2);
    EXPECT_FALSE(panel->visible);

    // The close button hides it at once.
    showAt();
    panel->handlers.close();
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(hint->isHidePending());
}

TEST_F(ExceptionHintControllerTest, StaysWhileTheMouseIsOverIt) {
    showAt();
    main->advance(5);
    panel->handlers.hoverChange(true);
    main->advance(60);
    EXPECT_TRUE(panel->visible);
    // Leaving gives it three seconds, coming back holds it again.
    panel->handlers.hoverChange(false);
    main->advance(2);
    panel->handlers.hoverChange(true);
    main->advance(60);
    EXPECT_TRUE(panel->visible);
    panel->handlers.hoverChange(false);
    main->advance(2.9);
    EXPECT_TRUE(panel->visible);
    main->advance(0.2);
    EXPECT_FALSE(panel->visible);
}

TEST_F(ExceptionHintControllerTest, ShownUnderTheMouseItWaitsForTheMouseToLeave) {
    // The pointer where the hint will appear.
    screens->pointer = {450, 730};
    showAt();
    ASSERT_TRUE(mouseOverPanel());
    EXPECT_TRUE(hint->isHovered());
    EXPECT_FALSE(hint->isHidePending());
    main->advance(60);
    EXPECT_TRUE(panel->visible);
    panel->handlers.hoverChange(false);
    main->advance(3.1);
    EXPECT_FALSE(panel->visible);
}

TEST_F(ExceptionHintControllerTest, NeTrogatAddsTheWordConfirmsAndGoesEvenUnderTheMouse) {
    settings->autocorrectIgnoredWords.set({u"Кот"});
    showAt();
    const Rect shown = panel->placed;
    panel->handlers.hoverChange(true);
    panel->handlers.add();
    EXPECT_EQ(settings->autocorrectIgnoredWords.get(), (std::vector<std::u16string>{u"Кот", u"вообщем"}));
    EXPECT_EQ(settings->layoutSwitchIgnoredWords.get(), std::vector<std::u16string>{});
    ASSERT_TRUE(hint->hint());
    EXPECT_TRUE(hint->hint()->isAdded);
    EXPECT_TRUE(panel->rendered.back().isAdded);
    // Smaller now, its left and top edges where they were.
    EXPECT_EQ(panel->placed, (Rect{shown.x, shown.maxY() - 40, 300, 40}));

    // Adding again or hovering changes nothing; it goes 2.5 s after the click though the mouse stays.
    panel->handlers.add();
    panel->handlers.hoverChange(false);
    panel->handlers.hoverChange(true);
    EXPECT_EQ(settings->autocorrectIgnoredWords.get().size(), 2u);
    main->advance(2.4);
    EXPECT_TRUE(panel->visible);
    main->advance(0.2);
    EXPECT_FALSE(panel->visible);
    // With nothing shown the button does nothing.
    panel->handlers.add();
    EXPECT_EQ(settings->autocorrectIgnoredWords.get().size(), 2u);
}

TEST_F(ExceptionHintControllerTest, TheLayoutFixHasItsOwnList) {
    hint->show(u"ghbdtn", WordException::layout, std::nullopt);
    panel->handlers.add();
    EXPECT_EQ(settings->layoutSwitchIgnoredWords.get(), std::vector<std::u16string>{u"ghbdtn"});
    EXPECT_TRUE(settings->autocorrectIgnoredWords.get().empty());
}

TEST_F(ExceptionHintControllerTest, PlacementKeepsItOnTheScreen) {
    struct Case {
        const char* name;
        std::optional<Rect> anchor;  // accessibility space
        Point pointer;
        Rect expected;  // panel space, 360×48
    };
    const Case cases[] = {
        {"below the caret", Rect{400, 300, 2, 18}, {}, {388, 706, 360, 48}},
        // The caret's bottom 30 points above the screen's: no room below, so above the caret.
        {"above near the bottom", Rect{400, 1032, 2, 18}, {}, {388, 56, 360, 48}},
        // Pushed left to end 4 points before the right edge.
        {"near the right edge", Rect{1900, 300, 2, 18}, {}, {1556, 706, 360, 48}},
        {"near the left edge", Rect{3, 300, 2, 18}, {}, {4, 706, 360, 48}},
        // Top edge 20 points below the pointer, left edge 12 to its left.
        {"no caret: by the pointer", std::nullopt, {800, 500}, {788, 480 - 48, 360, 48}},
        // Under the top panel: kept inside the visible frame.
        {"above the visible frame", Rect{400, -200, 2, 18}, {}, {388, 1050 - 48 - 4, 360, 48}},
        {"fractions rounded", Rect{400.4, 300.3, 2, 18}, {}, {388, 706, 360, 48}},
    };
    for (const auto& c : cases) {
        screens->pointer = c.pointer;
        EXPECT_EQ(hint->frame({360, 48}, c.anchor), c.expected) << c.name;
    }
    // A second screen to the right: the caret's screen keeps it.
    screens->all.push_back({"two", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}});
    EXPECT_EQ(hint->frame({360, 48}, Rect{3190, 300, 2, 18}), (Rect{3200 - 360 - 4, 706, 360, 48}));
}

TEST_F(ExceptionHintControllerTest, AGoneControllerLeavesNoTimerBehind) {
    showAt();
    hint.reset();
    main->advance(10);
    // The panel is the window's own: nothing called into a controller that is gone.
    EXPECT_TRUE(panel->visible);
    panel->handlers.add();
    panel->handlers.hoverChange(false);
}

}  // namespace
}  // namespace tekstush
