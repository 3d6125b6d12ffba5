#include "Core/System/KeyboardSimulator.h"
#include "Core/Typing/TypingEventTap.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeCapsLockSwitch.h"
#include "Platform/Fake/FakeEventTaps.h"
#include "Platform/Fake/FakeInputSourceNotifications.h"
#include "Platform/Fake/FakeKeyPoster.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeSecureInput.h"
#include "Platform/KeyPoster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using namespace tekstush;

namespace {

using T = InputEventType;
using Retype = TypingEventTap::Retype;
namespace F = KeyEventFlags;

constexpr std::uint16_t returnKey = 36, tabKey = 48, spaceKey = 49, backspaceKey = 51, enterKey = 76;
constexpr std::int32_t ownPID = 10, editorPID = 20;

// The tap thread's wait, played out on the test's thread: whatever the test lets happen meanwhile.
class ScriptedWait final : public RetypeWait {
public:
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable&, const std::function<bool()>&,
              double) override {
        lock.unlock();
        if (meanwhile) meanwhile();
        lock.lock();
    }
    std::function<void()> meanwhile;
};

class TypingTap : public ::testing::Test {
public:
    void SetUp() override {
        taps->ownEvents = [this](std::uint16_t keyCode, bool down) { return keys->takeOwnEvent(keyCode, down); };
        wait->meanwhile = [this] { main->runUntilIdle(); };
        ASSERT_TRUE(tap.start());
    }

