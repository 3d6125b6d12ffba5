/*
 * Drives the typing suggestions controller key by key against fakes and checks what the bar shows,
 * where it stands and what is learned. key() writes the fake field and calls update(); the
 * system's and the model's answers are kept until the test releases them, so late and out-of-order
 * replies can be played exactly. Caret probes and their results wait on hand-run queues, and
 * nothing from them arrives until settle() or a direct run. The callbacks record shows, hides and
 * held key counts in the fixture. The last part tests the anchor and the text reading directly,
 * and then how words before the caret affect suggestions.
 */
#include "Core/Suggestions/Control/TypingSuggestionsController.h"

#include "Core/Foundation/Log.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/Control/VocabularyStore.h"
#include "Core/Suggestions/SuggestionFixtures.h"
#include "Core/Suggestions/SystemSuggestions.h"
#include "Platform/Fake/FakeCaretText.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Words = std::vector<std::u16string>;
constexpr auto ru = LayoutLanguage::russian;
constexpr auto en = LayoutLanguage::english;
// Process ids. The fake workspace and the fake caret text are both addressed by them, so an
// application needs the same number in each to be probed.
constexpr std::int32_t editor = 42, other = 43;

SuggestionContext context(std::u16string fragment, Words previous = {}, LayoutLanguage language = ru) {
    return {std::move(previous), std::move(fragment), language};
}

// Keeps every request; the test answers them, on the main queue, in any order.
class FakeSystemSuggestions final : public SystemSuggestions {
public:
    struct Request {
        std::u16string text;
        LayoutLanguage language;
        std::function<void(std::vector<std::u16string>)> completion;
    };
    void request(std::u16string text, LayoutLanguage language,
                 std::function<void(std::vector<std::u16string>)> completion) override {
        // Requests are only appended, never removed once answered, so an index in a test is the
        // order in which the controller asked.
        requests.push_back({std::move(text), language, std::move(completion)});
    }
    std::vector<Request> requests;
};

// Logs questions and keeps their completions unanswered. Both kinds of question go into contexts
// as "context|fragment", with nothing after the bar for next words, so its size counts all
// questions to the model.
class FakeLanguageModel final : public SuggestionLanguageModel {
public:
    bool isAvailable() const override { return available; }
    bool isLoaded() const override { return loaded; }
    void warmUp() override { ++warmUps; }
    void evidence(std::u16string context, std::u16string fragment, CompletionModel::Evidence, LanguageEvidence::Options,
                  const RussianForms&, EvidenceCompletion completion) override {
        contexts.push_back(context + u"|" + fragment);
        evidenceAnswers.push_back(std::move(completion));
    }
    void nextWords(std::u16string context, std::optional<double>, GuessesCompletion completion) override {
        contexts.push_back(context + u"|");
        guessAnswers.push_back(std::move(completion));
    }
    // Not loaded by default: the controller then warms the model and goes on without it. A test
    // that wants the model asked sets loaded before the first key.
    bool available = true, loaded = false;
    int warmUps = 0;
    std::vector<std::u16string> contexts;
    std::vector<EvidenceCompletion> evidenceAnswers;
    std::vector<GuessesCompletion> guessAnswers;
};

class TypingSuggestionsTest : public ::testing::Test {
protected:
    // Settings, the frontmost application and its field are in place before the controller exists.
    // GoogleTest builds a new fixture for each test, so counters and request indices start from
    // zero.
    void SetUp() override {
        settings->suggestionsEnabled.set(true);
        workspace->setFrontmost(RunningApplication{editor, "org.xfce.mousepad", u"Mousepad", "", false});
        caret->set(editor, FakeCaretText::Field{});
        controller = make();
    }

