/*
 * Checks what a press on a popup button leads to: a hidden panel, a callback, a posted key, an
 * opened address, a started flow or a pane. PopupActions reads the selection from a fake host and
 * writes panes back to it, while the host and the callbacks append to one shared log, so the tests
 * can compare the order of effects. Capturing a selection and finishing a command go through a
 * manual queue and complete when a test runs it. Hiding clears the host's selection, so a test
 * that goes on after a hide has to select again.
 */
#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Popup/Control/PopupActions.h"
#include "Core/Popup/Control/PopupFakes.h"
#include "Core/Popup/Control/PopupPaneFlows.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Text/TextActionURLBuilder.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyPoster.h"
#include "Platform/Fake/FakeNotifier.h"
#include "Platform/Fake/FakeProcessRunner.h"
#include "Platform/Fake/FakeUrlOpener.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::FakeHost;

// Records what the flows are asked to start.
class RecordingFlows final : public PopupFlows {
public:
    std::vector<std::string> started;
    std::shared_ptr<PopupTask> lastTask;
    // Registers a task as the running work and, for spelling and typography, opens a pane in its
    // default phase. Tests keep lastTask to see whether PopupActions cancels it when the pane
    // closes or changes.
    void start(TextAction action, const PopupContext&, PopupActions& actions) override {
        started.emplace_back(rawValue(action));
        lastTask = std::make_shared<PopupTask>();
        actions.setTask(action, lastTask);
        if (action == TextAction::spellcheck) actions.setDetail(PopupDetail{PanelSpelling{UUID::random(), {}}});
        if (action == TextAction::typography) actions.setDetail(PopupDetail{PanelTypography{UUID::random(), {}}});
    }
    void run(const CustomAction& command, const PopupContext&, PopupActions&) override {
        started.push_back("custom " + command.id.string());
    }
};

// Names the kind of payload along with its text, so a log entry shows whether a result went out
// plain or formatted.
std::string text(const ClipboardPayload& payload) {
    if (const auto* t = std::get_if<ClipboardPayload::Text>(&payload.value)) return "text " + utf8(t->text);
    if (const auto* f = std::get_if<FormattedText>(&payload.value)) return "formatted " + utf8(f->plain);
    return "other";
}

// Wires one PopupActions to fakes and starts with an editable selection of two words. The fakes
// are passed as raw pointers, and actions is declared last so that it is destroyed before them.
struct ActionsTest : ::testing::Test {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings settings{defaults};
    FakeKeyPoster keys;
    FakeUrlOpener opener;
    FakeNotifier notifier;
    // 4242 is the program's own process here, while select uses 77 by default, so a selection
    // counts as foreign unless a test says otherwise.
    FakeWorkspace workspace{4242};
    std::shared_ptr<RecordingFlows> flows = std::make_shared<RecordingFlows>();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::vector<std::string> log;
    FakeHost host;
    int captures = 0;
    std::unique_ptr<PopupActions> actions;

    void SetUp() override {
        PopupActions::Services services;
        services.keys = &keys;
        services.opener = &opener;
        services.notifier = &notifier;
        services.workspace = &workspace;
        // Main and capture work share one queue, so a single runUntilIdle carries a capture from
        // its start to its answer.
        services.mainQueue = queue;
        services.captureQueue = queue;
        // Counts its calls, which lets a test prove that a capture was reused or never made. The
        // HTML part gives the result its formatting.
        services.captureSelection = [this](std::uint16_t, bool) -> std::optional<RichClipboard> {
            ++captures;
            return RichClipboard{u"жирный", std::nullopt, std::nullopt, "<b>жирный</b>"};
        };
        services.flows = flows;
        actions = std::make_unique<PopupActions>(settings, services);
        actions->host = &host;
        // The host writes "hide" and pane changes into the same log as the callbacks below;
        // without that the order between them could not be checked.
        host.log = &log;
        actions->onCopy = [this](const ClipboardPayload& p) { log.push_back("copy " + text(p)); };
        actions->onReplace = [this](const ClipboardPayload& p) { log.push_back("replace " + text(p)); };
        actions->onPaste = [this](const std::u16string& s) { log.push_back("paste over " + utf8(s)); };
        select(u"привет мир", true);
    }