    TapDecision key(std::uint16_t keyCode, std::u16string text = u"", std::uint64_t flags = 0,
                    bool autorepeat = false) {
        InputEvent event;
        event.type = T::keyDown;
        event.keyCode = keyCode;
        event.flags = flags;
        event.text = std::move(text);
        event.autorepeat = autorepeat;
        return taps->send(event);
    }
    TapDecision letter(char16_t c = u'a') { return key(0, std::u16string(1, c)); }
    // A word's letter, then the Space that ends it, pressed at 2 s.
    TapDecision spaceAfterALetter() {
        letter();
        InputEvent space;
        space.type = T::keyDown;
        space.keyCode = spaceKey;
        space.text = u" ";
        space.timestamp = 2.0;
        return taps->send(space);
    }
    void click() { taps->send({T::leftMouseDown}); }
    std::vector<TapHold> grabbed() const { return taps->taps.front()->options.holds; }
    // Which keys of these went to the decision rather than straight on.
    std::vector<std::uint16_t> decidedKeys() const {
        std::vector<std::uint16_t> keys;
        for (const auto& event : decided) keys.push_back(event.keyCode);
        return keys;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<FakeEventTaps> taps = std::make_shared<FakeEventTaps>();
    std::shared_ptr<FakeKeyPoster> keys = std::make_shared<FakeKeyPoster>();
    std::shared_ptr<FakeSecureInput> secure = std::make_shared<FakeSecureInput>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeKeyboardLayout> keyboard =
        std::make_shared<FakeKeyboardLayout>(FakeKeyboardLayout::usAndRussian());
    std::shared_ptr<FakeInputSourceNotifications> sources = std::make_shared<FakeInputSourceNotifications>();
    std::shared_ptr<ScriptedWait> wait = std::make_shared<ScriptedWait>();
    std::shared_ptr<FakeCapsLockSwitch> capsLock = std::make_shared<FakeCapsLockSwitch>();

    std::vector<TypingEvent> handled, decided;
    std::vector<std::pair<TypingEvent, Retype>> late;
    std::function<std::optional<Retype>(const TypingEvent&)> decide = [](const TypingEvent&) { return std::nullopt; };

    TypingEventTap tap{{taps, keys, secure, accessibility, keyboard, sources, main, clock, wait, ownPID, {}, capsLock},
                       [this](const TypingEvent& event) { handled.push_back(event); },
                       [this](const TypingEvent& event) {
                           decided.push_back(event);
                           return decide(event);
                       },
                       [this](const TypingEvent& event, const Retype& retype) { late.emplace_back(event, retype); }};
};

TEST_F(TypingTap, HoldsALineBreakOrASpaceOnlyAfterTypedLetters) {
    tap.setHoldsLineBreaks(true);
    tap.setHoldsSpaces(true);
    struct Case {
        const char* name;
        std::function<void(TypingTap&)> before;
        std::uint16_t keyCode;
        std::uint64_t flags;
        bool held;
    };
    const Case cases[] = {
        {"after a letter", [](TypingTap& t) { t.letter(); }, returnKey, 0, true},
        {"keypad Enter after a letter", [](TypingTap& t) { t.letter(); }, enterKey, 0, true},
        {"Shift-Return after a letter", [](TypingTap& t) { t.letter(); }, returnKey, F::shift, true},
        {"after a space", [](TypingTap& t) { t.letter(), t.key(spaceKey, u" "); }, returnKey, 0, false},
        {"Ctrl-Return", [](TypingTap& t) { t.letter(); }, returnKey, F::ctrl, false},
        {"Alt-Return", [](TypingTap& t) { t.letter(); }, returnKey, F::alt, false},
        {"Super-Return", [](TypingTap& t) { t.letter(); }, returnKey, F::super, false},
        {"letters deleted again",
         [](TypingTap& t) { t.letter(), t.letter(), t.key(backspaceKey), t.key(backspaceKey); }, returnKey, 0, false},
        {"after a click", [](TypingTap& t) { t.letter(), t.click(); }, returnKey, 0, false},
        {"Space after a letter", [](TypingTap& t) { t.letter(); }, spaceKey, 0, true},
        {"Shift-Space after a letter", [](TypingTap& t) { t.letter(); }, spaceKey, F::shift, true},
        {"Space after a space", [](TypingTap& t) { t.letter(), t.key(spaceKey, u" "); }, spaceKey, 0, false},
        {"Ctrl-Space", [](TypingTap& t) { t.letter(); }, spaceKey, F::ctrl, false},
        {"Space after an arrow", [](TypingTap& t) { t.letter(), t.key(123); }, spaceKey, 0, false},
    };
    for (const auto& c : cases) {
        tap.setHoldsSpaces(false);
        key(spaceKey, u" ");  // starts every case from a break
        tap.setHoldsSpaces(true);
        c.before(*this);
        main->runUntilIdle();
        decided.clear();
        handled.clear();
        EXPECT_EQ(key(c.keyCode, c.keyCode == spaceKey ? u" " : u"\r", c.flags), TapDecision::pass) << c.name;
        main->runUntilIdle();
        EXPECT_EQ(decided.size(), c.held ? 1u : 0u) << c.name;
        EXPECT_EQ(handled.size(), c.held ? 0u : 1u) << c.name;
    }
}

TEST_F(TypingTap, HoldsSuggestionKeysWhileThatManySuggestionsShow) {
    const auto held = [&](std::uint16_t keyCode, std::uint64_t flags) {
        decided.clear();
        key(keyCode, u"", flags);
        return !decided.empty();
    };
    EXPECT_FALSE(held(tabKey, 0));
    tap.setAcceptableVariants(1);
    EXPECT_TRUE(held(tabKey, 0));
    EXPECT_FALSE(held(tabKey, F::shift));
    EXPECT_TRUE(held(18, F::alt));
    EXPECT_FALSE(held(19, F::alt));
    tap.setAcceptableVariants(2);
    EXPECT_TRUE(held(19, F::alt));
    EXPECT_FALSE(held(19, F::alt | F::shift));
    EXPECT_FALSE(held(20, F::alt));
    EXPECT_EQ(grabbed(),
              (std::vector<TapHold>{
                  {TapHold::Kind::key, tabKey, 0}, {TapHold::Kind::key, 18, 2}, {TapHold::Kind::key, 19, 2}}));
}

TEST_F(TypingTap, HoldsBackspaceForAnUndoOrAnEmptyPair) {
    const auto held = [&](std::uint64_t flags) {
        decided.clear();
        key(backspaceKey, u"", flags);
        return !decided.empty();
    };
    EXPECT_FALSE(held(0));
    tap.setHoldsUndo(true);
    EXPECT_TRUE(held(0));
    EXPECT_TRUE(held(F::shift));
    EXPECT_FALSE(held(F::ctrl));
    tap.setHoldsUndo(false);
    tap.setPairHold({{}, u")", true});
    EXPECT_TRUE(held(0));
}

TEST_F(TypingTap, HoldsPairCharactersAndReadsTheCaretOnlyForAnOpener) {
    const AXElement field = accessibility->add("/field", {.selectedRange = AXRange{1, 0}, .value = u"a "});
    accessibility->setSystemFocus(field, editorPID);
    tap.setPairHold({{u"(", u"\""}, u"\"", false});
    key(25, u"(", F::shift);
    key(39, u"\"", F::shift);  // both the pending closer and an opener
    key(25, u"9");
    main->runUntilIdle();
    ASSERT_EQ(decided.size(), 2u);
    EXPECT_EQ(decided[0].character, u"(");
    EXPECT_EQ(decided[0].neighbors, (CaretNeighbors{CaretNeighbor::of(u"a"), CaretNeighbor::of(u" "), false}));
    EXPECT_EQ(decided[1].character, u"\"");
    EXPECT_EQ(decided[1].neighbors, std::nullopt);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].character, u"9");
}