    std::shared_ptr<TypingSuggestionsController> make() {
        auto c = TypingSuggestionsController::create({
            .settings = settings,
            .vocabulary = vocabulary,
            .languageModel = model,
            .system = system,
            .caret = caret,
            .workspace = workspace,
            .prepare = [this](std::int32_t pid, const std::optional<std::string>&) { prepared.push_back(pid); },
            .main = main,
            .probeQueue = probes,
            .clock = clock,
            .dictionary = &words,
            .morphology = nullptr,
            .forms = nullptr,
            .models = &noModels,
        });
        c->setCallbacks({
            .onShow =
                [this](const std::vector<Suggestion>& s, const Rect& r) {
                    shows.push_back({s, r});
                },
            .onHide = [this] { ++hides; },
            .isMouseOverBar = nullptr,
            .onOpenSettings = nullptr,
        });
        c->setOnHoldChange([this](int n) { holds.push_back(n); });
        return c;
    }

    // Types the field's text and hands the controller the key's context.
    void key(std::u16string fragment, Words previous = {}, std::function<bool()> isCurrent = nullptr) {
        std::u16string text;
        for (const auto& w : previous) text += w + u" ";
        text += fragment;
        // The field changes before update() is called, so a probe started by this key reads the
        // new text. The part in before reaches the field but not the context, as with text that
        // was there before typing began.
        caret->change(editor, [&](FakeCaretText::Field& f) {
            f.text = before + text;
            f.caret = f.text.size();
        });
        controller->update(
            context(std::move(fragment), std::move(previous)), isCurrent ? isCurrent : [] { return true; });
    }
    // Runs the probe queue and what it hands back until both are quiet.
    void settle() {
        // Adding the two counts runs both queues on each pass, where || would skip the second.
        // Either queue can hand work to the other, so the loop ends only after a pass in which
        // neither ran anything.
        while (probes->runUntilIdle() + main->runUntilIdle() > 0) {
        }
    }
    // at() throws if the controller never made this request, so a missing request fails the test
    // here. The answer is followed all the way through the queues; tests that need a probe left
    // waiting call the completion themselves.
    void answerSystem(std::size_t i, Words completions) {
        system->requests.at(i).completion(std::move(completions));
        settle();
    }
    std::int64_t shownCount() const {
        std::int64_t n = 0;
        for (const auto& [source, counts] : vocabulary->statistics.peek().sources) n += counts.shown;
        return n;
    }
    // The last list ever presented, which stays after the bar is hidden. What can be accepted now
    // is controller->shown().
    std::vector<Suggestion> lastShown() const { return shows.empty() ? std::vector<Suggestion>{} : shows.back().first; }

    // Members are initialised in this order, and later ones use earlier ones: main takes the
    // clock, and the vocabulary takes main, files and the clock. The dictionary and the trigram
    // models are passed to the controller by address and stand before it, so they are destroyed
    // after the fixture lets go of it.
    FrequencyDictionary words = testing::dictionary({{"привет", 400}, {"приход", 30}, {"пример", 20}, {"почти", 300}});
    LayoutTrigramModels noModels;
    std::u16string before;
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(defaults);
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{800'000'000});
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualQueue> probes = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>();
    std::shared_ptr<VocabularyStore> vocabulary = VocabularyStore::create({std::nullopt, true, main, files, clock});
    std::shared_ptr<FakeLanguageModel> model = std::make_shared<FakeLanguageModel>();
    std::shared_ptr<FakeSystemSuggestions> system = std::make_shared<FakeSystemSuggestions>();
    std::shared_ptr<FakeCaretText> caret = std::make_shared<FakeCaretText>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<TypingSuggestionsController> controller;

    std::vector<std::pair<std::vector<Suggestion>, Rect>> shows;
    int hides = 0;
    std::vector<int> holds;
    std::vector<std::int32_t> prepared;
};

