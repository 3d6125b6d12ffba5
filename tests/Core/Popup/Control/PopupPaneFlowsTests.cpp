/*
 * Clicks the popup's buttons and checks what the pane shows, what gets copied, replaced or opened,
 * and when a late result has to be dropped. A click goes through PopupActions, which puts a pane
 * in the FakeHost; slow work waits on the work queue and its result comes back over the main
 * queue. Neither queue moves until a test runs it, so a test can look at the waiting pane,
 * interfere, then call settle and look again. Hiding and its effects land in one shared log in
 * order, which tests clear just before the step they check.
 */
#include "Core/Popup/Control/PopupPaneFlows.h"

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/Panel/Translation.h"
#include "Core/Panel/Values/CustomAction.h"
#include "Core/Panel/WordDefinition.h"
#include "Core/Popup/Control/PopupActions.h"
#include "Core/Popup/Control/PopupFakes.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Text/TextActionURLBuilder.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeHttpClient.h"
#include "Platform/Fake/FakeProcessRunner.h"
#include "Platform/Fake/FakeUrlOpener.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tekstush {
namespace {

using testing::FakeHost;

// Translates a pair it was told it has, by upper-casing; counts the sessions it gives.
class FakeTranslationService final : public TranslationService {
public:
    // While this is empty no pair compares equal to it, so translation counts as unsupported until
    // a test sets a pair.
    std::optional<TranslationPair> installed;
    int sessions = 0;
    bool isSupported(const TranslationPair& pair) override { return pair == installed; }
    std::unique_ptr<TranslationSession> session(const TranslationPair&) override {
        ++sessions;
        struct Upper final : TranslationSession {
            Result<std::u16string> translate(std::u16string_view text) override { return utf16(upper(utf8(text))); }
            // Works byte by byte. The cast to unsigned char is needed because std::toupper is
            // undefined for negative values, which the bytes of non-Latin UTF-8 become where char
            // is signed.
            static std::string upper(std::string s) {
                for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                return s;
            }
        };
        return std::make_unique<Upper>();
    }
};

// Turns a payload into the words the log holds. Formatted text gets a prefix, so an expected "copy
// 42" also proves that the payload was plain text.
std::string describe(const ClipboardPayload& payload) {
    if (const auto* t = std::get_if<ClipboardPayload::Text>(&payload.value)) return utf8(t->text);
    if (const auto* f = std::get_if<FormattedText>(&payload.value)) return "formatted " + utf8(f->plain);
    return "other";
}

// The flows over a main queue and a work queue that the tests run by hand, so a pane can be closed or
// replaced between the click and the work, and between the work and its result.
struct FlowsTest : ::testing::Test {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings settings{defaults};
    // Has to stay above the main queue, which is given its address: members are built in the order
    // they are declared.
    FakeClock clock{Date::fromUnix(1e9)};
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(&clock);
    std::shared_ptr<ManualQueue> work = std::make_shared<ManualQueue>();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<FakeProcessRunner> processes = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<FakeTranslationService> translation = std::make_shared<FakeTranslationService>();
    FakeUrlOpener opener;
    std::vector<std::string> log;
    int beeps = 0;
    FakeHost host;
    YoRestoration::Scorer scorer;
    // Declared last so that it is destroyed first, while the host, the opener and the log that it
    // and its callbacks point to still exist.
    std::unique_ptr<PopupActions> actions;

    void SetUp() override {
        PopupActions::Services services;
        services.opener = &opener;
        services.mainQueue = main;
        // The flows share the main queue with the actions, while the work queue goes to the flows
        // alone. The scorer is looked up through `this` at each call, so a test may set it after
        // SetUp; while it is empty the flows get empty scores.
        services.flows = std::make_shared<PopupPaneFlows>(PopupPaneFlows::Services{
            .mainQueue = main,
            .workQueue = work,
            .http = http,
            .dictionaries = std::make_shared<const WordDefinition>(
                std::vector<std::filesystem::path>{std::filesystem::path(TEKSTUSH_FIXTURES_DIR) / "Panel" / "tiny"}),
            .commands = std::make_shared<const CustomActionRunner>(processes, "/bin/zsh"),
            .translation = translation,
            .yoScorer =
                [this](const auto& homographs) { return scorer ? scorer(homographs) : YoRestoration::Scores{}; },
            .clock = &clock,
            .beep = [this] { ++beeps; },
        });
        actions = std::make_unique<PopupActions>(settings, services);
        actions->host = &host;
        // FakeHost writes through this pointer without checking it, so it must be set before the
        // first click.
        host.log = &log;
        actions->onCopy = [this](const ClipboardPayload& p) { log.push_back("copy " + describe(p)); };
        actions->onReplace = [this](const ClipboardPayload& p) { log.push_back("replace " + describe(p)); };
        select(u"превет мир", true);
    }