TEST_F(TypingTap, AFocusWithoutReadableTextIsReadAgainOnceTheFocusMovesOrASecondPasses) {
    const AXElement field = accessibility->add("/field", {.selectedRange = AXRange{1, 0}, .value = u"a "});
    const CaretNeighbors read{CaretNeighbor::of(u"a"), CaretNeighbor::of(u" "), false};
    tap.setPairHold({{u"("}, std::nullopt, false});
    const auto opener = [&] {
        decided.clear();
        key(25, u"(", F::shift);
        main->runUntilIdle();
        return decided.empty() ? std::nullopt : decided[0].neighbors;
    };
    // Without focus events every opener asks.
    accessibility->setSystemFocus(std::nullopt, editorPID);
    EXPECT_EQ(opener(), std::nullopt);
    accessibility->setSystemFocus(field, editorPID);
    EXPECT_EQ(opener(), read);

    accessibility->announceFocusMove();
    accessibility->setSystemFocus(std::nullopt, editorPID);
    EXPECT_EQ(opener(), std::nullopt);
    accessibility->setSystemFocus(field, editorPID);  // unannounced: the last answer holds a while
    EXPECT_EQ(opener(), std::nullopt);
    clock->advance(1.1);
    EXPECT_EQ(opener(), read);

    accessibility->setSystemFocus(std::nullopt, editorPID);
    EXPECT_EQ(opener(), std::nullopt);
    accessibility->setSystemFocus(field, editorPID);
    accessibility->announceFocusMove();
    EXPECT_EQ(opener(), read);
    EXPECT_EQ(opener(), read);  // readable text is read every time
}

TEST_F(TypingTap, GrabsTheKeysOfTheCurrentLayoutAndFollowsItsChanges) {
    tap.setPairHold({{u"\""}, std::nullopt, false});
    EXPECT_EQ(grabbed(), (std::vector<TapHold>{{TapHold::Kind::key, 39, 4}}));
    keyboard->setCurrentSourceID("ru");
    sources->post(InputSourceNotification::selectedKeyboardInputSourceChanged);
    EXPECT_EQ(grabbed(), (std::vector<TapHold>{{TapHold::Kind::key, 19, 4}}));
    tap.setHoldsLineBreaks(true);
    EXPECT_EQ(grabbed().size(), 5u);
    // Space alone and with Shift: never a chord of Space that another program may have taken.
    tap.setHoldsSpaces(true);
    const auto withSpaces = grabbed();
    EXPECT_EQ(withSpaces.size(), 7u);
    EXPECT_EQ(std::count(withSpaces.begin(), withSpaces.end(), TapHold{TapHold::Kind::key, spaceKey, 0}), 1);
    tap.setPairHold({});
    tap.setHoldsLineBreaks(false);
    tap.setHoldsSpaces(false);
    EXPECT_TRUE(grabbed().empty());
    // Grabbing costs round trips to the server: a change that leaves the same keys held asks for none.
    const int changes = taps->taps.front()->holdChanges;
    keyboard->setCurrentSourceID("us");
    sources->post(InputSourceNotification::selectedKeyboardInputSourceChanged);
    EXPECT_EQ(taps->taps.front()->holdChanges, changes);
}

