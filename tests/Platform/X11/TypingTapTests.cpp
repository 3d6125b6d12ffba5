// The typing tap over the real X layer, typing into a client of the session.

#include "Core/Foundation/Files.h"
#include "Core/Keyboard/KeyboardInputSources.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/Typing/TypingEventTap.h"
#include "Platform/Fake/FakeSecureInput.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#include "Platform/X11/TypingTapServices.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

namespace tekstush {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::run;
using Retype = TypingEventTap::Retype;

void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"xdotool"});
    ASSERT_EQ(run(arguments).status, 0);
}

// By the keys that type it in the US layout, as fingers do.
void typeText(std::string_view text) {
    ASSERT_TRUE(testing::typeByKeys(text));
}

// Keeps the X-event thread busy from its next turn until `resume`: what the server does meanwhile is read after.
class ReaderBlock {
public:
    explicit ReaderBlock(XConnection& x) : wake_(eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (wake_ < 0) return;
        source_ = x.addSource({wake_,
                               [this] {
                                   if (!blocks_.exchange(false)) return;
                                   std::uint64_t count;
                                   (void)!read(wake_, &count, sizeof count);
                                   stopped_.set_value();
                                   resume_.wait();
                               },
                               {}});
    }
    ~ReaderBlock() {
        resume();
        source_.reset();
        if (wake_ >= 0) ::close(wake_);
    }
    bool blocked() { return wake_ >= 0 && stopped_.get_future().wait_for(5s) == std::future_status::ready; }
    void resume() {
        try {
            go_.set_value();
        } catch (const std::future_error&) {
        }
    }

private:
    int wake_;
    std::promise<void> go_, stopped_;
    std::shared_future<void> resume_ = go_.get_future().share();
    std::atomic<bool> blocks_{true};
    std::shared_ptr<void> source_;
};

// What the tap's decision answers: the tap asks it on its own thread while the test changes it.
class Decision {
public:
    using Function = std::function<std::optional<Retype>(const TypingEvent&)>;
    Decision& operator=(Function function) {
        auto next = function ? std::make_shared<const Function>(std::move(function)) : nullptr;
        std::lock_guard lock(mutex_);
        function_ = std::move(next);
        return *this;
    }
    // Answers outside the lock: a decision may wait on the test.
    std::optional<Retype> operator()(const TypingEvent& event) const {
        std::shared_ptr<const Function> function;
        {
            std::lock_guard lock(mutex_);
            function = function_;
        }
        return function ? (*function)(event) : std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Function> function_;
};

class TypingTapX11 : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        ASSERT_TRUE(testing::useKeyboardLayouts("us,ru"));
        folder = std::filesystem::temp_directory_path() / ("tekstush-typing-tap-" + std::to_string(::getpid()));
        ASSERT_TRUE(ensureFolder(folder));
        client = std::make_unique<testing::Child>(
            std::vector<std::string>{TEKSTUSH_TEST_CLIENT, (folder / "field.txt").string(), "-platform", "xcb"});
        ASSERT_EQ(client->readLine(10s), "ready");
        ASSERT_TRUE(slowRepeat.set());
        makeTap(patient());
    }
    TypingEventTap::Services patient() { return platform.patient(); }
    void makeTap(const TypingEventTap::Services& services) {
        tap.reset();
        tap = std::make_unique<TypingEventTap>(
            services,
            [this](const TypingEvent& event) {
                std::lock_guard lock(mutex);
                handled.push_back(event);
            },
            [this](const TypingEvent& event) -> std::optional<Retype> {
                {
                    std::lock_guard lock(mutex);
                    decided.push_back(event);
                }
                auto retype = decide(event);
                std::lock_guard lock(mutex);
                ++answered;
                return retype;
            });
        bool started = false;
        platform.main->sync([&] { started = tap->start(); });
        ASSERT_TRUE(started);
    }
    void TearDown() override {
        tap.reset();
        // What the tap handed to the main queue before it stopped runs before the lists it fills go.
        platform.main->sync([] {});
        client.reset();
        std::filesystem::remove_all(folder);
    }

    std::string field() { return readFile(folder / "field.txt", 1 << 20).value_or(""); }
    bool fieldBecomes(const std::string& expected, std::chrono::milliseconds limit = 5s) {
        return eventually([&] { return field() == expected; }, limit);
    }
    std::size_t decidedCount() {
        std::lock_guard lock(mutex);
        return decided.size();
    }
    // Keys the tap held: decided, or let go at its bound before the decision was taken up.
    bool clearField() { return run({"xdotool", "key", "ctrl+a", "BackSpace"}).status == 0 && fieldBecomes(""); }
    std::size_t heldCount() {
        std::lock_guard lock(mutex);
        return decided.size() + heldAndHandled();
    }
    // As `heldCount`, once the decisions asked for have been answered.
    std::size_t answeredCount() {
        std::lock_guard lock(mutex);
        return answered + heldAndHandled();
    }
    std::size_t heldAndHandled() const {
        return std::size_t(std::count_if(handled.begin(), handled.end(), [](const TypingEvent& e) { return e.held; }));
    }

    std::filesystem::path folder;
    std::unique_ptr<testing::Child> client;
    testing::TypingTapServices platform{"ru.tekstush.test-main"};
    testing::KeyRepeat slowRepeat{testing::KeyRepeat::longest};
    std::shared_ptr<XConnection> x = platform.x;
    std::shared_ptr<XTypingProtocol> typing = platform.typing;
    std::shared_ptr<XkbKeyboardLayout> keyboard = platform.keyboard;

    std::mutex mutex;
    std::vector<TypingEvent> handled, decided;
    std::size_t answered = 0;
    Decision decide;
    std::unique_ptr<TypingEventTap> tap;
};

TEST_F(TypingTapX11, ASpaceTypedThroughASpareKeycodeIsHeardAsSpace) {
    // A poster maps spare keycodes to Space and Backspace; a program typing by symbol may find them.
    XTestKeyPoster poster(typing);
    const xcb_setup_t* setup = xcb_get_setup(x->get());
    auto* mapping = xcb_get_keyboard_mapping_reply(
        x->get(), xcb_get_keyboard_mapping(x->get(), setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
        nullptr);
    ASSERT_TRUE(mapping);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    std::optional<std::uint8_t> spare;
    for (int key = setup->min_keycode; key <= setup->max_keycode; ++key)
        if (key != 65 && syms[std::size_t(key - setup->min_keycode) * mapping->keysyms_per_keycode] == 0x20)
            spare = std::uint8_t(key);
    std::free(mapping);
    ASSERT_TRUE(spare);
    typeText("ab");
    for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
        xcb_test_fake_input(x->get(), type, *spare, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(x->get());
    EXPECT_TRUE(fieldBecomes("ab ")) << field();
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !handled.empty() && handled.back().keyCode == 49 && handled.back().character == u" ";
    }));
}

