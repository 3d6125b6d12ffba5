// The typing session over the real X layer: a user's keys typed into other programs and the
// corrections they get.

#include "Core/App/AppState.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/IgnoredWordsEditor.h"
#include "Core/System/AX.h"
#include "Core/Typing/Control/TypingSession.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Linux/HunspellSpellChecker.h"
#include "Platform/Linux/XkbCapsLockSwitch.h"
#include "Platform/Linux/XkbKeymap.h"
#include "Platform/X11/LayoutSwitchSetup.h"
#include "Platform/X11/TypingTapServices.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace tekstush {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::run;

constexpr std::uint16_t spaceKey = 49, backspaceKey = 51;

// One spell checker for every test: opening the dictionaries takes a while.
std::shared_ptr<const SystemSpelling> spelling() {
    static const auto shared = std::make_shared<const SystemSpelling>(std::make_shared<HunspellSpellChecker>(),
                                                                      LemmaTagger{}, std::vector<std::u16string>{});
    return shared;
}

class LayoutSwitchX11 : public ::testing::Test {
protected:
    // The controller and the keyboard belong to the thread standing for the main thread.
    template <class F>
    auto onMain(F f) {
        std::optional<decltype(f())> out;
        platform.main->sync([&] { out.emplace(f()); });
        return std::move(*out);
    }
    // Before the fixture's poster is made: a new keymap takes away the spare keys it mapped.
    static void SetUpTestSuite() {
        if (testing::hasXSession()) layoutsSet = testing::useKeyboardLayouts("us,ru");
    }
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        ASSERT_TRUE(layoutsSet);
        ASSERT_TRUE(slowRepeat.set());
        folder = std::filesystem::temp_directory_path() / ("tekstush-layout-switch-" + std::to_string(::getpid()));
        ASSERT_TRUE(ensureFolder(folder));
        // What the program reads in the background at start.
        LayoutTrigramModel::bundled();
        FrequentWords::bundled();
        platform.main->sync([&] {
            // What these tests check is what the user sees, not whether a decision came within the program's bounds.
            controller = testing::makeTyping(platform.patient(), settings, state, probe, capsLock);
            controller->useSpelling(spelling(), nullptr, nullptr);
        });
    }
    void TearDown() override {
        if (controller) platform.main->sync([&] { controller.reset(); });
        editor.reset();
        std::filesystem::remove_all(folder);
    }

    // The test client's field, its text in a file.
    void openTestClient() {
        editor = std::make_unique<testing::Child>(
            std::vector<std::string>{TEKSTUSH_TEST_CLIENT, (folder / "field.txt").string(), "-platform", "xcb"});
        ASSERT_EQ(editor->readLine(10s), "ready");
        text = [this] { return readFile(folder / "field.txt", 1 << 20).value_or(""); };
        startController();
    }
    void startController() {
        selectLayout("us");
        platform.main->sync([&] { controller->start(); });
        ASSERT_TRUE(onMain([&] { return controller->isTapRunning(); }));
    }

    std::optional<std::string> currentLayout() {
        return onMain([&] { return platform.keyboard->currentSourceID(); });
    }
    // As the user does with the layout key: again when a fix switched it back just then.
    void selectLayout(const std::string& id) {
        ASSERT_TRUE(eventually([&] {
            if (currentLayout() == id) return true;
            platform.main->sync([&] { platform.keyboard->select(id); });
            std::this_thread::sleep_for(50ms);
            return currentLayout() == id;
        }));
    }
    KeyboardLayoutMap layoutMap(const std::string& id) {
        return onMain([&] {
            for (const auto& source : platform.keyboard->sources())
                if (source.sourceID == id) return *makeLayout(*platform.keyboard, source);
            throw std::logic_error("no such layout");
        });
    }

    // A key as the user presses it: by its place on the keyboard, whatever the layout makes of it.
    void press(std::uint16_t keyCode, bool shift = false, std::chrono::milliseconds pause = 30ms) {
        const std::uint64_t flags = shift ? KeyEventFlags::shift : 0;
        ASSERT_TRUE(user.post({{keyCode, true, flags, u"", 0}, {keyCode, false, flags, u"", 0}}));
        std::this_thread::sleep_for(pause);
    }
    // The keys that type `words` in `layout`, whichever layout is on.
    void typeKeys(std::u16string_view words, const KeyboardLayoutMap& layout, std::chrono::milliseconds pause = 30ms) {
        for (char16_t c : words) {
            if (c == u' ') {
                press(spaceKey, false, pause);
                continue;
            }
            const auto key = layout.keysByCharacter().find(std::u16string(1, c));
            ASSERT_NE(key, layout.keysByCharacter().end()) << utf8(std::u16string(1, c));
            press(key->second.keyCode, key->second.shift, pause);
        }
    }
    // Types into mousepad; `undo`: Backspace right after the autocorrection as well.
    void undoesInMousepad(bool undo);
    bool textBecomes(const std::string& expected, std::chrono::milliseconds limit = 5s) {
        return eventually([&] { return text() == expected; }, limit);
    }
    // The text once it holds `words` words, each ended by a space, and has not changed for `quiet`; as it
    // stands after `limit` otherwise.
    std::string settledText(std::size_t words, std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + limit;
        std::string last = text();
        auto changed = Clock::now();
        while (Clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            if (std::string now = text(); now != last) {
                last = std::move(now);
                changed = Clock::now();
            } else if (std::size_t(std::count(last.begin(), last.end(), ' ')) >= words &&
                       Clock::now() - changed >= quiet) {
                break;
            }
        }
        return last;
    }

    static inline bool layoutsSet = false;
    std::filesystem::path folder;
    testing::TypingTapServices platform{"ru.tekstush.test-main"};
    testing::KeyRepeat slowRepeat{testing::KeyRepeat::longest};
    std::shared_ptr<SerialQueue> probe = std::make_shared<SerialQueue>("ru.tekstush.test-layout-switch");
    XTestKeyPoster user{platform.typing};
    std::shared_ptr<XkbCapsLockSwitch> capsLock = std::make_shared<XkbCapsLockSwitch>(platform.x);
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<TypingSession> controller;
    std::unique_ptr<testing::Child> editor;
    std::function<std::string()> text;
};

