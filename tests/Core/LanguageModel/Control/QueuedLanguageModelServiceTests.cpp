/*
 * Tests the service that puts a language model behind a work queue: loading on demand, time
 * budgets, caching, superseded requests and unloading. A scripted model stands in for the real
 * one; it answers from a `Script` shared with the test and notes there what it was asked. `Manual`
 * steps both queues by hand in virtual time, which suits callbacks and idle timers. `Threaded`
 * runs a real serial queue, which the synchronous queries need because their caller blocks while
 * the model works. With `Manual`, an asynchronous answer arrives only after the work queue and
 * then the main queue have been run.
 */
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"

#include "Core/Foundation/Log.h"
#include "Core/Suggestions/RussianForms.h"
#include "Platform/Fake/FakeMemoryPressure.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>

namespace tekstush {
namespace {

using Words = std::vector<std::u16string>;
using Scores = std::map<std::u16string, double>;
using Guess = LanguageModel::Guess;

// Holds a model call until the test opens it.
class Gate {
public:
    void close() {
        std::lock_guard guard(lock_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        // Notified after the lock is released, so a woken thread does not at once block on it
        // again.
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock guard(lock_);
        // The condition is checked before waiting, so an open gate lets a call through at once,
        // and again after each wake-up, so a spurious one does not.
        changed_.wait(guard, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    // Open from the start: only tests about slowness have to touch a gate.
    bool open_ = true;
};

// What the scripted model knows and what it was asked; shared by the test and every model it loads.
struct Script {
    // A word left out of this map is one the model has no score for, which is not the same as a
    // failed query.
    Scores known;
    std::vector<Guess> guesses{{u"мир", 0.6, {}}, {u"дом", 0.2, {}}};
    Words following{u"и", u"покой"};
    Scores completions{{u"привет", -1}};
    bool failsLoad = false;
    bool failsQueries = false;
    Gate gate;  // every query passes it
    Gate loadGate;

    // Guards the notes below while the model writes them on the queue's thread. Tests read them
    // directly, after a call has answered or the queue has been drained.
    std::mutex lock;
    int loads = 0;
    std::vector<Words> scoredWords;
    int nextWordCalls = 0, completionCalls = 0, phraseCalls = 0;

    template <class F>
    void record(F f) {
        std::lock_guard guard(lock);
        f();
    }
};

class ScriptedModel final : public ServedLanguageModel {
public:
    explicit ScriptedModel(std::shared_ptr<Script> script) : s_(std::move(script)) {}

    Result<Scores> scores(std::u16string_view, const Words& words) override {
        // The gate comes before the note, so a call that is held does not show up in `scoredWords`
        // until the gate opens.
        s_->gate.pass();
        // Noted before the failure check, so a failing query counts as asked.
        s_->record([&] { s_->scoredWords.push_back(words); });
        if (s_->failsQueries) return failure("scores failed");
        Scores out;
        for (const auto& w : words)
            if (s_->known.contains(w)) out[w] = s_->known.at(w);
        return out;
    }
    Result<Scores> continuationScores(std::u16string_view, const Words& continuations, bool, int) override {
        s_->gate.pass();
        Scores out;
        // A score that depends on length alone and needs no entry in `known`: "дом" gets -3.
        for (const auto& c : continuations) out[c] = -static_cast<double>(c.size());
        return out;
    }
    Result<std::vector<std::optional<std::vector<double>>>> sequenceScores(const Words& texts) override {
        s_->gate.pass();
        return std::vector<std::optional<std::vector<double>>>(texts.size(), std::vector<double>{-1});
    }
    Result<std::vector<Guess>> nextWords(std::u16string_view, int count, int depth) override {
        s_->gate.pass();
        s_->record([&] { ++s_->nextWordCalls; });
        // The service chooses these arguments itself. Pinning them here, and likewise in `phrase`
        // and `completions`, makes a change to them fail a test.
        EXPECT_EQ(count, 6);
        EXPECT_EQ(depth, 3);
        return s_->guesses;
    }
    // Like `completions`, this does not pass the gate, so closing the gate does not hold these two
    // calls.
    Result<Words> phrase(std::u16string_view, std::u16string_view, int maximumWords, double) override {
        s_->record([&] { ++s_->phraseCalls; });
        EXPECT_EQ(maximumWords, 3);
        return s_->following;
    }
    Result<Scores> completions(std::u16string_view, std::u16string_view, int count, int width, int depth) override {
        s_->record([&] { ++s_->completionCalls; });
        EXPECT_EQ(std::tie(count, width, depth), std::make_tuple(8, 16, 4));
        return s_->completions;
    }

private:
    std::shared_ptr<Script> s_;
};

LanguageModelLoader loaderOf(std::shared_ptr<Script> script) {
    // The script is captured by value, so it lives as long as the loader does.
    return [script](const std::filesystem::path&) -> Result<std::unique_ptr<ServedLanguageModel>> {
        script->loadGate.pass();
        // Counted before the failure check, so `loads` includes failed attempts.
        script->record([&] { ++script->loads; });
        if (script->failsLoad) return failure("no weights");
        return std::make_unique<ScriptedModel>(script);
    };
}

const RussianForms& noForms() {
    // Both objects are static because `evidence` takes the forms by reference and its work runs
    // after the call has returned. The morphology is declared first, since the forms are built on
    // it.
    static const RussianMorphology morphology;
    static const RussianForms forms(std::nullopt, morphology);
    return forms;
}

// The service with both of its queues driven by the test, in virtual time.
struct Manual {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    FakeClock clock;
    ManualQueue queue{&clock};
    ManualQueue main;
    FakeMemoryPressure pressure;
    // Declared last and so destroyed first, while the clock, the queues and the pressure source it
    // was given still exist.
    std::shared_ptr<QueuedLanguageModelService> service;

    explicit Manual(std::optional<std::filesystem::path> folder = std::filesystem::path("/models/ru")) {
        setLogSink(log);
        service = QueuedLanguageModelService::create(folder, loaderOf(script), queue, main, clock, &pressure);
    }
    // The log sink is global, so it is put back for the tests that follow.
    ~Manual() { setLogSink(std::make_shared<StderrLogSink>()); }
    void load() {
        service->warmUp();
        queue.runUntilIdle();
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(service->isLoaded());
    }
};

// The service on a real serial queue, for the synchronous queries and their budgets.
struct Threaded {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    ManualQueue main;
    SerialQueue queue{"ru.tekstush.language-model-test"};
    std::shared_ptr<QueuedLanguageModelService> service;

    Threaded() {
        setLogSink(log);
        service = QueuedLanguageModelService::create(std::filesystem::path("/models/ru"), loaderOf(script), queue, main,
                                                     *SystemClock::shared(), nullptr);
    }
    ~Threaded() {
        // Both gates open before the sync. A job still held at one would otherwise block the
        // serial queue, and the sync would wait for ever.
        script->gate.open();
        script->loadGate.open();
        queue.sync([] {});
        setLogSink(std::make_shared<StderrLogSink>());
    }
    void load() {
        service->warmUp();
        // The queue is serial, so this empty job runs after the load that `warmUp` queued; when it
        // returns, the load is over.
        queue.sync([] {});
        ASSERT_TRUE(service->isLoaded());
    }
};

// Nothing runs this queue until the test does, so a call that waited for the load would use up its
// whole budget of 5. Instead each returns without an answer, and the first leaves a load behind.
// Before that load the service already counts as available, because it has a folder.
TEST(QueuedLanguageModelService, TheTypingRoadNeverWaitsForALoad) {
    Manual m;
    EXPECT_TRUE(m.service->isAvailable());
    EXPECT_FALSE(m.service->scoresNow(u"я", {u"дом"}, 5));
    EXPECT_FALSE(m.service->continuationScoresNow(u"я", {u"дом"}, 5, 28));
    EXPECT_FALSE(m.service->scoresNow(u"я", {u"дом"}, 5));
    EXPECT_EQ(m.queue.pendingCount(), 1u) << "one load queued, however often it is asked";
    m.queue.runUntilIdle();
    EXPECT_EQ(m.script->loads, 1);
    EXPECT_TRUE(m.service->isLoaded());
    EXPECT_TRUE(m.log->contains("Language model loaded in"));
}

TEST(QueuedLanguageModelService, WordScoresAreCachedPerContext) {
    Threaded t;
    t.script->known = {{u"дом", -1}, {u"мир", -2}};
    t.load();
    EXPECT_EQ(t.service->scoresNow(u"я", {u"дом", u"ыыы"}, 5), (Scores{{u"дом", -1}}));
    // Only "мир" is new here. "ыыы" got no score the first time, and that too is remembered, so
    // the model is not asked about it again.
    EXPECT_EQ(t.service->scoresNow(u"я", {u"дом", u"ыыы", u"мир"}, 5), (Scores{{u"дом", -1}, {u"мир", -2}}));
    EXPECT_EQ(t.script->scoredWords, (std::vector<Words>{{u"дом", u"ыыы"}, {u"мир"}}))
        << "a word without a score is asked once per context";
    // An empty map is an answer, that no word has a score; it differs from the empty optional of a
    // call that ran out of time.
    EXPECT_EQ(t.service->scoresNow(u"ты", {u"ыыы"}, 5), Scores{});
    EXPECT_EQ(t.script->scoredWords.back(), Words{u"ыыы"}) << "a new context asks again";
    EXPECT_EQ(t.service->continuationScoresNow(u"я", {u"дом"}, 5, 7), (Scores{{u"дом", -3}}));
}

// The first call gives up after 0.02 seconds while its job stands at the gate. The second queues
// behind it and runs out of time as well. Once the gate opens the held job finishes and fills the
// cache, which then answers the same question.
TEST(QueuedLanguageModelService, ALateAnswerIsDroppedAndItsScoresServeTheNextCall) {
    Threaded t;
    t.script->known = {{u"дом", -1}};
    t.load();
    t.script->gate.close();
    EXPECT_FALSE(t.service->scoresNow(u"я", {u"дом"}, 0.02));
    EXPECT_TRUE(t.log->contains("Language model was too slow for autocorrection"));
    EXPECT_FALSE(t.service->continuationScoresNow(u"я", {u"дом"}, 0.02, 28));
    EXPECT_TRUE(t.log->contains("Language model was too slow for a word choice"));
    // NaN is listed because every ordered comparison with it is false: a plain test for "zero or
    // less" would let it through as a budget.
    for (const double budget : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(t.service->scoresNow(u"я", {u"дом"}, budget)) << budget;
    t.script->gate.open();
    t.queue.sync([] {});
    // Only `scores` calls are noted here, so the one entry is the held call; the three calls with
    // unusable budgets added none.
    EXPECT_EQ(t.script->scoredWords.size(), 1u) << "the work went on after the caller left";
    EXPECT_EQ(t.service->scoresNow(u"я", {u"дом"}, 5), (Scores{{u"дом", -1}}));
    EXPECT_EQ(t.script->scoredWords.size(), 1u) << "answered from the cache";
}

TEST(QueuedLanguageModelService, SequenceScoresLoadWithinTheWait) {
    Threaded t;
    // Nothing was loaded beforehand: unlike `scoresNow`, this query loads the model itself and
    // spends its waiting time on that.
    EXPECT_TRUE(t.service->sequenceScoresWaiting({u"раз", u"два"}, 5).has_value());
    EXPECT_TRUE(t.service->isLoaded());

    Threaded slow;
    slow.script->loadGate.close();
    EXPECT_FALSE(slow.service->sequenceScoresWaiting({u"раз"}, 0.02));
    slow.script->loadGate.open();
    slow.queue.sync([] {});
    EXPECT_TRUE(slow.service->isLoaded()) << "the load finished and stays";
}

TEST(QueuedLanguageModelService, AFailedLoadIsNotRetriedUntilTheFolderIsSetAgain) {
    Manual m;
    m.script->failsLoad = true;
    m.service->warmUp();
    m.queue.runUntilIdle();
    EXPECT_FALSE(m.service->isAvailable());
    EXPECT_TRUE(m.log->contains("Language model failed to load: no weights"));
    EXPECT_FALSE(m.service->sequenceScoresWaiting({u"раз"}, 5)) << "answers at once";
    // Compared with the count just before, not with zero, so the check does not depend on what
    // else is still queued.
    const std::size_t pending = m.queue.pendingCount();
    EXPECT_FALSE(m.service->scoresNow(u"я", {u"дом"}, 5));
    m.service->warmUp();
    EXPECT_EQ(m.queue.pendingCount(), pending) << "no load to start";
    // Starts as an empty list so that the empty optional seen later can only come from the
    // callback.
    std::optional<std::vector<Guess>> guesses{std::vector<Guess>{}};
    m.service->nextWords(u"я", std::nullopt, [&](auto answer) { guesses = answer; });
    m.queue.runUntilIdle();
    m.main.runUntilIdle();
    EXPECT_FALSE(guesses);
    EXPECT_EQ(m.script->loads, 1);
    // Lets the full idle time pass: a failed load must not leave a timer that reports an unload.
    m.queue.advance(QueuedLanguageModelService::idleSeconds);
    EXPECT_FALSE(m.log->contains("unloaded after idle time")) << "nothing was loaded";

    m.script->failsLoad = false;
    // The path is the same as before; setting it is what clears the failure and allows a second
    // attempt.
    m.service->setDirectory(std::filesystem::path("/models/ru"));
    EXPECT_TRUE(m.service->isAvailable());
    m.service->warmUp();
    m.queue.runUntilIdle();
    EXPECT_EQ(m.script->loads, 2);
    EXPECT_TRUE(m.service->isLoaded());
}

TEST(QueuedLanguageModelService, WithoutAFolderNothingLoads) {
    Manual m(std::nullopt);
    EXPECT_FALSE(m.service->isAvailable());
    m.service->warmUp();
    EXPECT_FALSE(m.service->scoresNow(u"я", {u"дом"}, 5));
    EXPECT_FALSE(m.service->sequenceScoresWaiting({u"раз"}, 5));
    // Starts with a value, so the check below also proves that the callback ran even though no
    // model can be loaded.
    std::optional<LanguageEvidence::Result> answer{LanguageEvidence::Result{}};
    m.service->evidence(u"я", u"пр", {}, {}, noForms(), [&](auto a) { answer = a; });
    m.queue.runUntilIdle();
    m.main.runUntilIdle();
    EXPECT_FALSE(answer);
    EXPECT_EQ(m.script->loads, 0);
}

TEST(QueuedLanguageModelService, OnlyTheNewestAsynchronousRequestIsComputed) {
    Manual m;
    std::vector<std::string> heard;
    const auto evidenceTo = [&](std::string name) {
        // The name is copied into the callback, which runs after `evidenceTo` has returned; the
        // list is shared by reference.
        return [&heard, name](std::optional<LanguageEvidence::Result> r) { heard.push_back(name + (r ? "+" : "-")); };
    };
    CompletionModel::Evidence evidence;
    m.service->evidence(u"я", u"пр", evidence, {}, noForms(), evidenceTo("first"));
    m.service->evidence(u"я", u"при", evidence, {}, noForms(), evidenceTo("second"));
    m.queue.runUntilIdle();
    EXPECT_TRUE(heard.empty()) << "answers come on the main queue";
    m.main.runUntilIdle();
    // A superseded request is still answered, with nothing, and in the order of asking, so its
    // caller is not left waiting.
    EXPECT_EQ(heard, (std::vector<std::string>{"first-", "second+"}));
    EXPECT_EQ(m.script->completionCalls, 1) << "the superseded request never touched the model";

    heard.clear();
    m.service->evidence(u"я", u"пр", evidence, {}, noForms(), evidenceTo("evidence"));
    // The two kinds of request share one place for the newest: asking for next words gives up the
    // evidence queued just before.
    m.service->nextWords(u"я", std::nullopt, [&](auto g) { heard.push_back(g ? "next+" : "next-"); });
    m.queue.runUntilIdle();
    m.main.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"evidence-", "next+"}));
}

TEST(QueuedLanguageModelService, EvidenceGoesThroughTheScoreCache) {
    Manual m;
    m.script->known = {{u"привал", -3}};
    CompletionModel::Evidence evidence;
    CompletionModel::Evidence::Word word;
    // The same text serves as key and as word, and the map entry is filed under that key.
    word.key = word.word = u"привал";
    evidence.words[word.key] = word;
    std::optional<LanguageEvidence::Result> answer;
    m.service->evidence(u"я", u"при", evidence, {true, false, 8, 2, 0.75, 2}, noForms(), [&](auto a) { answer = a; });
    m.queue.runUntilIdle();
    m.main.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->scores, (Scores{{u"привал", -3}}));
    // "привал" was scored because the evidence holds it, while "привет" comes from the model's own
    // completions and is also the word the phrase carries on from.
    EXPECT_EQ(answer->words, (Scores{{u"привет", -1}}));
    EXPECT_EQ(answer->phrase, (LanguageEvidence::Phrase{u"привет", {u"и", u"покой"}}));
    EXPECT_EQ(m.script->scoredWords, std::vector<Words>{{u"привал"}});