// The main thread changes the grabs at almost every word (the suggestion keys), and each change waits for the
// server. Keys on the tap's thread go on meanwhile: a held key is decided or let go within its bound, and a
// field that turned private is heard as such; the grabs then follow the latest settings.
TEST_F(TypingTap, KeysGoOnWhileTheMainThreadWaitsToChangeTheGrabs) {
    tap.setHoldsLineBreaks(true);
    letter();
    main->runUntilIdle();
    handled.clear();
    wait->meanwhile = nullptr;  // the main thread is busy and answers no held key
    std::mutex server;
    std::unique_lock busy(server);
    std::atomic<bool> grabbing{false};
    taps->taps.front()->settingHolds = [&] {
        if (grabbing.exchange(true)) return;
        std::lock_guard reply(server);
    };
    std::thread mainThread([&] { tap.setAcceptableVariants(1); });
    while (!grabbing) std::this_thread::yield();
    auto typing = std::async(std::launch::async, [&] {
        std::vector<TapDecision> decisions{key(returnKey, u"\r")};
        secure->enabled = true;
        clock->advance(TypingEventTap::secureCheckInterval);
        decisions.push_back(letter());
        return decisions;
    });
    // A bound on a hang, not on speed: the keys take no time of their own here.
    const bool wentOn = typing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    busy.unlock();
    mainThread.join();
    ASSERT_TRUE(wentOn) << "the tap's thread waited for the grabs";
    EXPECT_EQ(typing.get(), (std::vector<TapDecision>{TapDecision::pass, TapDecision::pass}));
    main->runUntilIdle();
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].keyCode, returnKey);
    EXPECT_EQ(handled[1].kind, TypingEvent::Kind::keysMissed);
    EXPECT_TRUE(decided.empty());
    EXPECT_TRUE(grabbed().empty());  // private input: nothing stays grabbed, Tab neither
    secure->enabled = false;
    clock->advance(TypingEventTap::secureCheckInterval);
    letter();
    EXPECT_EQ(grabbed().size(), 6u);  // Return, keypad Enter, Tab and Alt+1
}

TEST_F(TypingTap, AutorepeatsAreNeverHeldButCount) {
    tap.setHoldsUndo(true);
    key(backspaceKey);
    const auto first = tap.sequence();
    key(backspaceKey, u"", 0, true);
    key(backspaceKey, u"", 0, true);
    main->runUntilIdle();
    EXPECT_EQ(decided.size(), 1u);
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].sequence, first + 1);
    EXPECT_EQ(handled[1].sequence, first + 2);
}

TEST_F(TypingTap, OwnKeysPassUncountedAndModifiersAndClicksDoNotCount) {
    keys->post({{0, true, 0, u"a", KeyboardSimulator::syntheticEventMarker}});
    letter();
    main->runUntilIdle();
    EXPECT_EQ(tap.sequence(), 0u);
    EXPECT_TRUE(handled.empty());

    letter();
    InputEvent shift;
    shift.type = T::flagsChanged;
    shift.keyCode = 56;
    taps->send(shift);
    click();
    main->runUntilIdle();
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[1].kind, TypingEvent::Kind::flagsChanged);
    EXPECT_EQ(handled[1].keyCode, 56);
    EXPECT_EQ(handled[2].kind, TypingEvent::Kind::mouseDown);
    EXPECT_EQ(handled[1].sequence, 1u);
    EXPECT_EQ(handled[2].sequence, 1u);
}

// The poster taps Caps Lock off and on around its keys; only the user's Caps Lock reaches the owner,
// which forgets the word at it.
TEST_F(TypingTap, OurCapsLockTapsPassUnheardTheUsersReachTheOwner) {
    const auto marker = KeyboardSimulator::syntheticEventMarker;
    keys->post({{57, true, 0, u"", marker}, {57, false, 0, u"", marker}});
    InputEvent capsLock;
    capsLock.type = T::flagsChanged;
    capsLock.keyCode = 57;
    for (int i = 0; i < 3; ++i) taps->send(capsLock);
    main->runUntilIdle();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].kind, TypingEvent::Kind::flagsChanged);
    EXPECT_EQ(handled[0].keyCode, 57);
}

TEST_F(TypingTap, CharacterIsOnePrintableCharacter) {
    EXPECT_EQ(TypingEventTap::character(u"ё"), u"ё");
    EXPECT_EQ(TypingEventTap::character(u"е\u0308"), u"е\u0308");
    EXPECT_EQ(TypingEventTap::character(u"ab"), std::nullopt);
    EXPECT_EQ(TypingEventTap::character(u""), std::nullopt);
    EXPECT_EQ(TypingEventTap::character(u"\r"), std::nullopt);
    EXPECT_EQ(TypingEventTap::character(u"\u2028"), std::nullopt);
    EXPECT_EQ(TypingEventTap::character(u"\x1b"), std::nullopt);
    EXPECT_EQ(TypingEventTap::character(u"\uF702"), std::nullopt);
    // Control and Command keys type no character, even when the layout gives one.
    letter();
    key(0, u"a", F::ctrl);
    main->runUntilIdle();
    EXPECT_EQ(handled[0].character, u"a");
    EXPECT_EQ(handled[1].character, std::nullopt);
}

