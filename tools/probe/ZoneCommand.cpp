// tekstush-probe zone X Y [DEVICE_W DEVICE_H]: the trackpad zone under a normalised point, with the
// default zone sizes.

#include "Core/Trackpad/Values/TrackpadZone.h"
#include "probe/Probe.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace TEKSTUSH_PROBE_FILE {

int run(const std::vector<std::string>& args) {
    using namespace tekstush;
    // Three arguments are refused because a device width means nothing without its height.
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "usage: tekstush-probe zone X Y [DEVICE_W DEVICE_H]\n");
        return 2;
    }
    std::vector<double> numbers;
    for (const auto& arg : args) {
        // Parsing stops at the first bad argument, so the indexing below can rely on exactly two
        // or four finite values.
        auto value = probe::number(arg);
        if (!value) {
            std::fprintf(stderr, "not a number: %s\n", arg.c_str());
            return 2;
        }
        numbers.push_back(*value);
    }
    // Without a device size both dimensions are passed as 0.
    double width = numbers.size() == 4 ? numbers[2] : 0;
    double height = numbers.size() == 4 ? numbers[3] : 0;
    auto zone = TrackpadZoneLayout{}.zone({numbers[0], numbers[1]}, width, height);
    // A point in no zone prints "none" and still exits with 0; status 2 is kept for bad arguments.
    std::printf("%s\n", zone ? std::string(trackpadZoneNames.name(*zone)).c_str() : "none");
    return 0;
}

const tekstush::probe::Registration registration{
    "zone", "X Y [DEVICE_W DEVICE_H]",
    "the trackpad zone at a point (0...1, origin lower left) with the default sizes; device size in points", run};

}  // namespace TEKSTUSH_PROBE_FILE