TEST_F(TypingSuggestionsTest, CompletionsArriveAndTheBarStandsAtTheTypedWord) {
    key(u"пр");
    settle();
    EXPECT_TRUE(shows.empty()) << "nothing local for a bare fragment";
    ASSERT_EQ(system->requests.size(), 1u);
    EXPECT_EQ(system->requests[0].text, u"пр");
    EXPECT_EQ(system->requests[0].language, ru);
    // No model loaded yet: it is warmed, and this key goes on without it.
    answerSystem(0, {u"привет"});
    EXPECT_EQ(model->warmUps, 1);
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(lastShown(), (std::vector<Suggestion>{{u"пр", u"ивет", SuggestionSource::system}}));
    // The bar spans the typed word on its line: from its first letter to the caret.
    const FakeCaretText::Field field;
    // The caret is a box one unit wide at the right edge of the last letter, hence the + 1 in the
    // width below.
    const Rect first = FakeCaretText::box(field, 0), last = FakeCaretText::box(field, 1);
    EXPECT_EQ(shows[0].second, (Rect{first.x, last.y, last.maxX() + 1 - first.x, last.height}));
    EXPECT_EQ(holds, std::vector<int>{1});
    EXPECT_EQ(prepared, std::vector<std::int32_t>{editor}) << "probed once";

    // The next letter keeps the suggestion at once, where the bar stands, without a probe.
    const int reads = caret->reads();
    // Neither an answer nor settle() comes before the checks: the word offered for "пр" is cut
    // down within update() itself, its remainder going from "ивет" to "вет".
    key(u"при");
    EXPECT_EQ(lastShown(), (std::vector<Suggestion>{{u"при", u"вет", SuggestionSource::system}}));
    EXPECT_EQ(shows.back().second, shows[0].second);
    EXPECT_EQ(caret->reads(), reads);
    EXPECT_EQ(shownCount(), 1) << "the same word, once";
}

// Requests 0, 1 and 2 belong to "пр", "при" and "прим", and they are answered in the order 0, 2,
// 1. The older two are dropped because a newer key has asked since. The newest is dropped because
// its isCurrent returns false by the time the answer comes.
TEST_F(TypingSuggestionsTest, OnlyTheLatestKeysAnswersReachTheBar) {
    key(u"пр");
    key(u"при");
    ASSERT_EQ(system->requests.size(), 2u);
    answerSystem(0, {u"приход"});
    EXPECT_TRUE(shows.empty()) << "an older request";
    bool current = false;
    key(u"прим", {}, [&] { return current; });
    answerSystem(2, {u"пример"});
    EXPECT_TRUE(shows.empty()) << "another key came since";
    answerSystem(1, {u"привет"});
    EXPECT_TRUE(shows.empty()) << "superseded by the third request";

    const auto requests = system->requests.size();
    // Skipping goes by the context alone: the new isCurrent returns true, yet no request is made
    // for the unchanged fragment and previous words.
    key(u"прим", {}, [&] { return true; });
    EXPECT_EQ(system->requests.size(), requests) << "the same context again does nothing";
}

TEST_F(TypingSuggestionsTest, TheModelIsAskedForRussianOnly) {
    model->loaded = true;
    key(u"пр", {u"вот"});
    answerSystem(0, {u"привет"});
    ASSERT_EQ(model->evidenceAnswers.size(), 1u);
    EXPECT_EQ(model->contexts[0], u"вот|пр");
    EXPECT_TRUE(shows.empty()) << "the model's answer is awaited";
    // The model brings in "пример", which the system did not offer, so its answer can add words of
    // its own.
    LanguageEvidence::Result result;
    result.words[u"пример"] = -0.1;
    result.scores[u"пример"] = -0.1;
    model->evidenceAnswers[0](result);
    settle();
    ASSERT_FALSE(shows.empty());

    key(u"", {u"вот", u"привет"});
    answerSystem(1, {});
    ASSERT_EQ(model->guessAnswers.size(), 1u) << "next words at a word boundary";
    model->guessAnswers[0](std::nullopt);
    settle();

    settings->languageModelEnabled.set(false);
    key(u"при", {u"вот", u"привет"});
    answerSystem(2, {u"привет"});
    EXPECT_EQ(model->contexts.size(), 2u);
    settings->languageModelEnabled.set(true);
    controller->update(context(u"he", {}, en), [] { return true; });
    // The bound is read again on each pass, so requests made while earlier ones are being answered
    // are answered too.
    for (std::size_t i = 3; i < system->requests.size(); ++i) answerSystem(i, {u"hello"});
    EXPECT_EQ(model->contexts.size(), 2u) << "English goes without the model";
}

