/*
 * Runs SnippetPaster with everything around it replaced by members of one fixture: its callbacks
 * read the trusted, live and clipboard fields and write to pasted, marked and beeps. An item or an
 * expanded abbreviation is rendered and handed to the paste callback; if it has input fields, the
 * fake input is asked first, and if it needs the selection, a probe goes through the queue before
 * the paste. Main and probe work share one ManualQueue, so queued work waits until a test calls
 * runUntilIdle().
 */
#include "Core/Clipboard/Snippets/SnippetPaster.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// The field and the frontmost application share this process number; a live selection counts only
// if it carries the same one.
constexpr std::int32_t editorPid = 31;

// The input panel: remembers the open request and answers when the test says so.
class FakeSnippetInput final : public SnippetInputAsking {
public:
    // Only stores the completion; the request stays open until answer() is called or a newer
    // request takes its place.
    void ask(const std::vector<std::u16string>& names, const std::optional<std::u16string>& title,
             std::function<void(std::optional<Values>)> completion) override {
        if (open) open(std::nullopt);  // a newer request replaces the open one
        asked.push_back({names, title});
        open = std::move(completion);
    }
    void answer(std::optional<Values> values) {
        // Moved out and cleared before it is called, so a completion that asks again finds no open
        // request and its new one is not wiped afterwards. A request must be open: calling an
        // empty std::function throws.
        auto completion = std::move(open);
        open = nullptr;
        completion(std::move(values));
    }
    struct Request {
        std::vector<std::u16string> names;
        std::optional<std::u16string> title;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> asked;
    std::function<void(std::optional<Values>)> open;
};

// One call of the paste callback, comparable as a whole, so a test checks the text, timing, flag,
// caret and key codes at once.
struct Pasted {
    std::u16string text;
    double delay = 0;
    bool fromHotKey = false;
    // How many characters the caret goes back from the end of the text; 0 leaves it at the end.
    int caretOffsetFromEnd = 0;
    ShortcutKeyCodes keyCodes;
    bool operator==(const Pasted&) const = default;
};

struct SnippetPasting : ::testing::Test {
    // Puts the editor in front with one field of its own; tests set that field's selectedText to
    // choose what the probe finds.
    SnippetPasting() {
        const auto app = ax->add("/app", {.pid = editorPid});
        field = ax->add("/field", {.pid = editorPid});
        ax->setApplication(editorPid, app, field);
        workspace->setFrontmost(RunningApplication{editorPid, "org.example.Editor", u"Editor", ""});
    }

    // The callbacks read the fixture when they are called, so a test may change trusted, live or
    // clipboard after making the paster. They capture the fixture itself, so the paster must not
    // outlive it.
    std::shared_ptr<SnippetPaster> paster() {
        return SnippetPaster::make({
            .paste =
                [this](const std::u16string& text, ShortcutKeyCodes codes, double delay, bool fromHotKey, int caret) {
                    // The callback gets the key codes before the delay, while Pasted keeps them
                    // last; expected values below follow the order of the struct.
                    pasted.push_back({text, delay, fromHotKey, caret, codes});
                },
            .markPasted = [this](const UUID& id) { marked.push_back(id); },
            .keyCodes = [this] { return keyCodes; },
            .liveSelection = [this] { return live; },
            .clipboardText = [this] { return clipboard; },
            .accessibilityTrusted = [this] { return trusted; },
            .secureInput = [] { return false; },
            .beep = [this] { ++beeps; },
            .makeInput = [this] { return input; },
            .workspace = workspace,
            .accessibility = ax,
            .main = queue,
            .probeQueue = queue,
            .clock = clock,
            .timeZone = u"Europe/Moscow",
        });
    }
    ClipboardItem manualItem(std::u16string text, std::optional<std::u16string> title = std::nullopt) {
        ClipboardItem item;
        // A fresh id for each item, so marked shows exactly which one was counted.
        item.id = UUID::random();
        item.text = std::move(text);
        item.title = std::move(title);
        item.origin = ClipboardItem::Origin::manual;
        return item;
    }
    // What the template gives at the fake clock's moment.
    std::u16string rendered(std::u16string_view text) {
        // Uses the same clock and time zone as the paster, so expected dates match whatever their
        // format is. The result of parse() is dereferenced, so this is only for text that parses
        // as a template.
        SnippetTemplate::Context context;
        context.date = clock->now();
        context.timeZone = u"Europe/Moscow";
        return SnippetTemplate::parse(text)->render(context).text;
    }

