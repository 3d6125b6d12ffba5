// The history window's keys and placement: each key press peels one layer or acts on the selection.

#include "HistoryFixture.h"

#include "Core/Foundation/Text.h"
#include "Core/History/HistoryPanelKeys.h"

namespace tekstush {
namespace {

// Simulated key presses go through HistoryPanelKeys::handle, and the tests compare its answer with
// the model's state, the recorded calls and the number of hides. True means the key was used up;
// false lets it go on to the text field that has the keyboard. One model lives through a whole
// test, so each press starts from the state the previous one left and the order of presses
// matters. Modifier changes and window placement are checked by calling followModifiers and frame
// directly.
constexpr std::uint64_t ctrl = HotKeyModifiers::ctrl;
constexpr std::uint64_t shift = HotKeyModifiers::shift;
constexpr std::uint64_t alt = HotKeyModifiers::alt;

namespace Key {
// The letter keys are pressed together with their layout character, while Key::one is pressed with
// none and still pastes.
constexpr std::uint16_t o = 31, r = 15, s = 1, one = 18, returnKey = 36, tab = 48, backspace = 51, escape = 53,
                        keypadEnter = 76, pageDown = 121, down = 125, up = 126;
}

// Every test starts with 13 items, rows 1 to 12 and then the link, and with the cursor on row 1.
// The edges and counts asserted below depend on that.
class HistoryPanelKeysTest : public HistoryModelTest {
protected:
    void SetUp() override {
        HistoryModelTest::SetUp();
        for (int i = 1; i <= 12; ++i) add(u"row " + utf16(std::to_string(i)), ClipContentKind::text, i);
        add(u"https://example.org", ClipContentKind::link, 20);
        // The items must be in the history before the showing, which puts the cursor on the first
        // of them.
        commit();
        model->prepareForPresentation();
        settle();
    }
    // Presses a key; `character` is what the key gives in the ASCII-capable layout, sent only with Ctrl as
    // the window does.
    bool press(std::uint16_t code, std::uint64_t modifiers = 0, std::optional<char16_t> character = std::nullopt) {
        const HotKeyModifiers held{modifiers};
        const bool handled = HistoryPanelKeys::handle(
            *model, {code, held, held.contains(HotKeyModifiers::ctrl) ? character : std::nullopt}, [this] { ++hides; });
        settle();
        return handled;
    }
    // Requires the model to have a cursor, since it is dereferenced here; an item the model cannot
    // find gives an empty string.
    std::u16string cursorText() const {
        const auto* item = model->item(*model->cursor());
        return item ? item->text : u"";
    }
    // Counts runs of the hide callback, which tells closing the window apart from peeling a layer
    // inside it.
    int hides = 0;
};

TEST_F(HistoryPanelKeysTest, MovesAndEdgesOfTheCursor) {
    struct Case {
        std::uint16_t key;
        std::uint64_t modifiers;
        std::u16string cursor;
        std::size_t selected;
    };
    // The cases form one walk. Page Down goes eight rows, from row 2 to row 10; Shift+Up keeps row
    // 10 and adds row 9, so two are selected; Ctrl+Down jumps to the link and drops back to one;
    // Ctrl+Shift+Up extends from there to row 1, taking in all 13.
    const Case cases[] = {
        {Key::down, 0, u"row 2", 1},           {Key::pageDown, 0, u"row 10", 1},
        {Key::up, shift, u"row 9", 2},         {Key::down, ctrl, u"https://example.org", 1},
        {Key::up, ctrl | shift, u"row 1", 13},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(press(c.key, c.modifiers));
        EXPECT_EQ(cursorText(), c.cursor) << c.key << "/" << c.modifiers;
        EXPECT_EQ(model->selection.peek().size(), c.selected) << c.key << "/" << c.modifiers;
    }
}

TEST_F(HistoryPanelKeysTest, ReturnPastesAndCtrlReturnCopies) {
    EXPECT_TRUE(press(Key::returnKey, alt));  // other modifiers paste as plain Return does
    EXPECT_TRUE(press(Key::keypadEnter, shift));
    // Ctrl decides for copying even with Shift held, unlike Ctrl+Backspace and Ctrl+1, which
    // accept no other modifier.
    EXPECT_TRUE(press(Key::returnKey, ctrl | shift));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].action, "paste");
    EXPECT_EQ(calls[1].action, "paste");
    EXPECT_EQ(calls[2].action, "copy");
    EXPECT_EQ(calls[0].items, std::vector<std::u16string>{u"row 1"});
}