    // Starts a new selection by writing to the host directly. Nothing is logged and the actions
    // are not told, so a job queued for an earlier pane stays in its queue.
    void select(std::u16string text, bool editable) {
        host.current = PopupContext{std::move(text), editable, 77, {}, std::string("org.gnome.TextEditor")};
        host.detail.reset();
    }
    void click(TextAction action) { actions->perform(PopupActionID::builtIn(action)); }
    // A job on one queue may post to the other, so both are drained again until a whole pass runs
    // nothing. The + calls both in each pass, where || would skip the second once the first had
    // run something.
    void settle() {
        while (work->runUntilIdle() + main->runUntilIdle() > 0) {
        }
    }
    template <class Pane>
    const Pane& pane() {
        // Returned after a failure so that the test can go on without reading the wrong
        // alternative; ASSERT macros cannot be used in a function that returns a value. Otherwise
        // the result refers into host.detail, so it must not be used once the pane is closed or
        // replaced.
        static const Pane none{};
        if (!host.detail || !std::holds_alternative<Pane>(host.detail->pane)) {
            ADD_FAILURE() << "the pane is not shown";
            return none;
        }
        return std::get<Pane>(host.detail->pane);
    }
    // Adds the command to the stored settings, since the actions are handed only its id. Each call
    // appends another command with a fresh id and leaves the earlier ones in place.
    CustomAction command(CustomAction::Kind kind, std::u16string line, CustomAction::Output output) {
        CustomAction c;
        c.id = UUID::random();
        c.kind = kind;
        c.templateText = std::move(line);
        c.output = output;
        c.title = u"Счёт";
        auto all = settings.customActions.get();
        all.push_back(c);
        settings.customActions.set(all);
        return c;
    }
};

// MARK: spelling

TEST_F(FlowsTest, SpellingSendsTheSelectionOnlyOnceItsPaneIsShownAndNeverAfterItCloses) {
    // The canned answer marks six letters from position 0, which is "превет", and offers one
    // suggestion.
    http->respond(200, R"([{"code":1,"pos":0,"len":6,"word":"превет","s":["привет"]}])");
    click(TextAction::spellcheck);
    EXPECT_TRUE(std::holds_alternative<PanelSpelling::Checking>(pane<PanelSpelling>().phase));
    EXPECT_TRUE(http->requests().empty()) << "nothing leaves before the work runs";
    settle();
    ASSERT_EQ(http->requests().size(), 1u);
    EXPECT_NE(http->requests()[0].body.find("text="), std::string::npos);
    const auto* done = std::get_if<PanelSpelling::Done>(&pane<PanelSpelling>().phase);
    ASSERT_TRUE(done);
    ASSERT_EQ(done->correction.issues.size(), 1u);
    EXPECT_EQ(done->correction.issues[0].word, u"превет");

    // The pane closed by a second click before the request went: it never goes.
    click(TextAction::spellcheck);  // closes the finished pane
    // Opens a new pane whose request only waits on the work queue; the next click closes that pane
    // before the queue runs, so the count stays at 1.
    click(TextAction::spellcheck);
    click(TextAction::spellcheck);
    EXPECT_FALSE(host.detail);
    settle();
    EXPECT_EQ(http->requests().size(), 1u);

    // The panel hidden before the request went: the same.
    click(TextAction::spellcheck);
    // Hiding the fake only empties its context and pane, so the actions are told separately
    // through reset.
    host.hide();
    actions->reset();
    settle();
    EXPECT_EQ(http->requests().size(), 1u);
}

TEST_F(FlowsTest, ALateSpellingAnswerIsDroppedAndAFailureIsShownWithItsMessage) {
    http->respond(200, "[]");
    click(TextAction::spellcheck);
    // Runs the work queue alone, so the result is posted to main but not yet delivered. The click
    // on define then takes the pane over, and settle delivers the answer to a pane that is gone.
    work->runUntilIdle();  // the request went, its answer is on its way
    click(TextAction::define);
    settle();
    EXPECT_TRUE(std::holds_alternative<PanelDefinition>(host.detail->pane));

    http->fail("Время ожидания ответа истекло");
    click(TextAction::spellcheck);
    settle();
    const auto* failed = std::get_if<PanelSpelling::Failed>(&pane<PanelSpelling>().phase);
    ASSERT_TRUE(failed);
    // The shown message is a fixed opening followed by the error text of the HTTP client.
    EXPECT_EQ(failed->message, u"Не удалось проверить: Время ожидания ответа истекло");
}

// The work queue is asked to stop at quit: a spelling request under way gives up rather than holding the quit.
TEST_F(FlowsTest, ASpellingRequestGivesUpWhenItsQueueStops) {
    http->respond(200, "[]");
    click(TextAction::spellcheck);
    // The stop is requested while the job is still queued. Settle runs the job all the same, and
    // it ends with the interruption message although the client has a good answer ready; the main
    // queue still delivers that failure to the pane.
    work->requestStop();
    settle();
    const auto* failed = std::get_if<PanelSpelling::Failed>(&pane<PanelSpelling>().phase);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, u"Не удалось проверить: Передача прервана");
}

