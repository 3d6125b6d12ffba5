// Selecting with the keyboard, clicks and hover; deleting; what paste, copy and open hand over.

#include "HistoryFixture.h"

#include "Core/Foundation/Text.h"

namespace tekstush {
namespace {

// With no modifiers, select replaces the selection and click pastes; ctrl adds or removes one row,
// and shift takes the range from the anchor.
constexpr HotKeyModifiers none{};
constexpr HotKeyModifiers command{HotKeyModifiers::ctrl};
constexpr HotKeyModifiers shiftHeld{HotKeyModifiers::shift};

// Rows are named by number, so an expected selection such as texts({1, 4, 3}) reads as positions
// in the list. The numbers match the list order only because rows() adds the newest first.
class HistorySelectionTest : public HistoryModelTest {
protected:
    // Rows 1 to 10, today.
    void rows(int count = 10) {
        // i is also the age of the row, as day is for the yesterday item further down. Row 1 is
        // therefore the newest and tops the list, and row 10 ends it.
        for (int i = 1; i <= count; ++i) add(u"row " + utf16(std::to_string(i)), ClipContentKind::text, i);
        commit();
        // Presenting the window selects the top row. The tests count on it: the first click in
        // CommandAndShiftClicks lands on a row 1 that is already selected.
        model->prepareForPresentation();
    }
    // Keeps the order of the numbers given, because selectedTexts() is compared as a sequence:
    // ctrl clicks must report rows in the order they were added, ranges in list order.
    std::vector<std::u16string> texts(std::initializer_list<int> numbers) const {
        std::vector<std::u16string> out;
        for (int n : numbers) out.push_back(u"row " + utf16(std::to_string(n)));
        return out;
    }
    UUID row(int n) const { return idOf(u"row " + utf16(std::to_string(n))); }
    // k counts every recorded call, copies and closes included, not just pastes. A missing call or
    // a payload that is not text throws, which fails the test instead of reading a wrong value.
    std::u16string pastedText(std::size_t k = 0) const {
        return std::get<ClipboardPayload::Text>(calls.at(k).payload.value).text;
    }
};

TEST_F(HistorySelectionTest, CommandAndShiftClicks) {
    rows();
    model->click(row(1), command);  // the only selected row stays
    EXPECT_EQ(selectedTexts(), texts({1}));
    model->click(row(4), command);
    model->click(row(3), command);
    EXPECT_EQ(selectedTexts(), texts({1, 4, 3}));  // in the order added; the last is the cursor
    EXPECT_EQ(model->cursor(), row(3));
    // Ctrl on a row that is already selected takes it out and leaves the others in their order:
    // {1, 4, 3} becomes {1, 3}.
    model->click(row(4), command);
    EXPECT_EQ(selectedTexts(), texts({1, 3}));

    model->select(row(5), none);
    // The plain select has put the anchor on row 5, and a shift click selects from there to the
    // clicked row. The anchor does not move, so the later click on row 8 gives 5 to 8 and drops 2
    // to 4 instead of widening the range to 2 to 8.
    model->click(row(2), shiftHeld);
    EXPECT_EQ(selectedTexts(), texts({2, 3, 4, 5}));
    EXPECT_EQ(model->anchor, row(5));
    model->click(row(8), shiftHeld);
    EXPECT_EQ(selectedTexts(), texts({5, 6, 7, 8}));
    // Clicks with a modifier only select; none of them has handed anything over.
    EXPECT_TRUE(calls.empty());
}

TEST_F(HistorySelectionTest, PlainClickPastesTheRowOrTheSelectionItBelongsTo) {
    rows();
    model->select(row(2), none);
    model->select(row(4), command);
    // Row 4 is part of the selection, so the plain click pastes rows 2 and 4 in one call, joined
    // by a newline, and not row 4 alone.
    model->click(row(4), none);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(pastedText(), u"row 2\nrow 4");
    EXPECT_EQ(calls[0].items, texts({2, 4}));
    // Row 7 is outside the selection, so it is pasted by itself and the selection is left as it
    // was.
    model->click(row(7), none);
    EXPECT_EQ(pastedText(1), u"row 7");
    EXPECT_EQ(selectedTexts(), texts({2, 4}));  // a click pastes, it does not select

    // While the new-item editor is open, clicks on rows are ignored with or without ctrl: the call
    // count stays at 2 and the selection does not change.
    model->beginNewItem();
    model->click(row(1), none);
    model->click(row(1), command);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(selectedTexts(), texts({2, 4}));
}

TEST_F(HistorySelectionTest, HoverTakesTheCursorOnlyWhenTheMouseMoved) {
    // Must be set before rows() presents the window. The first hover then reports the point where
    // the pointer already was and does not count as movement.
    screens->pointer = {10, 10};
    rows();
    model->hover(row(3), {10, 10});  // the row came under a resting pointer
    EXPECT_EQ(selectedTexts(), texts({1}));
    model->hover(row(3), {10, 12});
    EXPECT_EQ(selectedTexts(), texts({3}));

    // Ctrl adds row 5 to the hovered row 3. With two rows selected a hover no longer takes the
    // cursor, even though the pointer has moved from y 12 to 14.
    model->select(row(5), command);
    model->hover(row(6), {10, 14});
    EXPECT_EQ(selectedTexts(), texts({3, 5}));  // never undoes a multi-selection

    model->select(row(1), none);
    // A rename in progress also keeps the selection in place, so the row being renamed does not
    // lose it to a stray movement of the mouse.
    model->beginRename(byText(u"row 1"));
    model->hover(row(2), {10, 16});
    EXPECT_EQ(model->lastHoverLocation, (Point{10, 16}));  // recorded though refused
    EXPECT_EQ(selectedTexts(), texts({1}));
}

TEST_F(HistorySelectionTest, KeyboardMovesClampAndStartFromTheEnds) {
    rows();
    // An empty selection gives no row to start from: moving up then enters the list at its last
    // row and moving down at its first.
    model->selection.set({});
    model->moveCursor(-1, false);
    EXPECT_EQ(selectedTexts(), texts({10}));
    model->selection.set({});
    model->moveCursor(1, false);
    EXPECT_EQ(selectedTexts(), texts({1}));
    // From row 1 the first move reaches row 9; the second would reach row 17 and is clamped to row
    // 10, without wrapping round.
    model->moveCursor(8, false);
    model->moveCursor(8, false);
    EXPECT_EQ(selectedTexts(), texts({10}));
    // The first argument picks the top edge, the second extends the selection. The plain jump
    // leaves row 1 as the anchor, so extending to the bottom takes all ten rows.
    model->moveCursorToEdge(true, false);
    EXPECT_EQ(selectedTexts(), texts({1}));
    model->moveCursorToEdge(false, true);
    EXPECT_EQ(selectedTexts().size(), 10u);
}

// A Shift range grows and shrinks from its moving end, in either direction, and stays in list order.
TEST_F(HistorySelectionTest, ShiftArrowsMoveTheFreeEndOfTheRange) {
    rows();
    model->select(row(5), none);
    struct Step {
        int by;
        bool extend;
        std::vector<std::u16string> selected;
    };
    // The steps run one after another on the same model, so each expected list depends on the
    // steps before it. The anchor stays on row 5 while the free end goes 4, 3, 2, 3, 4, 5, 6 and
    // then, by 8, to 14, clamped to 10. The last step does not extend: it leaves from the free
    // end, row 10, and selects row 9 alone.
    const Step steps[] = {
        {-1, true, texts({4, 5})},       {-1, true, texts({3, 4, 5})},
        {-1, true, texts({2, 3, 4, 5})}, {1, true, texts({3, 4, 5})},
        {1, true, texts({4, 5})},        {1, true, texts({5})},
        {1, true, texts({5, 6})},        {8, true, texts({5, 6, 7, 8, 9, 10})},
        {-1, false, texts({9})},
    };
    for (const auto& step : steps) {
        model->moveCursor(step.by, step.extend);
        EXPECT_EQ(selectedTexts(), step.selected) << step.by;
    }
    // Pasting a range keeps list order, whichever way it grew.
    model->select(row(6), none);
    model->moveCursor(-1, true);
    model->moveCursor(-1, true);
    model->paste(model->selectedItems(), std::nullopt);
    EXPECT_EQ(pastedText(), u"row 4\nrow 5\nrow 6");
}

TEST_F(HistorySelectionTest, DeletingMovesTheCursorToTheNeighbour) {
    rows(5);
    model->select(row(2), none);
    model->select(row(3), command);
    // The cursor was on row 3, and rows 2 and 3 go together, so it lands on row 4, the first row
    // left below them.
    model->deleteItems(model->selectedItems());
    EXPECT_EQ(selectedTexts(), texts({4}));
    // Deleting a row that is not selected leaves the selection alone. It also makes row 4 the last
    // row, which the next step needs.
    model->deleteItems({byText(u"row 5")});
    EXPECT_EQ(selectedTexts(), texts({4}));
    model->deleteItems({byText(u"row 4")});  // the last row: its upper neighbour
    EXPECT_EQ(selectedTexts(), texts({1}));
    // With no neighbour left, the selection and the anchor are both cleared, so the anchor does
    // not keep the id of a deleted row.
    model->deleteItems({byText(u"row 1")});
    EXPECT_TRUE(model->selection.peek().empty());
    EXPECT_FALSE(model->anchor);
    EXPECT_TRUE(history->items.peek().empty());
}

TEST_F(HistorySelectionTest, PayloadsOfSeveralItems) {
    // This file really exists on disk, while gone.txt below is only named and never created. The
    // difference decides what a copy of the files item contains.
    const auto file = makeFile("report.pdf");
    add(u"alpha");
    add(u"beta");
    add(u"gamma");
    addImage("0123456789abcdef0123456789abcdef");
    addFiles({utf16(file.string()), utf16((folder / "gone.txt").string())});
    add(u"aGVsbG8=");
    commit();
    // Looks the items up by text and keeps the order of the names, which is the order the joined
    // text must have.
    const auto items = [&](std::initializer_list<std::u16string_view> names) {
        std::vector<ClipboardItem> out;
        for (auto name : names) out.push_back(byText(name));
        return out;
    };
    model->separator.set(JoinSeparator::comma);
    model->paste(items({u"alpha", u"beta", u"gamma"}), std::nullopt);
    EXPECT_EQ(pastedText(), u"alpha, beta, gamma");

    // An image goes alone.
    const auto& image = history->items.peek()[3];
    // Both calls are refused with a beep and record nothing. The image copied alone is therefore
    // calls[1], right after the comma paste in calls[0].
    model->paste({byText(u"alpha"), image}, std::nullopt);
    model->copy({byText(u"alpha"), image});
    EXPECT_EQ(beeps, 2);
    model->copy({image});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<ClipboardPayload::Image>(calls[1].payload.value));