    // Stands for a new showing: it replaces the context and drops the open pane, so a following
    // press on a pane's button opens the pane instead of closing it.
    void select(std::u16string selection, bool editable, std::optional<std::string> bundleID = "org.gnome.TextEditor",
                std::int32_t pid = 77) {
        host.current = PopupContext{std::move(selection), editable, pid, {}, std::move(bundleID)};
        host.detail.reset();
    }
    void perform(TextAction action) { actions->perform(PopupActionID::builtIn(action)); }
};

TEST_F(ActionsTest, LeavingActionsHideThePanelBeforeTheirEffect) {
    settings.searchURLTemplate.set(u"https://example.org/?q={query}");
    for (const auto action : {TextAction::copy, TextAction::paste, TextAction::search, TextAction::cut}) {
        // The previous action has hidden the panel and with it the selection, so each round needs
        // a new one.
        select(u"привет мир", true);
        perform(action);
    }
    // Copy and paste log two entries each. Search and cut log just their "hide", as their effects
    // go to the opener and the key poster checked below.
    EXPECT_EQ(log, (std::vector<std::string>{"hide", "copy text привет мир", "hide", "paste over привет мир", "hide",
                                             "hide"}));
    EXPECT_EQ(opener.opened, std::vector<std::string>{
                                 "https://example.org/?q=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82%20%D0%BC%D0%B8%D1%80"});
    ASSERT_EQ(keys.posted().size(), 1u);
    EXPECT_EQ(keys.posted()[0], KeyboardSimulator::commandKeyPress(ShortcutKeyCodes{}.cut));
}

TEST_F(ActionsTest, AnAddressThatCannotBeOpenedIsReported) {
    int failures = 0;
    PopupActions::Services services;
    // No host is set: open works on the address alone. With openFailed given, the test counts
    // failures through it.
    services.opener = &opener;
    services.openFailed = [&] { ++failures; };
    PopupActions a(settings, services);
    auto logs = std::make_shared<CapturingLogSink>();
    setLogSink(logs);
    settings.searchURLTemplate.set(u"https://example.org/?q={query}");
    // A selection of 50000 letters is shortened until the whole address stays under 2100 bytes,
    // and is then opened as usual rather than counted as a failure.
    a.open(TextActionURLBuilder::searchURL(std::u16string(50000, u'a'), settings.searchURLTemplate.get()));
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_LT(opener.opened[0].size(), 2100u);

    opener.succeeds = false;  // no browser
    a.open(std::string("https://example.org/"));
    a.open(std::nullopt);  // the template made no address
    setLogSink(nullptr);
    // One failure from the opener refusing the address and one from the absent address; the long
    // address before them added none.
    EXPECT_EQ(failures, 2);
    EXPECT_TRUE(logs->contains("The desktop opened nothing for an address of 20 bytes"));
    EXPECT_TRUE(logs->contains("The text makes no address to open"));
}

// The panel hides before it opens the address: with no browser to take it, only a notification says why
// nothing came up.
TEST_F(ActionsTest, AnAddressNothingOpensIsSaidInANotification) {
    settings.searchURLTemplate.set(u"https://example.org/?q={query}");
    perform(TextAction::search);
    EXPECT_TRUE(notifier.shown.empty()) << "the browser took it";

    opener.succeeds = false;
    select(u"привет мир", true);
    perform(TextAction::search);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].second, u"Ссылку нечем открыть: не найден браузер");
    // The refused address is recorded too, so the count is two although one opened.
    EXPECT_EQ(opener.opened.size(), 2u);
}

TEST_F(ActionsTest, CutTypesCtrlXOnlyIntoEditableSelectionsOutsideTerminals) {
    struct Case {
        bool editable;
        std::optional<std::string> bundleID;
        bool posts;
    };
    // Editable and not a terminal is what lets the key through. An application without a known
    // identifier is treated as no terminal, so the last case posts.
    for (const auto& c : {Case{true, "org.gnome.TextEditor", true}, Case{false, "org.gnome.TextEditor", false},
                          Case{true, "org.gnome.Terminal", false}, Case{true, std::nullopt, true}}) {
        FakeKeyPoster poster;
        PopupActions::Services services;
        services.keys = &poster;
        PopupActions a(settings, services);
        a.host = &host;
        select(u"x", c.editable, c.bundleID);
        a.perform(PopupActionID::builtIn(TextAction::cut));
        EXPECT_EQ(poster.posted().size(), c.posts ? 1u : 0u) << c.bundleID.value_or("none") << c.editable;
        EXPECT_FALSE(host.current) << "the panel hides either way";
    }
}

