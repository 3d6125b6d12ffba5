/*
 * Exercises the paste cycler from the plain selection arithmetic up to the running controller,
 * which works here against fakes for hot keys, modifier keys, screens, the strip and time. A cycle
 * starts with begin, takes steps, switches or placements, receives its items through setSources,
 * and ends in a paste, a cancel or a time limit. The sources may come after the moves and even
 * after the commit, so both orders are tested. Time does not pass by itself: polls and limits
 * happen when a test advances the manual queue, and keys and modifiers change when a test says so.
 */
#include "Core/Clipboard/Cycler/PasteCyclerController.h"

#include "Core/Foundation/Text.h"
#include "Platform/Fake/FakeHotKeyRegistrar.h"
#include "Platform/Fake/FakeModifierKeys.h"
#include "Platform/Fake/FakeScreens.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// These four constants are the vocabulary of the tests, and control and command do not map to the
// bits their names suggest: control is the super bit and command is the ctrl bit. The combination
// control | option is therefore super with alt.
constexpr std::uint64_t control = HotKeyModifiers::super;
constexpr std::uint64_t option = HotKeyModifiers::alt;
constexpr std::uint64_t shift = HotKeyModifiers::shift;
constexpr std::uint64_t command = HotKeyModifiers::ctrl;
using Combination = FakeHotKeyRegistrar::Combination;

// Stands in for the strip on screen and keeps a log of what the controller asked for. Drawing and
// showing are recorded separately, so a test can tell a cycle that was never drawn from one that
// was drawn and then hidden.
class FakeStrip final : public CyclerStrip {
public:
    Size render(const CyclerSelection& selection, const CyclerTrigger&) override {
        rendered.push_back(selection);
        return size;
    }
    bool isVisible() const override { return visible; }
    void show(const Rect& frame) override {
        visible = true;
        frames.push_back(frame);
    }
    void hide() override {
        visible = false;
        ++hides;
    }
    // The size render reports back. The expected frames in the placement test are built on this
    // 400 by 120, so changing it breaks their arithmetic.
    Size size{400, 120};
    bool visible = false;
    std::vector<CyclerSelection> rendered;
    std::vector<Rect> frames;
    // Counts calls rather than visibility, so that hiding a strip that was never shown is still
    // noticed.
    int hides = 0;
};

ClipboardItem item(std::u16string text) {
    ClipboardItem made;
    made.id = UUID::random();
    made.text = std::move(text);
    return made;
}

// Builds a source of count items with predictable texts: without a collection they are "h 0", "h
// 1" and so on, for collection A they are "A 0", "A 1". A count of 0 gives a source without items,
// the kind that loading drops.
CyclerSource source(std::optional<std::u16string> collection, int count) {
    CyclerSource made{{collection}, collection.value_or(u"История"), collection ? "folder" : "clock", {}};
    for (int i = 0; i < count; ++i)
        made.items.push_back(item(collection.value_or(u"h") + u" " + utf16(std::to_string(i))));
    return made;
}