TEST_F(TypingTapX11, TypingReachesTheClientUnchangedWithEveryHoldOn) {
    // One group: the keys type what the US layout makes of them.
    ASSERT_EQ(run({"setxkbmap", "-layout", "us"}).status, 0);
    ASSERT_TRUE(eventually([&] { return keyboard->sources().size() == 1; }));
    tap->setHoldsLineBreaks(true);
    tap->setHoldsUndo(true);
    tap->setAcceptableVariants(3);
    platform.main->sync([&] { tap->setPairHold({{u"(", u"[", u"\"", u"'", u"`"}, u")", true}); });
    typeText("ab(c) [d] \"e\" 'f' `g`");
    xdotool({"key", "--delay", "20", "Return", "x", "BackSpace", "y", "Tab", "z", "alt+1"});
    typeText("1");
    // The client types Alt+1 as "1" too.
    EXPECT_TRUE(fieldBecomes("ab(c) [d] \"e\" 'f' `g`\ny\tz11")) << field();
    // The keys went by way of the decision, which let them through.
    EXPECT_GE(decidedCount(), 12u);
}

TEST_F(TypingTapX11, AHeldReturnIsRetypedOnRequestAndPassedOtherwise) {
    tap->setHoldsLineBreaks(true);
    std::atomic<bool> retypes{true};
    decide = [&](const TypingEvent& event) -> std::optional<Retype> {
        if (event.keyCode != 36 || !retypes) return std::nullopt;
        return Retype{0, {{7, false, u"x"}}, 0, 0, true};
    };
    // Return as a keyboard types it: by its key. (A tool that types by symbol may pick the spare key
    // our poster mapped to Return while the user's Return was still down.)
    XTestKeyPoster user(typing);
    const auto enter = [&] { ASSERT_TRUE(user.post({{36, true, 0, u"", 0}, {36, false, 0, u"", 0}})); };
    // The next key waits for the decision: one that came first would win the race and the retype
    // would be dropped, as it should be.
    typeText("ab");
    enter();
    ASSERT_TRUE(fieldBecomes("abx\n")) << field();
    typeText("c");
    ASSERT_TRUE(fieldBecomes("abx\nc")) << field();
    retypes = false;
    enter();
    ASSERT_TRUE(fieldBecomes("abx\nc\n")) << field();
    typeText("d");
    ASSERT_TRUE(fieldBecomes("abx\nc\nd")) << field();
    // A retype that drops the line break.
    decide = [&](const TypingEvent&) -> std::optional<Retype> { return Retype{1, {}, 0, 0, false}; };
    enter();
    EXPECT_TRUE(fieldBecomes("abx\nc\n")) << field();
}

// The program's poster, with something happening just before and just after its last look at the
// keys pressed since the held one.
class AroundTheLastLook final : public KeyPoster {
public:
    AroundTheLastLook(std::shared_ptr<KeyPoster> poster, std::function<void()> before, std::function<void()> after)
        : poster_(std::move(poster)), before_(std::move(before)), after_(std::move(after)) {}
    bool post(const std::vector<SyntheticKeyEvent>& events) override { return poster_->post(events); }
    Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead) override {
        return poster_->post(events, around(goAhead));
    }
    Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead,
                 const InLayout& inLayout) override {
        return poster_->post(events, around(goAhead), inLayout);
    }

private:
    std::function<bool()> around(const std::function<bool()>& goAhead) const {
        return [this, &goAhead] {
            if (before_) before_();
            const bool ahead = goAhead();
            if (after_) after_();
            return ahead;
        };
    }

    std::shared_ptr<KeyPoster> poster_;
    std::function<void()> before_, after_;
};

TEST_F(TypingTapX11, AKeyPressedAroundTheLastLookNeverLandsInsideOrAheadOfTheRetype) {
    XTestKeyPoster user(typing);
    const auto press = [&](std::uint16_t keyCode) {
        ASSERT_TRUE(user.post({{keyCode, true, 0, u"", 0}, {keyCode, false, 0, u"", 0}}));
    };
    const auto pressC = [&] { press(8); };
    const auto hang = [] { std::this_thread::sleep_for(700ms); };  // past the hold's bound
    struct Case {
        const char* name;
        std::function<void()> before, after;
        std::string expected;  // after "ab", Return and "c"
        bool pastTheBound;     // else the held key waits as long as the decision takes on a loaded machine
    } cases[] = {
        {"a key pressed just after the look", {}, pressC, "abx\nc", false},
        {"a key pressed just before it, with the retype sent", pressC, {}, "abx\nc", false},
        {"a look after the held key went on", hang, pressC, "ab\nc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clearField());
        auto services = c.pastTheBound ? platform.services() : patient();
        services.keys = std::make_shared<AroundTheLastLook>(platform.keys, c.before, c.after);
        makeTap(services);
        tap->setHoldsLineBreaks(true);
        decide = [](const TypingEvent& event) -> std::optional<Retype> {
            if (event.keyCode != 36) return std::nullopt;
            return Retype{0, {{7, false, u"x"}}, 0, 0, true};
        };
        typeText("ab");
        press(36);
        EXPECT_TRUE(fieldBecomes(c.expected)) << field();
        // Nothing of ours holds the keyboard afterwards.
        decide = nullptr;
        typeText("d");
        EXPECT_TRUE(fieldBecomes(c.expected + "d")) << field();
    }
}

TEST_F(TypingTapX11, AKeyPressedWhileTheRetypeIsDecidedGoesOnAndTheRetypeIsKeptFromTheClient) {
    tap->setHoldsLineBreaks(true);
    XTestKeyPoster user(typing);
    const auto press = [&](std::uint16_t keyCode) {
        ASSERT_TRUE(user.post({{keyCode, true, 0, u"", 0}, {keyCode, false, 0, u"", 0}}));
    };
    std::atomic<bool> pressesMeanwhile{true};
    decide = [&](const TypingEvent& event) -> std::optional<Retype> {
        if (event.keyCode != 36) return std::nullopt;
        // The key queues up behind the held Return, ahead of anything the tap sends.
        if (pressesMeanwhile) press(8);
        return Retype{2, {{7, false, u"x"}, {7, false, u"x"}, {7, false, u"x"}}, 0, 0, true};
    };
    typeText("ab");
    press(36);
    ASSERT_TRUE(fieldBecomes("ab\nc")) << field();
    typeText("d");
    ASSERT_TRUE(fieldBecomes("ab\ncd")) << field();
    // The fence that kept the retype away is down again: the next retype goes through.
    pressesMeanwhile = false;
    press(36);
    EXPECT_TRUE(fieldBecomes("ab\nxxx\n")) << field();
    // Our own keys, kept away or not, were never heard as the user's.
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count_if(handled.begin(), handled.end(), [](const TypingEvent& e) { return e.keyCode == 7; }), 0);
}