TEST_F(ActionsTest, ASecondClickOnTheOpenPanesButtonClosesItWithoutRunningAgain) {
    perform(TextAction::more);
    ASSERT_TRUE(host.detail);
    perform(TextAction::more);
    EXPECT_FALSE(host.detail);
    perform(TextAction::spellcheck);
    const auto spelling = flows->lastTask;
    perform(TextAction::spellcheck);
    // Two presses, one start: the second press found its own pane open and closed it before
    // reaching the flows.
    EXPECT_EQ(flows->started, std::vector<std::string>{"spellcheck"});
    EXPECT_TRUE(spelling->isCancelled) << "closing the pane stops its work";

    // The pane is closed by now, so this press starts a new task instead of toggling.
    perform(TextAction::spellcheck);
    const auto second = flows->lastTask;
    perform(TextAction::transform);
    EXPECT_TRUE(second->isCancelled) << "another pane replaces it and stops its work";
    ASSERT_TRUE(host.detail);
    EXPECT_EQ(host.detail->action(), PopupActionID::builtIn(TextAction::transform));
    // Replacing a pane goes straight from "pane spellcheck" to "pane transform", with no "no pane"
    // between them, and none of these presses hides the panel.
    EXPECT_EQ(log, (std::vector<std::string>{"pane more", "no pane", "pane spellcheck", "no pane", "pane spellcheck",
                                             "pane transform"}));
}

TEST_F(ActionsTest, RePhasingTheSamePaneLetsItsWorkRun) {
    perform(TextAction::typography);
    const auto task = flows->lastTask;
    // The pane has a new id but belongs to the same action, and that is enough for the task to go
    // on. A flow can therefore move its pane from phase to phase without cancelling itself.
    actions->setDetail(PopupDetail{PanelTypography{UUID::random(), PanelTypography::Done{}}});
    EXPECT_FALSE(task->isCancelled);
    actions->reset();
    EXPECT_TRUE(task->isCancelled);
}

TEST_F(ActionsTest, TransformsPaneListsTheApplicableTransformsEvenWhenNone) {
    perform(TextAction::transform);
    ASSERT_TRUE(host.detail);
    const auto& options = std::get<std::vector<TransformOption>>(host.detail->pane);
    EXPECT_FALSE(options.empty());
    // A transform that would leave the text as it is does not count as applicable.
    for (const auto& o : options) EXPECT_NE(o.result, u"привет мир");
    // Selecting again also drops the open pane, so the next press opens it anew. With empty text
    // the list is empty, yet the pane still appears.
    select(u"", true);
    perform(TextAction::transform);
    EXPECT_TRUE(std::get<std::vector<TransformOption>>(host.detail->pane).empty());
}

TEST_F(ActionsTest, CommandsRunThroughTheFlowsOrHideWhenDeleted) {
    CustomAction command;
    command.id = UUID::random();
    command.title = u"wc";
    command.kind = CustomAction::Kind::shellScript;
    command.templateText = u"wc -c";
    settings.customActions.set({command});
    actions->perform(PopupActionID::custom(command.id));
    EXPECT_EQ(flows->started, std::vector<std::string>{"custom " + command.id.string()});
    // An id that is not in the settings, as when a command was deleted while its button was
    // visible: the panel hides and nothing reaches the flows.
    actions->perform(PopupActionID::custom(UUID::random()));
    EXPECT_EQ(log, std::vector<std::string>{"hide"});
    EXPECT_EQ(flows->started.size(), 1u);
}