class PasteCyclerTest : public ::testing::Test {
protected:
    // Two screens side by side, the second starting at x 1440 and with a different height. The
    // cycler key is registered here as the program itself would do it, which is the one
    // registration temporaryKeys subtracts.
    void SetUp() override {
        screens->all = {{"main", {0, 0, 1440, 900}, {0, 0, 1440, 870}},
                        {"right", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1050}}};
        center->registerHotKey(cyclerKey, [] {});
    }
    std::shared_ptr<PasteCyclerController> make() {
        return PasteCyclerController::make({center, strip, screens, modifiers, main, clock, [this] { ++beeps; }});
    }
    // Starts a cycle with the modifiers of its hot key already held; otherwise the first poll
    // would see them released and commit at once. A trigger without a hot key stands for the
    // trackpad and holds nothing. The paste callback checks the order on each paste: the cycle
    // must be over and its keys returned before the chosen text is handed on.
    void begin(CyclerTrigger trigger = CyclerTrigger{HotKey{8, {control | option}}}) {
        modifiers->bits = trigger.hotKey ? trigger.hotKey->modifiers.rawValue : 0;
        cycler->begin(trigger, [this](const ClipboardItem& chosen) {
            EXPECT_FALSE(cycler->isActive()) << "the cycle ends before the paste";
            EXPECT_EQ(temporaryKeys(), 0u) << "and its keys are free";
            pasted.push_back(chosen.text);
        });
    }
    // Registrations besides the program's own cycler key.
    std::size_t temporaryKeys() const { return registrar->registered().size() - 1; }
    // Advances by exactly one poll interval, so the controller looks at the modifier bits once.
    // Changing the bits has no effect on a cycle until this runs.
    void tick() { main->advance(PasteCyclerController::pollInterval); }

    const HotKey cyclerKey{8, {control | option}};
    std::shared_ptr<FakeHotKeyRegistrar> registrar = std::make_shared<FakeHotKeyRegistrar>();
    // Members are initialized in the order they are declared, so the registrar has to precede the
    // center made from it, and the clock the queue that takes a plain pointer to it. The cycler
    // comes after all the objects that make() passes in.
    std::shared_ptr<HotKeyCenter> center = HotKeyCenter::make(registrar);
    std::shared_ptr<FakeStrip> strip = std::make_shared<FakeStrip>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeModifierKeys> modifiers = std::make_shared<FakeModifierKeys>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{760000000});
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<PasteCyclerController> cycler = make();
    std::vector<std::u16string> pasted;
    int beeps = 0;
};

// MARK: - Selection

TEST(CyclerSelection, StepsWrapAndSourcesSwitchOnlyAmongSeveral) {
    CyclerSelection selection;
    ASSERT_TRUE(selection.load({source(std::nullopt, 3)}));
    // With three rows the index goes 0, 2, 0, 1 over the next steps, wrapping at both ends. It is
    // left on 1 so that the source switches that follow would be seen to reset it.
    selection.advance(-1);
    EXPECT_EQ(selection.index, 2) << "back from the first row is the last";
    selection.advance(1);
    EXPECT_EQ(selection.index, 0) << "on from the last is the first";
    selection.advance(1);
    selection.switchSource(1);
    selection.switchSource(-1);
    EXPECT_EQ(selection.sourceIndex, 0);
    EXPECT_EQ(selection.index, 1) << "one source: not even the row changes";

    ASSERT_TRUE(selection.load({source(std::nullopt, 3), source(u"A", 2), source(u"B", 2)}));
    // A real switch wraps among the three sources, from 0 to 2 and then back to 0, and starts the
    // new source on its first row.
    selection.switchSource(-1);
    EXPECT_EQ(selection.sourceIndex, 2) << "Left from the history is the last collection";
    EXPECT_EQ(selection.index, 0);
    selection.switchSource(1);
    EXPECT_EQ(selection.sourceIndex, 0);
}

