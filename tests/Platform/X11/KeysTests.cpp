#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace tekstush {
namespace {

using testing::eventually;
using testing::run;

// The first layout is the current one afterwards, whichever an earlier test of the session left on.
void setLayouts(const std::string& layouts, const std::string& variant = {}) {
    if (variant.empty())
        ASSERT_TRUE(testing::useKeyboardLayouts(layouts));
    else
        ASSERT_EQ(run({"setxkbmap", "-layout", layouts, "-variant", variant}).status, 0);
}

class KeyboardLayoutX11 : public ::testing::Test {
protected:
    void SetUp() override { TEKSTUSH_REQUIRE_X_SESSION(); }
    void TearDown() override {
        if (testing::hasXSession()) setLayouts("us,ru");
    }
};

TEST_F(KeyboardLayoutX11, SourcesCharactersAndTranslation) {
    setLayouts("us,ru");
    XkbKeyboardLayout layout(XConnection::open());
    const auto sources = layout.sources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].sourceID, "us");
    EXPECT_EQ(sources[0].languages, std::vector<std::string>{"en"});
    EXPECT_EQ(sources[1].sourceID, "ru");
    EXPECT_EQ(sources[1].languages, std::vector<std::string>{"ru"});
    EXPECT_EQ(layout.currentSourceID(), "us");

    namespace M = KeyTranslationModifiers;
    struct Case {
        const char* source;
        std::uint16_t keyCode;
        int state;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"us", 0, M::none, u"a"},     {"us", 0, M::shift, u"A"},
        {"us", 0, M::capsLock, u"A"}, {"us", 0, M::capsLock | M::shift, u"a"},
        {"us", 18, M::shift, u"!"},   {"us", 18, M::capsLock, u"1"},
        {"ru", 0, M::none, u"ф"},     {"ru", 5, M::shift, u"П"},
        {"ru", 50, M::none, u"ё"},    {"ru", 44, M::shift, u","},
        {"us", 83, M::none, u"1"},    {"us", 49, M::none, u" "},
        {"us", 51, M::none, u"\b"},   {"us", 55, M::none, u""},  // Ctrl types nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.translate(c.source, c.keyCode, c.state), c.expected) << c.source << " " << c.keyCode;
    EXPECT_EQ(layout.translate("de", 0, 0), std::nullopt);

    const auto plain = layout.characters(CharacterModifiers::none);
    EXPECT_EQ(plain.at(0), u'a');
    EXPECT_EQ(plain.at(8), u'c');
    EXPECT_EQ(plain.at(50), u'`');
    EXPECT_FALSE(plain.contains(51));  // Backspace is a control character
    EXPECT_FALSE(plain.contains(55));
    EXPECT_EQ(layout.characters(CharacterModifiers::shift).at(0), u'a');  // stored lower-cased
    EXPECT_EQ(ShortcutKeyCodes::resolveForCurrentLayout(layout), (ShortcutKeyCodes{8, 7, 9}));
}

TEST_F(KeyboardLayoutX11, RussianFirstStillAnswersWithTheLatinLayout) {
    setLayouts("ru,us");
    XkbKeyboardLayout layout(XConnection::open());
    EXPECT_EQ(layout.currentSourceID(), "ru");
    const auto characters = layout.characters(CharacterModifiers::ctrl);
    EXPECT_EQ(characters.at(8), u'c');
    EXPECT_EQ(characters.at(9), u'v');
    EXPECT_EQ(ShortcutKeyCodes::resolveForCurrentLayout(layout), (ShortcutKeyCodes{8, 7, 9}));
}

TEST_F(KeyboardLayoutX11, DeadKeysTypeNothingAndVariantsNameTheirSource) {
    setLayouts("us", "intl");
    XkbKeyboardLayout layout(XConnection::open());
    EXPECT_EQ(layout.currentSourceID(), "us(intl)");
    const auto characters = layout.characters(CharacterModifiers::none);
    EXPECT_FALSE(characters.contains(39));  // the apostrophe key is a dead acute
    EXPECT_EQ(layout.translate("us(intl)", 39, 0), u"");
    EXPECT_EQ(characters.at(0), u'a');
}