TEST_F(ActionsTest, ACommandGetsTheSelectionAndAMinuteAndItsOutputFillsThePane) {
    auto processes = std::make_shared<FakeProcessRunner>();
    // Uses the real pane flows over a fake process runner, so the whole path is covered from the
    // button to the text in the pane.
    PopupActions::Services services;
    services.mainQueue = queue;
    services.flows = std::make_shared<PopupPaneFlows>(PopupPaneFlows::Services{
        .mainQueue = queue,
        .workQueue = queue,
        .commands = std::make_shared<const CustomActionRunner>(processes, "/bin/zsh"),
    });
    PopupActions a(settings, services);
    a.host = &host;
    CustomAction command;
    command.id = UUID::random();
    command.kind = CustomAction::Kind::shellScript;
    command.templateText = u"wc -m";
    command.output = CustomAction::Output::panel;
    settings.customActions.set({command});
    a.perform(PopupActionID::custom(command.id));
    // The process is requested before perform returns; no queue has been run yet.
    ASSERT_EQ(processes->requests.size(), 1u);
    EXPECT_EQ(processes->requests[0].timeout, std::chrono::seconds(60));
    // The selection goes in as the command's input, and the template is passed as the last
    // argument, unchanged.
    EXPECT_EQ(processes->requests[0].input, "привет мир");
    EXPECT_EQ(processes->requests[0].arguments.back(), "wc -m");

    processes->answer = {.end = ProcessRunner::Outcome::End::exited, .output = "10\n"};
    processes->finishAll();
    // The result travels back through the queue, so the pane is not checked until the queue is
    // empty.
    queue->runUntilIdle();
    ASSERT_TRUE(host.detail);
    const auto* pane = std::get_if<PanelCommand>(&host.detail->pane);
    ASSERT_TRUE(pane);
    const auto* done = std::get_if<PanelCommand::Done>(&pane->phase);
    ASSERT_TRUE(done);
    // The trailing newline of "10\n" is removed before display.
    EXPECT_EQ(done->output.text, u"10");
}

TEST_F(ActionsTest, ResultsReplaceEditableSelectionsAndAreCopiedOtherwise) {
    actions->useResult(ClipboardPayload{ClipboardPayload::Text{u"А"}});
    select(u"x", false);
    actions->useResult(ClipboardPayload{ClipboardPayload::Text{u"Б"}});
    select(u"x", false);
    // Without a copy callback the result has nowhere to go, but the panel still hides: the fifth
    // log entry is a lone "hide".
    actions->onCopy = nullptr;
    actions->useResult(ClipboardPayload{ClipboardPayload::Text{u"В"}});
    EXPECT_EQ(log, (std::vector<std::string>{"hide", "replace text А", "hide", "copy text Б", "hide"}));
    actions->useResult(ClipboardPayload{ClipboardPayload::Text{u"Г"}});
    EXPECT_EQ(log.size(), 5u) << "nothing without a selection";
}

TEST_F(ActionsTest, FormattingIsCapturedOncePerShowingAndNeverFromTheProgramItself) {
    select(u"жирный", true);
    std::vector<bool> answers;
    actions->selectionFormatting([&](const auto& f) { answers.push_back(f.has_value()); });
    // Asked before the queue has run, this request joins the capture already waiting. The third,
    // after the run, is answered at once from the kept result, so all three cost one capture.
    actions->selectionFormatting([&](const auto& f) { answers.push_back(f.has_value()); });
    queue->runUntilIdle();
    actions->selectionFormatting([&](const auto& f) { answers.push_back(f.has_value()); });
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(captures, 1);

    // A result sharing the captured style table goes formatted; any other as plain text.
    RichText derived = RichText::plainText(u"жирный");
    // The formatting is already kept, so the callback runs inside this call and derived has its
    // styles before the next line uses it.
    actions->selectionFormatting(
        [&](const std::optional<SelectionFormatting>& f) { derived.styles = f->text().styles; });
    actions->useResult(derived);
    actions->useResult(RichText::plainText(u"простой"));
    // Entry 0 is the "hide" that comes before the replacement.
    EXPECT_EQ(log[1], "replace formatted жирный");

    actions->reset();
    // The selection now belongs to process 4242, the program itself: the answer is empty and the
    // capture count stays at 1.
    select(u"свой", true, "ru.tekstush.app", workspace.ownProcessIdentifier());
    actions->selectionFormatting([&](const auto& f) { answers.push_back(f.has_value()); });
    queue->runUntilIdle();
    EXPECT_EQ(answers.back(), false);
    EXPECT_EQ(captures, 1);
}