    // Only files that still exist.
    const auto& files = history->items.peek()[4];
    model->copy({files});
    EXPECT_EQ(calls[2].payload, (ClipboardPayload{ClipboardPayload::Files{{fileURL(utf16(file.string()))}}}));
    model->separator.set(JoinSeparator::newline);
    // Joined with other items, a files item contributes its own text, not file URLs.
    EXPECT_EQ(model->composeText({files, byText(u"alpha")}, std::nullopt), files.text.str() + u"\nalpha");

    // A transform that does not apply: one item beeps, several keep their own text.
    model->paste(items({u"alpha"}), PasteTransform::base64Decoded);
    EXPECT_EQ(beeps, 3);
    // The first text decodes to hello. The second has five characters, which is not valid Base64,
    // so it goes out unchanged and there is no further beep.
    model->paste(items({u"aGVsbG8=", u"alpha"}), PasteTransform::base64Decoded);
    EXPECT_EQ(pastedText(3), u"hello\nalpha");
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(HistorySelectionTest, QuickPasteCountsDownTheWholeList) {
    add(u"today");
    add(u"yesterday", ClipContentKind::text, day);
    add(u"earlier", ClipContentKind::text, 30 * day);
    commit();
    model->prepareForPresentation();
    // The index starts at 0 and runs on through the days: today is 0, yesterday 1 and earlier 2.
    // An index outside 0 to 2, here 8 and -1, beeps and pastes nothing, and quick paste does not
    // move the selection.
    model->quickPaste(2);
    EXPECT_EQ(pastedText(), u"earlier");
    model->quickPaste(8);
    model->quickPaste(-1);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"today"});
}