    std::shared_ptr<FakeAccessibility> ax = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    // Stands at one fixed moment, so two renderings in a test cannot fall on different dates.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{808000000});
    std::shared_ptr<FakeSnippetInput> input = std::make_shared<FakeSnippetInput>();
    AXElement field;
    ShortcutKeyCodes keyCodes{54, 53, 55};
    std::optional<LiveSelection> live;
    std::optional<std::u16string> clipboard;
    bool trusted = true;
    int beeps = 0;
    std::vector<Pasted> pasted;
    std::vector<UUID> marked;
};

TEST_F(SnippetPasting, TemplateItems) {
    auto p = paster();
    // No input fields: pasted at once with the caller's delay and flag, and counted.
    const auto dated = manualItem(u"Дата: {дата}");
    ASSERT_TRUE(p->pasteTemplate(dated, 0.2, true));
    queue->runUntilIdle();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0], (Pasted{rendered(u"Дата: {дата}"), 0.2, true, 0, keyCodes}));
    // Guards against both sides of the comparison above rendering the date as nothing: the words
    // before it take 6 characters, so a longer text proves that the token gave something.
    EXPECT_TRUE(pasted[0].text.starts_with(u"Дата: ") && pasted[0].text.size() > 6);
    EXPECT_EQ(marked, std::vector<UUID>{dated.id});

    // The caret goes back onto the cursor token.
    ASSERT_TRUE(p->pasteTemplate(manualItem(u"({курсор})"), 0, false));
    // One character, the closing bracket, follows the token, so the caret goes back by 1.
    EXPECT_EQ(pasted.back(), (Pasted{u"()", 0, false, 1, keyCodes}));

    // Input fields: the panel asks first, titled by the item; the paste follows the answer.
    const auto letter = manualItem(u"Здравствуйте, {ввод:Имя}!{курсор}", u"Письмо");
    pasted.clear();
    marked.clear();
    ASSERT_TRUE(p->pasteTemplate(letter, 0.2, true));
    // The field's name is the part of the token after the colon.
    EXPECT_EQ(input->asked.back(), (FakeSnippetInput::Request{{u"Имя"}, u"Письмо"}));
    EXPECT_TRUE(pasted.empty());
    input->answer(SnippetInputAsking::Values{{u"Имя", u"Анна"}});
    // The caller's 0.2 and true no longer hold once the panel has been open: the paste takes
    // afterInputDelay and drops the hot key flag.
    EXPECT_EQ(pasted,
              (std::vector<Pasted>{{u"Здравствуйте, Анна!", SnippetPaster::afterInputDelay, false, 0, keyCodes}}));
    EXPECT_EQ(marked, std::vector<UUID>{letter.id});

    // Cancelled: nothing pasted, nothing counted.
    ASSERT_TRUE(p->pasteTemplate(letter, 0.2, true));
    input->answer(std::nullopt);
    // Still the single paste and the single mark of the answered request above.
    EXPECT_EQ(pasted.size(), 1u);
    EXPECT_EQ(marked.size(), 1u);

    // False tells the caller that the text holds no token and was not handled as a template.
    EXPECT_FALSE(p->pasteTemplate(manualItem(u"no tokens here"), 0, false));
}

TEST_F(SnippetPasting, SnippetsPutBackWhatSurroundedTheAbbreviation) {
    struct Case {
        const char* name;
        // In order: the abbreviation, a count, the text before and after it, the replacement and
        // whether a space was typed. The count includes that space: "(adr)" is 5 characters, 6
        // with it, while "sig" without one is 3.
        SnippetExpansion expansion;
        // The text is the part before, the rendered replacement, the part after and then the
        // space. The caret counts everything behind the token: in "([]) " that is "]", ")" and the
        // space, so 3; in "(конец) " with the token first it is 5 + 1 + 1 = 7. A token at the very
        // end of the replacement gives 0, not 2.
        Pasted expected;
    } cases[] = {
        {"template with the cursor inside",
         {u"(adr)", 6, u"(", u")", u"[{курсор}]", true},
         {u"([]) ", 0.05, false, 3, keyCodes}},
        {"cursor token last: the caret stays at the end",
         {u"(d)", 4, u"(", u")", u"конец{курсор}", true},
         {u"(конец) ", 0.05, false, 0, keyCodes}},
        {"cursor token first: the caret goes back over the tail too",
         {u"(d)", 4, u"(", u")", u"{курсор}конец", true},
         {u"(конец) ", 0.05, false, 7, keyCodes}},
        {"plain text ending in a line break gets no space",
         {u"sig", 4, u"", u"", u"С уважением\n", true},
         {u"С уважением\n", 0.05, false, 0, keyCodes}},
        {"plain text ending in a letter gets one",
         {u"sig", 4, u"", u"", u"Иван", true},
         {u"Иван ", 0.05, false, 0, keyCodes}},
        {"no space typed, none added", {u"sig", 3, u"", u"!", u"Иван", false}, {u"Иван!", 0.05, false, 0, keyCodes}},
        {"an empty replacement still gets the space", {u"x", 2, u"", u"", u"", true}, {u" ", 0.05, false, 0, keyCodes}},
    };
    auto p = paster();
    for (const auto& c : cases) {
        pasted.clear();
        p->pasteSnippet(c.expansion, 0.05);
        queue->runUntilIdle();
        ASSERT_EQ(pasted.size(), 1u) << c.name;
        EXPECT_EQ(pasted[0], c.expected) << c.name;
    }
    EXPECT_TRUE(marked.empty());  // snippets are never counted in the history
}