TEST_F(TypingSuggestionsTest, AcceptingHidesCountsAndSuppressesTheWordsAfterIt) {
    key(u"пр");
    answerSystem(0, {u"привет"});
    ASSERT_EQ(controller->shown().size(), 1u);
    // With one suggestion shown, index 1 is just past the end and std::size_t(-1) is the largest
    // value possible. Both are refused and leave the bar as it was.
    EXPECT_EQ(controller->accept(1), std::nullopt);
    EXPECT_EQ(controller->accept(std::size_t(-1)), std::nullopt);
    EXPECT_EQ(controller->shown().size(), 1u);
    const auto accepted = controller->accept(0);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->remainder, u"ивет");
    EXPECT_TRUE(controller->shown().empty());
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(holds, (std::vector<int>{1, 0}));
    EXPECT_EQ(vocabulary->statistics.peek().sources.at("system").accepted, 1);

    // The pipeline tells what was typed; letters right after the accepted text show nothing.
    controller->setSuppressedWords(Words{});
    controller->setLastContext(context(u"привет"));
    key(u"приветс");
    settle();
    EXPECT_TRUE(controller->shown().empty());
    EXPECT_EQ(system->requests.size(), 1u);
    key(u"д", {u"привет"});
    EXPECT_EQ(system->requests.size(), 2u) << "a new word is suggested for again";
}

TEST_F(TypingSuggestionsTest, WhileTheBarIsPlacedAfreshNothingOfTheWordBeforeCanBeAccepted) {
    // A saved phrase is matched locally, so settle() is enough to show it and no system answer is
    // needed.
    settings->cannedTexts.set({CannedText{UUID::random(), u"при вот", u"", true}});
    key(u"при");
    settle();
    ASSERT_EQ(lastShown(), (std::vector<Suggestion>{{u"при", u" вот", SuggestionSource::phrase}}));
    // Space: the phrase goes on after the word, and the caret is measured again for it. Until the
    // measure comes back, Tab must not type what was offered before the space.
    key(u"", {u"при"});
    EXPECT_TRUE(controller->shown().empty());
    EXPECT_EQ(controller->accept(0), std::nullopt);
    EXPECT_EQ(holds.back(), 0);
    settle();
    EXPECT_EQ(lastShown(), (std::vector<Suggestion>{{u"при ", u"вот", SuggestionSource::phrase}}));
}

TEST_F(TypingSuggestionsTest, AWordShownOnManyKeysCountsOnce) {
    key(u"п");
    answerSystem(0, {u"привет"});
    for (auto fragment : {u"пр", u"при", u"прив", u"приве"}) {
        key(fragment);
        answerSystem(system->requests.size() - 1, {u"привет"});
    }
    // Five keys give at least five presentations; a key may present twice, once with the word
    // carried over and again when its answer comes.
    EXPECT_GE(shows.size(), 5u);
    EXPECT_EQ(shownCount(), 1);
}

TEST_F(TypingSuggestionsTest, ResetHidesAndReleasesTheHeldKeys) {
    key(u"пр");
    answerSystem(0, {u"привет"});
    controller->reset();
    EXPECT_TRUE(controller->shown().empty());
    EXPECT_EQ(holds.back(), 0);
    EXPECT_EQ(hides, 1);
    controller->update(std::nullopt, [] { return true; });
    EXPECT_EQ(hides, 1) << "nothing shown, nothing to hide";
}

