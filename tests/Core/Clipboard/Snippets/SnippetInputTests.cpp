/*
 * Drives a SnippetInputController through a fake panel and fake screens, with no real window. What
 * the controller does to its panel lands in a PanelLog, and what it tells the asker lands in the
 * fixture's answers, each with the number of its request, so a test can check the order and the
 * count of both. Key presses, typed values, focus changes and loss of the keyboard are fed in by
 * calling the controller's methods directly.
 */
#include "Core/Clipboard/Snippets/SnippetInputController.h"

#include "Platform/Fake/FakeScreens.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Values = SnippetInputAsking::Values;

// Kept apart from the panel and shared with the fixture, because the controller owns the panel
// through a unique_ptr and the tests hold no pointer to it.
struct PanelLog {
    std::vector<SnippetInputModel> reloads;
    std::vector<int> focused;
    std::vector<std::pair<Rect, std::uint64_t>> shown;
    int hides = 0;
    // Returned by reload() as the height of the form, so it comes back in the frame given to
    // show(): 190 there, and half of it, 95, in the vertical position.
    double height = 190;
};

class FakePanel final : public SnippetInputPanel {
public:
    explicit FakePanel(std::shared_ptr<PanelLog> log) : log_(std::move(log)) {}
    double reload(const SnippetInputModel& model) override {
        // Stored as a copy, so what the controller later changes in its model leaves the recorded
        // reload as it was.
        log_->reloads.push_back(model);
        return log_->height;
    }
    void focusField(int index) override { log_->focused.push_back(index); }
    void show(const Rect& frame, std::uint64_t request) override { log_->shown.push_back({frame, request}); }
    void hide() override { ++log_->hides; }

private:
    std::shared_ptr<PanelLog> log_;
};

class SnippetInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The second rectangle is the one the form is placed in: 870 high here, not 900.
        screens->all = {{"main", {0, 0, 1440, 900}, {0, 0, 1440, 870}}};
        screens->pointer = {700, 400};
    }
    // Asks and records every answer under the request's number.
    void ask(std::vector<std::u16string> names, std::optional<std::u16string> title = std::nullopt) {
        // Taken before the call and captured by value, so an answer that comes after a newer ask()
        // still carries its own number.
        const int number = asked++;
        input->ask(names, title, [this, number](std::optional<Values> values) { answers.push_back({number, values}); });
    }

    std::shared_ptr<PanelLog> log = std::make_shared<PanelLog>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    int panelsMade = 0;
    // Members are initialised in order of declaration: screens has to stand above, since it is
    // handed over here.
    std::shared_ptr<SnippetInputController> input = SnippetInputController::make(
        [this] {
            ++panelsMade;
            return std::make_unique<FakePanel>(log);
        },
        screens);
    int asked = 0;
    std::vector<std::pair<int, std::optional<Values>>> answers;
};

TEST_F(SnippetInputTest, TabMovesAroundTheFieldsAndReturnSubmitsWhatWasTyped) {
    ask({u"имя", u"город", u"дата"}, u"Письмо");
    ASSERT_EQ(log->reloads.size(), 1u);
    EXPECT_EQ(log->reloads[0].names.size(), 3u);
    EXPECT_EQ(log->reloads[0].title, u"Письмо");
    EXPECT_EQ(log->focused, std::vector{0}) << "focus starts in the first field";
    const HotKeyModifiers none{}, shift{HotKeyModifiers::shift};
    // Three presses over three fields go 0, 1, 2 and back to 0; with Shift the step from 0 wraps
    // the other way, to 2.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(input->handleKey(48, none, false));
    EXPECT_EQ(input->model().focusedIndex, 0);
    EXPECT_TRUE(input->handleKey(48, shift, false));
    EXPECT_EQ(input->model().focusedIndex, 2);
    EXPECT_EQ(log->focused, (std::vector{0, 1, 2, 0, 2}));

    // False means the key was not taken and is left to the field.
    EXPECT_FALSE(input->handleKey(9, HotKeyModifiers{HotKeyModifiers::ctrl}, false)) << "Ctrl+V is the field's";
    EXPECT_FALSE(input->handleKey(36, none, true)) << "Return confirms a composition";
    // The spaces around the name must come back untrimmed, and the fields never typed into come
    // back as empty strings, not left out.
    input->setValue(0, u" Анна ");
    input->fieldFocused(1);
    EXPECT_EQ(input->model().focusedIndex, 1);
    EXPECT_TRUE(input->handleKey(36, shift, false));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second, (Values{{u"имя", u" Анна "}, {u"город", u""}, {u"дата", u""}}));
    EXPECT_EQ(log->hides, 1);
    EXPECT_FALSE(input->isPending());
}