TEST_F(ActionsTest, WordMenuShowsStatisticsAndTogglesExceptions) {
    perform(TextAction::more);
    auto menu = std::get<PanelMenu>(host.detail->pane);
    // Six letters, a space and three letters make 10 characters, 9 without the space. With two
    // words there is no single word to make exceptions for, so header and items stay empty.
    EXPECT_EQ(menu.stats, u"10 символов, без пробелов 9 · 2 слова");
    EXPECT_FALSE(menu.header);
    EXPECT_TRUE(menu.items.empty());

    settings.autocorrectIgnoredWords.set({u"Привет"});
    // Spaces and brackets around the word are stripped and its case is lowered, so " (Привет) " is
    // offered as "привет".
    select(u" (Привет) ", true);
    perform(TextAction::more);
    menu = std::get<PanelMenu>(host.detail->pane);
    EXPECT_EQ(menu.header, u"Для слова «привет»:");
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0], (PanelMenu::Item{WordException::layout, u"привет", false}));
    // The stored exception is spelled with a capital and still matches, so the item already counts
    // as ignored.
    EXPECT_EQ(menu.items[1], (PanelMenu::Item{WordException::autocorrect, u"привет", true}));

    actions->toggle(menu.items[0]);
    actions->toggle(menu.items[1]);
    // menu is a copy; the toggles replaced the pane in the host, so it has to be read again.
    menu = std::get<PanelMenu>(host.detail->pane);
    EXPECT_TRUE(menu.items[0].isIgnored);
    EXPECT_FALSE(menu.items[1].isIgnored);
    EXPECT_EQ(settings.layoutSwitchIgnoredWords.peek(), std::vector<std::u16string>{u"привет"});
    // Toggling the lower-case word removed the entry stored as "Привет", so removal ignores case
    // as well.
    EXPECT_TRUE(settings.autocorrectIgnoredWords.peek().empty());
    EXPECT_EQ(utf8(menu.items[0].help()), "Убрать «привет» из исключений: слово снова будет исправляться");
    EXPECT_EQ(utf8(menu.items[1].help()), "Добавить «привет» в исключения: это исправление больше не тронет слово");
}

TEST_F(ActionsTest, LateResultsApplyOnlyWhileTheirPaneIsShown) {
    const PanelSpelling pane{UUID::random(), PanelSpelling::Checking{}};
    actions->setDetail(PopupDetail{pane});
    // A pane is recognised by its kind and id together, whatever its phase: the same id in another
    // phase matches, while a new id or another kind with the same id does not.
    EXPECT_TRUE(actions->isShown(PopupDetail{PanelSpelling{pane.id, PanelSpelling::Failed{u"x"}}}));
    EXPECT_FALSE(actions->isShown(PopupDetail{PanelSpelling{UUID::random(), {}}}));
    EXPECT_FALSE(actions->isShown(PopupDetail{PanelTypography{pane.id, {}}}));
    // After a hide and a new selection, a result meant for the old pane finds no match, so it
    // cannot appear over other text.
    host.hide();
    select(u"другое", true);
    EXPECT_FALSE(actions->isShown(PopupDetail{pane}));
}

TEST_F(ActionsTest, NothingHappensWithoutASelection) {
    host.current.reset();
    for (const auto action : {TextAction::copy, TextAction::more, TextAction::translate}) perform(action);
    // A missing host is treated like a missing selection: perform returns without logging or
    // starting anything.
    actions->host = nullptr;
    perform(TextAction::copy);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(flows->started.empty());
}

TEST_F(ActionsTest, OnlyWebAndMailLinksFromTheTextReachTheDesktop) {
    for (const char* url : {"dict://кот", "file:///etc/passwd", "javascript:alert(1)", "tekstush-correction://1",
                            "https://example.org/a", "mailto:someone@example.org"})
        actions->openLink(url);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.org/a", "mailto:someone@example.org"}));
    // Two hides for six links: a link with a refused scheme leaves the panel as it was.
    EXPECT_EQ(log, (std::vector<std::string>{"hide", "hide"}));
}

}  // namespace
}  // namespace tekstush
