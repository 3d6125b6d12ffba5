// Press posted -> KeyPress in a client window, with the typing tap off and with it running and every
// hold on. A held key (Tab, Space: every word end) waits for the tap's decision (here: let it through),
// an opener also for the caret's neighbours (this window shows no text to read), a plain key only passes
// the recording.
// Target: the tap adds at most 2 ms at the 99th percentile. 5,000 keys a run: with 500 the 99th
// percentile is the fifth slowest key, one scheduling hiccup of the machine.

#include "Core/Typing/TypingEventTap.h"
#include "Platform/X11/TypingTapServices.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace tekstush {
namespace {

using Clock = std::chrono::steady_clock;

// A focused window of its own connection that reports the time each key press reaches it.
class Client {
public:
    Client() {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 300, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window_);
        holdFocus(3);
        poster_ = xcb_connect(nullptr, nullptr);
    }
    ~Client() {
        xcb_disconnect(poster_);
        xcb_disconnect(connection_);
    }
    bool ok() const { return !xcb_connection_has_error(connection_) && !xcb_connection_has_error(poster_); }

    // One press and release of an X keycode; the seconds from posting the press to its arrival, or
    // nothing when the press went elsewhere (the window manager took the focus meanwhile).
    std::optional<double> press(std::uint8_t keycode) {
        holdFocus();
        const auto start = Clock::now();
        xcb_test_fake_input(poster_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(poster_);
        const auto arrived = waitFor(XCB_KEY_PRESS);
        xcb_test_fake_input(poster_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(poster_);
        waitFor(XCB_KEY_RELEASE);
        if (!arrived) return std::nullopt;
        return std::chrono::duration<double>(*arrived - start).count();
    }

private:
    // The window manager may hand the focus back to itself for a window that just went (the previous
    // run's), even some time later on a busy machine: the focus is ours only once it stays ours.
    void holdFocus(int checks = 1) {
        for (int settled = 0, tries = 0; settled < checks && tries < 100; ++tries) {
            xcb_get_input_focus_reply_t* focus =
                xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
            const bool ours = focus && focus->focus == window_;
            std::free(focus);
            settled = ours ? settled + 1 : 0;
            if (!ours) xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
            if (settled < checks) usleep(20'000);
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
    }

    std::optional<Clock::time_point> waitFor(std::uint8_t type) {
        const auto until = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < until) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool found = (event->response_type & 0x7F) == type;
                std::free(event);
                if (found) return Clock::now();
            }
            if (xcb_connection_has_error(connection_)) break;
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&fd, 1, 100);
        }
        return std::nullopt;
    }

    xcb_connection_t* connection_;
    xcb_connection_t* poster_;
    xcb_window_t window_;
};

// The running program's side: the tap with every hold on, its decisions made on a queue of their own.
struct Program {
    Program() {
        tap = std::make_unique<TypingEventTap>(
            platform.services(), [](const TypingEvent&) {},
            [](const TypingEvent&) { return std::optional<TypingEventTap::Retype>(); });
        tap->start();
        tap->setHoldsSpaces(true);
        tap->setHoldsLineBreaks(true);
        tap->setHoldsUndo(true);
        tap->setAcceptableVariants(3);
        tap->setPairHold({{u"(", u"[", u"\"", u"'"}, u")", true});
    }
    testing::TypingTapServices platform{"ru.tekstush.bench-main"};
    std::unique_ptr<TypingEventTap> tap;
};

// X keycodes: Tab is held whenever a suggestion shows, Space at every word end, "[" while it opens a pair,
// "a" never.
constexpr std::uint8_t tabKeycode = 23, spaceKeycode = 65, bracketKeycode = 34, letterKeycode = 38;

// `lead`, when given, is pressed untimed before each timed key: a Space is held only after a letter.
void latency(benchmark::State& state, bool tapOn, std::uint8_t keycode, std::uint8_t lead = 0) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs the X session (scripts/bench starts one)");
        return;
    }
    std::unique_ptr<Program> program;
    if (tapOn) program = std::make_unique<Program>();
    Client client;
    if (!client.ok()) {
        state.SkipWithError("no X connection");
        return;
    }
    const auto timedPress = [&] {
        if (lead) client.press(lead);
        return client.press(keycode);
    };
    for (int i = 0; i < 20; ++i) timedPress();  // warm up
    std::vector<double> samples;
    int lost = 0;
    for (auto _ : state) {
        if (lead) client.press(lead);  // the iteration's time is the timed key's alone
        const auto seconds = client.press(keycode);
        if (seconds)
            samples.push_back(*seconds);
        else
            ++lost;
        state.SetIterationTime(seconds.value_or(0));
    }
    state.counters["lost"] = lost;
    if (samples.empty()) {
        state.SkipWithError("no key reached the window");
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, std::size_t(q * samples.size()))]; };
    state.counters["p50_ms"] = at(0.50) * 1000;
    state.counters["p99_ms"] = at(0.99) * 1000;
}

void BM_KeyLatency_TapOff(benchmark::State& state) {
    latency(state, false, tabKeycode);
}
void BM_KeyLatency_HeldKey(benchmark::State& state) {
    latency(state, true, tabKeycode);
}
void BM_KeyLatency_HeldSpace(benchmark::State& state) {
    latency(state, true, spaceKeycode, letterKeycode);
}
void BM_KeyLatency_HeldOpener(benchmark::State& state) {
    latency(state, true, bracketKeycode);
}
void BM_KeyLatency_PlainKeyTapOn(benchmark::State& state) {
    latency(state, true, letterKeycode);
}
BENCHMARK(BM_KeyLatency_TapOff)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyLatency_HeldKey)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyLatency_HeldSpace)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyLatency_HeldOpener)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyLatency_PlainKeyTapOn)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tekstush