TEST_F(TypingSuggestionsTest, BlockingFromTheBarHidesTheWordAtOnce) {
    key(u"пр");
    answerSystem(0, {u"привет"});
    ASSERT_EQ(controller->shown().size(), 1u);
    // Blocking stores the word in the settings and asks again for the same context, which is why
    // there is a request 1 to answer. The system offers the word once more, and it has to be
    // filtered out.
    controller->block(controller->shown()[0]);
    EXPECT_EQ(settings->suggestionsBlockedWords.peek(), Words{u"привет"});
    answerSystem(1, {u"привет"});
    for (const auto& s : controller->shown()) EXPECT_NE(s.typed + s.remainder, u"привет");
}

TEST_F(TypingSuggestionsTest, LearningKeepsARunOfFourAndHonoursTheSettings) {
    const auto accepting = [](const std::u16string&, LayoutLanguage) { return true; };
    controller->useKnownWords(accepting);
    const Words typed{u"мы", u"уже", u"почти", u"дошли", u"до", u"дома"};
    // The flag says whether the word follows the previous one: false for the first, which starts
    // the run, and true for the rest. Of six words the run keeps the last four.
    for (std::size_t i = 0; i < typed.size(); ++i) controller->learn(typed[i], i > 0, "org.xfce.mousepad");
    EXPECT_EQ(controller->run(), (Words{u"почти", u"дошли", u"до", u"дома"}));
    EXPECT_TRUE(vocabulary->containsWord(u"дома"));

    controller->useKnownWords([](const std::u16string&, LayoutLanguage) { return false; });
    controller->learn(u"ывапр", true, "org.xfce.mousepad");
    EXPECT_TRUE(controller->run().empty()) << "a word the filter rejects ends the run";
    EXPECT_FALSE(vocabulary->containsWord(u"ывапр"));

    controller->useKnownWords(accepting);
    controller->learn(u"пароль", false, "org.keepassxc.KeePassXC");
    EXPECT_FALSE(vocabulary->containsWord(u"пароль")) << "an excluded application";
    controller->learn(u"код", false, "code");
    EXPECT_FALSE(vocabulary->containsWord(u"код")) << "a code editor";

    controller->learn(u"мы", false, std::nullopt);
    // With learning off, learn() stores nothing and leaves the run empty, and the sources used for
    // suggesting carry no vocabulary either.
    settings->suggestionsLearn.set(false);
    controller->learn(u"снова", true, std::nullopt);
    EXPECT_TRUE(controller->run().empty());
    EXPECT_FALSE(vocabulary->containsWord(u"снова"));
    EXPECT_FALSE(controller->currentSources().vocabulary.has_value());
}

TEST_F(TypingSuggestionsTest, AnApplicationWithoutACaretIsLeftAloneForTenSeconds) {
    // Without geometry the caret cannot be located, so the first answer ends in a failed probe and
    // the application is paused.
    caret->change(editor, [](FakeCaretText::Field& f) { f.hasGeometry = false; });
    key(u"пр");
    answerSystem(0, {u"привет"});
    EXPECT_TRUE(shows.empty());
    const int reads = caret->reads();
    key(u"при", {u"и"});
    answerSystem(1, {u"привет"});
    EXPECT_EQ(caret->reads(), reads) << "paused: not even probed";
    EXPECT_TRUE(shows.empty());

    // Another application is probed as ever.
    workspace->setFrontmost(RunningApplication{other, "org.gnome.TextEditor", u"Text", "", false});
    caret->set(other, FakeCaretText::Field{.text = u"и пр", .caret = 4});
    controller->update(context(u"пр", {u"и", u"ну"}), [] { return true; });
    answerSystem(2, {u"привет"});
    EXPECT_EQ(shows.size(), 1u);

    workspace->setFrontmost(RunningApplication{editor, "org.xfce.mousepad", u"Mousepad", "", false});
    caret->change(editor, [](FakeCaretText::Field& f) { f.hasGeometry = true; });
    main->advance(10.5);
    // This local hides the fixture's before inside the test; key() still uses the member, which is
    // empty.
    const auto before = shows.size();
    key(u"пр", {u"и", u"вот"});
    answerSystem(3, {u"привет"});
    EXPECT_GT(shows.size(), before) << "tried again once the pause is over";
}