TEST_F(LayoutSwitchX11, WrongLayoutAutocorrectionAndItsUndoInTheTestClient) {
    openTestClient();
    const auto us = layoutMap("us"), ru = layoutMap("ru");
    typeKeys(u"ghbdtn ", us);
    ASSERT_TRUE(textBecomes("привет ")) << text();
    EXPECT_TRUE(eventually([&] { return currentLayout() == "ru"; }));
    // The user goes on typing the same keys: they are Russian now.
    typeKeys(u"мир ", ru);
    ASSERT_TRUE(textBecomes("привет мир ")) << text();

    typeKeys(u"вообщем ", ru);
    ASSERT_TRUE(textBecomes("привет мир в общем ")) << text();
    press(backspaceKey);
    EXPECT_TRUE(textBecomes("привет мир вообщем ")) << text();
    press(backspaceKey);
    EXPECT_TRUE(textBecomes("привет мир вообщем")) << text();
}

// A word typed with Caps Lock on and Shift on its first letter is retyped in its case, and the lock goes off
// with the retype: the next key types a small letter. The next time the user turns Caps Lock on, the keys are
// heard as typed with it again.
TEST_F(LayoutSwitchX11, AWordTypedWithCapsLockOnIsRetypedInItsCaseAndTheLockGoesOff) {
    openTestClient();
    struct LockOff {
        XkbCapsLockSwitch& lock;
        ~LockOff() { lock.turnOff(); }
    } lockOff{*capsLock};
    std::string expected;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Our poster types as if Caps Lock were off: the user's keys come from xdotool.
        ASSERT_EQ(run({"xdotool", "key", "Caps_Lock"}).status, 0);
        ASSERT_EQ(run({"xdotool", "key", "--delay", "30", "shift+h", "e", "l", "l", "o"}).status, 0);
        ASSERT_TRUE(textBecomes(expected + "hELLO")) << text();
        ASSERT_EQ(run({"xdotool", "key", "space"}).status, 0);
        ASSERT_TRUE(textBecomes(expected + "Hello ")) << text();
        // Off before the retype went out.
        EXPECT_FALSE(XkbKeymap(platform.x).capsLockOn());
        ASSERT_EQ(run({"xdotool", "key", "--delay", "30", "w", "space"}).status, 0);
        expected += "Hello w ";
        EXPECT_TRUE(textBecomes(expected)) << text();
    }
}

