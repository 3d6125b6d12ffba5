// The policy of a user command: what the process runner is asked to run, and what its outcome means to the
// user. The machine's side is tested with real processes beside the Linux runner.

#include "Core/Panel/CustomActionRunner.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Platform/Fake/FakeProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace tekstush {
namespace {

using RunResult = CustomActionRunner::Result;
using Outcome = ProcessRunner::Outcome;
using End = Outcome::End;

RunResult ranWith(std::u16string text) {
    return RunResult(std::move(text));
}
RunResult failedRun(std::u16string message) {
    return std::unexpected(CustomActionRunner::Failure{std::move(message)});
}

// GoogleTest builds a new fixture for each test, so requests and log lines start out empty. The
// fake process runner records what it is asked to run and answers with a prepared outcome.
struct RunnerTest : ::testing::Test {
    std::shared_ptr<FakeProcessRunner> processes = std::make_shared<FakeProcessRunner>();
    CustomActionRunner runner{processes, "/opt/shells/zsh"};
    std::shared_ptr<CapturingLogSink> logs = std::make_shared<CapturingLogSink>();

    // The log sink is global: without the reset in TearDown it would go on collecting lines after
    // the test.
    void SetUp() override { setLogSink(logs); }
    void TearDown() override { setLogSink(nullptr); }

    // The environment the command got for `input`, with the program's own environment `inherited`.
    std::vector<std::string> environmentFor(std::vector<std::string> inherited, const std::u16string& input) {
        processes->environmentEntries = std::move(inherited);
        // Drops earlier runs, so that requests[0] is the run just made, here and in the tests that
        // look at it after this call.
        processes->requests.clear();
        runner.runBlocking(u"true", input, 60);
        return processes->requests.at(0).environment;
    }
    // Tells a variable that is absent, nullopt, from one that is set to nothing. The "=" in the
    // prefix keeps a name from matching a longer one that starts the same way. The first match
    // wins.
    static std::optional<std::string> value(const std::vector<std::string>& environment, const std::string& name) {
        for (const auto& item : environment)
            if (item.starts_with(name + "=")) return item.substr(name.size() + 1);
        return std::nullopt;
    }
};

TEST_F(RunnerTest, AsksForTheShellWithTheCommandInTheHomeFolder) {
    processes->home = "/home/анна";
    runner.runBlocking(u"tr a b | wc -c", u"текст", 1.5);
    ASSERT_EQ(processes->requests.size(), 1u);
    const auto& request = processes->requests[0];
    EXPECT_EQ(request.program, "/opt/shells/zsh");
    // The first argument is the last part of the shell's path. The command stays one argument, so
    // the shell itself interprets the pipe.
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"zsh", "-c", "tr a b | wc -c"}));
    EXPECT_EQ(request.folder, "/home/анна");
    EXPECT_EQ(request.input, "текст");
    // The timeout comes in as seconds: 1.5 becomes 1500 ms.
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(1500));
    EXPECT_EQ(request.outputLimit, CustomActionRunner::largestOutput);
}

TEST_F(RunnerTest, EnvironmentGetsASearchPathALocaleAndTheText) {
    const auto plain = environmentFor({"HOME=/home/a", "TEKSTUSH_TEXT=stale"}, u"в переменной");
    EXPECT_EQ(value(plain, "PATH"), std::string(CustomActionRunner::defaultSearchPath));
    EXPECT_EQ(value(plain, "LC_CTYPE"), "C.UTF-8");
    EXPECT_EQ(value(plain, "TEKSTUSH_TEXT"), "в переменной");
    EXPECT_EQ(value(plain, "HOME"), "/home/a");
    // value() stops at the first match, so a stale entry left behind the new one would show only
    // in a count.
    EXPECT_EQ(std::count_if(plain.begin(), plain.end(), [](auto& s) { return s.starts_with("TEKSTUSH_TEXT="); }), 1);

    const auto own = environmentFor({"PATH=/home/a/bin:/usr/bin", "LC_ALL=C"}, u"");
    EXPECT_EQ(value(own, "PATH"), "/home/a/bin:/usr/bin");
    // LC_ALL overrides LC_CTYPE, so no locale is added when LC_ALL is set.
    EXPECT_EQ(value(own, "LC_CTYPE"), std::nullopt);
    EXPECT_EQ(value(own, "LC_ALL"), "C");
    EXPECT_EQ(value(own, "TEKSTUSH_TEXT"), "");
    EXPECT_EQ(value(environmentFor({"LC_CTYPE=ru_RU.UTF-8"}, u""), "LC_CTYPE"), "ru_RU.UTF-8");
}