TEST(CyclerSelection, LoadingKeepsSourcesWithItemsAndFoldsEarlierMovesIn) {
    // One row describes the moves made before the items are known, the sources that then arrive,
    // and the state expected after loading. The field kept is the number of sources left once the
    // empty ones are dropped.
    struct Case {
        const char* name;
        std::vector<CyclerSource> sources;
        int steps = 0;
        int switches = 0;
        std::optional<CyclerSelection::Placement> placement;
        bool loads = true;
        std::size_t kept = 0;
        int sourceIndex = 0;
        int index = 0;
    };
    // Steps wrap, while a placement wraps its source but clamps its row. Three steps over two
    // items go 1, 0, 1. Placement {-1, 50} over three sources means the last one, index 2, and row
    // 50 becomes 3, the last of its four. Source indexes count after empty sources are dropped, so
    // one switch from the history reaches B when A has no items.
    const Case cases[] = {
        {"three steps over two items", {source(std::nullopt, 2)}, 3, 0, {}, true, 1, 0, 1},
        {"an empty collection gets no tab",
         {source(std::nullopt, 2), source(u"A", 0), source(u"B", 1)},
         0,
         1,
         {},
         true,
         2,
         1,
         0},
        {"no history candidates: the collection", {source(std::nullopt, 0), source(u"A", 2)}, 0, 0, {}, true, 1, 0, 0},
        {"a trackpad position far beyond",
         {source(std::nullopt, 2), source(u"A", 2), source(u"B", 4)},
         0,
         0,
         CyclerSelection::Placement{-1, 50},
         true,
         3,
         2,
         3},
        {"a placement above the first row",
         {source(std::nullopt, 2)},
         0,
         0,
         CyclerSelection::Placement{4, -3},
         true,
         1,
         0,
         0},
        {"nothing anywhere", {source(std::nullopt, 0), source(u"A", 0)}, 0, 0, {}, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CyclerSelection selection;
        // The moves come before load on purpose: they are made without knowing how many rows or
        // sources there will be and are only resolved against the real counts by load.
        selection.advance(c.steps);
        if (c.switches) selection.switchSource(c.switches);
        selection.placement = c.placement;
        EXPECT_EQ(selection.load(c.sources), c.loads);
        // A load that finds no items at all returns false and leaves sources unset, so there is no
        // index to check.
        if (!c.loads) {
            EXPECT_FALSE(selection.sources);
            continue;
        }
        ASSERT_TRUE(selection.sources);
        EXPECT_EQ(selection.sources->size(), c.kept);
        EXPECT_EQ(selection.sourceIndex, c.sourceIndex);
        EXPECT_EQ(selection.index, c.index);
    }
}

TEST(CyclerSource, TheHistoryThenEveryCollectionOldestFirstWithItsSymbol) {
    auto clock = std::make_shared<FakeClock>(Date{760000000});
    auto main = std::make_shared<ManualQueue>(clock.get());
    auto history = ClipboardHistory::create({std::nullopt, std::nullopt, main, main, clock});
    history->createItem(u"first kept", std::nullopt, u"Работа");
    // Separates the two items in time; without it they would share a timestamp and the
    // oldest-first order would not be tested.
    clock->advance(1);
    history->createItem(u"second kept", std::nullopt, u"Работа");
    history->addCollection(u"Пустая", "star");
    history->setIcon("star", u"Работа");
    history->setIcon("no.such.symbol", u"Пустая");
    // The history's own source is made from the candidates passed in, not from the items in the
    // history, which is why this text appears only there.
    const auto candidates = std::vector{item(u"recent")};
    const auto sources = CyclerSource::all(candidates, *history);
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0], (CyclerSource{{}, u"История", "clock", candidates}));
    EXPECT_EQ(sources[1].kind.collection, u"Работа");
    EXPECT_EQ(sources[1].systemImage, "star");
    ASSERT_EQ(sources[1].items.size(), 2u);
    EXPECT_EQ(sources[1].items[0].text, u"first kept");
    EXPECT_EQ(sources[2].title, u"Пустая");
    EXPECT_EQ(sources[2].systemImage, "folder") << "a symbol the grid does not offer";
    EXPECT_TRUE(sources[2].items.empty()) << "kept here; loading drops it";
}

// MARK: - Keys of a cycle