TEST_F(TypingTap, RetypeReplacesTheKeyAndKeepsOrDropsTheLineBreak) {
    tap.setHoldsLineBreaks(true);
    decide = [](const TypingEvent&) { return Retype{1, {{7, false, u"x"}}, 0, 0, true}; };
    const auto marker = KeyboardSimulator::syntheticEventMarker;
    // The line break kept is the key the user pressed: applications tell Return from keypad Enter.
    for (const std::uint16_t lineBreak : {returnKey, enterKey}) {
        const std::size_t count = keys->posted().size();
        letter();
        EXPECT_EQ(key(lineBreak, u"\r", F::shift), TapDecision::swallow);
        ASSERT_EQ(keys->posted().size(), count + 1);
        EXPECT_EQ(keys->posted()[count], (std::vector<SyntheticKeyEvent>{{backspaceKey, true, 0, u"", marker},
                                                                         {backspaceKey, false, 0, u"", marker},
                                                                         {7, true, 0, u"x", marker},
                                                                         {7, false, 0, u"x", marker},
                                                                         {lineBreak, true, F::shift, u"", marker},
                                                                         {lineBreak, false, F::shift, u"", marker}}))
            << lineBreak;
        // Our own keys then pass the tap uncounted.
        const auto before = tap.sequence();
        EXPECT_EQ(key(lineBreak, u"\r", F::shift), TapDecision::pass);
        EXPECT_EQ(tap.sequence(), before);
    }

    decide = [](const TypingEvent&) { return Retype{0, {{7, false, u"x"}}, 0, 0, false}; };
    letter();
    EXPECT_EQ(key(returnKey, u"\r"), TapDecision::swallow);
    EXPECT_EQ(keys->typedText(), u"xxx");
    EXPECT_EQ(keys->posted()[2].size(), 2u);

    // Nothing could be typed: the key goes on rather than being lost, and the main thread hears that
    // what it decided did not happen.
    keys->setAvailable(false);
    letter();
    EXPECT_EQ(key(returnKey, u"\r"), TapDecision::pass);
    main->runUntilIdle();
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].first.keyCode, returnKey);
}

TEST_F(TypingTap, AKeyTheMainThreadLetsThroughGoesOnFromThere) {
    tap.setHoldsLineBreaks(true);
    const auto& released = taps->taps.front()->released;
    letter();
    EXPECT_EQ(key(returnKey, u"\r"), TapDecision::pass);
    EXPECT_EQ(released, std::vector<std::uint64_t>{1});
    // A key replaced by a retype never goes on as well.
    decide = [](const TypingEvent&) { return Retype{0, {{7, false, u"x"}}, 0, 0, false}; };
    letter();
    EXPECT_EQ(key(returnKey, u"\r"), TapDecision::swallow);
    EXPECT_EQ(released.size(), 1u);
}

TEST_F(TypingTap, ABusyMainThreadLetsTheKeyThroughAndHearsOfItLater) {
    tap.setHoldsLineBreaks(true);
    decide = [](const TypingEvent&) { return Retype{0, {{7, false, u"x"}}, 0, 0, true}; };
    letter();
    main->runUntilIdle();
    wait->meanwhile = [this] { clock->advance(0.2); };  // the main thread runs nothing meanwhile
    EXPECT_EQ(key(returnKey, u"\r"), TapDecision::pass);
    main->runUntilIdle();
    EXPECT_TRUE(decided.empty());
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[1].keyCode, returnKey);
    EXPECT_TRUE(keys->posted().empty());
}

TEST_F(TypingTap, ADecisionThatComesTooLateTypesNothing) {
    tap.setHoldsLineBreaks(true);
    std::mutex gate;
    std::unique_lock closed(gate);
    std::atomic<bool> deciding{false};
    decide = [&](const TypingEvent&) {
        deciding = true;
        std::lock_guard wait(gate);  // the main thread is slow to decide
        return std::optional<Retype>(Retype{0, {{7, false, u"x"}}, 0, 0, true, "ru", true});
    };
    letter();
    main->runUntilIdle();
    std::thread mainThread;
    wait->meanwhile = [&] {
        mainThread = std::thread([&] { main->runUntilIdle(); });
        while (!deciding) std::this_thread::yield();
    };
    EXPECT_EQ(key(returnKey, u"\r"), TapDecision::pass);
    closed.unlock();
    mainThread.join();
    EXPECT_TRUE(keys->posted().empty());
    // Nor is the layout switched or Caps Lock turned off, not even for a moment.
    EXPECT_EQ(keyboard->selectCalls, 0);
    EXPECT_EQ(capsLock->calls, 0);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].first.keyCode, returnKey);
}

