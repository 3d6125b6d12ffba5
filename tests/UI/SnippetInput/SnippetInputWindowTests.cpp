/*
 * Sends key events to the snippet form and checks what its controller answers, over a fake window
 * system and one fake screen. The controller makes the form through the factory given by the
 * fixture, which also keeps a plain pointer to it for the tests. A call to ask() shows the fields,
 * keys pressed in them move the controller's focus or end the form, and each request's callback
 * adds its result to answers. The last tests look at the form's outline without compositing and at
 * who has the keyboard.
 */
#include "UI/SnippetInput/SnippetInputWindow.h"

#include "Platform/Fake/FakeScreens.h"
#include "Platform/Fake/FakeWindowSystem.h"
#include "UI/Kit/KeyPanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

QApplication& app() {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test_UISnippetInput";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the input devices key events made must not outlive it at exit.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

struct SnippetInputWindowTest : ::testing::Test {
    SnippetInputWindowTest() {
        // Has to come before the first widget; later calls return the same application.
        app();
        screens->all = {{"main", {0, 0, 1440, 900}, {0, 0, 1440, 870}}};
        // A shared slot for the form's address, since the form is made later, by the controller.
        window = std::make_shared<SnippetInputWindow*>(nullptr);
        // The form needs a weak pointer to the controller, which exists only after make() returns.
        // The factory therefore reads it from this holder, which is filled last; a form made
        // earlier would get an empty pointer.
        auto holder = std::make_shared<std::weak_ptr<SnippetInputController>>();
        input = SnippetInputController::make(
            [holder, made = window, windows = windows] {
                // The controller gets the ownership. The fixture's copy is a bare pointer, good
                // only while that form exists.
                auto panel = std::make_unique<SnippetInputWindow>(*holder, windows);
                *made = panel.get();
                return panel;
            },
            screens);
        *holder = input;
    }
    void ask(std::vector<std::u16string> names, std::optional<std::u16string> title = std::nullopt) {
        // Results are kept in the order they arrive; an empty optional means that the form was
        // cancelled.
        input->ask(names, title,
                   [this](std::optional<SnippetInputAsking::Values> values) { answers.push_back(values); });
    }
    // Valid only after the first ask(), as the slot holds null until then.
    SnippetInputWindow& form() { return **window; }

    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<SnippetInputWindow*> window;
    std::shared_ptr<SnippetInputController> input;
    std::vector<std::optional<SnippetInputAsking::Values>> answers;
};

TEST_F(SnippetInputWindowTest, TypedValuesAndKeysReachTheController) {
    ask({u"имя", u"город", u"дата"});
    ASSERT_EQ(form().fields().size(), 3u);
    EXPECT_EQ(form().heading().text(), QStringLiteral("Заполните шаблон"));
    EXPECT_TRUE(form().panel().isVisible());
    EXPECT_EQ(form().panel().width(), 380);

    QTest::keyClicks(form().fields()[0], QStringLiteral("Anna"));
    // The focus moves in a ring over three fields: Tab goes from 0 to 1, Shift+Tab back to 0, and
    // once more to 2, the last.
    QTest::keyClick(form().fields()[0], Qt::Key_Tab);
    EXPECT_EQ(input->model().focusedIndex, 1);
    QTest::keyClick(form().fields()[1], Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(form().fields()[0], Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(input->model().focusedIndex, 2);
    QTest::keyClicks(form().fields()[2], QStringLiteral("tomorrow"));
    QTest::keyClick(form().fields()[2], Qt::Key_Return);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    // The field left untouched is answered with an empty string, not left out.
    EXPECT_EQ(*answers[0], (SnippetInputAsking::Values{{u"имя", u"Anna"}, {u"город", u""}, {u"дата", u"tomorrow"}}));
    EXPECT_FALSE(form().panel().isVisible());
}

TEST_F(SnippetInputWindowTest, TheFormGrowsWithItsFieldsAndEscapeCancels) {
    ask({u"a"}, u"");
    EXPECT_EQ(form().heading().text(), QString()) << "an empty title is an empty heading";
    const int one = form().panel().height();
    // A second request while the first is still open. The form takes the new title and fields, and
    // the first one stays unanswered until the form closes.
    ask({u"a", u"b", u"c"}, u"Письмо");
    EXPECT_EQ(form().heading().text(), QStringLiteral("Письмо"));
    // Two more fields have to add more than 30 pixels each.
    EXPECT_GT(form().panel().height(), one + 2 * 30);
    EXPECT_TRUE(answers.empty()) << "the first request hears nil only as the form goes";
    QTest::keyClick(form().fields()[1], Qt::Key_Escape);
    // One Escape ends both requests, each with an empty result.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0]);
    EXPECT_FALSE(answers[1]);
}

// The form takes the keyboard itself (no window manager focuses it) and gives it back to the window that had
// it, unless that window has gone meanwhile.
// Without a compositing manager the form's transparent rounded corners would show black: it is cut to its
// outline, as tall as its fields make it, and draws an opaque ground. With one it stays a translucent rectangle.
TEST_F(SnippetInputWindowTest, WithoutACompositorTheFormIsCutToItsRoundedOutline) {
    for (const bool composited : {false, true}) {
        // Set before the form is asked for, which decides then whether to cut itself.
        windows->composited = composited;
        for (const auto& names : {std::vector<std::u16string>{u"имя"}, std::vector<std::u16string>{u"a", u"b", u"c"}}) {
            ask(names);
            auto& panel = form().panel();
            const QRegion outline = panel.mask();
            const std::string what = (composited ? "composited, " : "alone, ") + std::to_string(names.size());
            if (composited) {
                // An empty mask means that the panel is not cut at all.
                EXPECT_TRUE(outline.isEmpty()) << what;
                continue;
            }
            // The outline must fit the form with one field and again with three, so a mask kept
            // from the first height would fail here.
            EXPECT_EQ(outline.boundingRect(), panel.rect()) << what;
            const QRect r = panel.rect();
            for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                EXPECT_FALSE(outline.contains(corner)) << what;
            EXPECT_TRUE(outline.contains(r.center())) << what;
        }
        // Closes the form, so the next pass shows it anew with the other setting.
        QTest::keyClick(form().fields()[0], Qt::Key_Escape);
    }
}

TEST_F(SnippetInputWindowTest, TakesTheKeyboardAndGivesItBackToTheWindowThatHadIt) {
    constexpr std::uint32_t editor = 77;
    const auto answer = [&] { QTest::keyClick(form().fields()[0], Qt::Key_Return); };
    windows->focused = editor;
    ask({u"имя"});
    EXPECT_EQ(windows->focused, static_cast<std::uint32_t>(form().panel().winId()));
    answer();
    EXPECT_EQ(windows->focused, editor);

    ask({u"имя"});
    // The window that had the keyboard is gone, so it must not be given the focus: the fake still
    // names the form.
    windows->hidden = {editor};
    answer();
    EXPECT_EQ(windows->focused, static_cast<std::uint32_t>(form().panel().winId()));
}

}  // namespace
}  // namespace tekstush