TEST_F(PasteCyclerTest, AHotKeyCycleTakesItsKeysWithTheHotKeysModifiersOnly) {
    begin();
    // A key registered for the cycle must carry the modifiers the user is still holding, or
    // pressing it would not match. The four are the step back with Shift added, Escape, and the
    // two arrows.
    const auto m = control | option;
    EXPECT_TRUE(registrar->idOf({8, m | shift}));
    EXPECT_TRUE(registrar->idOf({53, m}));
    EXPECT_TRUE(registrar->idOf({124, m}));
    EXPECT_TRUE(registrar->idOf({123, m}));
    EXPECT_FALSE(registrar->idOf({53, 0})) << "a plain Escape stays the application's";
    EXPECT_EQ(temporaryKeys(), 4u);
    cycler->end();
    EXPECT_EQ(temporaryKeys(), 0u);

    // With Shift in the hot key there is no step back; a taken combination is left out.
    registrar->takeByOtherClient({124, control | shift});
    // The trigger already contains Shift, so adding it again gives the same combination, and no
    // step back is registered. Of the remaining three, 124 belongs to another client, which leaves
    // Escape and 123. The refusal of one key does not stop the cycle.
    begin(CyclerTrigger{HotKey{8, {control | shift}}});
    EXPECT_FALSE(registrar->idOf({8, control | shift | shift}));
    EXPECT_EQ(temporaryKeys(), 2u);
    EXPECT_TRUE(cycler->isActive());
    cycler->end();

    // The trackpad takes plain Escape, for the whole cycle.
    begin(CyclerTrigger{});
    EXPECT_TRUE(registrar->idOf({53, 0}));
    EXPECT_EQ(temporaryKeys(), 1u);
    ASSERT_TRUE(registrar->press({53, 0}));
    EXPECT_FALSE(cycler->isActive());
    EXPECT_EQ(temporaryKeys(), 0u);
}

TEST_F(PasteCyclerTest, TheCyclesKeysStepSwitchAndCancel) {
    begin();
    // Drawn once on arrival. The three key presses below each draw again, which makes the four
    // renders expected further down.
    cycler->setSources({source(std::nullopt, 3), source(u"A", 2), source(u"B", 2)}, Rect{100, 100, 1, 18});
    ASSERT_TRUE(strip->visible);
    const auto m = control | option;
    // Step by step: back from row 0 of three gives row 2; 123 goes from the history round to the
    // last source and to row 0; 124 wraps forward to the history.
    registrar->press({8, m | shift});
    EXPECT_EQ(cycler->selection().index, 2);
    registrar->press({123, m});
    EXPECT_EQ(cycler->selection().sourceIndex, 2);
    EXPECT_EQ(cycler->selection().index, 0);
    registrar->press({124, m});
    EXPECT_EQ(cycler->selection().sourceIndex, 0);
    EXPECT_EQ(strip->rendered.size(), 4u) << "every change is drawn";
    tick();
    EXPECT_EQ(strip->rendered.size(), 4u) << "a plain poll draws nothing";
    registrar->press({53, m});
    EXPECT_FALSE(cycler->isActive());
    EXPECT_FALSE(strip->visible);
    EXPECT_TRUE(pasted.empty());
    EXPECT_EQ(temporaryKeys(), 0u);
}

// MARK: - Letting go

TEST_F(PasteCyclerTest, LettingGoOfAnyRequiredModifierPastesTheSelectedItem) {
    begin();
    auto sources = std::vector{source(std::nullopt, 3)};
    cycler->setSources(sources, std::nullopt);
    cycler->step(1);
    // The poll asks whether the required bits are all still held, not whether the bits are equal,
    // so a further modifier does not commit the cycle.
    modifiers->bits = control | option | command;
    tick();
    EXPECT_TRUE(cycler->isActive()) << "an extra modifier changes nothing";
    // Only option is released here. Losing one of the required modifiers is enough to commit, and
    // row 1 of the history is pasted.
    modifiers->bits = control;
    tick();
    EXPECT_FALSE(cycler->isActive());
    EXPECT_EQ(pasted, std::vector{sources[0].items[1].text.str()});
    EXPECT_FALSE(strip->visible);
    EXPECT_EQ(main->pendingCount(), 0u) << "no poll is left running";
}

