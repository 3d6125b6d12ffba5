// kind and filter: what the clipboard history would make of a text given on standard input.
#include "Core/Clipboard/ContentFilter.h"
#include "Core/Clipboard/ContentKind.h"
#include "Core/Foundation/Text.h"
#include "probe/Probe.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>

namespace TEKSTUSH_PROBE_FILE {

using namespace tekstush;

// Two commands that classify a text read whole from standard input: one names its content kind,
// the other the sensitive-content rule it matches. Both go through their arguments first, so a
// usage error returns 2 without waiting for input.
std::u16string standardInput() {
    std::ostringstream bytes;
    // Copies the stream unchanged, so a trailing newline is part of the text. With empty input the
    // insertion only sets the fail bit, and the result is an empty string.
    bytes << std::cin.rdbuf();
    return utf16(bytes.str());
}

int kind(const std::vector<std::string>& args) {
    std::optional<std::string> app;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The increment consumes the value together with its flag. A final --app without a value
        // falls to the usage message, and of repeated flags the last wins.
        if (args[i] == "--app" && i + 1 < args.size()) {
            app = args[++i];
        } else {
            std::fprintf(stderr, "usage: tekstush-probe kind [--app APP_ID] < text\n");
            return 2;
        }
    }
    std::printf("%s\n", std::string(rawValue(detectContentKind(standardInput(), app))).c_str());
    return 0;
}

int filter(const std::vector<std::string>& args) {
    std::vector<SensitiveContentPreset> presets;
    for (const auto& arg : args) {
        const auto preset = sensitiveContentPreset(arg);
        if (!preset) {
            std::fprintf(stderr, "usage: tekstush-probe filter [apiTokens|privateKeys|cardNumbers...] < text\n");
            return 2;
        }
        presets.push_back(*preset);
    }
    if (args.empty())
        presets = {SensitiveContentPreset::apiTokens, SensitiveContentPreset::privateKeys,
                   SensitiveContentPreset::cardNumbers};
    const auto rule = ContentFilter(presets).match(standardInput());
    // No match is an ordinary answer: it prints "none" and still exits with 0.
    std::printf("%s\n", rule ? utf8(*rule).c_str() : "none");
    return 0;
}

const probe::Registration kindRegistration{"kind", "[--app APP_ID] < TEXT",
                                           "content kind of the text on standard input", kind};
const probe::Registration filterRegistration{
    "filter", "[PRESET...] < TEXT",
    "sensitive-content rule the text on standard input matches (all presets by default), or none", filter};

}  // namespace TEKSTUSH_PROBE_FILE