TEST_F(LayoutSwitchX11, PairsInTheTestClient) {
    settings->autoPairsEnabled.set(true);
    openTestClient();
    const auto us = layoutMap("us");
    typeKeys(u"(", us);
    ASSERT_TRUE(textBecomes("()")) << text();
    // The caret stands between: the next key lands inside, and the closer steps over the pending one.
    typeKeys(u"x)", us);
    ASSERT_TRUE(textBecomes("(x)")) << text();
    typeKeys(u" (", us);
    ASSERT_TRUE(textBecomes("(x) ()")) << text();
    press(backspaceKey);
    EXPECT_TRUE(textBecomes("(x) ")) << text();
    typeKeys(u"y", us);
    EXPECT_TRUE(textBecomes("(x) y")) << text();
}

// A word added to the exceptions on the layout-fix page, through the editor the page uses and while the
// program is running, stays as typed; the next wrong-layout word is still converted.
TEST_F(LayoutSwitchX11, AWordAddedToTheExceptionsStaysAsTyped) {
    settings->autocorrectEnabled.set(false);
    openTestClient();
    platform.main->sync([&] {
        IgnoredWordsEditor page(
            {[this] { return settings->layoutSwitchIgnoredWords.peek(); },
             [this](std::vector<std::u16string> words) { settings->layoutSwitchIgnoredWords.set(std::move(words)); }});
        ASSERT_TRUE(page.add(u" Ghbdtn\n"));
    });
    const auto us = layoutMap("us");
    typeKeys(u"ghbdtn vbh ", us);
    ASSERT_TRUE(textBecomes("ghbdtn мир ")) << text();
    EXPECT_TRUE(eventually([&] { return currentLayout() == "ru"; }));
}