TEST_F(FlowsTest, CorrectionsCycleOnlyWhenDoneAndTheirResultReplacesOrIsCopied) {
    http->respond(200, R"([{"code":1,"pos":0,"len":6,"word":"превет","s":["привет"]}])");
    click(TextAction::spellcheck);
    // The id is taken while the check is still running and stays valid when the phase becomes
    // Done, so it can be used for the calls below.
    const UUID id = pane<PanelSpelling>().id;
    actions->cycleCorrection(id, 0);  // still checking
    EXPECT_TRUE(std::holds_alternative<PanelSpelling::Checking>(pane<PanelSpelling>().phase));
    settle();
    actions->cycleCorrection(UUID::random(), 0);  // another pane's id
    // The pane starts on the suggestion. With a single suggestion the cycle has two stops, so this
    // call goes to "превет" and the next one returns to "привет"; the two ignored calls above must
    // not have moved it.
    actions->cycleCorrection(id, 0);              // back to the written word
    const auto& correction = std::get<PanelSpelling::Done>(pane<PanelSpelling>().phase).correction;
    EXPECT_EQ(correction.corrected().string, u"превет мир");
    actions->cycleCorrection(id, 0);
    log.clear();
    // The host forgets its context and pane when it hides, so the corrected text and whether the
    // selection is editable must be read before that. The log shows the hide coming first and the
    // replacement after it.
    actions->applyCorrection(id);
    EXPECT_EQ(log, (std::vector<std::string>{"hide", "replace привет мир"}));

    // The same correction over a selection that cannot be edited is copied instead of replacing
    // it.
    select(u"превет мир", false);
    click(TextAction::spellcheck);
    settle();
    log.clear();
    actions->applyCorrection(pane<PanelSpelling>().id);
    EXPECT_EQ(log, (std::vector<std::string>{"hide", "copy привет мир"}));
}

// MARK: typography

TEST_F(FlowsTest, TypographyMarksItsChangesAndApplyReplacesTheSelection) {
    // One sentence covers several rules: straight quotes become «», the hyphen between words
    // becomes a dash with a no-break space before it, "Он" and "и" are tied to the next word, and
    // "ушел" gets its ё.
    select(u"Он сказал \"привет\" - и ушел.", true);
    click(TextAction::typography);
    EXPECT_TRUE(std::holds_alternative<PanelTypography::Working>(pane<PanelTypography>().phase));
    settle();
    const auto& done = std::get<PanelTypography::Done>(pane<PanelTypography>().phase);
    EXPECT_GE(done.correction.issues.size(), 2u);
    const std::u16string corrected = u"Он\u00A0сказал «привет»\u00A0— и\u00A0ушёл.";
    EXPECT_EQ(done.correction.corrected().string, corrected);
    log.clear();
    actions->applyCorrection(pane<PanelTypography>().id);
    EXPECT_EQ(log, (std::vector<std::string>{"hide", "replace " + utf8(corrected)}));

    // Without ё restoration the word stays as written; a closed pane never gets its result.
    settings.typographyRestoresYo.set(false);
    select(u"Он ушел - и все.", true);
    click(TextAction::typography);
    settle();
    EXPECT_EQ(std::get<PanelTypography::Done>(pane<PanelTypography>().phase).correction.corrected().string,
              u"Он\u00A0ушел\u00A0— и\u00A0все.");
    // The first click closes the finished pane, the second opens a new one and the third closes it
    // with its job still queued. Settle then runs that job, which must not bring a pane back.
    click(TextAction::typography);
    click(TextAction::typography);
    click(TextAction::typography);
    EXPECT_FALSE(host.detail);
    settle();
    EXPECT_FALSE(host.detail);
}