TEST_F(HistoryPanelKeysTest, EscapePeelsOneLayerAtATime) {
    // Three layers are set at once, so four presses are needed: the shortcuts list, the search
    // text, the kind filter, and only then the window itself.
    model->setQuery(u"row");
    model->setKindFilter(ClipContentKind::link);
    model->showsShortcuts.set(true);
    settle();
    EXPECT_TRUE(press(Key::escape));
    EXPECT_FALSE(model->showsShortcuts.peek());
    EXPECT_EQ(model->query(), u"row");
    EXPECT_TRUE(press(Key::escape));
    EXPECT_EQ(model->query(), u"");
    EXPECT_TRUE(model->kindFilter().has_value());
    EXPECT_TRUE(press(Key::escape));
    EXPECT_FALSE(model->kindFilter().has_value());
    EXPECT_EQ(hides, 0);
    EXPECT_TRUE(press(Key::escape));
    EXPECT_EQ(hides, 1);
}

TEST_F(HistoryPanelKeysTest, TextEntriesKeepTheirKeys) {
    // While a name is being edited even Ctrl+O is refused; of the keys tried here only Escape is
    // taken, and it ends the renaming without hiding the window.
    model->beginRename(byText(u"row 1"));
    EXPECT_FALSE(press(Key::returnKey));  // the name field commits it
    EXPECT_FALSE(press(Key::o, ctrl, u'o'));
    EXPECT_TRUE(press(Key::escape));
    EXPECT_FALSE(model->renamingID.peek().has_value());

    model->beginEdit(byText(u"row 1"));
    model->editorText.set(u"row 1 edited");
    EXPECT_FALSE(press(Key::returnKey));  // a line break in the editor
    EXPECT_FALSE(press(Key::down));
    // Ctrl+S is the one that saves, because plain Return belongs to the text being edited.
    EXPECT_TRUE(press(Key::s, ctrl, u's'));
    EXPECT_FALSE(model->editor.peek().has_value());
    EXPECT_EQ(byText(u"row 1 edited").text, u"row 1 edited");

    model->beginEdit(byText(u"row 2"));
    model->editorText.set(u"never saved");
    EXPECT_TRUE(press(Key::escape));
    EXPECT_FALSE(model->editor.peek().has_value());
    EXPECT_EQ(hides, 0);
    // None of the Return presses above may have pasted behind the open text entry.
    EXPECT_TRUE(calls.empty());
}