// The poster's answer to the last look, as the tap had it.
class OutcomeNoting final : public KeyPoster {
public:
    OutcomeNoting(std::shared_ptr<KeyPoster> poster, std::function<void()> before)
        : poster_(std::move(poster)), before_(std::move(before)) {}
    bool post(const std::vector<SyntheticKeyEvent>& events) override { return poster_->post(events); }
    Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead) override {
        const Outcome outcome = poster_->post(events, [&] {
            before_();
            return goAhead();
        });
        outcomes.push_back(outcome);
        return outcome;
    }
    std::vector<Outcome> outcomes;  // the tap's thread only, read once it is done

private:
    std::shared_ptr<KeyPoster> poster_;
    std::function<void()> before_;
};

TEST_F(TypingTapX11, AKeyTheRetypeAlsoTypesPressedMeanwhileIsStillTheUsers) {
    // The user presses the very key the retype types while it is decided, and the recording brings that
    // press only once the retype has gone out: it waits ahead of the retype, which is kept from the client.
    XTestKeyPoster user(typing);
    const auto press = [&](std::uint16_t keyCode) {
        ASSERT_TRUE(user.post({{keyCode, true, 0, u"", 0}, {keyCode, false, 0, u"", 0}}));
    };
    std::unique_ptr<ReaderBlock> reader;
    auto services = patient();
    auto poster = std::make_shared<OutcomeNoting>(platform.keys, [&] {
        if (!reader) return;
        reader->resume();
        // The recording's backlog is read before the tap's own look, which gets only a short while for it.
        for (int round = 0; round < 3; ++round) EXPECT_TRUE(x->sync());
    });
    services.keys = poster;
    makeTap(services);
    tap->setHoldsLineBreaks(true);
    const Retype x3{2, {{7, false, u"x"}, {7, false, u"x"}, {7, false, u"x"}}, 0, 0, true};
    // First a retype no key races, which also finds the poster's keys in place.
    decide = [&](const TypingEvent& event) -> std::optional<Retype> {
        if (event.keyCode != 36) return std::nullopt;
        return Retype{0, {{7, false, u"x"}}, 0, 0, true};
    };
    typeText("ab");
    press(36);
    ASSERT_TRUE(fieldBecomes("abx\n")) << field();
    decide = [&](const TypingEvent& event) -> std::optional<Retype> {
        if (event.keyCode != 36) return std::nullopt;
        reader = std::make_unique<ReaderBlock>(*x);
        EXPECT_TRUE(reader->blocked());
        press(7);
        return x3;
    };
    typeText("c");
    press(36);
    EXPECT_TRUE(fieldBecomes("abx\nc\nx")) << field();
    ASSERT_TRUE(eventually([&] { return decidedCount() == 2; }));
    tap.reset();  // its thread done
    ASSERT_EQ(poster->outcomes.size(), 2u);
    EXPECT_EQ(poster->outcomes[0], KeyPoster::Outcome::posted);
    EXPECT_EQ(poster->outcomes[1], KeyPoster::Outcome::withheld);
}

// Our keys are told from the user's by the order they went out in: a press of our first key the user made
// just before we sent ours, which the recording brings only after ours were noted, is still the user's.
TEST_F(TypingTapX11, TheUsersPressOfOurFirstKeyHeardAfterOursWereNotedIsTheUsers) {
    XTestKeyPoster user(typing);
    auto reader = std::make_unique<ReaderBlock>(*x);
    ASSERT_TRUE(reader->blocked());
    ASSERT_TRUE(user.post({{0, true, KeyEventFlags::shift, u"", 0}, {0, false, KeyEventFlags::shift, u"", 0}}));
    ASSERT_TRUE(platform.keys->post(KeyboardSimulator::retypeEvents(0, {{0, false, u"a"}}, 0, 0)));
    reader->resume();
    EXPECT_TRUE(fieldBecomes("Aa")) << field();
    // Ours went by unheard; the user's is in the owner's picture.
    typeText("b");
    ASSERT_TRUE(fieldBecomes("Aab")) << field();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !handled.empty() && handled.back().character == u"b";
    }));
    std::lock_guard lock(mutex);
    std::u16string typed;
    for (const TypingEvent& event : handled)
        if (event.kind == TypingEvent::Kind::keyDown && event.character) typed += *event.character;
    EXPECT_EQ(typed, u"Ab");
}

TEST_F(TypingTapX11, ARetypeAfterAKeyThatWentOnComesOnlyWhileNoKeyCameAfterIt) {
    // The Space went on unheld; the retype behind it holds the keyboard from its last look on.
    XTestKeyPoster user(typing);
    const auto pressC = [&] { ASSERT_TRUE(user.post({{8, true, 0, u"", 0}, {8, false, 0, u"", 0}})); };
    std::function<void()> before;
    auto services = patient();
    services.keys = std::make_shared<AroundTheLastLook>(
        platform.keys,
        [&] {
            if (before) before();
        },
        std::function<void()>{});
    makeTap(services);
    struct Case {
        const char* name;
        bool keyAfter, keyMeanwhile;
        bool retyped;
        std::string expected;
    } cases[] = {
        {"nothing after", false, false, true, "ax "},
        {"a key after, in the field already", true, false, false, "ab c"},
        {"a key pressed while the retype goes out", false, true, true, "ax c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clearField());
        {
            std::lock_guard lock(mutex);
            handled.clear();
        }
        typeText(c.keyAfter ? "ab c" : "ab ");
        ASSERT_TRUE(fieldBecomes(c.keyAfter ? "ab c" : "ab "));
        double space = 0;
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            for (const auto& event : handled)
                if (event.kind == TypingEvent::Kind::keyDown && event.keyCode == 49) space = event.timestamp;
            return space > 0 && (!c.keyAfter || handled.back().keyCode == 8);
        }));
        if (c.keyMeanwhile) before = pressC;
        bool retyped = false;
        platform.main->sync([&] {
            retyped = tap->retypeAfter(space, Retype{2, {{7, false, u"x"}, {49, false, u" "}}, 0, 0, false});
        });
        EXPECT_EQ(retyped, c.retyped);
        before = {};
        EXPECT_TRUE(fieldBecomes(c.expected)) << field();
        // Nothing of ours holds the keyboard afterwards.
        typeText("d");
        EXPECT_TRUE(fieldBecomes(c.expected + "d")) << field();
    }
}

