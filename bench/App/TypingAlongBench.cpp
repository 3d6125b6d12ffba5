// Typing along in another application's editor: 300 characters of Russian and English typed by their physical
// keys, with suggestions, pairs and autocorrection on. The time from the last key until the field last changed,
// with the program running, beyond the same typing with the program off under the same load: target ≤ 0.5 s.
// GTK 3 (mousepad), GTK 4 (gnome-text-editor) and Qt (the test client); 16 and 45 ms a key; idle, and with
// twice as many busy processes as the processors it may run on (taskset -c 4-5: four). Also what the program logged of
// keys held too long and retypes left out. A run whose field never holds the plan counts as the whole wait, with
// settled=0 and why on standard error.
#include "App/Linux/TypingAlong.h"
#include "Platform/X11/XSession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sched.h>

using namespace tekstush;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double targetSeconds = 0.5;
constexpr auto waitForSettling = 60s;
const char* const editors[] = {"mousepad", "gnome-text-editor", "qt"};

// The processors this process may run on, which the busy processes share with it.
int processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

std::size_t occurrences(const std::string& log, std::string_view line) {
    std::size_t n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
}

void TypingAlongSettles(benchmark::State& state) {
    const std::string editor = editors[state.range(0)];
    const auto period = std::chrono::milliseconds(state.range(1));
    const bool loaded = state.range(2) != 0;
    if (!tekstush::testing::hasXSession()) {
        state.SkipWithError("needs the X session of scripts/session");
        return;
    }
    if (!fs::exists(tekstush::testing::TypedEditor::programOf(editor, TEKSTUSH_TEST_CLIENT))) {
        state.SkipWithError((editor + " is not installed: scripts/setup installs it").c_str());
        return;
    }
    const auto plan = tekstush::testing::mixedText();
    for (auto _ : state) {
        char pattern[] = "/tmp/tekstush-bench-along-XXXXXX";
        const fs::path home = ::mkdtemp(pattern);
        tekstush::testing::writeTypingPreferences(home);
        tekstush::testing::useKeyboardLayouts("us,ru", true);
        const int busy = loaded ? 2 * processors() : 0;
        std::optional<tekstush::testing::Settled> off, on;
        {
            tekstush::testing::TypedEditor field(editor, TEKSTUSH_TEST_CLIENT, home / "off");
            off = tekstush::testing::typeAlong(field, plan, period, waitForSettling, busy);
        }
        auto app = tekstush::testing::startProgram(TEKSTUSH_APP_BINARY, home);
        std::string log;
        if (app->waitFor("Spelling candidates built", 60s)) {
            tekstush::testing::TypedEditor field(editor, TEKSTUSH_TEST_CLIENT, home / "on");
            on = tekstush::testing::typeAlong(field, plan, period, waitForSettling, busy);
            app->waitFor("\x01", 500ms);  // what it logged so far
            log = app->seen();
        }
        app.reset();
        tekstush::testing::useKeyboardLayouts("us,ru", true);
        fs::remove_all(home);
        // A run whose field never settled on the plan counts as the whole wait, and says why. It is no skipped
        // run: the benchmark library's statistics over repetitions crash when the first of them was skipped.
        const bool settled = off && off->seconds && on && on->seconds;
        if (!settled) {
            const std::string why = !on             ? "the program never built its spelling"
                                    : !off->seconds ? "with the program off: " + off->departure.value_or("")
                                                    : "with the program on: " + on->departure.value_or("");
            std::fprintf(stderr, "%s, %s: not settled: %s\n", editor.c_str(), loaded ? "loaded" : "idle", why.c_str());
        }
        const double wait = std::chrono::duration<double>(waitForSettling).count();
        const double onSeconds = settled ? *on->seconds : wait, offSeconds = off && off->seconds ? *off->seconds : 0;
        state.SetIterationTime(onSeconds);
        state.counters["settled"] = settled ? 1 : 0;
        state.counters["on_s"] = onSeconds;
        state.counters["off_s"] = offSeconds;
        state.counters["beyond_s"] = onSeconds - offSeconds;
        state.counters["target_beyond_s"] = targetSeconds;
        state.counters["met"] = settled && onSeconds - offSeconds <= targetSeconds ? 1 : 0;
        state.counters["held_too_long"] = double(occurrences(log, "kept a held event too long"));
        state.counters["left_out"] = double(occurrences(log, "was left out"));
        state.counters["busy"] = busy;
    }
    state.SetLabel(editor + (loaded ? ", loaded" : ", idle"));
}

BENCHMARK(TypingAlongSettles)
    ->ArgsProduct({{0, 1, 2}, {16, 45}, {0, 1}})
    ->ArgNames({"editor", "ms", "loaded"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