TEST_F(TypingTap, AKeyPressedDuringTheHoldWinsTheRace) {
    tap.setHoldsLineBreaks(true);
    tap.setHoldsSpaces(true);
    decide = [](const TypingEvent&) { return Retype{0, {{7, false, u"x"}}, 0, 0, true}; };
    struct Case {
        const char* name;
        std::uint16_t keyCode;
        std::function<void(FakeEventTaps::Tap&)> meanwhile;
    };
    const Case cases[] = {
        // The next key came while the main thread decided.
        {"Return", returnKey, [](FakeEventTaps::Tap& t) { t.lastKeyPressTime = 2.5; }},
        {"Space", spaceKey, [](FakeEventTaps::Tap& t) { t.lastKeyPressTime = 2.5; }},
        // Whether one came could not be heard in time: as good as one.
        {"not heard in time", spaceKey, [](FakeEventTaps::Tap& t) { t.hearsPressesInTime = false; }},
    };
    for (const auto& c : cases) {
        auto& port = *taps->taps.front();
        port.lastKeyPressTime = 0;
        port.hearsPressesInTime = true;
        late.clear();
        letter();
        wait->meanwhile = [&] {
            main->runUntilIdle();
            c.meanwhile(port);
        };
        InputEvent press;
        press.type = T::keyDown;
        press.keyCode = c.keyCode;
        press.timestamp = 2.0;
        EXPECT_EQ(taps->send(press), TapDecision::pass) << c.name;
        main->runUntilIdle();
        EXPECT_TRUE(keys->posted().empty()) << c.name;
        ASSERT_EQ(late.size(), 1u) << c.name;
        EXPECT_EQ(late[0].second.strokes.size(), 1u) << c.name;
    }
}

// A held key the system would hand on as another character (it replays a held press in the first layout) is typed in
// its place, or as decided, also once its decision took the whole bound: a loaded system may take longer to hand the
// presses over than the little that is left of it, and letting the key go on then types the wrong character.
TEST_F(TypingTap, AKeyThatWouldGoOnAsAnotherCharacterIsTypedInItsPlaceAfterASlowDecision) {
    tap.setPairHold({{u"\""}, std::nullopt, false});
    taps->taps.front()->handsPressesOverAfter = 0.05;
    struct Case {
        const char* name;
        bool decidedInTime;
        std::optional<Retype> retype;  // else let go unchanged
        std::u16string typed;
    };
    const Retype pair{0, {{39, true, u"\""}, {39, true, u"\""}}, 0, -1};
    const Case cases[] = {{"decided in time", true, std::nullopt, u"\""},
                          {"past the bound", false, std::nullopt, u"\""},
                          {"made a pair late", false, pair, u"\"\""}};
    std::u16string typed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        decide = [&](const TypingEvent&) { return c.retype; };
        wait->meanwhile = [&] {
            if (!c.decidedInTime) clock->advance(TypingEventTap::defaultRetypeTimeout * 2);
            main->runUntilIdle();
        };
        InputEvent quote;
        quote.type = T::keyDown;
        quote.keyCode = 39;
        quote.flags = F::shift;
        quote.text = u"\"";
        quote.passesAsAnother = true;
        EXPECT_EQ(taps->send(quote), TapDecision::swallow);
        EXPECT_EQ(keys->typedText(), typed += c.typed);
        // What was typed in its place comes back through the tap as our own.
        const auto posted = keys->posted();
        for (const auto& event : posted.back()) {
            InputEvent own;
            own.type = event.down ? T::keyDown : T::keyUp;
            own.keyCode = event.keyCode;
            taps->send(own);
        }
    }
}

// The tap was made anew while the main thread decided (the old one turned off at its bound): the held key's number
// names another key, or none, with the new one, which may hold a key of its own under it. The retype is left out.
TEST_F(TypingTap, ARetypeDecidedForAKeyOfATapSinceMadeAnewTypesNothing) {
    tap.setHoldsLineBreaks(true);
    decide = [](const TypingEvent&) { return Retype{2, {{7, false, u"x"}}, 0, 0, true}; };
    letter();
    wait->meanwhile = [&] {
        main->runUntilIdle();
        tap.stop();
        ASSERT_TRUE(tap.start());
    };
    InputEvent press;
    press.type = T::keyDown;
    press.keyCode = returnKey;
    press.timestamp = 2.0;
    EXPECT_EQ(taps->send(press), TapDecision::pass);
    main->runUntilIdle();
    EXPECT_TRUE(keys->posted().empty());
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].first.keyCode, returnKey);
}