    m.script->failsQueries = true;
    // The context changes because "привал" is already cached for "я"; under "ты" the model has to
    // be asked, and so the failure is met.
    m.service->evidence(u"ты", u"при", evidence, {}, noForms(), [&](auto a) { answer = a; });
    m.queue.runUntilIdle();
    m.main.runUntilIdle();
    EXPECT_FALSE(answer);
    EXPECT_TRUE(m.log->contains("Language model failed: scores failed"));
}

TEST(QueuedLanguageModelService, NextWordsAreCachedForTheLastContext) {
    Manual m;
    std::optional<std::vector<Guess>> answer;
    m.service->nextWords(u"я", 0.75, [&](auto a) { answer = a; });
    m.queue.runUntilIdle();
    m.main.runUntilIdle();
    ASSERT_TRUE(answer);
    // The continuation was fetched because a phrase probability was given. It is stored with the
    // guesses, so the next call gets it too, although it passes none.
    EXPECT_EQ(answer->front().continuation, (Words{u"и", u"покой"})) << "the phrase continues the first guess";
    m.service->nextWords(u"я", std::nullopt, [&](auto a) { answer = a; });
    m.queue.runUntilIdle();
    m.main.runUntilIdle();
    EXPECT_EQ(m.script->nextWordCalls, 1) << "the phrase probability is no part of the cache key";
    EXPECT_EQ(answer->front().continuation, (Words{u"и", u"покой"}));
    m.service->nextWords(u"ты", std::nullopt, [&](auto a) { answer = a; });
    m.queue.runUntilIdle();
    m.main.runUntilIdle();
    EXPECT_EQ(m.script->nextWordCalls, 2);
    // A new context without a phrase probability computes guesses alone, so the first one has no
    // continuation.
    EXPECT_TRUE(answer->front().continuation.empty());
}

TEST(QueuedLanguageModelService, UnloadsAfterIdleTimeAndLoadsAgainOnDemand) {
    Manual m;
    m.load();
    m.queue.advance(179);
    EXPECT_TRUE(m.service->isLoaded());
    m.service->keepLoaded();
    // The queue runs before time moves on, so that the re-arm counts from second 179. The model
    // then has to last until 179 + 180 = 359: still there at 358, gone one second later. The first
    // timer would have ended it at 180.
    m.queue.runUntilIdle();
    m.queue.advance(179);
    EXPECT_TRUE(m.service->isLoaded()) << "kept for a full 180 seconds from the re-arm";
    EXPECT_FALSE(m.log->contains("unloaded after idle time"));
    m.queue.advance(1);
    EXPECT_FALSE(m.service->isLoaded());
    EXPECT_TRUE(m.log->contains("Language model unloaded after idle time"));

    EXPECT_FALSE(m.service->scoresNow(u"я", {u"дом"}, 5)) << "the next query starts a load";
    m.queue.runUntilIdle();
    EXPECT_TRUE(m.service->isLoaded());
    EXPECT_EQ(m.script->loads, 2);

    // Unloading by hand must also cancel the idle timer that the second load armed.
    m.service->unload();
    m.queue.runUntilIdle();
    EXPECT_FALSE(m.service->isLoaded());
    EXPECT_EQ(m.queue.pendingCount(), 0u) << "no idle timer left behind";
}

TEST(QueuedLanguageModelService, MemoryPressureDropsTheModel) {
    Manual m;
    m.pressure.report();
    m.queue.runUntilIdle();
    EXPECT_FALSE(m.log->contains("Memory pressure")) << "nothing loaded, nothing to say";
    m.load();
    m.pressure.report();
    m.queue.runUntilIdle();
    EXPECT_FALSE(m.service->isLoaded());
    EXPECT_TRUE(m.log->contains("Memory pressure: unloading the language model"));
    // Dropping the model under pressure is no failed load: the next query finds none, returns
    // nothing and queues a new load.
    EXPECT_FALSE(m.service->scoresNow(u"я", {u"дом"}, 5));
    m.queue.runUntilIdle();
    EXPECT_TRUE(m.service->isLoaded());

    EXPECT_EQ(m.pressure.watchCount(), 1u);
    // The test holds the last reference, so this destroys the service while the pressure source is
    // still alive to count its watches.
    m.service.reset();
    EXPECT_EQ(m.pressure.watchCount(), 0u) << "the watch ends with the service";
}

}  // namespace
}  // namespace tekstush