TEST_F(RunnerTest, OnlyAModestTextWithoutNulGoesIntoTheVariable) {
    const std::u16string fits(CustomActionRunner::largestEnvironmentInput, u'x');
    EXPECT_EQ(value(environmentFor({}, fits), "TEKSTUSH_TEXT"), utf8(fits));
    // The limit is inclusive: a text of exactly largestEnvironmentInput characters still fits, and
    // one more leaves the variable out altogether instead of cutting the text.
    EXPECT_EQ(value(environmentFor({}, fits + u"x"), "TEKSTUSH_TEXT"), std::nullopt);
    EXPECT_EQ(processes->requests[0].input.size(), fits.size() + 1);
    EXPECT_TRUE(logs->entries().empty());

    // The variable would end at the NUL; standard input still gets the whole text.
    const std::u16string withNul(u"тайна\0хвост", 11);
    EXPECT_EQ(value(environmentFor({}, withNul), "TEKSTUSH_TEXT"), std::nullopt);
    // Ten Cyrillic letters of two bytes each and the NUL make 21 bytes. The length has to be
    // given, since a plain literal would end at the NUL.
    EXPECT_EQ(processes->requests[0].input, std::string("тайна\0хвост", 21));
    ASSERT_EQ(logs->entries().size(), 1u);
    // The log line must not repeat the user's text.
    EXPECT_EQ(logs->entries()[0].message.find("тайна"), std::string::npos);
}

// On exit code 0 the output is the result: line breaks are removed only at its very end, and error
// text is ignored. On a failing code the message is the first line of the errors that isn't empty,
// or the code itself if there is none. A timeout discards partial output and states whole seconds
// rounded down, so 1.9 reads as 1.
TEST_F(RunnerTest, OutcomesBecomeOutputOrAMessage) {
    const struct {
        Outcome outcome;
        double timeout;
        RunResult expected;
    } cases[] = {
        {{.end = End::exited, .output = "ABC"}, 60, ranWith(u"ABC")},
        {{.end = End::exited, .output = "a\r\n\nb\n\n"}, 60, ranWith(u"a\r\n\nb")},
        {{.end = End::exited, .output = "  a  "}, 60, ranWith(u"  a  ")},
        {{.end = End::exited, .output = "\xff\xfeok"}, 60, ranWith(u"\uFFFD\uFFFDok")},
        {{.end = End::exited, .code = 3, .output = "ignored", .errors = "\n\n  late\nlater"}, 60, failedRun(u"  late")},
        {{.end = End::exited, .code = 3}, 60, failedRun(u"Код завершения 3")},
        {{.end = End::signalled, .code = 9}, 60, failedRun(u"Код завершения 9")},
        {{.end = End::exited, .errors = "warning\n"}, 60, ranWith(u"")},
        {{.end = End::timedOut, .output = "partial"}, 1.9, failedRun(u"Команда не завершилась за 1 с")},
        {{.end = End::timedOut}, 60, failedRun(u"Команда не завершилась за 60 с")},
        {{.end = End::notStarted, .startError = "/bin/zsh: No such file or directory"},
         60,
         failedRun(u"/bin/zsh: No such file or directory")},
    };
    for (const auto& c : cases) {
        processes->answer = c.outcome;
        EXPECT_EQ(runner.runBlocking(u"cmd", u"", c.timeout), c.expected) << c.outcome.output << c.outcome.errors;
    }
}

TEST_F(RunnerTest, RunDeliversOnTheQueue) {
    auto queue = std::make_shared<ManualQueue>();
    std::optional<RunResult> delivered;
    runner.run(u"echo hi", u"", 60, queue, [&](RunResult result) { delivered = std::move(result); });
    // The answer can be set after run(), because the fake hands it out on finishAll(). Even then
    // the callback waits in the queue, so delivered stays empty until runUntilIdle().
    processes->answer = {.end = End::exited, .output = "hi\n"};
    processes->finishAll();
    EXPECT_FALSE(delivered);
    queue->runUntilIdle();
    EXPECT_EQ(delivered, ranWith(u"hi"));
}

}  // namespace
}  // namespace tekstush