TEST_F(TypingTap, ARetypesLayoutAndCapsLockChangeAsItGoesOutAndComeBackIfItIsLeftOut) {
    tap.setHoldsSpaces(true);
    decide = [](const TypingEvent&) { return Retype{1, {{7, false, u"x"}}, 0, 0, false, "ru", true}; };
    struct Case {
        const char* name;
        std::function<void()> meanwhile;  // after the decision
        bool available;
        TapDecision decision;
        std::vector<std::string> selected;
    };
    auto& port = *taps->taps.front();
    const Case cases[] = {
        {"goes out", {}, true, TapDecision::swallow, {"ru"}},
        // Before the keyboard changes: nothing to put back.
        {"a key came", [&] { port.lastKeyPressTime = 2.5; }, true, TapDecision::pass, {}},
        {"nothing could be typed", {}, false, TapDecision::pass, {"ru", "us"}},
        // Let go at the tap's bound: the keys pressed meanwhile are on their way, in the user's layout.
        {"its key went on first", [&] { port.stillHolds = false; }, true, TapDecision::pass, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard->select("us");
        port.lastKeyPressTime = 0;
        port.stillHolds = true;
        keys->setAvailable(c.available);
        std::vector<std::string> selected;
        keyboard->onSelect = [&](const std::string& id) { selected.push_back(id); };
        capsLock->on = true;
        std::optional<std::string> layoutWhilePosting;
        std::optional<bool> lockedWhilePosting;
        keys->onPost = [&](const std::vector<SyntheticKeyEvent>&) {
            layoutWhilePosting = keyboard->currentSourceID();
            lockedWhilePosting = capsLock->on;
        };
        wait->meanwhile = [&] {
            main->runUntilIdle();
            if (c.meanwhile) c.meanwhile();
        };
        EXPECT_EQ(spaceAfterALetter(), c.decision);
        keyboard->onSelect = {};
        keys->onPost = {};
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(capsLock->on, c.decision == TapDecision::pass);
        if (c.decision == TapDecision::swallow) {
            EXPECT_EQ(layoutWhilePosting, "ru");
            EXPECT_EQ(lockedWhilePosting, false);
        }
    }
    keys->setAvailable(true);
}

TEST_F(TypingTap, ALayoutSwitchTheUserMadeWhileARetypeWasLeftOutIsKept) {
    // The user's layout switch key, pressed right after the Space, took effect at once, from the retype's
    // layout: the retype is left out, and the layout goes to where the same step leads from the user's own.
    keyboard->addSource({"ua", "Ukrainian", {"uk"}, KeyboardSource::Kind::keyboardLayout},
                        FakeKeyboardLayout::russianTable());
    tap.setHoldsSpaces(true);
    decide = [](const TypingEvent&) { return Retype{1, {{7, false, u"x"}}, 0, 0, false, "ru"}; };
    struct Case {
        const char* name;
        std::optional<std::string> switchedTo;  // from the retype's "ru", by the user
        std::string expected;
    };
    const Case cases[] = {
        {"a letter came", std::nullopt, "us"},
        {"on to the next layout", "ua", "ru"},
        {"back to the previous layout", "us", "ua"},
    };
    auto& port = *taps->taps.front();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard->select("us");
        port.lastKeyPressTime = 0;
        bool switched = false;
        keyboard->onSelect = [&](const std::string&) {
            if (std::exchange(switched, true)) return;
            if (c.switchedTo) keyboard->setCurrentSourceID(c.switchedTo);
            port.lastKeyPressTime = 2.5;
        };
        wait->meanwhile = [&] { main->runUntilIdle(); };
        EXPECT_EQ(spaceAfterALetter(), TapDecision::pass);
        keyboard->onSelect = {};
        EXPECT_TRUE(keys->posted().empty());
        EXPECT_EQ(keyboard->currentSourceID(), c.expected);
    }
}