TEST_F(HistorySelectionTest, RecognisedTextIsRecordedWithTheImagesSourceThenCopied) {
    auto& image = addImage("0123456789abcdef0123456789abcdef");
    // The extra fields are filled in before commit() hands the items to the history. Only the
    // first image gets recognised text; the second is there to be refused.
    image.recognizedText = u"Счёт 42";
    image.sourceAppName = u"Viewer";
    addImage("fedcba9876543210fedcba9876543210");
    commit();
    const auto withText = history->items.peek()[0];
    model->copyRecognizedText(withText);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].first, u"Счёт 42");
    EXPECT_EQ(recorded[0].second, (ClipboardSource{std::nullopt, u"Viewer"}));
    EXPECT_EQ(calls[0].action, "copy");
    // The call lists no items, because what goes out is the recognised text and not the image item
    // it came from.
    EXPECT_TRUE(calls[0].items.empty());
    model->pasteRecognizedText(withText);
    EXPECT_EQ(calls[1].action, "paste");
    EXPECT_EQ(pastedText(1), u"Счёт 42");
    model->copyRecognizedText(history->items.peek()[1]);
    model->pasteRecognizedText(history->items.peek()[1]);
    EXPECT_EQ(beeps, 2);
    // Still one record after a copy and a paste of the same recognised text: copying adds it to
    // the history, pasting does not. The two refused calls on the second image only beeped.
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(HistorySelectionTest, OpeningLinksAddressesFilesImagesAndPaths) {
    const auto file = makeFile("plan.txt");
    add(u"https://example.com/a", ClipContentKind::link);
    // The spaces and the line feed around the address are trimmed before the mail link is built.
    // Spaces inside an address, as in the next item, make it unusable.
    add(u"  someone@example.org\n", ClipContentKind::email);
    add(u"name with spaces@x", ClipContentKind::email);
    addFiles({utf16(file.string())});
    addFiles({utf16((folder / "gone.txt").string())});
    addImage("0123456789abcdef0123456789abcdef");
    // The trailing line feed is trimmed before the path is looked up, so this item still finds the
    // file.
    add(utf16(file.string()) + u"\n", ClipContentKind::path);
    add(utf16((folder / "deleted.txt").string()), ClipContentKind::path);
    add(u"just text");
    commit();
    const auto& items = history->items.peek();
    using Action = HistoryPanelModel::OpenAction;
    struct Case {
        std::size_t item;
        std::optional<Action> action;
    };
    // Each index is the position in which the item was added. A files item offers its action even
    // when the file is gone (4), while a path item offers one only when the path exists (6 against
    // 7).
    const Case cases[] = {
        {0, Action{u"Открыть ссылку", "safari"}},
        {1, Action{u"Написать письмо", "envelope"}},
        {2, std::nullopt},
        {3, Action{u"Показать в файловом менеджере", "folder"}},
        {4, Action{u"Показать в файловом менеджере", "folder"}},
        {5, Action{u"Открыть в просмотрщике", "eye"}},
        {6, Action{u"Показать в файловом менеджере", "folder"}},
        {7, std::nullopt},
        {8, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(model->openAction(items[c.item]), c.action) << c.item;

    // Items 0 and 1 go to the URL opener, 3 and 6 are revealed in the file manager, and 5 opens in
    // the viewer. Those five each close the window; 2, 4, 7 and 8 beep and leave it open.
    for (std::size_t i = 0; i < items.size(); ++i) model->open(items[i]);
    EXPECT_EQ(urls->opened, (std::vector<std::string>{"https://example.com/a", "mailto:someone@example.org"}));
    EXPECT_EQ(opener->revealed, (std::vector<std::vector<std::filesystem::path>>{{file}, {file}}));
    EXPECT_EQ(opener->opened,
              (std::vector<std::filesystem::path>{folder / "Images" / "0123456789abcdef0123456789abcdef.png"}));
    EXPECT_EQ(beeps, 4);  // the bad address, the gone file, the deleted path, the text
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.action == "close"; }), 5);

    // openFiles opens the file itself where open only reveals it in its folder. For the missing
    // file it beeps, which makes five.
    model->openFiles(items[3]);
    EXPECT_EQ(opener->opened.back(), file);
    model->openFiles(items[4]);
    EXPECT_EQ(beeps, 5);
    // Missing files and unusable texts are answered with a beep only; notifications are kept for a
    // desktop that fails to open something.
    EXPECT_TRUE(notifier->shown.empty());
}