TEST_F(PasteCyclerTest, LettingGoBeforeTheSourcesCamePastesOnTheirArrivalWithoutTheStrip) {
    begin();
    // Three steps taken blind. Once two items arrive they resolve to row 1, the same wrap as for a
    // loaded selection.
    cycler->step(1);
    cycler->step(1);
    cycler->step(1);
    modifiers->bits = 0;
    tick();
    // Committed is a state between letting go and pasting: the choice is final and the keys are
    // returned, but the cycle stays active until the sources arrive.
    EXPECT_TRUE(cycler->isCommitted());
    EXPECT_EQ(temporaryKeys(), 0u) << "let go: Escape and the arrows go back to the applications";
    auto sources = std::vector{source(std::nullopt, 2)};
    cycler->setSources(sources, std::nullopt);
    EXPECT_EQ(pasted, std::vector{sources[0].items[1].text.str()});
    EXPECT_TRUE(strip->rendered.empty()) << "the strip never showed";
}

// The sources may never come (a probe that hangs): the committed cycle gives up rather than paste
// into whatever has the focus much later, and holds no key meanwhile.
TEST_F(PasteCyclerTest, ACommittedCycleWaitsForItsSourcesOnlySoLong) {
    // Both triggers run on the same controller, so the second round also shows that a cycle which
    // gave up leaves it ready for another begin. The trackpad commits by a call, the hot key by
    // the poll that finds its modifiers released.
    for (bool trackpad : {false, true}) {
        SCOPED_TRACE(trackpad ? "trackpad" : "hot key");
        pasted.clear();
        begin(trackpad ? CyclerTrigger{} : CyclerTrigger{cyclerKey});
        if (trackpad)
            cycler->commit();
        else
            modifiers->bits = 0, tick();
        EXPECT_EQ(temporaryKeys(), 0u);
        // The wait is counted from the commit. This stops 0.1 s short of the limit, and the next
        // 0.2 s carry it 0.1 s past.
        main->advance(PasteCyclerController::committedWaitLimit - 0.1);
        EXPECT_TRUE(cycler->isActive());
        main->advance(0.2);
        EXPECT_FALSE(cycler->isActive());
        cycler->setSources({source(std::nullopt, 2)}, std::nullopt);
        EXPECT_TRUE(pasted.empty()) << "sources after the end are ignored";
        EXPECT_EQ(main->pendingCount(), 0u);
    }
}

TEST_F(PasteCyclerTest, ACycleHeldPastTheLimitEndsWithoutAPasteAndFreesItsKeys) {
    begin();
    cycler->setSources({source(std::nullopt, 2)}, std::nullopt);
    // The modifiers stay held throughout, so the polls in this stretch never commit and only the
    // limit can end the cycle.
    main->advance(PasteCyclerController::timeLimit);
    EXPECT_TRUE(cycler->isActive()) << "60 s exactly is not more than 60 s";
    main->advance(1);
    EXPECT_FALSE(cycler->isActive());
    EXPECT_FALSE(strip->visible);
    EXPECT_EQ(temporaryKeys(), 0u);
    EXPECT_TRUE(pasted.empty());
    EXPECT_EQ(main->pendingCount(), 0u);
}