TEST_F(HistoryPanelKeysTest, CtrlShortcutsGoByLayoutCharacterAndDigitPosition) {
    EXPECT_TRUE(press(Key::one, ctrl));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].action, "paste");
    EXPECT_FALSE(press(Key::one, ctrl | shift));  // not exactly Ctrl: typed into the search field
    EXPECT_EQ(calls.size(), 1u);

    // The row test above shows the link is the last item, so the bottom edge is where Ctrl+O finds
    // an address to open.
    model->moveCursorToEdge(false, false);  // the link
    EXPECT_TRUE(press(Key::o, ctrl, u'o'));
    EXPECT_EQ(urls->opened, std::vector<std::string>{"https://example.org"});
    EXPECT_TRUE(press(Key::r, ctrl, u'r'));
    EXPECT_TRUE(model->renamingID.peek().has_value());
    // Renaming has to end first, since an open name field turns Ctrl shortcuts away and the
    // presses below would answer false.
    EXPECT_TRUE(press(Key::escape));

    EXPECT_TRUE(press(0x2c, ctrl, u'/'));
    EXPECT_TRUE(model->showsShortcuts.peek());
    EXPECT_TRUE(press(0x22, ctrl, u'i'));
    EXPECT_TRUE(model->showsDetails.peek());
    EXPECT_TRUE(press(0x2b, ctrl, u','));
    EXPECT_EQ(calls.back().action, "settings");
    EXPECT_TRUE(press(0x0d, ctrl, u'w'));
    // Ctrl+W hides at once, with no Escape pressed to close the shortcuts list first.
    EXPECT_EQ(hides, 1);
    // A key without a layout character, or an unknown one, goes on to the field.
    EXPECT_FALSE(press(0x10, ctrl));
    EXPECT_FALSE(press(0x10, ctrl, u'y'));
    // Ctrl is not held, so press drops the u'o' and the handler sees a plain letter to be typed.
    EXPECT_FALSE(press(Key::o, 0, u'o'));
}

TEST_F(HistoryPanelKeysTest, DeleteNeedsExactlyCtrlAndTabCyclesTheScope) {
    EXPECT_FALSE(press(Key::backspace));
    EXPECT_FALSE(press(Key::backspace, ctrl | shift));
    EXPECT_TRUE(press(Key::backspace, ctrl));
    // Only the third press deletes, taking the 13 items to 12.
    EXPECT_EQ(model->visibleItems().size(), 12u);

    history->collections.set({u"Избранное"});
    settle();
    // Alt does not stop Tab from stepping on to the new collection, and Shift+Tab steps back to
    // the whole history.
    EXPECT_TRUE(press(Key::tab, alt));
    EXPECT_EQ(model->filter(), HistoryFilter::named(u"Избранное"));
    EXPECT_TRUE(press(Key::tab, shift));
    EXPECT_EQ(model->filter(), HistoryFilter::all());
}

TEST_F(HistoryPanelKeysTest, QuickIndexesFollowCtrlAlone) {
    struct Case {
        std::uint64_t held;
        bool shows;
    };
    // The first case turns the indexes on, so the second also proves that adding Shift turns them
    // off again.
    for (const auto& c : {Case{ctrl, true}, Case{ctrl | shift, false}, Case{0, false}, Case{alt, false}}) {
        HistoryPanelKeys::followModifiers(*model, HotKeyModifiers{c.held});
        EXPECT_EQ(model->showsQuickIndexes.peek(), c.shows) << c.held;
    }
    // The loop left the indexes off; Ctrl alone must not bring them up while a name is being
    // typed.
    model->beginRename(byText(u"row 1"));
    HistoryPanelKeys::followModifiers(*model, HotKeyModifiers{ctrl});
    EXPECT_FALSE(model->showsQuickIndexes.peek());
}

TEST(HistoryPanelPlacement, CentredAboveTheMiddleAndKeptInside) {
    struct Case {
        Rect visible;
        Rect frame;
    };
    // In the first case x is (1440 - 840) / 2 = 300, and y is the centred 155 raised by 52, about
    // 6 percent of the height; y grows upwards. The third gives 40 + 240 + 62 = 342 the same way.
    // The right and top limits leave 8 points, so a width of 850 gives 850 - 840 - 8 = 2, and an
    // empty screen gives 0 - 840 - 8 = -848.
    const Case cases[] = {
        {{0, 0, 1440, 870}, {300, 207, 840, 560}},
        {{0, 0, 850, 570}, {2, 2, 840, 560}},  // too small: the right and top margins win
        {{1920, 40, 1920, 1040}, {2460, 342, 840, 560}},
        {{}, {-848, -568, 840, 560}},  // no screen at all: the formula as it stands
    };
    for (const auto& c : cases) EXPECT_EQ(HistoryPanelKeys::frame(c.visible), c.frame) << c.visible.width;
}

}  // namespace
}  // namespace tekstush