TEST_F(HistorySelectionTest, WhatTheDesktopOpensNothingForIsSaidAfterTheWindowCloses) {
    const auto file = makeFile("plan.txt");
    add(u"https://example.com/a", ClipContentKind::link);
    add(u"someone@example.org", ClipContentKind::email);
    addFiles({utf16(file.string())});
    addImage("0123456789abcdef0123456789abcdef");
    add(utf16(file.string()), ClipContentKind::path);
    commit();
    // The items are all valid, but both fakes now report that nothing could open them, so each
    // attempt gets as far as the desktop and fails there.
    urls->succeeds = false;
    opener->succeeds = false;
    const auto& items = history->items.peek();
    for (const auto& item : items) model->open(item);
    // The same files item is used twice: open tries to reveal it and openFiles to open it, hence
    // the two different messages. With the five items above that makes six attempts, six closes
    // and six messages.
    model->openFiles(items[2]);
    std::vector<std::u16string> said;
    for (const auto& [title, body] : notifier->shown) said.push_back(body);
    EXPECT_EQ(said, (std::vector<std::u16string>{
                        u"Ссылку нечем открыть: не найден браузер",
                        u"Письмо нечем написать: не найдена почтовая программа",
                        u"Файл нечем показать: не найден файловый менеджер",
                        u"Файл нечем открыть: не найдено подходящее приложение",
                        u"Файл нечем показать: не найден файловый менеджер",
                        u"Файл нечем открыть: не найдено подходящее приложение",
                    }));
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.action == "close"; }), 6);

    // A desktop that shows no notifications still hears it.
    notifier->succeeds = false;
    // The notification cannot be shown either, so the failure falls back to a single beep.
    model->open(history->items.peek()[2]);
    EXPECT_EQ(beeps, 1);
}

}  // namespace
}  // namespace tekstush
