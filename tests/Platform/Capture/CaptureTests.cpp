// Mouse selections made with the real pointer in a real application, read the way the program reads
// them: through accessibility, or through the primary selection where the application has none.

#include "Core/Foundation/Text.h"
#include "Core/System/AX.h"
#include "Platform/Capture/CaptureRig.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

namespace tekstush {
namespace {

using namespace std::chrono_literals;
using testing::Driven;
using testing::eventually;

// Asks the client for the place of a character offset and parses the answer as two whole numbers.
// A missing answer or one that does not hold both gives none, so callers check the point before
// dereferencing it.
std::optional<Point> pointOf(Driven& client, int offset) {
    const auto answer = client.command("point " + std::to_string(offset));
    int x = 0, y = 0;
    if (!answer || std::sscanf(answer->c_str(), "%d %d", &x, &y) != 2) return std::nullopt;
    return Point{double(x), double(y)};
}

// xdotool gets whole pixels: the cast drops the fraction, so a midpoint between 10 and 15, 12.5,
// becomes "12".
std::string coordinate(double v) {
    return std::to_string(static_cast<int>(v));
}

// Presses at `from`, moves in two steps and releases at `to`, as a hand would.
bool drag(Point from, Point to) {
    const Point middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
    // The whole gesture is one xdotool command chain, so the pauses, in seconds, lie between its
    // steps and no process start falls between press and release.
    return testing::run({"xdotool",
                         "mousemove",
                         coordinate(from.x),
                         coordinate(from.y),
                         "sleep",
                         "0.05",
                         "mousedown",
                         "1",
                         "mousemove",
                         coordinate(middle.x),
                         coordinate(middle.y),
                         "sleep",
                         "0.03",
                         "mousemove",
                         coordinate(to.x),
                         coordinate(to.y),
                         "sleep",
                         "0.05",
                         "mouseup",
                         "1"})
               .status == 0;
}

bool doubleClick(Point at) {
    return testing::run({"xdotool", "mousemove", coordinate(at.x), coordinate(at.y), "sleep", "0.05", "click",
                         "--repeat", "2", "--delay", "60", "1"})
               .status == 0;
}

// An unanswered command gives the same empty string as an empty selection.
std::u16string selectedIn(Driven& client) {
    auto answer = client.command("selected");
    return answer ? utf16(*answer) : u"";
}

// Each test gets a rig of its own, so deliveries and deletions counted in one test do not carry
// over into the next.
struct Capture : ::testing::Test {
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        // Typed by key codes: the US layout must be the one in use, whatever the case before left.
        ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
        // The final 1 replaces a value already set; with 0 the offscreen default would stay.
        setenv("QT_QPA_PLATFORM", "xcb", 1);  // the test run defaults Qt to offscreen
        rig = std::make_unique<CaptureRig>();
        // A fatal failure here keeps the test body from running, so the tests use `rig` without
        // checking it.
        ASSERT_TRUE(rig->start());
    }

    // Starts the client, waits for its focus and gives its editor `text`.
    std::unique_ptr<Driven> client(const std::string& text, const std::vector<std::string>& environment = {}) {
        auto c = std::make_unique<Driven>(std::vector<std::string>{TEKSTUSH_ACCESSIBILITY_CLIENT}, environment);
        // The text is sent only after the client has said it is ready; a failure at either step
        // gives nullptr, which each test asserts on.
        if (c->pid() <= 0 || c->readLine(10s) != "ready") return nullptr;
        if (c->command("text " + text) != "ok") return nullptr;
        return c;
    }