// Strokes as the layout maps give them: each character's key in the Russian or the US table.
std::vector<KeyStroke> strokesFor(std::u16string_view text) {
    const auto russian = FakeKeyboardLayout::russianTable(), us = FakeKeyboardLayout::usTable();
    std::vector<KeyStroke> strokes;
    for (std::size_t i = 0, next = 0; i < text.size(); i = next) {
        codePointAt(text, i, &next);
        const std::u16string character(text.substr(i, next - i));
        KeyStroke stroke{0, false, character};
        bool found = false;
        for (const auto* table : {&russian, &us})
            for (const auto& [code, columns] : *table)
                for (int column = 0; column < 2 && !found; ++column)
                    if (columns[column] == character) {
                        stroke = {code, column == 1, character};
                        found = true;
                    }
        strokes.push_back(stroke);
    }
    return strokes;
}

class KeyPosterX11 : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        setLayouts("us,ru");
        folder = std::filesystem::temp_directory_path() / ("tekstush-keys-" + std::to_string(::getpid()));
        ASSERT_TRUE(ensureFolder(folder));
        client = std::make_unique<testing::Child>(
            std::vector<std::string>{TEKSTUSH_TEST_CLIENT, (folder / "field.txt").string(), "-platform", "xcb"});
        ASSERT_EQ(client->readLine(std::chrono::seconds(10)), "ready");
        poster = std::make_unique<XTestKeyPoster>(typing);
    }
    void TearDown() override {
        client.reset();
        std::filesystem::remove_all(folder);
    }
    std::string field() { return readFile(folder / "field.txt", 1 << 20).value_or(""); }
    bool fieldBecomes(const std::string& expected) {
        return eventually([&] { return field() == expected; });
    }

    std::filesystem::path folder;
    std::unique_ptr<testing::Child> client;
    std::shared_ptr<XConnection> x = XConnection::open();
    std::shared_ptr<XTypingProtocol> typing = std::make_shared<XTypingProtocol>(x);
    std::unique_ptr<XTestKeyPoster> poster;
};

// The keys a tap of the recording hears, of the kinds in `events`.
struct HeardKeys {
    HeardKeys(std::shared_ptr<XTypingProtocol> typing, std::uint32_t events) : taps(std::move(typing), main) {
        EventTapOptions options;
        options.events = events;
        tap = taps.create(options, [this](const InputEvent& event) {
            std::lock_guard lock(mutex);
            heard.push_back(event);
            return TapDecision::pass;
        });
        if (tap) tap->enable();
    }
    bool heardAtLeast(std::size_t count) {
        return eventually([&] {
            std::lock_guard lock(mutex);
            return heard.size() >= count;
        });
    }

    std::shared_ptr<SerialQueue> main = std::make_shared<SerialQueue>("ru.tekstush.test-keys-main");  // before taps
    XRecordEventTaps taps;
    std::mutex mutex;
    std::vector<InputEvent> heard;
    std::unique_ptr<EventTap> tap;
};

TEST_F(KeyPosterX11, RetypedTextReachesTheFieldExactly) {
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"Привет, world"), 0, 0)));
    EXPECT_TRUE(fieldBecomes("Привет, world")) << field();

    // Deleting, a character of no layout, and caret moves.
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(5, strokesFor(u"мир ✓"), 0, -2)));
    ASSERT_TRUE(fieldBecomes("Привет, мир ✓")) << field();
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"!"), 0, 0)));
    EXPECT_TRUE(fieldBecomes("Привет, мир! ✓")) << field();
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(0, {}, 1, 0)));
    EXPECT_TRUE(fieldBecomes("Привет, мир!✓")) << field();
    // A line break the layout maps do not know goes out as the Return key.
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(0, {{0, false, u"\n"}, {0, false, u"a"}}, 0, 1)));
    EXPECT_TRUE(fieldBecomes("Привет, мир!\na✓")) << field();
}

TEST_F(KeyPosterX11, ShortcutsAndPaste) {
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"old"), 0, 0)));
    ASSERT_TRUE(fieldBecomes("old"));
    // Command-A is Ctrl+A: select all, then typing replaces it.
    ASSERT_TRUE(poster->post(KeyboardSimulator::shortcutEvents(0, KeyboardSimulator::Modifiers::ctrl)));
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"new "), 0, 0)));
    ASSERT_TRUE(fieldBecomes("new "));

    auto board = std::make_shared<XcbPasteboard>(x);
    PasteboardService service(board);
    service.write({PasteboardPayload::Text{u"вставка"}}, PasteboardService::Marker::transient);
    ASSERT_TRUE(poster->post(KeyboardSimulator::commandKeyPress(9)));
    EXPECT_TRUE(fieldBecomes("new вставка")) << field();
}