TEST_F(FlowsTest, YoIsRestoredInAmbiguousWordsOnlyWithTheModelsScores) {
    // "Елка" can only be meant with ё, while "все" and "всё" are both words, so only the latter
    // needs the scorer.
    const std::u16string text = u"Елка и все.";
    // No model, or the model switched off: the certain word only.
    EXPECT_EQ(PopupPaneFlows::restoreYo(text, true, {}), u"Ёлка и все.");
    int asked = 0;
    const YoRestoration::Scorer yo = [&](const auto& homographs) {
        ++asked;
        // Each homograph gets two scores, first for the spelling with е and then for ё, and the
        // higher one wins: -1 beats -5, so "все" becomes "всё". The counter shows that the scorer
        // is not even called while the switch is off.
        return YoRestoration::Scores(homographs.size(), std::vector<double>{-5, -1});
    };
    EXPECT_EQ(PopupPaneFlows::restoreYo(text, false, yo), u"Ёлка и все.");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(PopupPaneFlows::restoreYo(text, true, yo), u"Ёлка и всё.");
    // Scores against ё, or none for the word: it stays.
    const YoRestoration::Scorer against = [](const auto& h) {
        return YoRestoration::Scores(h.size(), std::vector<double>{-1, -5});
    };
    EXPECT_EQ(PopupPaneFlows::restoreYo(text, true, against), u"Ёлка и все.");
    // Gives an entry for each word but no scores inside it, which must count as undecided and not
    // as a vote for ё.
    const YoRestoration::Scorer silent = [](const auto& h) { return YoRestoration::Scores(h.size()); };
    EXPECT_EQ(PopupPaneFlows::restoreYo(text, true, silent), u"Ёлка и все.");
}

// MARK: translation

TEST_F(FlowsTest, AnUnsupportedPairSaysSoAndTheBrowserGetsTheWholeText) {
    select(u"Hello world", true);
    click(TextAction::translate);
    settle();
    const auto& shown = pane<PanelTranslation>();
    EXPECT_EQ(shown.pair, (TranslationPair{"en", "ru"}));
    EXPECT_EQ(shown.phase, PanelTranslation::Phase{PanelTranslation::Failed{u"Система не умеет переводить: " +
                                                                            TranslationPair::name("en") + u" → " +
                                                                            TranslationPair::name("ru") + u"."}});
    // Support is asked about first, so an unsupported pair never gets as far as opening a session.
    EXPECT_EQ(translation->sessions, 0);

    // One character over the limit. The refusal is already in the pane after the click, without
    // running a queue, and the browser link below still carries the uncut text.
    const std::u16string longText(PopupPaneFlows::longestTranslation + 1, u'a');
    select(longText, true);
    click(TextAction::translate);
    EXPECT_EQ(pane<PanelTranslation>().phase, PanelTranslation::Phase{PanelTranslation::Failed{
                                                  u"Текст слишком длинный для панели — откройте перевод в браузере."}});
    log.clear();
    actions->openTranslationInBrowser();
    EXPECT_EQ(log, std::vector<std::string>{"hide"});
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], TextActionURLBuilder::translateURL(longText, u"ru"));

    // Digits and punctuation hold no letters to tell a language by, so the pane fails at once.
    select(u"12 345 — 678", true);
    click(TextAction::translate);
    EXPECT_EQ(pane<PanelTranslation>().phase,
              PanelTranslation::Phase{PanelTranslation::Failed{u"Не удалось определить язык текста."}});
}