    std::unique_ptr<CaptureRig> rig;
};

TEST_F(Capture, DragsAndDoubleClicksAreReadThroughAccessibility) {
    const std::u16string text = u"Первая строка текста\nsecond line here";
    // The line break is sent as a backslash and an n, while `text` above holds the real one; the
    // character count checked below relies on the editor showing a single break.
    auto editor = client("Первая строка текста\\nsecond line here");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(eventually([&] { return rig->accessibility->focusedApplicationPID(1.0) == editor->pid(); }, 10s));

    const auto from = pointOf(*editor, 0), to = pointOf(*editor, 6);
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(drag(*from, *to));
    auto read = rig->nextDelivery();
    ASSERT_TRUE(read);
    // The editor's own selection is checked first, so a drag that missed the word fails here and
    // is not mistaken for a wrong read.
    ASSERT_EQ(selectedIn(*editor), u"Первая");
    ASSERT_TRUE(read->result);
    EXPECT_EQ(read->request.pid, editor->pid());
    EXPECT_EQ(read->request.trigger, SelectionTrigger::drag());
    EXPECT_TRUE(read->request.cursorWasIBeam);
    const auto& result = *read->result;
    EXPECT_EQ(result.text, u"Первая");
    EXPECT_EQ(result.source, SelectionResult::Source::accessibility);
    EXPECT_TRUE(result.isEditable);
    EXPECT_EQ(result.rangeLocation, 0);
    EXPECT_EQ(result.rangeLength, 6);
    // Counted in UTF-16 units: 20 for the first line, 1 for the break and 16 for the second make
    // 37. UTF-8 bytes would make 55, as the 18 Cyrillic letters take two each.
    EXPECT_EQ(result.characterCount, static_cast<std::int64_t>(text.size()));
    // The rectangle covers the dragged-over line, from where the drag began to where it ended.
    ASSERT_TRUE(result.bounds);
    EXPECT_NEAR(result.bounds->minX(), from->x, 4);
    EXPECT_NEAR(result.bounds->maxX(), to->x, 4);
    EXPECT_LE(result.bounds->minY(), from->y);
    EXPECT_GE(result.bounds->maxY(), from->y);

    // A double click selects the word under it, read after the double-click interval.
    const auto word = pointOf(*editor, 23);
    ASSERT_TRUE(word);
    ASSERT_TRUE(doubleClick(*word));
    read = rig->nextDelivery();
    ASSERT_TRUE(read);
    // The delivery taken here is the next one in order, so a separate read for the first click
    // alone would show up here and fail.
    EXPECT_EQ(read->request.trigger, SelectionTrigger::multiClick(2));
    ASSERT_TRUE(read->result);
    EXPECT_EQ(read->result->text, selectedIn(*editor));
    EXPECT_EQ(read->result->text, u"second");
    // The second line starts at 21, after 20 characters and the break; the clicked offset 23 lies
    // inside its first word.
    EXPECT_EQ(read->result->rangeLocation, 21);
}

TEST_F(Capture, DeletingTheSelectionIsReportedTypingOverItIsNot) {
    auto editor = client("Первая строка текста");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(eventually([&] { return rig->accessibility->focusedApplicationPID(1.0) == editor->pid(); }, 10s));

    // `from` and `to` are offsets in the text as the case finds it. Removing 7 to 14 takes the
    // word with its trailing space and leaves "Первая текста"; in that text 7 to 13 is the last
    // word, which the typed x replaces. The second case therefore depends on the first.
    struct Case {
        const char* name;
        int from, to;
        std::function<bool()> keys;
        bool reported;
        const char* after;
    } cases[] = {
        {"deleted", 7, 14,
         [] {
             return testing::run({"xdotool", "key", "--clearmodifiers", "BackSpace"}).status == 0;
         },
         true, "Первая текста"},
        {"typed over", 7, 13, [] { return testing::typeByKeys("x"); }, false, "Первая x"},
    };
    for (const auto& c : cases) {
        // Deletions add up over the cases, so each case compares with the count it started from.
        const auto before = rig->deletions().size();
        const auto from = pointOf(*editor, c.from), to = pointOf(*editor, c.to);
        ASSERT_TRUE(from && to) << c.name;
        ASSERT_TRUE(drag(*from, *to)) << c.name;
        const auto read = rig->nextDelivery();
        ASSERT_TRUE(read && read->result) << c.name;
        ASSERT_EQ(read->result->rangeLength, c.to - c.from) << c.name;
        ASSERT_TRUE(rig->watchDeletion(*read)) << c.name;
        // Taken before the keys go out, so that a change announced right after them counts as new
        // in watchJudged().
        const int changes = rig->textChanges();
        ASSERT_TRUE(c.keys()) << c.name;
        ASSERT_TRUE(eventually([&] { return editor->command("plain") == c.after; })) << c.name;
        if (c.reported) {
            ASSERT_TRUE(eventually([&] { return rig->deletions().size() == before + 1; })) << c.name;
            // A deletion is reported by the generation of the request whose selection was watched.
            EXPECT_EQ(rig->deletions().back(), read->request.generation) << c.name;
        } else {
            // Nothing reported proves something only after the watch has judged the change;
            // checked earlier, the count would be unchanged simply because the verdict was still
            // pending.
            ASSERT_TRUE(rig->watchJudged(changes)) << c.name;
            EXPECT_EQ(rig->deletions().size(), before) << c.name;
        }
    }
}

// An application that is not on the accessibility bus: the primary selection holds the text.
TEST_F(Capture, WithoutAccessibilityThePrimarySelectionAnswers) {
    auto editor = client("alpha beta gamma", {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "AT_SPI_BUS_ADDRESS",
                                              "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY=0"});
    ASSERT_TRUE(editor);
    // Absence has no event to wait for: the pause gives the client time to show up on the bus, so
    // the check below does not pass merely by asking too early.
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(rig->accessibility->application(editor->pid(), 0.5)) << "the client must not be accessible";

    const auto from = pointOf(*editor, 6), to = pointOf(*editor, 10);
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(drag(*from, *to));
    auto read = rig->nextDelivery();
    ASSERT_TRUE(read);
    ASSERT_EQ(selectedIn(*editor), u"beta");
    ASSERT_TRUE(read->request.cursorWasIBeam);
    ASSERT_TRUE(read->result);
    EXPECT_EQ(read->result->text, u"beta");
    // Text taken from the primary selection is marked as copyFallback and comes without a
    // rectangle.
    EXPECT_EQ(read->result->source, SelectionResult::Source::copyFallback);
    EXPECT_FALSE(read->result->bounds);

    // A drag below the text selects nothing: what the primary selection held before is not taken
    // for it.
    ASSERT_EQ(rig->primary->write({{{PasteboardTypes::plainText, "older selection"}}}) > 0, true);
    // The drag runs 100 pixels sideways, 120 below the only line of text.
    ASSERT_TRUE(drag({from->x, from->y + 120}, {from->x + 100, from->y + 120}));
    read = rig->nextDelivery();
    ASSERT_TRUE(read);
    ASSERT_EQ(selectedIn(*editor), u"");
    // The text is streamed only when the check fails, which is exactly when there is a result to
    // dereference.
    EXPECT_FALSE(read->result) << utf8(read->result->text);
    // The older text is still there, so the missing result above did not come from an empty
    // primary selection.
    EXPECT_EQ(rig->primary->string(), u"older selection");
}

}  // namespace
}  // namespace tekstush
