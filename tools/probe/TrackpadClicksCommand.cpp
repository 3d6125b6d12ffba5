// tekstush-probe trackpad-clicks X Y SECONDS [ZONE...]: the trackpad's click tap on the X display for
// a while, with one scripted finger resting at a normalised point instead of a touchpad; prints every
// gesture click. A try of the click grab without a touchpad: clicks the finger makes no gesture reach
// their window unchanged.

#include "probe/Probe.h"

#ifdef TEKSTUSH_HAVE_LINUX_LAYER
#include "Core/Trackpad/Control/TrackpadEventTap.h"
#include "Platform/Fake/FakeTouchpad.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XTypingProtocol.h"
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

namespace TEKSTUSH_PROBE_FILE {

int run(const std::vector<std::string>& args) {
    using namespace tekstush;
    double x = -1, y = -1, seconds = 0;
    if (args.size() >= 3) {
        x = probe::number(args[0]).value_or(-1);
        y = probe::number(args[1]).value_or(-1);
        seconds = probe::number(args[2]).value_or(0);
    }
    if (x < 0 || x > 1 || y < 0 || y > 1 || seconds <= 0 || seconds > 600) {
        std::fprintf(stderr, "usage: tekstush-probe trackpad-clicks X Y SECONDS [ZONE...]\n");
        return 2;
    }
#ifdef TEKSTUSH_HAVE_LINUX_LAYER
    TrackpadEventTap::Configuration configuration;
    for (std::size_t i = 3; i < args.size(); ++i) {
        const auto zone = trackpadZoneNames.from(args[i]);
        if (!zone) {
            std::fprintf(stderr, "no such zone: %s\n", args[i].c_str());
            return 2;
        }
        configuration.zones.insert(*zone);
    }
    if (configuration.zones.empty()) configuration.zones = {TrackpadZone::bottomRight};
    const auto display = XConnection::open();
    if (!display->isConnected()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    auto main = std::make_shared<SerialQueue>("ru.tekstush.probe");
    auto touchpad = std::make_shared<FakeTouchpad>();
    auto clock = SystemClock::shared();
    TrackpadEventTap tap(
        {std::make_shared<XRecordEventTaps>(std::make_shared<XTypingProtocol>(display), main), touchpad, main, clock},
        {.onClick = [](const TrackpadClick& click) {
            std::printf("%s\n", describe(click).c_str());
            std::fflush(stdout);
        }});
    tap.configure(configuration);
    if (!tap.start(true)) {
        std::fprintf(stderr, "the click tap cannot run\n");
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    // The finger rests: a fresh frame before the last one goes stale.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        touchpad->touch({{{x, y}}, 0, 0, clock->uptime()});
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    tap.stop();
    return 0;
#else
    std::fprintf(stderr, "built without the Linux layer\n");
    return 1;
#endif
}

const tekstush::probe::Registration registration{
    "trackpad-clicks", "X Y SECONDS [ZONE...]",
    "the trackpad click tap for a while, one scripted finger resting at X Y (0...1, origin lower left); "
    "prints the gesture clicks of the zones named (bottomRight when none)",
    run};

}  // namespace TEKSTUSH_PROBE_FILE
