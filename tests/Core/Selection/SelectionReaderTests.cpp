/*
 * Exercises SelectionReader's ways of getting selected text, in order of preference: the
 * accessibility tree, tried several times on a schedule, then the primary selection, and last a
 * posted copy keystroke with the clipboard put back. Secure fields, newer gestures, terminals and
 * stale primary selections cut this path short, and many tests check that no key was posted.
 * Sleeping moves a fake clock and runs a hook, which lets a test change the world in the middle of
 * a read. The rest covers rectangle checks, focus snapshots and probes, and the waking of Chromium
 * applications.
 */
#include "Core/Selection/SelectionReader.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeKeyPoster.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

using namespace tekstush;

namespace {

constexpr std::int32_t pid = 7;
// Spans x from 100 to 300 and y from 100 to 130; the tests of the press position measure from its
// left edge.
const Rect fieldFrame{100, 100, 200, 30};

PasteboardItem textItem(const std::string& text) {
    return {{PasteboardTypes::plainText, text}};
}

// The value has 13 characters, and the range 4, 5 covers the word in the middle. The selected text
// itself is not set here: until a test calls select(), the field offers none.
struct Reader : ::testing::Test {
    Reader() {
        app = ax->add("/app", {.pid = pid});
        FakeAccessibility::Node node{.pid = pid};
        node.selectedRange = AXRange{4, 5};
        node.rangeBounds[{4, 5}] = Rect{120, 105, 40, 16};
        node.frame = fieldFrame;
        node.value = u"abc текст def";
        node.editable = true;
        field = ax->add("/field", node);
        ax->setApplication(pid, app, field);
        // Equal to the generation in request(), which marks the gesture as current. A read whose
        // generation differs gives up.
        reader.latestGeneration = 3;
    }

    // A drag that starts inside the field. The cursor is not marked as a text cursor and no
    // primary selection count is given; tests that need the fallbacks set these themselves.
    SelectionRequest request(SelectionTrigger trigger = SelectionTrigger::drag()) {
        SelectionRequest r;
        r.generation = 3;
        r.pid = pid;
        r.bundleID = "org.example.Editor";
        r.trigger = trigger;
        r.mouseDown = {110, 110};
        r.mouseUp = {160, 110};
        return r;
    }
    // An absent value means the application gives no answer, which is not the same as an empty
    // string, a selection with nothing in it.
    void select(std::optional<std::u16string> text) {
        ax->update(field, [&](FakeAccessibility::Node& n) { n.selectedText = std::move(text); });
    }