TEST_F(FlowsTest, AnInstalledPairIsTranslatedUnlessTheWatchdogOrAnotherPaneCameFirst) {
    translation->installed = TranslationPair{"en", "ru"};
    // Exactly the longest length allowed, so the limit itself is still accepted.
    const std::u16string exact(PopupPaneFlows::longestTranslation, u'a');
    select(exact, true);
    click(TextAction::translate);
    EXPECT_TRUE(std::holds_alternative<PanelTranslation::Translating>(pane<PanelTranslation>().phase));
    settle();
    ASSERT_TRUE(std::holds_alternative<PanelTranslation::Done>(pane<PanelTranslation>().phase));
    EXPECT_EQ(std::get<PanelTranslation::Done>(pane<PanelTranslation>().phase).text.string,
              std::u16string(exact.size(), u'A'));
    main->advance(30);  // the watchdog of a finished translation changes nothing
    ASSERT_TRUE(std::holds_alternative<PanelTranslation::Done>(pane<PanelTranslation>().phase));
    log.clear();
    actions->applyTranslation(pane<PanelTranslation>().id);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "hide");

    // No answer in 20 seconds: the message stays, also when the answer comes later.
    select(u"Hello", true);
    click(TextAction::translate);
    // Only the main queue's time moves, so the translation is still waiting on the work queue.
    // 19.9 seconds is just short of the limit, and another 0.2 makes 20.1 and sets off the
    // watchdog.
    main->advance(19.9);
    EXPECT_TRUE(std::holds_alternative<PanelTranslation::Translating>(pane<PanelTranslation>().phase));
    main->advance(0.2);
    const PanelTranslation::Phase timedOut =
        PanelTranslation::Failed{u"Перевод не ответил — попробуйте открыть его в браузере."};
    EXPECT_EQ(pane<PanelTranslation>().phase, timedOut);
    // Now the delayed translation runs and succeeds, but the pane has already failed and must keep
    // its message.
    settle();
    EXPECT_EQ(pane<PanelTranslation>().phase, timedOut);

    // The definition pane opened meanwhile: the translation is dropped and so is its watchdog.
    click(TextAction::translate);
    click(TextAction::translate);
    click(TextAction::define);
    // Counted before the queued job runs: the job has to give up before it asks for a session, not
    // just have its result thrown away.
    const auto sessions = translation->sessions;
    settle();
    main->advance(30);
    EXPECT_EQ(translation->sessions, sessions);
    EXPECT_TRUE(std::holds_alternative<PanelDefinition>(host.detail->pane));
}

// MARK: definitions

TEST_F(FlowsTest, DefinitionsLookUpTheTrimmedTermAndASecondClickCloses) {
    // The spaces and the newline around the word must be gone from the term, or the look-up in the
    // small test dictionary would be for another string.
    select(u"  abacus\n", false);
    click(TextAction::define);
    EXPECT_EQ(pane<PanelDefinition>().term, u"abacus");
    EXPECT_TRUE(std::holds_alternative<PanelDefinition::LookingUp>(pane<PanelDefinition>().phase));
    settle();
    const auto* found = std::get_if<PanelDefinition::Found>(&pane<PanelDefinition>().phase);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->entry.headword, u"abacus");

    select(u"dog", false);
    click(TextAction::define);
    settle();
    EXPECT_TRUE(std::holds_alternative<PanelDefinition::NotFound>(pane<PanelDefinition>().phase));
    click(TextAction::define);
    EXPECT_FALSE(host.detail);

    // A click on another button before the look-up ends: its result is dropped.
    click(TextAction::define);
    click(TextAction::transform);
    settle();
    EXPECT_TRUE(std::holds_alternative<std::vector<TransformOption>>(host.detail->pane));
}

// MARK: user commands