TEST_F(SnippetPasting, SnippetInputCancelledRestoresTheAbbreviation) {
    auto p = paster();
    p->pasteSnippet({u"прив", 5, u"", u"", u"Привет, {ввод:имя}", true}, 0.05);
    // A snippet has no title of its own, so the panel's title is made from the abbreviation.
    EXPECT_EQ(input->asked.back(), (FakeSnippetInput::Request{{u"имя"}, u"Заготовка «прив»"}));
    input->answer(std::nullopt);
    // Cancelling still pastes: the abbreviation comes back with the space that was typed after it,
    // so the user's text reads as before.
    EXPECT_EQ(pasted, (std::vector<Pasted>{{u"прив ", SnippetPaster::afterInputDelay, false, 0, keyCodes}}));

    // Answered: the rendered text with the space, after the panel's delay.
    pasted.clear();
    p->pasteSnippet({u"прив", 5, u"", u"", u"Привет, {ввод:имя}", true}, 0.05);
    input->answer(SnippetInputAsking::Values{{u"имя", u"Олег"}});
    EXPECT_EQ(pasted, (std::vector<Pasted>{{u"Привет, Олег ", SnippetPaster::afterInputDelay, false, 0, keyCodes}}));
}

// Follows the moment at which each source is read, and which selection wins when there are
// several.
TEST_F(SnippetPasting, ClipboardAndSelectionAreReadWhenRendering) {
    auto p = paster();
    // The panel asks first; the selection is read only after the answer, from the field in front then.
    ax->update(field, [](FakeAccessibility::Node& n) { n.selectedText = u"старое"; });
    // Running the queue while the panel is still open would give an early probe its chance to pick
    // up the old selection; the field then changes, and only the new text may be pasted.
    ASSERT_TRUE(p->pasteTemplate(manualItem(u"{ввод:Кому}: {выделение}"), 0, false));
    queue->runUntilIdle();
    ax->update(field, [](FakeAccessibility::Node& n) { n.selectedText = u"выбранное"; });
    input->answer(SnippetInputAsking::Values{{u"Кому", u"Анне"}});
    EXPECT_TRUE(pasted.empty());  // the probe is still on its queue
    // Lets the probe read the field and then the rendering and the paste that follow it.
    queue->runUntilIdle();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].text, u"Анне: выбранное");

    // Nothing selected in the field: the live selection of the same application stands in.
    ax->update(field, [](FakeAccessibility::Node& n) { n.selectedText = u""; });
    // A fallback for an empty field, taken only when its process number is that of the application
    // in front.
    live = LiveSelection{editorPid, u"из жеста"};
    p->pasteTemplate(manualItem(u"[{выделение}]"), 0, false);
    queue->runUntilIdle();
    EXPECT_EQ(pasted.back().text, u"[из жеста]");
    // ...but not another application's.
    live = LiveSelection{editorPid + 1, u"чужое"};
    p->pasteTemplate(manualItem(u"[{выделение}]"), 0, false);
    queue->runUntilIdle();
    EXPECT_EQ(pasted.back().text, u"[]");
    // This program in front: no selection at all.
    workspace->setFrontmost(RunningApplication{workspace->ownProcessIdentifier(), "", u"", ""});
    p->pasteTemplate(manualItem(u"[{выделение}]"), 0, false);
    EXPECT_EQ(pasted.back().text, u"[]");

    // A clipboard holding files, or nothing, renders as nothing.
    clipboard = std::nullopt;
    // The queue is not run for these templates: without input fields or a selection, the paste
    // happens within the call.
    p->pasteTemplate(manualItem(u"<{буфер}>"), 0, false);
    EXPECT_EQ(pasted.back().text, u"<>");
    clipboard = u"скопировано";
    p->pasteTemplate(manualItem(u"<{буфер}>"), 0, false);
    EXPECT_EQ(pasted.back().text, u"<скопировано>");
}

// Even plain text, which needs neither the panel nor the selection, is refused without the
// accessibility permission, and the beep is all the user gets.
TEST_F(SnippetPasting, SnippetsNeedAccessibility) {
    trusted = false;
    auto p = paster();
    p->pasteSnippet({u"sig", 4, u"", u"", u"Иван", true}, 0.05);
    queue->runUntilIdle();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(pasted.empty());
    EXPECT_TRUE(input->asked.empty());
}

// The input still holds the completion after the paster is destroyed, so the answer must find it
// gone and do nothing. A completion that kept the paster alive would paste here.
TEST_F(SnippetPasting, NothingIsPastedOnceThePasterIsGone) {
    auto p = paster();
    p->pasteTemplate(manualItem(u"{ввод:Имя}"), 0, false);
    p.reset();
    input->answer(SnippetInputAsking::Values{{u"Имя", u"Анна"}});
    queue->runUntilIdle();
    EXPECT_TRUE(pasted.empty());
}

}  // namespace
}  // namespace tekstush