TEST_F(TypingTap, SecureInputHoldsAndHandsOverNothing) {
    tap.setHoldsLineBreaks(true);
    tap.setHoldsUndo(true);
    ASSERT_FALSE(grabbed().empty());
    letter();
    main->runUntilIdle();
    handled.clear();
    secure->enabled = true;
    clock->advance(TypingEventTap::secureCheckInterval);
    letter();
    EXPECT_EQ(key(returnKey, u"\r"), TapDecision::pass);
    main->runUntilIdle();
    // The owner only hears that its picture of the text ends: the letter before may be the password's first.
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].kind, TypingEvent::Kind::keysMissed);
    EXPECT_TRUE(decided.empty());
    EXPECT_TRUE(grabbed().empty());
    EXPECT_EQ(tap.sequence(), 3u);  // typing still moved on
    // Settings changed meanwhile are grabbed only once the input is no longer secure.
    tap.setAcceptableVariants(1);
    EXPECT_TRUE(grabbed().empty());

    secure->enabled = false;
    clock->advance(TypingEventTap::secureCheckInterval);
    letter();
    EXPECT_EQ(grabbed().size(), 8u);
    key(returnKey, u"\r");
    EXPECT_EQ(decided.size(), 1u);
}

// While our own hot key holds the keyboard every key looks private, its own press too; that press is the
// hot key, not typing, and its owner must still hear it as a key (not lose the word it acts on).
TEST_F(TypingTap, OurOwnHotKeysPressIsHeardWhileItsGrabMakesTypingLookPrivate) {
    letter();
    main->runUntilIdle();
    handled.clear();
    secure->enabled = true;
    clock->advance(TypingEventTap::secureCheckInterval);
    InputEvent hotKey;
    hotKey.type = T::keyDown;
    hotKey.keyCode = 37;
    hotKey.flags = F::ctrl | F::alt;
    hotKey.hotKey = true;
    EXPECT_EQ(taps->send(hotKey), TapDecision::pass);
    letter();  // typed while the hot key is held: private
    main->runUntilIdle();
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].kind, TypingEvent::Kind::keyDown);
    EXPECT_EQ(handled[0].keyCode, 37);
    EXPECT_EQ(handled[1].kind, TypingEvent::Kind::keysMissed);
}

// Only a key our own hold took proves that no other client holds the keyboard.
TEST_F(TypingTap, AKeyThatCameFreeSeesAnotherClientHoldingTheKeyboard) {
    tap.setHoldsLineBreaks(true);
    secure->keyboardTaken = true;
    letter();
    EXPECT_EQ(key(returnKey, u"\r"), TapDecision::pass);
    main->runUntilIdle();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].kind, TypingEvent::Kind::keysMissed);
    EXPECT_TRUE(decided.empty());
}

TEST_F(TypingTap, AsksForSecureInputAfreshWhenTheFocusMayHaveMoved) {
    letter();
    letter();
    EXPECT_EQ(secure->checks, 1);
    clock->advance(TypingEventTap::secureCheckInterval);
    letter();
    EXPECT_EQ(secure->checks, 2);
    click();
    letter();
    EXPECT_EQ(secure->checks, 3);
    key(tabKey);  // the key after Tab asks again
    EXPECT_EQ(secure->checks, 3);
    letter();
    EXPECT_EQ(secure->checks, 4);
    // A field its application focused announces the move: the next key asks again.
    accessibility->announceFocusMove();
    letter();
    EXPECT_EQ(secure->checks, 5);
    letter();
    EXPECT_EQ(secure->checks, 5);
    accessibility->announceFocusMove();
    secure->enabled = true;
    letter();
    EXPECT_EQ(secure->checks, 6);
    main->runUntilIdle();
    EXPECT_EQ(handled.back().kind, TypingEvent::Kind::keysMissed);
    // A password field that took the focus by a click is seen by the next key.
    secure->enabled = false;
    clock->advance(TypingEventTap::secureCheckInterval);
    letter();
    secure->enabled = true;
    click();
    letter();
    main->runUntilIdle();
    EXPECT_EQ(handled.back().kind, TypingEvent::Kind::keysMissed);
    EXPECT_EQ(handled[handled.size() - 2].kind, TypingEvent::Kind::mouseDown);
}

TEST_F(TypingTap, ReenablesItselfAndStopsCleanly) {
    taps->disableByTimeout(0);
    EXPECT_TRUE(tap.isEnabled());
    EXPECT_TRUE(tap.start());
    EXPECT_EQ(taps->taps.size(), 1u);
    tap.stop();
    EXPECT_FALSE(tap.isEnabled());
    EXPECT_TRUE(taps->taps.front()->invalidated);
    EXPECT_EQ(sources->observerCount(), 0u);
    taps->refusesTaps = true;
    EXPECT_FALSE(tap.start());
}

}  // namespace
