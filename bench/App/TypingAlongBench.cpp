// Typing along in another application's editor: 300 characters of Russian and English typed by their physical
// keys, with suggestions, pairs and autocorrection on. The time from the last key until the field last changed,
// with the program running, beyond the same typing with the program off under the same load: target ≤ 0.5 s.
// GTK 3 (mousepad), GTK 4 (gnome-text-editor) and Qt (the test client); 16 and 45 ms a key; idle, and with
// twice as many busy processes as the processors it may run on (taskset -c 4-5: four). Also what the program logged of
// keys held too long and retypes left out.
#include "App/Linux/TypingAlong.h"
#include "Platform/X11/XSession.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <sched.h>

using namespace tekstush;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double targetSeconds = 0.5;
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
            off = tekstush::testing::typeAlong(field, plan, period, 60s, busy);
        }
        auto app = tekstush::testing::startProgram(TEKSTUSH_APP_BINARY, home);
        std::string log;
        if (app->waitFor("Spelling candidates built", 60s)) {
            tekstush::testing::TypedEditor field(editor, TEKSTUSH_TEST_CLIENT, home / "on");
            on = tekstush::testing::typeAlong(field, plan, period, 60s, busy);
            app->waitFor("\x01", 500ms);  // what it logged so far
            log = app->seen();
        }
        app.reset();
        tekstush::testing::useKeyboardLayouts("us,ru", true);
        fs::remove_all(home);
        if (!off || !off->seconds || !on || !on->seconds) {
            const std::string why = !on             ? "the program never built its spelling"
                                    : !off->seconds ? "with the program off: " + off->departure.value_or("")
                                                    : "with the program on: " + on->departure.value_or("");
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(*on->seconds);
        state.counters["on_s"] = *on->seconds;
        state.counters["off_s"] = *off->seconds;
        state.counters["beyond_s"] = *on->seconds - *off->seconds;
        state.counters["target_beyond_s"] = targetSeconds;
        state.counters["met"] = *on->seconds - *off->seconds <= targetSeconds ? 1 : 0;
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