// The user writes Russian and English, switching the layout by hand for English words and forgetting to
// switch back twenty times; every key comes 10 ms after the one before. A fix the main thread could not
// decide before the next key is rightly left out (that word then stands as typed): every word must be
// there, once, in its place, either as meant or as its keys typed it. Under load the held Space's
// decision often comes after the next key was pressed: that key wins, and the word stays as typed.
TEST_F(LayoutSwitchX11, FullSpeedTypingLosesDoublesAndReordersNothing) {
    settings->autocorrectEnabled.set(false);
    openTestClient();
    const auto us = layoutMap("us"), ru = layoutMap("ru");
    selectLayout("ru");
    const std::vector<std::u16string> russian{
        u"мы",   u"идем",   u"домой", u"тихо", u"светит", u"большой", u"новый", u"красивый", u"старый", u"лес",
        u"река", u"поле",   u"дом",   u"сад",  u"улица",  u"весна",   u"лето",  u"зима",     u"осень",  u"друг",
        u"брат", u"сестра", u"мама",  u"папа", u"хлеб",   u"чай",     u"снег",  u"ветер"};
    // Typed on the US keys: none holds a letter that sits on a punctuation key there.
    const std::vector<std::u16string> forgotten{u"привет",  u"сегодня",  u"погода",  u"человек", u"письмо",
                                                u"машина",  u"дорога",   u"время",   u"город",   u"утром",
                                                u"вечером", u"страница", u"картина", u"деревня", u"кошка",
                                                u"молоко",  u"солнце",   u"дерево",  u"книга",   u"музыка"};
    const std::vector<std::u16string> english{
        u"hello", u"world",  u"computer", u"music", u"window", u"paper",   u"river",  u"garden", u"table",  u"green",
        u"house", u"people", u"school",   u"water", u"light",  u"morning", u"friend", u"letter", u"market", u"summer"};
    std::u16string expected;
    struct Planned {
        std::u16string meant, asTyped;  // as typed: the keys read in the other layout
    };
    std::vector<Planned> plan;
    std::size_t next = 7;
    const auto pick = [&](const std::vector<std::u16string>& words) {
        next = (next * 1103515245 + 12345) % 2147483648u;
        return words[(next >> 8) % words.size()];
    };
    const auto type = [&](const std::u16string& word, const KeyboardLayoutMap& layout) {
        typeKeys(word + u" ", layout, 10ms);
        plan.push_back({word, layout.convert(word, &layout == &us ? ru : us)});
    };
    std::size_t words = 0;
    for (std::size_t block = 0; block < 20; ++block) {
        // Russian, then English after a switch by hand, then a Russian word on the English layout and
        // more Russian on the layout the program switched to.
        for (int i = 0; i < 6; ++i) {
            const auto word = pick(russian);
            type(word, ru);
            expected += word + u" ";
        }
        selectLayout("us");
        for (int i = 0; i < 2; ++i) {
            const auto word = pick(english);
            type(word, us);
            expected += word + u" ";
        }
        const auto& wrong = forgotten[block];
        type(wrong, ru);  // the keys of the Russian word, on the English layout
        expected += wrong + u" ";
        for (int i = 0; i < 6; ++i) {
            const auto word = pick(russian);
            type(word, ru);
            expected += word + u" ";
        }
        words += 15;
    }
    ASSERT_EQ(words, 300u);
    ASSERT_EQ(plan.size(), 300u);
    // Every word is there once the text holds as many as were typed and has stopped changing: each held Space
    // was decided before the keys after it went on, and what is still typed then is a retype on its way.
    const std::u16string typed = utf16(settledText(plan.size(), 1s, 20s));
    if (typed == expected) return;
    // Not every fix made it: check word by word.
    std::vector<std::u16string> found;
    for (std::size_t start = 0; start < typed.size();) {
        const auto end = std::min(typed.find(u' ', start), typed.size());
        found.push_back(typed.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(found.size(), plan.size()) << text();
    std::size_t missed = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_TRUE(found[i] == plan[i].meant || found[i] == plan[i].asTyped)
            << "word " << i << ": " << utf8(found[i]) << " for " << utf8(plan[i].meant);
        missed += found[i] != plan[i].meant;
    }
    ASSERT_TRUE(typed.ends_with(u' ')) << text();
    // How many a loaded machine left out is its own matter; some fixes must have been made at this speed. A
    // forgotten word left out also leaves the layout as it was, so the words after it each need a fix of their
    // own: a burst of load leaves a run of up to seven, and three such runs reached twenty.
    std::cout << "words left as typed: " << missed << "\n";
    EXPECT_LT(missed, plan.size() / 10) << text();
}

// A third-party GTK editor: its text read back over the accessibility bus.
TEST_F(LayoutSwitchX11, Mousepad) {
    undoesInMousepad(false);
}

TEST_F(LayoutSwitchX11, MousepadUndo) {
    undoesInMousepad(true);
}

void LayoutSwitchX11::undoesInMousepad(bool undo) {
    const char* mousepad = "/usr/bin/mousepad";
    TEKSTUSH_REQUIRE_PROGRAM(mousepad);
    const auto file = folder / "note.txt";
    { std::ofstream(file) << ""; }
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    editor = std::make_unique<testing::Child>(std::vector<std::string>{mousepad, "--disable-server", file.string()});
    auto& ax = *platform.accessibility;
    const pid_t pid = editor->pid();
    std::optional<AXElement> field;
    ASSERT_TRUE(eventually(
        [&] {
            field = AX::focusedElement(ax, pid, 1.0);
            return field && ax.isEditable(*field) == true;
        },
        20s));
    text = [&, field = *field] { return utf8(ax.value(field).value_or(u"")); };
    startController();
    const auto us = layoutMap("us"), ru = layoutMap("ru");
    // A key pressed before the word's fix is decided wins, and the word stays as typed; the first fix in a
    // freshly started editor takes a few of its answers over the bus, longer than a fast typist's next key.
    typeKeys(u"ghbdtn ", us);
    ASSERT_TRUE(textBecomes("привет ")) << text();
    EXPECT_EQ(currentLayout(), "ru");
    // The same keys go on: they type Russian now.
    typeKeys(u"vbh ", us);
    EXPECT_TRUE(textBecomes("привет мир ")) << text();
    typeKeys(u"вообщем ", ru);
    EXPECT_TRUE(textBecomes("привет мир в общем ")) << text();
    if (!undo) return;
    press(backspaceKey);
    EXPECT_TRUE(textBecomes("привет мир вообщем ")) << text();
}

}  // namespace
}  // namespace tekstush