// The completions are called directly and only the main queue is run, since answerSystem() would
// settle and finish the first probe. The later presentations do not queue probes of their own: one
// task is pending, and the newest follows once it is done. The middle one is never probed.
TEST_F(TypingSuggestionsTest, ProbesWaitingForARunningOneKeepOnlyTheNewest) {
    // The first probe is under way (its queue not run yet) while three more presentations come.
    key(u"пр", {u"а"});
    system->requests[0].completion({u"привет"});
    main->runUntilIdle();
    key(u"пр", {u"а", u"б"});
    system->requests[1].completion({u"привет"});
    main->runUntilIdle();
    key(u"пр", {u"а", u"б", u"в"});
    system->requests[2].completion({u"привет"});
    main->runUntilIdle();
    EXPECT_EQ(probes->pendingCount(), 1u);
    settle();
    EXPECT_EQ(prepared.size(), 2u) << "the first probe and the newest waiting one";
    ASSERT_EQ(shows.size(), 1u) << "the first probe's answer came for a context gone by";
    EXPECT_EQ(controller->anchor(), shows[0].second);
}

// One call of wordAnchor(): columns is the width at which the fake field wraps, typed the number
// of characters typed before the caret, and spansWord whether the result should reach back to the
// word's start.
struct AnchorCase {
    const char* name;
    std::u16string text;
    std::size_t columns;
    std::int64_t typed;
    bool spansWord;
};

TEST(TypingSuggestionsAnchor, TheWordCountsOnlyOnTheCaretsLine) {
    // "и приве" has seven characters, so five typed ones start at index 2. At 80 columns that is
    // on the caret's line and the box spans the word. At 4 columns the start is on an earlier
    // line, so just the caret's box remains. The same happens when nothing is typed, or when nine
    // characters are claimed and the text has five.
    const AnchorCase cases[] = {
        {"word on the line", u"и приве", 80, 5, true},
        {"wrapped word", u"и приве", 4, 5, false},
        {"next word", u"и ", 80, 0, false},
        {"longer than the text", u"приве", 80, 9, false},
    };
    for (const auto& c : cases) {
        FakeCaretText caret;
        FakeCaretText::Field field{.text = c.text, .caret = c.text.size(), .columns = c.columns};
        caret.set(7, field);
        const auto rect = TypingSuggestionsController::wordAnchor(caret, 7, c.typed);
        ASSERT_TRUE(rect) << c.name;
        const Rect last = FakeCaretText::box(field, c.text.size() - 1);
        const Rect caretBox{last.maxX(), last.y, 1, last.height};
        const Rect start = FakeCaretText::box(field, c.text.size() - std::size_t(std::max<std::int64_t>(c.typed, 0)));
        const Rect word{start.x, caretBox.y, caretBox.maxX() - start.x, caretBox.height};
        EXPECT_EQ(*rect, c.spansWord ? word : caretBox) << c.name;
    }
    FakeCaretText nothing;
    EXPECT_EQ(TypingSuggestionsController::wordAnchor(nothing, 7, 3), std::nullopt);
}