TEST_F(SnippetInputTest, EveryWayToSubmitOrCancelAnswersExactlyOnce) {
    // One way to close the form; submits tells whether the asker should get values or nullopt.
    struct Case {
        const char* name;
        std::function<void(SnippetInputController&)> act;
        bool submits;
    };
    const Case cases[] = {
        {"Return", [](SnippetInputController& c) { c.handleKey(36, {}, false); }, true},
        {"Alt+Return", [](SnippetInputController& c) { c.handleKey(36, {HotKeyModifiers::alt}, false); }, true},
        {"keypad Enter", [](SnippetInputController& c) { c.handleKey(76, {}, false); }, true},
        {"the Paste button", [](SnippetInputController& c) { c.submit(); }, true},
        {"Escape", [](SnippetInputController& c) { c.handleKey(53, {}, false); }, false},
        {"the Cancel button", [](SnippetInputController& c) { c.cancel(); }, false},
        {"a click elsewhere", [](SnippetInputController& c) { c.resignedKey(c.request()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and one controller, so only the answers start afresh; that
        // is also what lets the panel count at the end show reuse.
        answers.clear();
        ask({u"x", u"x"});
        input->setValue(0, u"first");
        input->setValue(1, u"second");
        c.act(*input);
        // The second time nothing is pending, so acting again must add no answer.
        c.act(*input);
        input->resignedKey(input->request());  // ordering out loses the keyboard too
        ASSERT_EQ(answers.size(), 1u);
        if (c.submits)
            EXPECT_EQ(answers[0].second, (Values{{u"x", u"first"}})) << "a repeated name keeps its first value";
        else
            EXPECT_FALSE(answers[0].second);
    }
    EXPECT_EQ(panelsMade, 1) << "one panel, reused";
}

// The panel may lose the keyboard late, after a newer request already took it over: that loss
// belongs to the older request and never cancels the newer one.
TEST_F(SnippetInputTest, ANewerRequestCancelsTheOlderAndSurvivesItsStaleClose) {
    ask({u"a"});
    // Remembered to play the late loss of the keyboard below, when this number is no longer the
    // current one.
    const auto first = input->request();
    input->setValue(0, u"typed");
    ask({u"b", u"c"}, u"Второй");
    // The older hears nil only as the form goes: what it does then must not go into the form.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(log->hides, 0) << "the panel stays up for the newer one";
    EXPECT_EQ(log->reloads.back().names, (std::vector<std::u16string>{u"b", u"c"}));
    // What was typed for the older request must not show up in the newer form.
    EXPECT_EQ(log->reloads.back().values, (std::vector<std::u16string>{u"", u""}));
    EXPECT_EQ(log->focused.back(), 0);

    // Carries the older number, which differs from the open request's, so it is ignored; the same
    // call with the current number cancels.
    input->resignedKey(first);
    EXPECT_TRUE(input->isPending());
    EXPECT_TRUE(answers.empty());
    input->setValue(0, u"b typed");
    input->submit();
    EXPECT_EQ(log->hides, 1);
    // Both answers arrive with this one submit: the nil held back for request 0, then the values
    // of request 1.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].first, 0);
    EXPECT_FALSE(answers[0].second) << "the older request hears nil, first";
    EXPECT_EQ(answers[1].first, 1);
    EXPECT_EQ(answers[1].second, (Values{{u"b", u"b typed"}, {u"c", u""}}));
}

TEST_F(SnippetInputTest, TheFormSitsAcrossTheMiddleOfThePointersScreen) {
    // Across: 1440 / 2 - 380 / 2 = 530. Up: the form's middle lies at three fifths of the height,
    // 870 * 0.6 = 522, less half the form, 95, gives 427. In the small screen below, the margin is
    // 8: 300 - 380 - 8 = -88 and 200 - 300 - 8 = -108.
    EXPECT_EQ(SnippetInputController::placement(190, {0, 0, 1440, 870}), (Rect{530, 427, 380, 190}));
    // Too small a screen: the right and top margins win.
    EXPECT_EQ(SnippetInputController::placement(300, {0, 0, 300, 200}), (Rect{-88, -108, 380, 300}));
    screens->all.push_back({"right", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1050}});
    // Inside the second screen, which spans 1440 to 3360 across, so the frame is reckoned from
    // that screen's rectangle and its left edge.
    screens->pointer = {2000, 500};
    ask({u"a"});
    // 630 is three fifths of the 1050 high area, so the frame starts at 2210, 535.
    EXPECT_EQ(log->shown.back().first, (Rect{std::round(1440 + 960 - 190.0), std::round(630 - 95.0), 380, 190}));
    EXPECT_EQ(log->shown.back().second, input->request());
}

}  // namespace
}  // namespace tekstush