// A held Return's retype goes out behind its fence, or is left out as a key came while it was decided, and typing
// stops there: a retype after that last key goes out, as no key of the user's came after it. The fence and the keys
// behind it went on (the fence lowered), or went nowhere (its grab ended with its release).
TEST_F(TypingTapX11, ARetypeAfterTheLastKeyPassesTheFenceOfAnEarlierRetype) {
    XTestKeyPoster user(typing);
    const auto press = [&](std::uint16_t keyCode) {
        ASSERT_TRUE(user.post({{keyCode, true, 0, u"", 0}, {keyCode, false, 0, u"", 0}}));
    };
    tap->setHoldsLineBreaks(true);
    struct Case {
        const char* name;
        bool keyMeanwhile;  // "c", pressed while the Return is decided
        std::string before;
    } cases[] = {
        {"left out", true, "ab\nc"},
        {"gone out", false, "abx\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clearField());
        {
            std::lock_guard lock(mutex);
            handled.clear();
            decided.clear();
        }
        decide = [&](const TypingEvent& event) -> std::optional<Retype> {
            if (event.keyCode != 36) return std::nullopt;
            if (c.keyMeanwhile) press(8);
            return Retype{0, {{7, false, u"x"}}, 0, 0, true};
        };
        typeText("ab");
        press(36);
        ASSERT_TRUE(fieldBecomes(c.before)) << field();
        double last = 0;
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            for (const auto& event : c.keyMeanwhile ? handled : decided)
                if (event.kind == TypingEvent::Kind::keyDown && event.keyCode == (c.keyMeanwhile ? 8 : 36))
                    last = event.timestamp;
            return last > 0;
        }));
        decide = nullptr;
        bool retyped = false;
        platform.main->sync([&] { retyped = tap->retypeAfter(last, Retype{0, {{16, false, u"y"}}, 0, 0, false}); });
        EXPECT_TRUE(retyped);
        const std::string expected = c.before + (retyped ? "y" : "");
        EXPECT_TRUE(fieldBecomes(expected)) << field();
        // Nothing of ours holds the keyboard afterwards.
        typeText("d");
        EXPECT_TRUE(fieldBecomes(expected + "d")) << field();
    }
}

// The keyboard held for a retype after a key that went on is given back whatever ends the hold, and never takes
// over a press one of our own grabs holds: the server has handed that press to the grab, and a hold of the whole
// keyboard in its place would leave it neither replayed nor passed on.
TEST_F(TypingTapX11, TheKeyboardHeldAfterAKeyThatWentOnIsGivenBackAndTakesNoHeldPress) {
    enum class End { answer, bound, tapGone };
    struct Case {
        const char* name;
        bool grabbedPressUnread;  // a Space one of our grabs holds, which the reader has yet to take
        End end;
        std::string expected;  // after "ab" and "c" typed while the keyboard is held
    } cases[] = {
        {"a press our grab holds, not yet read", true, End::answer, "ab c"},
        {"answered", false, End::answer, "abc"},
        {"its bound passes", false, End::bound, "abc"},
        {"its tap ends", false, End::tapGone, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clearField());
        std::mutex heardMutex;
        double b = 0;
        EventTapOptions options;
        options.events = std::uint64_t(1) << unsigned(InputEventType::keyDown);
        options.active = true;
        options.holds = {{TapHold::Kind::key, 49, 0}};
        options.threadName = "ru.tekstush.test-holding-tap";
        auto holding = platform.taps->create(options, [&](const InputEvent& event) {
            std::lock_guard lock(heardMutex);
            if (event.keyCode == 11 && !event.held) b = event.timestamp;
            return TapDecision::pass;
        });
        ASSERT_TRUE(holding);
        holding->enable();
        typeText("ab");
        ASSERT_TRUE(fieldBecomes("ab")) << field();
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(heardMutex);
            return b > 0;
        }));
        std::optional<std::uint64_t> hold;
        if (c.grabbedPressUnread) {
            ReaderBlock reader(*x);
            ASSERT_TRUE(reader.blocked());
            for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
                xcb_test_fake_input(x->get(), type, 65, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            // Once this comes back, the server has taken the press: our Space grab holds the keyboard.
            std::free(xcb_get_input_focus_reply(x->get(), xcb_get_input_focus(x->get()), nullptr));
            hold = holding->holdKeyboard(b);
            EXPECT_FALSE(hold);
            if (hold) holding->releaser (*hold)();
        } else {
            hold = holding->holdKeyboard(b);
            ASSERT_TRUE(hold);
        }
        // Waits behind the hold, if any.
        typeText("c");
        if (hold && c.end == End::answer) holding->releaser (*hold)();
        if (c.end == End::tapGone) holding.reset();
        EXPECT_TRUE(fieldBecomes(c.expected)) << field();
        // Nothing of ours holds the keyboard afterwards.
        holding.reset();
        typeText("d");
        EXPECT_TRUE(fieldBecomes(c.expected + "d")) << field();
    }
}