TEST(TypingSuggestionsDocument, ASelectionOrAnUnreadableFieldGivesNoText) {
    FakeCaretText caret;
    // The text before the caret is cut at 4000 characters and the text after it at 1000. At 2500
    // everything before fits, while 9500 follow and are cut; at 10000 the front is cut as well.
    std::u16string text(12'000, u'а');
    caret.set(7, FakeCaretText::Field{.text = text, .caret = 2500});
    auto read = TypingSuggestionsController::readTextAroundCaret(caret, 7);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->before.size(), 2500u);
    EXPECT_EQ(read->after.size(), 1000u);
    caret.change(7, [](FakeCaretText::Field& f) { f.caret = 10'000; });
    EXPECT_EQ(TypingSuggestionsController::readTextAroundCaret(caret, 7)->before.size(), 4000u);
    caret.change(7, [](FakeCaretText::Field& f) { f.selectionLength = 3; });
    EXPECT_EQ(TypingSuggestionsController::readTextAroundCaret(caret, 7), std::nullopt);
    caret.change(7, [](FakeCaretText::Field& f) { f.readable = false; });
    EXPECT_EQ(TypingSuggestionsController::readTextAroundCaret(caret, 7), std::nullopt);
}

TEST_F(TypingSuggestionsTest, ARunStartsWithTheWordsBeforeTheCaret) {
    before = u"Мы уже ";
    key(u"п");
    settle();
    ASSERT_TRUE(controller->document());
    EXPECT_EQ(controller->restoredWords(), (Words{u"Мы", u"уже"}));
    // Restored words fill the context up to two previous words, nearest first: one typed word
    // leaves room for "уже", two leave none.
    EXPECT_EQ(controller->withRestoredWords(context(u"д", {u"почти"})).previousWords, (Words{u"уже", u"почти"}));
    EXPECT_EQ(controller->withRestoredWords(context(u"д", {u"мы", u"почти"})).previousWords, (Words{u"мы", u"почти"}));
    key(u"по");
    EXPECT_EQ(system->requests.back().text, u"Мы уже по") << "the typed sentence starts with them";

    // Typing that begins inside a word gets no suggestions for that word.
    controller->reset();
    before = u"Мы уже подх";
    // The caret stands right after "о" inside "подходим", and the controller is told of that
    // letter alone. Only the document shows that the word began earlier, so the request count is
    // taken after it has been read.
    caret->change(editor, [&](FakeCaretText::Field& f) {
        f.text = before + u"о" + u"дим";
        f.caret = before.size() + 1;
    });
    controller->update(context(u"о"), [] { return true; });
    settle();
    const auto requests = system->requests.size();
    key(u"од");
    settle();
    EXPECT_EQ(system->requests.size(), requests);
    EXPECT_TRUE(controller->shown().empty());
}

TEST_F(TypingSuggestionsTest, AnswersArrivingAfterTheDocumentShowsTypingBeganMidWordAreDropped) {
    // Typing resumes right after "при" (a click put the caret there): the completions asked for the
    // letter alone would otherwise complete it as a word of its own.
    before = u"Мы уже при";
    // The field now reads "Мы уже прип". The request goes out within update(), before the queues
    // run and the document can be read, so the check has to be made again when the answer arrives.
    key(u"п");
    ASSERT_EQ(system->requests.size(), 1u);
    settle();
    answerSystem(0, {u"привет"});
    EXPECT_TRUE(shows.empty());
    EXPECT_TRUE(controller->shown().empty());
    // The next word is completed again.
    key(u"", {u"п"});
    key(u"пр", {u"п"});
    answerSystem(system->requests.size() - 1, {u"привет"});
    EXPECT_EQ(lastShown(), (std::vector<Suggestion>{{u"пр", u"ивет", SuggestionSource::system}}));
}

TEST_F(TypingSuggestionsTest, TheDocumentIsReadAgainAtAWordBoundaryOnceFiveSecondsOld) {
    key(u"п");
    settle();
    const int reads = caret->reads();
    key(u"", {u"привет"});
    settle();
    EXPECT_EQ(caret->reads(), reads) << "read a moment ago";
    // Moves time past the five-second limit. Age alone does not cause a read: the next key is
    // again an empty fragment, that is, a word boundary.
    main->advance(5.5);
    key(u"", {u"привет", u"как"});
    settle();
    EXPECT_GT(caret->reads(), reads);
}

}  // namespace
}  // namespace tekstush