TEST_F(KeyPosterX11, HeldModifiersAreLetGoForTheSequence) {
    ASSERT_EQ(run({"xdotool", "keydown", "super"}).status, 0);
    const bool posted = poster->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"ok"), 0, 0));
    run({"xdotool", "keyup", "super"});
    ASSERT_TRUE(posted);
    EXPECT_TRUE(fieldBecomes("ok")) << field();
}

TEST_F(KeyPosterX11, CapsLockChangesNothingAndStaysOn) {
    ASSERT_EQ(run({"xdotool", "key", "Caps_Lock"}).status, 0);
    const bool posted = poster->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"Мир, world"), 0, 0));
    ASSERT_TRUE(posted);
    EXPECT_TRUE(fieldBecomes("Мир, world")) << field();
    run({"xdotool", "key", "a"});
    EXPECT_TRUE(fieldBecomes("Мир, worldA")) << field();
    run({"xdotool", "key", "Caps_Lock"});
}

TEST_F(KeyPosterX11, TheTapsHearOurMarkedKeysAsOurOwn) {
    using T = InputEventType;
    HeardKeys keys(typing, (1u << std::uint32_t(T::keyDown)) | (1u << std::uint32_t(T::keyUp)));
    ASSERT_TRUE(keys.tap);
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(1, {}, 0, 0)));
    ASSERT_TRUE(keys.heardAtLeast(2));
    // The unmarked paste's keys are not ours to recognise.
    ASSERT_TRUE(poster->post(KeyboardSimulator::commandKeyPress(9)));
    ASSERT_TRUE(keys.heardAtLeast(4));
    std::lock_guard lock(keys.mutex);
    const auto& heard = keys.heard;
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].keyCode, 51);
    EXPECT_TRUE(heard[0].own && heard[1].own);
    EXPECT_EQ(heard[2].keyCode, 9);
    EXPECT_FALSE(heard[2].own || heard[3].own);
}

// Some applications (LibreOffice) take keys that arrive together out of order: the presses of a retype that
// goes straight to the application come some milliseconds apart, and still in order.
TEST_F(KeyPosterX11, PressesGoingStraightToTheApplicationArriveApart) {
    HeardKeys keys(typing, 1u << std::uint32_t(InputEventType::keyDown));
    ASSERT_TRUE(keys.tap);
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"abcd"), 0, 0)));
    ASSERT_TRUE(fieldBecomes("abcd")) << field();
    ASSERT_TRUE(poster->post(KeyboardSimulator::retypeEvents(3, strokesFor(u"xyz"), 0, 0)));
    ASSERT_TRUE(fieldBecomes("axyz")) << field();
    ASSERT_TRUE(keys.heardAtLeast(10));
    std::lock_guard lock(keys.mutex);
    for (std::size_t i = 1; i < keys.heard.size(); ++i)
        EXPECT_GE(keys.heard[i].timestamp - keys.heard[i - 1].timestamp, 0.004) << "press " << i;
}

// The server's whole keyboard mapping, keycode by keycode.
std::vector<std::vector<std::uint32_t>> keyboardMapping(XConnection& x) {
    const xcb_setup_t* setup = xcb_get_setup(x.get());
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::vector<std::vector<std::uint32_t>> rows;
    auto* mapping = xcb_get_keyboard_mapping_reply(
        x.get(), xcb_get_keyboard_mapping(x.get(), setup->min_keycode, std::uint8_t(count)), nullptr);
    if (!mapping) return rows;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    for (int key = 0; key < count; ++key)
        rows.emplace_back(syms + std::size_t(key) * mapping->keysyms_per_keycode,
                          syms + std::size_t(key + 1) * mapping->keysyms_per_keycode);
    free(mapping);
    return rows;
}

// The keycodes (from the lowest, counted from 0) mapped otherwise in `after` than in `before`.
std::vector<std::size_t> changedKeycodes(const std::vector<std::vector<std::uint32_t>>& before,
                                         const std::vector<std::vector<std::uint32_t>>& after) {
    std::vector<std::size_t> changed;
    for (std::size_t key = 0; key < std::max(before.size(), after.size()); ++key)
        if (key >= before.size() || key >= after.size() || before[key] != after[key]) changed.push_back(key);
    return changed;
}