// A retype in the other layout switches it only while its key still holds the keyboard, and only while no key
// came after it. The tap's bound lets the key go while the retype goes out (a loaded machine), or a key came
// while the retype was decided: the key the user pressed, which waited behind the held one, types in the user's
// layout, the retype is left out, and the layout stays the user's.
TEST_F(TypingTapX11, AKeyPressedWhileARetypeInTheOtherLayoutGoesOutTypesInTheUsersLayout) {
    XTestKeyPoster user(typing);
    const auto pressC = [&] { ASSERT_TRUE(user.post({{8, true, 0, u"", 0}, {8, false, 0, u"", 0}})); };
    std::atomic<std::size_t> typed{0};  // the field's bytes before the key pressed meanwhile
    std::atomic<bool> pressed{false};
    // Waits for the tap's bound to let the keyboard go, as the key pressed meanwhile then shows.
    const auto pastTheBound = [&] {
        if (!pressed.exchange(true)) pressC();
        EXPECT_TRUE(eventually([&] { return field().size() > typed; })) << field();
    };
    // The program's bound for a held key; the decision may take as long as a loaded machine needs.
    auto services = platform.services();
    services.retypeTimeout = 3;
    services.keys = std::make_shared<AroundTheLastLook>(platform.keys, pastTheBound, std::function<void()>{});
    makeTap(services);
    tap->setHoldsLineBreaks(true);
    struct Case {
        const char* name;
        bool afterKeyThatWentOn, pressedWhileDecided;
        std::string typed, expected;
    } cases[] = {
        {"in place of a held key", false, false, "ab\n", "ab\nc"},
        {"in place of a held key, a key pressed while it was decided", false, true, "ab\n", "ab\nc"},
        {"after a key that went on", true, false, "ab ", "ab c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clearField());
        ASSERT_TRUE(keyboard->select("us"));
        ASSERT_TRUE(eventually([&] { return keyboard->currentSourceID() == "us"; }));
        {
            std::lock_guard lock(mutex);
            handled.clear();
        }
        typed = c.typed.size();
        pressed = false;
        const Retype inRussian{c.afterKeyThatWentOn ? 2 : 0, {{7, false, u"x"}}, 0, 0, true, "ru"};
        if (c.afterKeyThatWentOn) {
            decide = nullptr;
            typeText("ab ");
            ASSERT_TRUE(fieldBecomes(c.typed)) << field();
            double space = 0;
            ASSERT_TRUE(eventually([&] {
                std::lock_guard lock(mutex);
                for (const auto& event : handled)
                    if (event.kind == TypingEvent::Kind::keyDown && event.keyCode == 49) space = event.timestamp;
                return space > 0;
            }));
            bool retyped = true;
            platform.main->sync([&] { retyped = tap->retypeAfter(space, inRussian); });
            EXPECT_FALSE(retyped);
            // Left out before the keyboard changed, it never came to its last look: the key comes now.
            if (!pressed) pastTheBound();
        } else {
            decide = [&](const TypingEvent& event) -> std::optional<Retype> {
                if (event.keyCode != 36) return std::nullopt;
                if (c.pressedWhileDecided) {
                    pressed = true;
                    pressC();
                }
                return inRussian;
            };
            typeText("ab");
            ASSERT_TRUE(fieldBecomes("ab")) << field();
            for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
                xcb_test_fake_input(x->get(), type, 36, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(x->get());
        }
        EXPECT_TRUE(fieldBecomes(c.expected)) << field();
        EXPECT_EQ(keyboard->currentSourceID(), "us");
        decide = nullptr;
        typeText("d");
        EXPECT_TRUE(fieldBecomes(c.expected + "d")) << field();
    }
}

// Runs `meanwhile` while a retype is being typed: decided, its keys not yet sent.
class WhileTyped final : public KeyPoster {
public:
    WhileTyped(std::shared_ptr<KeyPoster> poster, std::function<void()> meanwhile)
        : poster_(std::move(poster)), meanwhile_(std::move(meanwhile)) {}
    bool post(const std::vector<SyntheticKeyEvent>& events) override { return poster_->post(events); }
    Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead) override {
        meanwhile_();
        return poster_->post(events, goAhead);
    }
    Outcome post(const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& goAhead,
                 const InLayout& inLayout) override {
        meanwhile_();
        return poster_->post(events, goAhead, inLayout);
    }

private:
    std::shared_ptr<KeyPoster> poster_;
    std::function<void()> meanwhile_;
};

// A retype in the other layout is typed in the user's layout, which stays while its keys are made and sent: a
// key the user presses meanwhile types in the user's layout, also in applications that read the layout as the
// key is pressed, and leaves the retype out and the layout the user's. A retype that goes on leaves its layout on
// for the keys after it.
TEST_F(TypingTapX11, ARetypeInTheOtherLayoutKeepsTheUsersLayoutWhileItIsTyped) {
    XTestKeyPoster user(typing);  // unmarked keys, as the user's
    const auto press = [&](std::uint16_t keyCode) {
        ASSERT_TRUE(user.post({{keyCode, true, 0, u"", 0}, {keyCode, false, 0, u"", 0}}));
    };
    std::mutex meanwhileMutex;
    bool keyMeanwhile = false;
    std::vector<std::optional<std::string>> layoutsMeanwhile;
    auto services = patient();
    services.keys = std::make_shared<WhileTyped>(platform.keys, [&] {
        std::lock_guard lock(meanwhileMutex);
        layoutsMeanwhile.push_back(keyboard->currentSourceID());
        if (keyMeanwhile) press(8);
    });
    makeTap(services);
    tap->setHoldsLineBreaks(true);
    struct Case {
        const char* name;
        bool afterKeyThatWentOn, keyMeanwhile;
        std::string expected, layoutAfter, nextKeyTypes;
    } cases[] = {
        {"in place of a held key", false, false, "ab\u0447\n", "ru", "\u0441"},
        {"in place of a held key, a key pressed meanwhile", false, true, "ab\nc", "us", "c"},
        {"after a key that went on", true, false, "a\u0447 ", "ru", "\u0441"},
        {"after a key that went on, a key pressed meanwhile", true, true, "ab c", "us", "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clearField());
        ASSERT_TRUE(keyboard->select("us"));
        ASSERT_TRUE(eventually([&] { return keyboard->currentSourceID() == "us"; }));
        {
            std::lock_guard lock(meanwhileMutex);
            keyMeanwhile = c.keyMeanwhile;
            layoutsMeanwhile.clear();
        }
        {
            std::lock_guard lock(mutex);
            handled.clear();
        }
        if (c.afterKeyThatWentOn) {
            decide = nullptr;
            typeText("ab ");
            ASSERT_TRUE(fieldBecomes("ab ")) << field();
            double space = 0;
            ASSERT_TRUE(eventually([&] {
                std::lock_guard lock(mutex);
                for (const auto& event : handled)
                    if (event.kind == TypingEvent::Kind::keyDown && event.keyCode == 49) space = event.timestamp;
                return space > 0;
            }));
            bool retyped = false;
            platform.main->sync([&] {
                retyped = tap->retypeAfter(
                    space, Retype{2, {{7, false, u"\u0447"}, {49, false, u" "}}, 0, 0, false, std::string("ru")});
            });
            EXPECT_EQ(retyped, !c.keyMeanwhile);
        } else {
            decide = [&](const TypingEvent& event) -> std::optional<Retype> {
                if (event.keyCode != 36) return std::nullopt;
                return Retype{0, {{7, false, u"\u0447"}}, 0, 0, true, std::string("ru")};
            };
            typeText("ab");
            ASSERT_TRUE(fieldBecomes("ab")) << field();
            press(36);
        }
        EXPECT_TRUE(fieldBecomes(c.expected)) << field();
        EXPECT_TRUE(eventually([&] { return keyboard->currentSourceID() == c.layoutAfter; }))
            << keyboard->currentSourceID().value_or("none");
        {
            std::lock_guard lock(meanwhileMutex);
            EXPECT_EQ(layoutsMeanwhile, std::vector<std::optional<std::string>>{std::string("us")});
            keyMeanwhile = false;
        }
        decide = nullptr;
        press(8);
        EXPECT_TRUE(fieldBecomes(c.expected + c.nextKeyTypes)) << field();
    }
}

// The server hands a key press one of our grabs held and let go on to its window in the first group, whatever the
// group: a key of ours in the other layout on a key we hold (the backtick the US layout pairs, the quote of the
// Russian one) would type the first layout's character. The retype's keys never wait in our grabs.
TEST_F(TypingTapX11, ARetypeInTheOtherLayoutOnAKeyWeHoldTypesThatLayoutsCharacter) {
    tap->setHoldsLineBreaks(true);
    struct Case {
        const char* name;
        std::string layout;  // the user's, whose pairs the tap holds
        std::u16string opener;
        Retype retype;
        std::string expected;  // after "a" and a Return
    } cases[] = {
        {"a letter on the backtick's key", "us", u"`",
         Retype{0, {{45, false, u"\u0442"}, {50, false, u"\u0451"}, {45, false, u"\u0442"}}, 0, 0, true, "ru"},
         "a\u0442\u0451\u0442\n"},
        {"a quote in the layout it is held in", "ru", u"\"",
         Retype{0, {{19, true, u"\""}, {45, false, u"\u0442"}}, 0, 0, true, "ru"}, "\u0444\"\u0442\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clearField());
        ASSERT_TRUE(keyboard->select(c.layout));
        ASSERT_TRUE(eventually([&] { return keyboard->currentSourceID() == c.layout; }));
        platform.main->sync([&] { tap->setPairHold({{c.opener}, std::nullopt, false}); });
        decide = [&](const TypingEvent& event) -> std::optional<Retype> {
            if (event.keyCode != 36) return std::nullopt;
            return c.retype;
        };
        typeText("a");
        ASSERT_TRUE(eventually([&] { return !field().empty(); })) << field();
        for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
            xcb_test_fake_input(x->get(), type, 36, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x->get());
        EXPECT_TRUE(fieldBecomes(c.expected)) << field();
        decide = nullptr;
    }
}

// The server hands a press it replays from a grab on in the first layout. A key held for the first layout that
// types another character there than in the layout of the moment is not held in it: a switch away from the first
// layout lets go of it before a key can come, as the owner hears of the switch only later, and the first layout
// takes it back. A key held for the layout of the moment is held, and let go types that layout's character.
TEST_F(TypingTapX11, AKeyTypingAnotherCharacterInTheFirstLayoutIsNotHeldInAnother) {
    auto services = patient();
    services.inputSources = nullptr;  // the holds stay those of the layout they were made in
    makeTap(services);
    struct Case {
        const char* name;
        std::vector<std::string> layouts;  // selected in turn; the holds are made in the first
        std::u16string opener;
        std::uint8_t keycode;
        bool shift;
        std::string expected;
        bool held;
    } cases[] = {
        {"the first layout's opener after a switch away from it", {"us", "ru"}, u"[", 34, false, "\u0445", false},
        {"a quote held in the other layout", {"ru"}, u"\"", 11, true, "\"", true},
        {"the first layout's opener once that layout is back", {"us", "ru", "us"}, u"[", 34, false, "[", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clearField());
        for (std::size_t i = 0; i < c.layouts.size(); ++i) {
            ASSERT_TRUE(keyboard->select(c.layouts[i]));
            ASSERT_TRUE(eventually([&] { return keyboard->currentSourceID() == c.layouts[i]; }));
            if (i == 0) platform.main->sync([&] { tap->setPairHold({{c.opener}, std::nullopt, false}); });
        }
        // Every event of the switches handed out: what the tap does for them is done.
        ASSERT_TRUE(x->sync());
        const std::size_t heldBefore = heldCount();
        const auto press = [&](std::uint8_t keycode, bool down) {
            xcb_test_fake_input(x->get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE,
                                0, 0, 0);
        };
        if (c.shift) press(50, true);
        press(c.keycode, true);
        press(c.keycode, false);
        if (c.shift) press(50, false);
        xcb_flush(x->get());
        EXPECT_TRUE(fieldBecomes(c.expected)) << field();
        if (c.held)
            EXPECT_TRUE(eventually([&] { return heldCount() > heldBefore; }));
        else
            EXPECT_EQ(heldCount(), heldBefore);
        platform.main->sync([&] { tap->setPairHold({}); });
    }
    ASSERT_TRUE(keyboard->select("us"));
}

// The same for a key the owner holds in the layout of the moment: the user's key of the Russian layout that the tap
// holds and lets go, whether decided so or let go at its bound, types what it types with no tap, also where the US
// layout has another character on it.
TEST_F(TypingTapX11, AKeyWeHoldInTheOtherLayoutAndLetGoTypesThatLayoutsCharacter) {
    // The program's bound for the decision; the tap's own lets a key go only after seconds.
    auto services = patient();
    services.retypeTimeout = TypingEventTap::defaultRetypeTimeout;
    makeTap(services);
    tap->setHoldsSpaces(true);
    struct Case {
        const char* name;
        std::u16string held;   // as the Russian layout types it
        std::string keys;      // its key, by the US layout's character
        std::string expected;  // after "ф"
        bool pastTheBound;     // else decided in time
        std::optional<Retype> retype = std::nullopt;
        std::string then = {};  // after the next "ф"; empty: it comes at the end
    } cases[] = {
        {"a quote", u"\"", "@", "\"", false},
        {"a quote let go at the bound", u"\"", "@", "\"", true},
        {"the numero sign", u"\u2116", "#", "\u2116", false},
        {"a semicolon", u";", "$", ";", false},
        {"a colon", u":", "^", ":", false},
        {"a question mark", u"?", "&", "?", false},
        {"a full stop", u".", "/", ".", false},
        {"a comma", u",", "?", ",", false},
        {"a bracket, the same in both", u"(", "(", "(", false},
        {"a Space, the same in both", u"", " ", " ", false},
        // Held for it: retyped as a pair, its caret between the two.
        {"a quote made a pair", u"\"", "@", "\"\"", false, Retype{0, {{19, true, u"\""}, {19, true, u"\""}}, 0, -1},
         "\u0444\"\u0444\""},
    };
    ASSERT_TRUE(keyboard->select("ru"));
    ASSERT_TRUE(eventually([&] { return keyboard->currentSourceID() == "ru"; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clearField());
        platform.main->sync([&] {
            tap->setPairHold({c.held.empty() ? std::set<std::u16string>{} : std::set{c.held}, std::nullopt, false});
        });
        const std::string typed = "\u0444" + c.expected;
        decide = [&](const TypingEvent&) -> std::optional<Retype> {
            // Let go by the tap's bound: the key reaches the field while the decision is still out.
            if (c.pastTheBound) EXPECT_TRUE(fieldBecomes(typed)) << field();
            return c.retype;
        };
        typeText("a");
        ASSERT_TRUE(fieldBecomes("\u0444")) << field();
        const std::size_t held = answeredCount();
        typeText(c.keys);
        EXPECT_TRUE(fieldBecomes(typed)) << field();
        // The decision still out looks at the field: the next key waits until it is answered.
        EXPECT_TRUE(eventually([&] { return answeredCount() == held + 1; }));
        // Nothing of it stays down or keeps the keyboard.
        typeText("a");
        EXPECT_TRUE(fieldBecomes(c.then.empty() ? typed + "\u0444" : c.then)) << field();
        decide = nullptr;
    }
}

// A key the user presses while the decision is out waits behind the held one, and keeps its place: the held key is
// not typed in its own place after it but goes on as the server hands it on. Either way it comes once, first.
TEST_F(TypingTapX11, AKeyPressedWhileAHeldKeyOfTheOtherLayoutIsDecidedStaysBehindIt) {
    XTestKeyPoster user(typing);  // unmarked keys, as the user's
    ASSERT_TRUE(keyboard->select("ru"));
    ASSERT_TRUE(eventually([&] { return keyboard->currentSourceID() == "ru"; }));
    platform.main->sync([&] { tap->setPairHold({{u"\""}, std::nullopt, false}); });
    decide = [&](const TypingEvent&) -> std::optional<Retype> {
        EXPECT_TRUE(user.post({{0, true, 0, u"", 0}, {0, false, 0, u"", 0}}));
        return std::nullopt;
    };
    typeText("a");
    ASSERT_TRUE(fieldBecomes("\u0444")) << field();
    typeText("@");
    EXPECT_TRUE(eventually([&] {
        const std::string text = field();
        return text == "\u0444\"\u0444" || text == "\u0444@\u0444";
    })) << field();
    decide = nullptr;
    typeText("a");
    EXPECT_TRUE(eventually([&] { return field().ends_with("\u0444\u0444") && field().size() == 7; })) << field();
}

// A key held as the input turned private (a password field focused): nothing is decided or retyped there, and the key
// types what the layout of the moment has on it, as it does with no tap.
TEST_F(TypingTapX11, AKeyHeldInTheOtherLayoutAsTheInputTurnsPrivateTypesThatLayoutsCharacter) {
    auto secure = std::make_shared<FakeSecureInput>();
    auto services = patient();
    services.secureInput = secure;
    makeTap(services);
    ASSERT_TRUE(keyboard->select("ru"));
    ASSERT_TRUE(eventually([&] { return keyboard->currentSourceID() == "ru"; }));
    platform.main->sync([&] { tap->setPairHold({{u"\""}, std::nullopt, false}); });
    typeText("a");
    ASSERT_TRUE(fieldBecomes("\u0444")) << field();
    secure->enabled = true;
    typeText("@");  // its Shift asks afresh
    EXPECT_TRUE(fieldBecomes("\u0444\"")) << field();
    typeText("a");
    EXPECT_TRUE(fieldBecomes("\u0444\"\u0444")) << field();
    EXPECT_EQ(decidedCount(), 0u);
}

TEST_F(TypingTapX11, AHeldOpenerIsRetypedAsAPair) {
    platform.main->sync([&] { tap->setPairHold({{u"("}, std::nullopt, false}); });
    decide = [](const TypingEvent& event) -> std::optional<Retype> {
        if (event.character != u"(") return std::nullopt;
        return Retype{0, {{25, true, u"("}, {29, true, u")"}}, 0, -1, false};
    };
    typeText("a (");
    ASSERT_TRUE(fieldBecomes("a ()")) << field();
    {
        // The decision saw the characters beside the caret, read over the accessibility bus.
        std::lock_guard lock(mutex);
        ASSERT_EQ(decided.size(), 1u);
        EXPECT_EQ(decided[0].neighbors, (CaretNeighbors{CaretNeighbor::of(u" "), CaretNeighbor::edge(), false}));
    }
    typeText("b");
    EXPECT_TRUE(fieldBecomes("a (b)")) << field();
}

// A held key's press comes through its grab only once the held key before it was answered. When that took
// longer than the recording waits for the grab, the press went on as one no grab took; its grab then lets it
// go at once instead of keeping the keyboard to the bound, which would turn the tap off.
TEST_F(TypingTapX11, AHeldKeyWhoseGrabLagsBehindASlowDecisionIsNotLeftWaiting) {
    platform.main->sync([&] { tap->setPairHold({{u"("}, u")", false}); });
    decide = [](const TypingEvent& event) -> std::optional<Retype> {
        if (event.character == u"(") std::this_thread::sleep_for(400ms);  // longer than the recording waits
        return std::nullopt;
    };
    typeText("()x");
    ASSERT_TRUE(fieldBecomes("()x", 10s)) << field();
    std::lock_guard lock(mutex);
    EXPECT_TRUE(std::none_of(handled.begin(), handled.end(),
                             [](const TypingEvent& event) { return event.kind == TypingEvent::Kind::keysMissed; }));
}

TEST_F(TypingTapX11, TypingGoesOnWhileTheDecisionHangs) {
    // The program's own bounds: they are what lets the keys go on.
    makeTap(platform.services());
    tap->setHoldsLineBreaks(true);
    platform.main->sync([&] { tap->setPairHold({{u"("}, std::nullopt, false}); });
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    decide = [released](const TypingEvent&) -> std::optional<Retype> {
        released.wait();  // the main thread is stuck in its decision
        return Retype{0, {{7, false, u"x"}}, 0, 0, false};
    };
    typeText("ab");
    xdotool({"key", "Return"});
    typeText("cd(e");
    xdotool({"key", "Return"});
    typeText("f");
    EXPECT_TRUE(fieldBecomes("ab\ncd(e\nf")) << field();
    release.set_value();
    // The late decisions typed nothing.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(field(), "ab\ncd(e\nf");
}

// The keys the server has down now.
std::vector<int> keysDown(XConnection& x) {
    std::vector<int> down;
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keys(
        xcb_query_keymap_reply(x.get(), xcb_query_keymap(x.get()), nullptr), &std::free);
    if (!keys) return {-1};
    for (int keycode = 0; keycode < 256; ++keycode)
        if (keys->keys[keycode / 8] & (1u << (keycode % 8))) down.push_back(keycode);
    return down;
}

// A key held past the session's repeat delay has the server repeat it behind its own release, which
// comes first once the keyboard goes on: the key would stay down, repeating in the application.
TEST_F(TypingTapX11, AHeldKeyWhoseCallbackHangsIsLetGoBeforeTheServerRepeatsIt) {
    testing::KeyRepeat repeat(300);
    ASSERT_TRUE(repeat.set());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EventTapOptions options;
    options.events = std::uint64_t(1) << unsigned(InputEventType::keyDown);
    options.active = true;
    options.holds = {{TapHold::Kind::key, 49, 0}};
    options.threadName = "ru.tekstush.test-hung-tap";
    auto hung = platform.taps->create(options, [released](const InputEvent& event) {
        if (event.held) released.wait();
        return TapDecision::pass;
    });
    ASSERT_TRUE(hung);
    hung->enable();
    // Enabled again after each time-out, as its owner does, so that every Space is held.
    std::atomic<bool> typing{true};
    std::thread enabler([&] {
        while (typing) {
            hung->enable();
            std::this_thread::sleep_for(10ms);
        }
    });
    typeText("ab cd ef gh ");
    const bool typed = fieldBecomes("ab cd ef gh ", 10s);
    typing = false;
    enabler.join();
    EXPECT_TRUE(typed) << field();
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(field(), "ab cd ef gh ");
    const std::vector<int> down = keysDown(*x);
    release.set_value();
    hung.reset();
    // Nothing left down for the tests after this one.
    if (!down.empty()) xdotool({"keyup", "space"});
    EXPECT_TRUE(down.empty()) << "key " << down.front() << " is down";
}

// A process stopped or starved while it holds a key (kill -STOP, a loaded machine) cannot let it go in
// time: once it goes on, the repeat the server queued behind the key's release is let go too.
TEST_F(TypingTapX11, AKeyHeldWhileTheProcessStoodStillIsNotLeftDown) {
    testing::KeyRepeat repeat(300);
    ASSERT_TRUE(repeat.set());
    std::promise<void> second, release;
    std::shared_future<void> released = release.get_future().share();
    EventTapOptions options;
    options.events = std::uint64_t(1) << unsigned(InputEventType::keyDown);
    options.active = true;
    options.holds = {{TapHold::Kind::key, 49, 0}};
    options.threadName = "ru.tekstush.test-slow-tap";
    int held = 0;
    auto slow = platform.taps->create(options, [&, released](const InputEvent& event) {
        if (!event.held) return TapDecision::pass;
        // The keys typed after the first Space queue up behind it.
        if (++held == 1) std::this_thread::sleep_for(100ms);
        if (held != 2) return TapDecision::pass;
        second.set_value();
        released.wait();
        return TapDecision::pass;
    });
    ASSERT_TRUE(slow);
    slow->enable();
    // The repeat comes after every key queued behind the second Space, the user's Spaces among them.
    typeText("ab cd ef gh ");
    ASSERT_EQ(second.get_future().wait_for(5s), std::future_status::ready);
    {
        ReaderBlock reader(*x);
        ASSERT_TRUE(reader.blocked());
        std::this_thread::sleep_for(700ms);
    }
    // The repeats the server queued while the process stood still reach the client; no more come after.
    const bool typed = eventually([&] { return field().starts_with("ab cd ef gh "); });
    std::this_thread::sleep_for(800ms);
    const std::string settled = field();
    std::this_thread::sleep_for(500ms);
    const std::string text = field();
    const std::vector<int> down = keysDown(*x);
    release.set_value();
    slow.reset();
    // Nothing left down for the tests after this one.
    if (!down.empty()) xdotool({"keyup", "space"});
    EXPECT_TRUE(typed) << text;
    EXPECT_EQ(text, settled);
    EXPECT_TRUE(down.empty()) << "key " << down.front() << " is down";
}

// The held press comes on the grab's connection, the keys before it on the recording's: when the reader
// takes up the grab's first (a busy machine, a late thread), the keys before it are still heard first, and
// the held key's word is the one typed.
TEST_F(TypingTapX11, AHeldKeyIsHeardAfterTheKeysPressedBeforeIt) {
    tap->setHoldsSpaces(true);
    auto reader = std::make_unique<ReaderBlock>(*x);
    ASSERT_TRUE(reader->blocked());
    typeText("ab ");
    // The server has taken the keys and holds the Space; nothing of it has been read yet.
    std::this_thread::sleep_for(300ms);
    reader->resume();
    EXPECT_TRUE(fieldBecomes("ab ")) << field();
    reader.reset();
    std::lock_guard lock(mutex);
    ASSERT_EQ(decided.size(), 1u);
    EXPECT_EQ(decided[0].keyCode, 49);
    std::u16string before;
    for (const TypingEvent& event : handled)
        if (event.kind == TypingEvent::Kind::keyDown && event.character && event.sequence < decided[0].sequence)
            before += *event.character;
    EXPECT_EQ(before, u"ab");
}

TEST_F(TypingTapX11, AKeyPressedJustBeforeItsGrabIsStillHeard) {
    // The server handed a Backspace on just before the undo's grab was in place, and the recording brings
    // it after: no grab holds it, and the tap hears it as any other key.
    typeText("ab");
    ASSERT_TRUE(fieldBecomes("ab")) << field();
    ReaderBlock reader(*x);
    ASSERT_TRUE(reader.blocked());
    xdotool({"key", "BackSpace"});
    std::this_thread::sleep_for(200ms);  // the server has passed it on
    tap->setHoldsUndo(true);
    reader.resume();
    EXPECT_TRUE(fieldBecomes("a")) << field();
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !handled.empty() && handled.back().kind == TypingEvent::Kind::keyDown && handled.back().keyCode == 51 &&
               !handled.back().held;
    }));
    // Typing goes on as before, and the next Backspace is held.
    xdotool({"key", "BackSpace"});
    EXPECT_TRUE(eventually([&] { return decidedCount() == 1; }));
    EXPECT_TRUE(fieldBecomes("")) << field();
}

// Caps Lock is off for our keys and on again after them, also when they wait behind the user's held key.
TEST_F(TypingTapX11, ARetypeInPlaceOfAHeldKeyKeepsItsCaseWithCapsLockOn) {
    tap->setHoldsLineBreaks(true);
    decide = [&](const TypingEvent& event) -> std::optional<Retype> {
        if (event.keyCode != 36) return std::nullopt;
        return Retype{0, {{7, false, u"x"}, {16, true, u"Y"}}, 0, 0, true};
    };
    typeText("ab");
    ASSERT_TRUE(fieldBecomes("ab")) << field();
    xdotool({"key", "Caps_Lock"});
    // Return by its key, as a keyboard sends it.
    for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
        xcb_test_fake_input(x->get(), type, 36, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(x->get());
    EXPECT_TRUE(fieldBecomes("abxY\n")) << field();
    typeText("c");
    EXPECT_TRUE(fieldBecomes("abxY\nC")) << field();
    xdotool({"key", "Caps_Lock"});
}

TEST_F(TypingTapX11, OurKeysSentWhileAKeyIsHeldGoBeforeItsRetype) {
    // A correction goes out while the user's Backspace is held (the main thread typing it as the key came):
    // its keys wait behind the Backspace, and what is typed in the Backspace's place comes after them.
    XTestKeyPoster poster(typing);
    typeText("ab");
    ASSERT_TRUE(fieldBecomes("ab")) << field();
    tap->setHoldsUndo(true);
    decide = [&](const TypingEvent& event) -> std::optional<Retype> {
        if (event.keyCode != 51) return std::nullopt;
        EXPECT_TRUE(poster.post(KeyboardSimulator::retypeEvents(0, {{7, false, u"x"}, {16, false, u"y"}}, 0, 0)));
        return Retype{0, {{6, false, u"z"}}, 0, 0, false};
    };
    xdotool({"key", "BackSpace"});
    EXPECT_TRUE(fieldBecomes("abxyz")) << field();
    EXPECT_EQ(decidedCount(), 1u);
}

TEST_F(TypingTapX11, SwitchesTheLayoutAndTheNextKeyTypesIt) {
    KeyboardInputSources layouts(keyboard);
    ASSERT_EQ(layouts.layouts().size(), 2u);
    const auto type = [&](std::uint16_t keyCode) {
        XTestKeyPoster user(typing);  // unmarked keys, as the user's
        ASSERT_TRUE(user.post({{keyCode, true, 0, u"", 0}, {keyCode, false, 0, u"", 0}}));
    };
    ASSERT_TRUE(layouts.select(*layouts.layout("ru")));
    EXPECT_TRUE(eventually([&] { return keyboard->currentSourceID() == "ru"; }));
    type(3);  // the key of "f"
    ASSERT_TRUE(fieldBecomes("а")) << field();
    ASSERT_TRUE(layouts.select(*layouts.layout("us")));
    EXPECT_TRUE(eventually([&] { return keyboard->currentSourceID() == "us"; }));
    type(3);
    EXPECT_TRUE(fieldBecomes("аf")) << field();
    EXPECT_EQ(layouts.recentSourceIDs(), (std::vector<std::string>{"us", "ru"}));
    // The tap heard the keys with the characters of the layout of the moment.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return handled.size() >= 2;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(handled[handled.size() - 2].character, u"а");
    EXPECT_EQ(handled.back().character, u"f");
}

}  // namespace
}  // namespace tekstush