TEST_F(FlowsTest, CommandsFollowTheirOutputSetting) {
    // The answer is what the process runner reports; the log and the beeps are what the user
    // should get from it.
    struct Case {
        const char* name;
        CustomAction::Output output;
        ProcessRunner::Outcome answer;
        std::vector<std::string> log;
        int beeps;
    };
    using End = ProcessRunner::Outcome::End;
    // The line break after 42 is cut before copying. A command meant to copy beeps when it prints
    // nothing or exits with code 3, as there is nothing to put on the clipboard, while one whose
    // output is dropped stays silent.
    for (const auto& c : {
             Case{"copied", CustomAction::Output::copy, {.end = End::exited, .output = "42\n"}, {"hide", "copy 42"}, 0},
             Case{"copied, nothing printed", CustomAction::Output::copy, {.end = End::exited}, {"hide"}, 1},
             Case{"dropped", CustomAction::Output::none, {.end = End::exited, .output = "42"}, {"hide"}, 0},
             Case{"dropped, nothing printed", CustomAction::Output::none, {.end = End::exited}, {"hide"}, 0},
             Case{"failed", CustomAction::Output::copy, {.end = End::exited, .code = 3}, {"hide"}, 1},
         }) {
        SCOPED_TRACE(c.name);
        select(u"привет мир", true);
        log.clear();
        beeps = 0;
        processes->requests.clear();
        const auto cmd = command(CustomAction::Kind::shellScript, u"wc -m", c.output);
        actions->perform(PopupActionID::custom(cmd.id));
        // The process is started by the click itself, before a queue runs. The selection reaches
        // it as UTF-8 input, with a limit of 60 seconds.
        ASSERT_EQ(processes->requests.size(), 1u);
        EXPECT_EQ(processes->requests[0].timeout, std::chrono::seconds(60));
        EXPECT_EQ(processes->requests[0].input, "привет мир");
        // Must be set before finishAll, which hands this answer to the waiting run.
        processes->answer = c.answer;
        processes->finishAll();
        settle();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(beeps, c.beeps);
    }

    // An address command whose template makes no address: the panel hides and beeps.
    select(u"привет", true);
    log.clear();
    beeps = 0;
    actions->perform(PopupActionID::custom(command(CustomAction::Kind::openURL, u"  ", CustomAction::Output::none).id));
    EXPECT_EQ(log, std::vector<std::string>{"hide"});
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(FlowsTest, APaneRunShowsItsOutputWholeOnlyInItsOwnPane) {
    using End = ProcessRunner::Outcome::End;
    const auto cmd = command(CustomAction::Kind::shellScript, u"cat", CustomAction::Output::panel);
    actions->perform(PopupActionID::custom(cmd.id));
    // Copied, unlike the other uses of pane(), because the pane it comes from is closed a few
    // lines below.
    const auto first = pane<PanelCommand>();
    EXPECT_EQ(first.action, cmd.id);
    EXPECT_EQ(first.title, u"Счёт");
    EXPECT_EQ(first.startedAt, clock.now());
    EXPECT_TRUE(std::holds_alternative<PanelCommand::Running>(first.phase));

    // Closed and opened again: a second run; the first one's output never reaches the new pane.
    actions->perform(PopupActionID::custom(cmd.id));
    EXPECT_FALSE(host.detail);
    actions->perform(PopupActionID::custom(cmd.id));
    // Closing the pane did not take the first run off the runner's list, so both are waiting,
    // oldest first.
    ASSERT_EQ(processes->waiting.size(), 2u);
    // Takes the callbacks out of the fake, so that they can be answered one by one and the later
    // finishAll does not call them again.
    auto waiting = std::exchange(processes->waiting, {});
    waiting[0]({.end = End::exited, .output = "первый"});
    settle();
    EXPECT_TRUE(std::holds_alternative<PanelCommand::Running>(pane<PanelCommand>().phase));
    // The pane shows at most 10,000 characters, so 2,000 of these are left out of the displayed
    // text; the copy below must still have them.
    const std::string longOutput(12'000, 'x');
    waiting[1]({.end = End::exited, .output = longOutput});
    settle();
    const auto& done = std::get<PanelCommand::Done>(pane<PanelCommand>().phase);
    EXPECT_TRUE(done.output.isTruncated);
    EXPECT_EQ(done.output.displayedText.size(), 10'000u);

    // A read-only selection: replace copies, and both use the whole output.
    host.current->isEditable = false;
    log.clear();
    actions->useCommandOutput(pane<PanelCommand>().id, PanelCommand::Use::replace);
    EXPECT_EQ(log, (std::vector<std::string>{"hide", "copy " + longOutput}));

    select(u"текст", true);
    actions->perform(PopupActionID::custom(cmd.id));
    processes->answer = {.end = End::exited, .output = "готово"};
    processes->finishAll();
    settle();
    log.clear();
    // An id that belongs to no open pane does nothing, and does not even hide the panel.
    actions->useCommandOutput(UUID::random(), PanelCommand::Use::replace);
    EXPECT_TRUE(log.empty());
    actions->useCommandOutput(pane<PanelCommand>().id, PanelCommand::Use::replace);
    EXPECT_EQ(log, (std::vector<std::string>{"hide", "replace готово"}));

    // Nothing printed: the buttons do nothing; a failure shows the runner's message.
    select(u"текст", true);
    actions->perform(PopupActionID::custom(cmd.id));
    processes->answer = {.end = End::exited};
    processes->finishAll();
    settle();
    log.clear();
    // With no output the panel stays open: the log is empty, without even a "hide".
    actions->useCommandOutput(pane<PanelCommand>().id, PanelCommand::Use::copy);
    EXPECT_TRUE(log.empty());
    click(TextAction::copy);
    select(u"текст", true);
    actions->perform(PopupActionID::custom(cmd.id));
    processes->answer = {.end = End::timedOut};
    processes->finishAll();
    settle();
    const auto* failed = std::get_if<PanelCommand::Failed>(&pane<PanelCommand>().phase);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->message.empty());
}

}  // namespace
}  // namespace tekstush
