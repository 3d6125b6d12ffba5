// Press-to-text of a mouse selection: 200 real drags over the text of a Qt editor in the X session,
// from the press the mouse tap hears to the text the reader delivers. Target: p95 ≤ 150 ms.
// The drags are posted through XTest without pauses, so the time is the program's, not the hand's.

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Platform/Capture/CaptureRig.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/X11/XSession.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace tekstush;
using namespace std::chrono_literals;

namespace {

// Plain ASCII, so a byte offset is also a character offset, both in the client's "point" command
// and in the substr that gives the expected text.
const std::string sample = "alpha beta gamma delta epsilon zeta eta theta iota kappa";

class Pointer {
public:
    Pointer() : c_(xcb_connect(nullptr, nullptr)) { root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    ~Pointer() { xcb_disconnect(c_); }
    // The pointer must reach the start before the press, and the stop halfway gives a motion with
    // the button held before the end point.
    void drag(Point from, Point to) {
        move(from);
        button(XCB_BUTTON_PRESS);
        move({(from.x + to.x) / 2, (from.y + to.y) / 2});
        move(to);
        button(XCB_BUTTON_RELEASE);
        // xcb buffers requests. Waiting for the reply to this one sends them all and returns only
        // once the server has processed the fake input before it. The reply is malloc'ed, so it is
        // freed here.
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    // Detail 0 makes the motion absolute, in coordinates of the root window; fractions of a pixel
    // are cut off.
    void move(Point p) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(p.x),
                            static_cast<std::int16_t>(p.y), XCB_NONE);
    }
    void button(std::uint8_t type) { xcb_test_fake_input(c_, type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE); }
    xcb_connection_t* c_;
    xcb_window_t root_;
};

// Takes the nearest rank of a sorted copy, leaving the caller's order alone. For 200 values and p
// = 0.95 the index is 0.95 × 199 + 0.5 = 189.55, cut to 189.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size() - 1) + 0.5))];
}

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_SelectionDragPressToText(benchmark::State& state) {
    if (!tekstush::testing::hasXSession()) {
        state.SkipWithError("needs the X session: run it through scripts/bench");
        return;
    }
    setLogSink(std::make_shared<CapturingLogSink>());
    // Set before the client is started, since Qt picks its platform plugin when the application
    // starts.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    CaptureRig rig;
    tekstush::testing::Driven client({TEKSTUSH_ACCESSIBILITY_CLIENT});
    if (!rig.start() || client.readLine(10s) != "ready" || client.command("text " + sample) != "ok") {
        state.SkipWithError("the tap or the client did not start");
        return;
    }
    std::vector<Point> points;
    // The end offset is included, because a drag to the end of the text needs the point after its
    // last character: 56 characters give 57 points.
    for (std::size_t offset = 0; offset <= sample.size(); ++offset) {
        const auto answer = client.command("point " + std::to_string(offset));
        int x = 0, y = 0;
        if (!answer || std::sscanf(answer->c_str(), "%d %d", &x, &y) != 2) {
            state.SkipWithError("the client did not tell where its text is");
            return;
        }
        points.push_back({double(x), double(y)});
    }
    tekstush::testing::eventually([&] { return rig.accessibility->focusedApplicationPID(1.0) == client.pid(); }, 10s);

    Pointer pointer;
    std::vector<double> pressToText, releaseToText;
    int missed = 0, wrong = 0, i = 0;
    for (auto _ : state) {
        // Presses alternate far apart, so that no two make a double click.
        const std::size_t from = (i % 2) ? 11 : 0, to = from + 4 + std::size_t(i % 3);
        // Advanced before any `continue`, so the start still alternates after a missed drag.
        ++i;
        // The first drags cover offsets 0–4, 11–16, 0–6 and 11–15; offset 11 is where "gamma"
        // begins.
        pointer.drag(points[from], points[to]);
        const auto read = rig.nextDelivery(2s);
        if (!read || !read->result) {
            ++missed;
            // Manual timing needs a time for this iteration too, so a miss is charged the full
            // two-second wait. It stays out of the percentiles and shows in `missed`.
            state.SetIterationTime(2.0);
            continue;
        }
        if (read->result->text != utf16(sample.substr(from, to - from))) ++wrong;
        pressToText.push_back(ms(read->delivered - read->pressHeard));
        releaseToText.push_back(ms(read->delivered - read->releaseHeard));
        // The samples are in milliseconds, while SetIterationTime takes seconds. The pause that
        // follows is not part of the reported time.
        state.SetIterationTime(pressToText.back() / 1000);
        std::this_thread::sleep_for(60ms);
    }
    state.counters["p50_ms"] = percentile(pressToText, 0.5);
    state.counters["p95_ms"] = percentile(pressToText, 0.95);
    state.counters["release_p50_ms"] = percentile(releaseToText, 0.5);
    state.counters["release_p95_ms"] = percentile(releaseToText, 0.95);
    state.counters["missed"] = missed;
    state.counters["wrong"] = wrong;
}
BENCHMARK(BM_SelectionDragPressToText)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