// How many keycodes map `keysym`.
int keycodesOf(XConnection& x, std::uint32_t keysym) {
    int count = 0;
    for (const auto& row : keyboardMapping(x)) count += std::ranges::count(row, keysym) > 0;
    return count;
}

// Characters no layout has are typed through spare keycodes, each used more than once in one sequence (where
// the poster's own keymap has not seen its mapping yet): each spare is given back once unused for a while, and
// every keycode the poster mapped when it goes, so the keymap is the one it found.
TEST_F(KeyPosterX11, EveryKeycodeItMapsIsGivenBack) {
    constexpr std::uint32_t checkMark = 0xaf3, guillemetLeft = 0xab;  // their keysyms
    poster.reset();
    const auto before = keyboardMapping(*x);
    ASSERT_FALSE(before.empty());
    auto queue = std::make_shared<SerialQueue>("ru.tekstush.test-keys-give-back");
    auto lender = std::make_shared<XTestKeyPoster>(typing, queue);
    ASSERT_TRUE(lender->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"✓«✓«"), 0, 0)));
    ASSERT_TRUE(lender->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"✓"), 0, 0)));
    // One keycode each, lent for a while (much less than that passed since the last use).
    EXPECT_EQ(keycodesOf(*x, checkMark), 1);
    EXPECT_EQ(keycodesOf(*x, guillemetLeft), 1);
    ASSERT_TRUE(fieldBecomes("✓«✓«✓")) << field();
    EXPECT_TRUE(eventually([&] { return keycodesOf(*x, checkMark) + keycodesOf(*x, guillemetLeft) == 0; },
                           XTestKeyPoster::spareHoldTime + std::chrono::seconds(5)));
    // Lent again when needed.
    ASSERT_TRUE(lender->post(KeyboardSimulator::retypeEvents(0, strokesFor(u"✓"), 0, 0)));
    ASSERT_TRUE(fieldBecomes("✓«✓«✓✓")) << field();
    lender.reset();
    EXPECT_EQ(changedKeycodes(before, keyboardMapping(*x)), std::vector<std::size_t>{});
}

// More characters no layout has than there are spare keycodes, each typed on its own: a spare still in use is
// never mapped to another symbol (an application yet to read the key typed on it would read the new one), nor
// is the one kept for a held Space, Backspace or Return; a character that finds no spare is not typed at all.
TEST_F(KeyPosterX11, ASpareKeycodeInUseIsNeverTakenForAnotherCharacter) {
    constexpr std::uint32_t space = 0x20, backSpace = 0xff08, returnKey = 0xff0d;
    const int spaces = keycodesOf(*x, space), backSpaces = keycodesOf(*x, backSpace),
              returns = keycodesOf(*x, returnKey);
    std::u16string typed;
    int failed = 0;
    // Miscellaneous symbols, more of them than the keyboard has spare keycodes, each between two letters: those
    // go out with it or not at all.
    for (char16_t symbol = u'\u2600'; symbol < u'\u2600' + 72 && failed < 3; ++symbol) {
        const std::u16string text = u"o" + std::u16string(1, symbol) + u"k";
        if (poster->post(KeyboardSimulator::retypeEvents(0, strokesFor(text), 0, 0)))
            typed += text;
        else
            ++failed;
    }
    EXPECT_GT(failed, 0) << "the keyboard had spare keycodes for all";
    EXPECT_EQ(keycodesOf(*x, space), spaces);
    EXPECT_EQ(keycodesOf(*x, backSpace), backSpaces);
    EXPECT_EQ(keycodesOf(*x, returnKey), returns);
    EXPECT_TRUE(fieldBecomes(utf8(typed))) << field();
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

TEST(ProbeKeysX11, PrintsTheCurrentLayoutsTable) {
    TEKSTUSH_REQUIRE_X_SESSION();
    setLayouts("us,ru");
    const auto result = testing::run({TEKSTUSH_PROBE, "keys"});
    ASSERT_EQ(result.status, 0);
    for (const char* line : {"* us (English (US), en)\n", "  ru (Russian, ru)\n", "  0  a       A       A       a",
                             " 83  1       -       1       -", "copy 8  cut 7  paste 9"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
}

}  // namespace
}  // namespace tekstush