    std::shared_ptr<FakeAccessibility> ax = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakePasteboard> clipboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakePasteboard> primary = std::make_shared<FakePasteboard>();
    std::shared_ptr<PasteboardService> service = std::make_shared<PasteboardService>(clipboard);
    std::shared_ptr<FakeKeyPoster> keys = std::make_shared<FakeKeyPoster>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    int sleptMs = 0;
    std::function<void()> onSleep = [] {};
    bool secure = false;
    // The sleep function does not wait. It adds up the milliseconds and moves the clock before
    // calling onSleep, so the hook already sees the new time. Secure input is read through this,
    // so a test can switch it between reads.
    SelectionReader reader{{ax, clipboard, service, primary, keys, clock, [this] { return secure; },
                            [this](double s) {
                                // Rounded rather than cut off, because a value such as 0.07 times
                                // 1000 may fall just below the whole number and lose a
                                // millisecond.
                                sleptMs += static_cast<int>(std::lround(s * 1000));
                                clock->advance(s);
                                onSleep();
                            }}};
    AXElement app, field;
};

// Drags are tried at 0, 30 and 70 ms, so text that appears at 50 is found at 70 and text at 100 is
// missed. Multiple clicks get a longer schedule, with a third attempt at 110 ms and the last at
// 185, which makes 186 one too late.
TEST_F(Reader, AttemptSchedulesFindLateText) {
    struct Case {
        const char* name;
        SelectionTrigger trigger;
        int publishedAtMs;
        bool found;
        int sleptWhenFound;
    } cases[] = {
        {"drag: at once", SelectionTrigger::drag(), 0, true, 0},
        {"drag: 50 ms late, third attempt", SelectionTrigger::drag(), 50, true, 70},
        {"drag: 100 ms is too late", SelectionTrigger::drag(), 100, false, 0},
        {"shift-click uses the drag schedule", SelectionTrigger::shiftClick(), 50, true, 70},
        {"double click: 110 ms, third attempt", SelectionTrigger::multiClick(2), 110, true, 110},
        {"triple click: 185 ms, last attempt", SelectionTrigger::multiClick(3), 185, true, 185},
        {"double click: 186 ms is too late", SelectionTrigger::multiClick(2), 186, false, 0},
    };
    for (const auto& c : cases) {
        sleptMs = 0;
        select(std::nullopt);
        onSleep = [&] {
            if (sleptMs >= c.publishedAtMs) select(u"текст");
        };
        // The hook runs only during a sleep, so text that is there from the start has to be set
        // before the read.
        if (c.publishedAtMs == 0) select(u"текст");
        const auto result = reader.read(request(c.trigger));
        EXPECT_EQ(result.has_value(), c.found) << c.name;
        if (c.found && result) {
            EXPECT_EQ(sleptMs, c.sleptWhenFound) << c.name;
        }
    }
    EXPECT_TRUE(keys->posted().empty());  // the cursor was no I-beam: no copy
}

TEST_F(Reader, AccessibilityResult) {
    select(u"  текст\n");
    const auto result = reader.read(request());
    ASSERT_TRUE(result);
    // The text keeps its white space. The bounds come from the range 4, 5, and the last number is
    // the length of the field's whole value, 13.
    SelectionResult expected{
        u"  текст\n", SelectionResult::Source::accessibility, Rect{120, 105, 40, 16}, true, 4, 5, 13};
    EXPECT_EQ(*result, expected);

    // Read-only text has no character count; an unreadable range gives no range and no bounds.
    ax->update(field, [](FakeAccessibility::Node& n) {
        n.editable = false;
        n.selectedRange.reset();
    });
    const auto readOnly = reader.read(request());
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(*readOnly, (SelectionResult{u"  текст\n", SelectionResult::Source::accessibility}));
}

// A press may lie up to 8 points outside the element: with the left edge at 100, 92 is accepted
// and 91 is not. The 1-point-wide element accepts even a press at (0, 0), since so small a frame
// says nothing about where the text is.
TEST_F(Reader, RefusalsAndNothingFound) {
    struct Case {
        const char* name;
        std::function<void(Reader&)> setUp;
        Point mouseDown;
        bool found;
    } cases[] = {
        {"whitespace only", [](Reader& r) { r.select(u" \n\t "); }, {110, 110}, false},
        {"press 7 points left of the element", [](Reader& r) { r.select(u"x"); }, {93, 110}, true},
        {"press 8 points left, on the edge", [](Reader& r) { r.select(u"x"); }, {92, 110}, true},
        {"press 9 points left", [](Reader& r) { r.select(u"x"); }, {91, 110}, false},
        {"a 1-point-wide element skips the test",
         [](Reader& r) {
             r.select(u"x");
             r.ax->update(r.field, [](FakeAccessibility::Node& n) { n.frame = Rect{100, 100, 1, 30}; });
         },
         {0, 0},
         true},
        {"password field",
         [](Reader& r) {
             r.select(u"secret");
             r.ax->update(r.field, [](FakeAccessibility::Node& n) { n.secure = true; });
         },
         {110, 110},
         false},
        {"secure input",
         [](Reader& r) {
             r.select(u"secret");
             r.secure = true;
         },
         {110, 110},
         false},
        {"no focused element", [](Reader& r) { r.ax->setApplication(pid, r.app, std::nullopt); }, {110, 110}, false},
    };
    for (const auto& c : cases) {
        Reader* self = this;
        // Rows change the shared field, so its frame, its secure mark, the focus and the secure
        // input flag are put back before each one.
        ax->update(field, [](FakeAccessibility::Node& n) {
            n.frame = fieldFrame;
            n.secure.reset();
        });
        ax->setApplication(pid, app, field);
        secure = false;
        c.setUp(*self);
        auto r = request();
        r.mouseDown = c.mouseDown;
        EXPECT_EQ(reader.read(r).has_value(), c.found) << c.name;
    }
}

TEST_F(Reader, SecureFieldsAndNewerGesturesAreNeverCopied) {
    // The primary selection has text throughout, so an empty result shows that it was not
    // consulted, not that it had nothing to offer.
    primary->setByOtherApplication({textItem("from primary")});
    auto r = request();
    r.cursorWasIBeam = true;

    select(u"secret");
    ax->update(field, [](FakeAccessibility::Node& n) { n.secure = true; });
    EXPECT_EQ(reader.read(r), std::nullopt);

    // A press during the attempts: the next attempt gives up and nothing is copied.
    ax->update(field, [](FakeAccessibility::Node& n) { n.secure = false; });
    select(std::nullopt);
    // The generation changes during the first sleep. The second attempt, at 30 ms, sees 4 instead
    // of 3 and stops, so the total stays at 30 and the later steps are never reached.
    onSleep = [&] { reader.latestGeneration = 4; };
    EXPECT_EQ(reader.read(r), std::nullopt);
    EXPECT_EQ(sleptMs, 30);
    EXPECT_TRUE(keys->posted().empty());

    // Same gesture still current: the primary selection answers.
    onSleep = [] {};
    // The same request now runs through all its attempts and falls back to the primary selection.
    // The source is copyFallback although no key was posted.
    reader.latestGeneration = 3;
    const auto fromPrimary = reader.read(r);
    ASSERT_TRUE(fromPrimary);
    EXPECT_EQ(*fromPrimary, (SelectionResult{u"from primary", SelectionResult::Source::copyFallback}));
    EXPECT_TRUE(keys->posted().empty());
}

// The primary selection may still hold a selection older than the gesture.
TEST_F(Reader, PrimarySelectionIsReadOnlyWhenClaimedSinceThePress) {
    select(std::nullopt);
    struct Case {
        const char* name;
        int countOffset;                // the count at the press, relative to the count at the release
        std::optional<double> claimAt;  // seconds after the release the application claims it anew
        std::optional<std::u16string> expected;
        bool keystroke;
    } cases[] = {
        {"claimed between press and release", -1, std::nullopt, u"older selection", false},
        // An older selection says the gesture selected nothing: no copy keystroke either.
        {"never claimed", 0, std::nullopt, std::nullopt, false},
        // The attempts sleep 70 ms; the primary selection gets 50 ms more.
        {"claimed late, within the wait", 0, 0.1, u"new selection", false},
        {"claimed too late", 0, 0.13, std::nullopt, false},
    };
    for (const auto& c : cases) {
        primary->setByOtherApplication({textItem("older selection")});
        auto r = request();
        r.cursorWasIBeam = true;
        // Setting the count at the press one lower than now looks like a claim made during the
        // gesture. An offset of 0 means nothing has claimed the selection since the press.
        r.primaryChangeCountAtPress = primary->changeCount() + c.countOffset;
        // The clock runs on from row to row, so the time of a claim is measured from the start of
        // each read.
        const double start = clock->uptime();
        bool claimed = false;
        onSleep = [&] {
            // The total wait is 70 + 50 = 120 ms, so a claim due at 0.1 s is seen and one due at
            // 0.13 s is not. The small allowance covers rounding in the summed sleeps, and claimed
            // keeps the change to one.
            if (c.claimAt && !claimed && clock->uptime() - start >= *c.claimAt - 1e-9) {
                primary->setByOtherApplication({textItem("new selection")});
                claimed = true;
            }
        };
        const auto postedBefore = keys->posted().size();
        const auto result = reader.read(r);
        EXPECT_EQ(result ? std::optional(result->text) : std::nullopt, c.expected) << c.name;
        EXPECT_EQ(keys->posted().size(), postedBefore + (c.keystroke ? 1 : 0)) << c.name;
    }
}

// Terminals draw a text pointer of their own that often has no name: their primary selection still
// answers, but only when the gesture claimed it.
TEST_F(Reader, ATerminalsPrimarySelectionIsReadWhateverItsPointer) {
    select(std::nullopt);
    struct Case {
        const char* name;
        const char* bundle;
        bool saysTerminal;
        bool claimed;
        std::optional<std::u16string> expected;
    } cases[] = {
        {"a terminal by the system's word", "my-shell", true, true, u"selected"},
        {"a terminal by its identifier", "xterm", false, true, u"selected"},
        {"a terminal whose primary is older", "xterm", false, false, std::nullopt},
        {"an editor without a text pointer", "org.example.Editor", false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        primary->setByOtherApplication({textItem("older")});
        auto r = request();
        r.bundleID = c.bundle;
        r.isTerminal = c.saysTerminal;
        // Taken after the older text is in place, so only a second write counts as a claim made by
        // the gesture.
        r.primaryChangeCountAtPress = primary->changeCount();
        if (c.claimed) primary->setByOtherApplication({textItem("selected")});
        const auto postedBefore = keys->posted().size();
        const auto result = reader.read(r);
        EXPECT_EQ(result ? std::optional(result->text) : std::nullopt, c.expected) << c.name;
        EXPECT_EQ(keys->posted().size(), postedBefore) << c.name;
    }
}

// Web pages give a paragraph or a link inside the selection as one object character: that is not the
// text selected, which the primary selection holds. Chromium's text pointer has no name.
TEST_F(Reader, ObjectCharactersOfWebContentAreNoSelectedText) {
    struct Case {
        const char* name;
        std::u16string accessible;
        bool iBeam;
        bool claimed;
        std::optional<std::u16string> expected;
    } cases[] = {
        {"a whole paragraph", u"\uFFFC", true, true, u"Первый абзац and a link."},
        {"a link inside the text", u"xt and a \uFFFC.", true, true, u"Первый абзац and a link."},
        {"a pointer without a name", u"\uFFFC", false, true, u"Первый абзац and a link."},
        {"a pointer without a name, an older primary", u"\uFFFC", false, false, std::nullopt},
        {"a text pointer, an older primary", u"\uFFFC", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        select(c.accessible);
        primary->setByOtherApplication({textItem("older")});
        auto r = request(SelectionTrigger::multiClick(3));
        r.cursorWasIBeam = c.iBeam;
        r.primaryChangeCountAtPress = primary->changeCount();
        if (c.claimed) primary->setByOtherApplication({textItem("Первый абзац and a link.")});
        const auto result = reader.read(r);
        EXPECT_EQ(result ? std::optional(result->text) : std::nullopt, c.expected) << c.name;
        if (result) {
            // The source tells that the text did not come from accessibility, even though the
            // element did answer.
            EXPECT_EQ(result->source, SelectionResult::Source::copyFallback) << c.name;
        }
    }
    EXPECT_TRUE(keys->posted().empty());
}

// A blank primary selection (a click or drag over empty space) is no reason for a copy keystroke.
TEST_F(Reader, BlankPrimarySelectionPostsNothing) {
    select(std::nullopt);
    auto r = request();
    r.cursorWasIBeam = true;
    r.primaryChangeCountAtPress = primary->changeCount();
    primary->setByOtherApplication({textItem(" \n  ")});
    EXPECT_EQ(reader.read(r), std::nullopt);
    EXPECT_TRUE(keys->posted().empty());
}

// The primary selection is never filled in this test, which leaves the keystroke as the last way
// to get text. The clipboard must afterwards equal its first snapshot, whether the application
// copied text, copied something unusable or did nothing.
TEST_F(Reader, CopyKeystrokeFallback) {
    clipboard->setByOtherApplication({textItem("previous")});
    const auto before = clipboard->snapshot();
    auto r = request();
    r.cursorWasIBeam = true;
    // The check on the posted key expects this number, which shows that the key code comes from
    // the request's options.
    r.options.keyCodes.copy = 14;
    select(std::nullopt);

    struct Case {
        const char* name;
        std::optional<PasteboardItem> copied;  // what the application copies on the keystroke; none: ignores it
        std::optional<std::u16string> expected;
        // A row expects a keystroke from an ordinary editor unless it says otherwise. An item that
        // has a file URL is refused even though it also carries plain text.
        bool posts = true;
        const char* bundle = "org.example.Editor";
        bool saysTerminal = false;
        bool terminalRole = false;
    } cases[] = {
        {"copies text", textItem(" picked "), u" picked "},
        {"does not answer", std::nullopt, std::nullopt},
        {"copies a file",
         PasteboardItem{{PasteboardTypes::fileURL, "file:///tmp/a"}, {PasteboardTypes::plainText, "a"}}, std::nullopt},
        {"copies blank text", textItem("  "), std::nullopt},
        {"terminals never get the keystroke", textItem("x"), std::nullopt, false, "org.gnome.Terminal"},
        {"nor under Debian's name", textItem("x"), std::nullopt, false, "debian-xterm"},
        {"whatever the letter case", textItem("x"), std::nullopt, false, "URxvt"},
        {"nor when the system says it is one", textItem("x"), std::nullopt, false, "my-shell", true},
        {"nor when its focused element is one", textItem("x"), std::nullopt, false, "org.example.Editor", false, true},
        {"nor an application without a name", textItem("x"), std::nullopt, false, nullptr},
    };
    for (const auto& c : cases) {
        const auto postedBefore = keys->posted().size();
        // Plays the application: it copies only after this row's keystroke has been posted.
        // Comparing with the earlier items stops it from copying again on a later sleep while its
        // own text is still on the clipboard.
        onSleep = [&] {
            if (c.copied && keys->posted().size() > postedBefore && clipboard->items() == before.items)
                clipboard->setByOtherApplication({*c.copied});
        };
        // A null name becomes an absent identifier. Such an application cannot be told from a
        // terminal, so it gets no keystroke.
        r.bundleID = c.bundle ? std::optional<std::string>(c.bundle) : std::nullopt;
        r.isTerminal = c.saysTerminal;
        ax->update(field, [&](FakeAccessibility::Node& n) { n.terminal = c.terminalRole; });
        const auto result = reader.read(r);
        EXPECT_EQ(result ? std::optional(result->text) : std::nullopt, c.expected) << c.name;
        if (result) {
            EXPECT_EQ(result->source, SelectionResult::Source::copyFallback);
        }
        EXPECT_EQ(clipboard->snapshot(), before) << c.name;  // restored or never touched
        // Suppression must have ended on each path, including those where the application never
        // answered; otherwise later clipboard changes would go on being suppressed.
        EXPECT_FALSE(service->isSuppressed()) << c.name;
        ASSERT_EQ(keys->posted().size(), postedBefore + (c.posts ? 1 : 0)) << c.name;
        if (c.posts) {
            EXPECT_EQ(keys->posted().back(), KeyboardSimulator::commandKeyPress(14)) << c.name;
        }
    }
}

// One side may be zero, as with a caret 0 wide and 15 high, but not both. Width must stay below
// 20000 and height below 10000, and the numbers must be finite. A negative origin is accepted.
TEST(SelectionReaderSanitize, Rectangles) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Rect rect;
        bool kept;
    } cases[] = {
        {{10, 10, 0, 15}, true},   {{10, 10, 0, 0}, false},    {{0, 0, 10, 10000}, false},
        {{0, 0, 19999, 10}, true}, {{0, 0, 20000, 10}, false}, {{0, 0, 10, 9999}, true},
        {{0, 0, inf, 10}, false},  {{NAN, 0, 10, 10}, false},  {{-5, -5, 3, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionReader::sanitize(c.rect).has_value(), c.kept)
            << c.rect.x << " " << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
    // Absent bounds stay absent, so callers can pass on a failed reading as it is.
    EXPECT_EQ(SelectionReader::sanitize(std::nullopt), std::nullopt);
}

// An empty string means the field answered that nothing is selected, and an absent value means the
// text could not be had or must not be used. A secure field and object characters both give the
// second, so callers can tell a bare caret from no answer.
TEST_F(Reader, FocusSnapshotAndProbe) {
    ax->update(field, [](FakeAccessibility::Node& n) { n.selectedText = u""; });
    auto snapshot = SelectionReader::focusSnapshot(*ax, pid, false);
    EXPECT_EQ(snapshot.selectedText, u"");
    EXPECT_EQ(snapshot.focusBounds, fieldFrame);
    EXPECT_TRUE(snapshot.caretBounds);

    select(std::nullopt);  // the application does not answer
    EXPECT_EQ(SelectionReader::focusSnapshot(*ax, pid, false).selectedText, std::nullopt);
    select(u"x");
    // With the last argument true the snapshot is wholly empty, without even the bounds, although
    // the field has text to give.
    EXPECT_EQ(SelectionReader::focusSnapshot(*ax, pid, true), FocusSnapshot{});
    ax->update(field, [](FakeAccessibility::Node& n) { n.secure = true; });
    EXPECT_EQ(SelectionReader::focusSnapshot(*ax, pid, false).selectedText, std::nullopt);
    ax->update(field, [](FakeAccessibility::Node& n) { n.secure = false; });
    // Web content's object characters stand for elements, not for their text: converting or replacing
    // such a selection would put them in the elements' place.
    select(u"xt and a \uFFFC.");
    EXPECT_EQ(SelectionReader::focusSnapshot(*ax, pid, false).selectedText, std::nullopt);
    select(u"x");
    // Without a focused element there is nothing to describe, so the result equals a default
    // snapshot.
    ax->setApplication(pid, app, std::nullopt);
    EXPECT_EQ(SelectionReader::focusSnapshot(*ax, pid, false), FocusSnapshot{});
    ax->setApplication(pid, app, field);

    // 4242 is the workspace's own process number, so making it frontmost below means that the
    // program itself is in front.
    FakeWorkspace workspace(4242);
    auto main = std::make_shared<ManualQueue>();
    auto work = std::make_shared<ManualQueue>();
    std::vector<std::optional<FocusProbe>> probes;
    // The reading is done on the work queue and its result handed to the main queue, so the queues
    // are run in that order. The callback comes even when there is nothing to report, which is why
    // four calls give four entries.
    auto probe = [&](std::optional<LiveSelection> live) {
        FocusProbe::run(
            workspace, ax, [] { return false; }, live, work, main,
            [&](std::optional<FocusProbe> p) { probes.push_back(std::move(p)); });
        work->runUntilIdle();
        main->runUntilIdle();
    };
    probe(LiveSelection{pid, u"x"});  // nothing frontmost
    workspace.setFrontmost(RunningApplication{4242});
    probe(LiveSelection{pid, u"x"});  // ourselves
    workspace.setFrontmost(RunningApplication{pid});
    probe(LiveSelection{pid, u"x"});
    // The live selection belongs to process 99 while process 7 is in front, so its text is left
    // out, though the probe itself still succeeds.
    probe(LiveSelection{99, u"x"});
    ASSERT_EQ(probes.size(), 4u);
    EXPECT_FALSE(probes[0]);
    EXPECT_FALSE(probes[1]);
    ASSERT_TRUE(probes[2]);
    EXPECT_EQ(probes[2]->pid, pid);
    EXPECT_EQ(probes[2]->snapshot.selectedText, u"x");
    EXPECT_EQ(probes[2]->liveSelectionText, u"x");
    ASSERT_TRUE(probes[3]);
    EXPECT_EQ(probes[3]->liveSelectionText, std::nullopt);
}

}  // namespace

namespace {

// Waking is tied to a process found to be Chromium by its installation directory. It happens only
// while no element has the focus, and not again too soon after the last time.
TEST_F(Reader, ChromiumApplicationsAreWokenAtMostOnceInAWhile) {
    // The process number in the name keeps test runs going on at the same time out of each other's
    // directories.
    const auto root = std::filesystem::temp_directory_path() / ("tekstush-chromium-" + std::to_string(::getpid()));
    // The two directories differ only in the crash handler file created next, so that file alone
    // makes the first one count as Chromium. A directory that does not exist gives false, not an
    // error.
    std::filesystem::create_directories(root / "chromium");
    std::filesystem::create_directories(root / "plain");
    { std::ofstream(root / "chromium" / "chrome_crashpad_handler") << ""; }
    EXPECT_TRUE(ChromiumAccessibility::isChromium((root / "chromium").string()));
    EXPECT_FALSE(ChromiumAccessibility::isChromium((root / "plain").string()));
    EXPECT_FALSE(ChromiumAccessibility::isChromium((root / "missing").string()));

    int wakes = 0;
    // A second reader is built because the fixture's has no wake callback. The last entry counts
    // the wakes, and sleeping does nothing.
    SelectionReader::Dependencies d{ax, clipboard, service, primary, keys, clock, {}, [](double) {}, [&] { ++wakes; }};
    SelectionReader chromium{d};
    ax->setApplication(pid, app, std::nullopt);  // web contents asleep
    EXPECT_FALSE(chromium.wakesWebContents(pid));
    chromium.prepareAccessibility(pid, (root / "chromium").string());
    EXPECT_TRUE(chromium.wakesWebContents(pid));
    EXPECT_EQ(wakes, 1);
    // Half a second after the first wake is too soon. The further 0.3 s make 0.8 s, by which time
    // another wake is allowed.
    clock->advance(0.5);
    chromium.prepareAccessibility(pid, (root / "chromium").string());
    EXPECT_EQ(wakes, 1);  // throttled
    clock->advance(0.3);
    // Without a directory the process cannot be examined again, so the second wake relies on what
    // was learnt about it on the first call.
    chromium.prepareAccessibility(pid, std::nullopt);  // the mode is kept
    EXPECT_EQ(wakes, 2);
    // A full second rules out the time limit, which leaves the focused element as the reason that
    // no wake follows.
    clock->advance(1);
    ax->setApplication(pid, app, field);  // awake: nothing to do
    chromium.prepareAccessibility(pid, std::nullopt);
    EXPECT_EQ(wakes, 2);

    // Neither a plain directory nor a missing one marks a process, so both stay unwoken and the
    // count remains 2.
    chromium.prepareAccessibility(8, (root / "plain").string());
    chromium.prepareAccessibility(9, std::nullopt);
    EXPECT_FALSE(chromium.wakesWebContents(8));
    EXPECT_FALSE(chromium.wakesWebContents(9));
    EXPECT_EQ(wakes, 2);
    std::filesystem::remove_all(root);
}

}  // namespace
