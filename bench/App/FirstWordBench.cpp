// The first word of a session: the program started afresh and its spelling built, a word in the wrong layout is
// the first thing typed, at 25 ms a key, so that the next key comes 25 ms after its Space. The word is fixed only
// when its decision is in before that key; the runs in which the first word was fixed, beside how many of the
// later words were left as typed. Idle and with twice as many busy processes as the processors this runs on.
#include "App/Linux/TypingAlong.h"
#include "Core/Foundation/Text.h"
#include "Platform/X11/XSession.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

using namespace tekstush;
namespace ts = tekstush::testing;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto period = 25ms;

// Each language comes in twice in a row, beginning in the other one's layout: the first of each pair is typed
// in the wrong layout; the first word of all is typed in Russian.
std::vector<ts::PlannedWord> plan() {
    std::vector<ts::PlannedWord> words;
    const std::pair<const char16_t*, bool> list[] = {
        {u"hello", false},  {u"world", false},  {u"привет", true}, {u"тихо", true},
        {u"garden", false}, {u"letter", false}, {u"погода", true}, {u"машина", true},
        {u"friend", false}, {u"home", false},   {u"дерево", true}, {u"книга", true},
    };
    for (const auto& [word, russian] : list) words.push_back({word, russian, {}});
    return words;
}

int processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
}

struct Run {
    bool firstFixed = false;
    int laterLeft = 0;  // later words left as their keys typed them
};

// One program, started afresh; none when it or its editor did not come up or the text is not the plan's words.
std::optional<Run> typeFirstWords(const fs::path& cache, int busy, bool typingAlong) {
    char pattern[] = "/tmp/tekstush-bench-first-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    if (typingAlong) ts::writeTypingPreferences(home);
    ts::useKeyboardLayouts("us,ru", true);
    const auto words = plan();
    std::optional<Run> run;
    {
        // The dictionaries' compact copies as a user has them after the first start.
        auto app = ts::startProgram(TEKSTUSH_APP_BINARY, home, false, {"XDG_CACHE_HOME=" + cache.string()});
        if (app->waitFor("Spelling candidates built", 60s)) {
            ts::TypedEditor field("qt", TEKSTUSH_TEST_CLIENT, home / "typed");
            const auto settled = ts::typeAlong(field, words, period, 30s, busy);
            std::vector<std::u16string> found;
            for (std::size_t start = 0; start < settled.text.size();) {
                const auto end = std::min(settled.text.find(u' ', start), settled.text.size());
                found.push_back(settled.text.substr(start, end - start));
                start = end + 1;
            }
            if (settled.seconds && found.size() == words.size()) {
                run.emplace();
                run->firstFixed = found[0] == words[0].meant;
                for (std::size_t i = 1; i < words.size(); ++i)
                    run->laterLeft += found[i] == ts::inOtherLayout(words[i].meant, words[i].russian);
            } else {
                std::cerr << "run dropped: " << settled.departure.value_or("") << "\n";
            }
        }
    }
    ts::useKeyboardLayouts("us,ru", true);
    fs::remove_all(home);
    return run;
}

void FirstWordFixedAtFastPace(benchmark::State& state) {
    const int runs = int(state.range(0));
    const bool loaded = state.range(1) != 0;
    const bool typingAlong = state.range(2) != 0;
    if (!ts::hasXSession()) {
        state.SkipWithError("needs the X session of scripts/session");
        return;
    }
    char pattern[] = "/tmp/tekstush-bench-first-cache-XXXXXX";
    const fs::path cache = ::mkdtemp(pattern);
    const int busy = loaded ? 2 * processors() : 0;
    int done = 0, firstFixed = 0, laterLeft = 0, dropped = 0;
    for (auto _ : state) {
        // Not counted: the first start makes the compact copies of the dictionaries.
        typeFirstWords(cache, 0, typingAlong);
        for (int i = 0; i < runs; ++i) {
            const auto run = typeFirstWords(cache, busy, typingAlong);
            if (!run) {
                ++dropped;
                continue;
            }
            ++done;
            firstFixed += run->firstFixed;
            laterLeft += run->laterLeft;
        }
    }
    fs::remove_all(cache);
    state.counters["runs"] = done;
    state.counters["dropped"] = dropped;
    state.counters["first_fixed"] = firstFixed;
    state.counters["later_left_per_run"] = done ? double(laterLeft) / done : 0;
    state.counters["busy"] = busy;
    state.SetLabel(std::string(loaded ? "loaded" : "idle") +
                   (typingAlong ? ", suggestions, pairs and autocorrection on" : ", the default settings"));
}

BENCHMARK(FirstWordFixedAtFastPace)
    ->Args({20, 0, 0})
    ->Args({10, 1, 0})
    ->Args({20, 0, 1})
    ->Args({10, 1, 1})
    ->ArgNames({"runs", "loaded", "along"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