// Keys a cycle took are given back on every way out, and only the cycle's own.
TEST_F(PasteCyclerTest, EveryWayOutGivesTheKeysBack) {
    // Each way runs on a cycle that holds its four keys. Starting a new cycle over a running one
    // must return the old keys too, or they would remain after the new one ends; destroying the
    // controller must do the same without an end call.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"end", [&] { cycler->end(); }},
        {"a new cycle", [&] { begin(CyclerTrigger{}), cycler->end(); }},
        {"no items anywhere", [&] { cycler->setSources({source(std::nullopt, 0)}, std::nullopt); }},
        {"pasted", [&] { cycler->setSources({source(std::nullopt, 1)}, std::nullopt), cycler->commit(); }},
        {"the cycler goes away", [&] { cycler.reset(); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        // A fresh controller for each row, as one of the ways destroys it.
        cycler = make();
        beeps = 0;
        begin();
        ASSERT_EQ(temporaryKeys(), 4u);
        way();
        EXPECT_EQ(temporaryKeys(), 0u);
        EXPECT_TRUE(registrar->idOf({8, control | option})) << "the program's own cycler key stays";
    }
    EXPECT_EQ(main->pendingCount(), 0u);
}

TEST_F(PasteCyclerTest, NoItemsAnywhereEndsWithABeepAndShowsNothing) {
    begin();
    // Both sources are empty, so loading fails: the user hears one beep instead of seeing an empty
    // strip.
    cycler->setSources({source(std::nullopt, 0), source(u"A", 0)}, std::nullopt);
    EXPECT_FALSE(cycler->isActive());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(strip->rendered.empty());
}

TEST_F(PasteCyclerTest, EndingAnIdleCyclerChangesNothing) {
    // Calls may arrive late, after a cycle has ended. Without an active cycle each of them does
    // nothing, so no hide reaches the strip and no sources are drawn.
    cycler->end();
    cycler->commit();
    cycler->step(1);
    cycler->place(1, 1);
    cycler->setSources({source(std::nullopt, 2)}, std::nullopt);
    EXPECT_EQ(strip->hides, 0);
    EXPECT_TRUE(strip->rendered.empty());
    EXPECT_FALSE(cycler->isActive());
}

TEST_F(PasteCyclerTest, TrackpadPlacementsBeforeAndAfterTheSources) {
    begin(CyclerTrigger{});
    // A placement is an absolute position, unlike a step. It is kept until the sources arrive and
    // then fitted to them: source -1 becomes 2, row 50 becomes 3.
    cycler->place(-1, 50);
    cycler->setSources({source(std::nullopt, 2), source(u"A", 2), source(u"B", 4)}, std::nullopt);
    EXPECT_EQ(cycler->selection().sourceIndex, 2);
    EXPECT_EQ(cycler->selection().index, 3);
    // Replaces the earlier position instead of adding to it, giving source A and its row 1, the
    // text "A 1" pasted below.
    cycler->place(1, 1);
    EXPECT_EQ(cycler->selection().sourceIndex, 1);
    EXPECT_EQ(cycler->selection().index, 1);
    tick();
    EXPECT_TRUE(cycler->isActive()) << "no modifiers to let go of";
    cycler->commit();
    EXPECT_EQ(pasted, std::vector<std::u16string>{u"A 1"});
}

// MARK: - Placement

TEST_F(PasteCyclerTest, TheStripSitsBesideTheCaretOnItsScreen) {
    // The caret is given with y growing downwards from the top, while pointer and frame use y
    // growing upwards. The conversion uses the first screen's height of 900, even for a caret on
    // the second screen.
    struct Case {
        const char* name;
        std::optional<Rect> caret;  // top-left origin
        Point pointer;              // panel space
        Rect frame;
    };
    // The frame starts 36 left of the caret and leaves a gap of 6. In the second row the place
    // below would be 22 - 6 - 120 = -104, under the screen's bottom edge, so the strip goes above.
    // In the last row 0 - 36 = -36 is moved in to 4. The pointer is treated as a caret 12 to its
    // right whose lower edge is 20 below it.
    const Case cases[] = {
        // Second screen, caret at top-left y 300: panel-space y = 900 - 318 = 582; below it.
        {"below the caret on the second screen", Rect{2000, 300, 1, 18}, {}, {1964, 582 - 6 - 120, 400, 120}},
        // Near the bottom of the second screen: above the caret instead.
        {"above it near the bottom", Rect{2000, 860, 1, 18}, {}, {1964, 22 + 18 + 6, 400, 120}},
        // No caret: beside the pointer's tip.
        {"by the pointer", std::nullopt, {500, 500}, {500 + 12 - 36, 480 - 6 - 120, 400, 120}},
        {"kept off the left edge", Rect{0, 300, 1, 18}, {}, {4, 582 - 6 - 120, 400, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens->pointer = c.pointer;
        begin();
        cycler->setSources({source(std::nullopt, 2)}, c.caret);
        // The strip is shared by the rows and its frames pile up, so the newest one is compared.
        ASSERT_FALSE(strip->frames.empty());
        EXPECT_EQ(strip->frames.back(), c.frame);
        cycler->end();
    }
}

}  // namespace
}  // namespace tekstush
